// The action catalogue: the program's own one-click actions, with their steps, added to the
// table once at start. Operations of other parts (shader caches, Game Mode, startup programs,
// per-game settings and graphics presets) are run through the interfaces those parts implement
// (actions/parts.hpp).
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "actions/action_table.hpp"
#include "actions/parts.hpp"
#include "actions/step.hpp"

namespace raz::actions {

// A tweak that the status reports as a boolean: its status key and the ids that apply and undo
// it, as the page's cards have them.
struct ReportedTweak {
    std::string_view key;
    std::string_view apply;
    std::string_view undo;
    // False for a tweak that ends by itself by design (the Windows Update pause runs out after
    // 7 days): its key turning false is not Windows undoing it.
    bool lasting = true;
};

inline constexpr std::array<ReportedTweak, 23> kReportedTweaks = {{
    {"jogos", "jogos_on", "jogos_off"},
    {"fivem", "fivem_on", "fivem_off"},
    {"plano", "plano_on", "plano_off"},
    {"ram", "ram_on", "ram_off"},
    {"resposta", "resposta_on", "resposta_off"},
    {"gamedvr", "gamedvr_on", "gamedvr_off"},
    {"latencia", "latencia_on", "latencia_off"},
    {"servicos", "servicos_on", "servicos_off"},
    {"mitig", "mitig_off", "mitig_on"},
    {"visual", "visual_on", "visual_off"},
    {"bgapps", "bgapps_on", "bgapps_off"},
    {"hags", "hags_on", "hags_off"},
    {"mouse", "mouse_on", "mouse_off"},
    {"sticky", "sticky_on", "sticky_off"},
    {"entrega", "entrega_on", "entrega_off"},
    {"mpo", "mpo_on", "mpo_off"},
    {"usb", "usb_on", "usb_off"},
    {"nic", "nic_on", "nic_off"},
    {"dns", "dns_on", "dns_off"},
    {"vbs", "vbs_on", "vbs_off"},
    {"wu", "wu_on", "wu_off", false},
    {"hiber", "hiber_on", "hiber_off"},
    {"widgets", "widgets_on", "widgets_off"},
}};

// The ten tweaks "recomendado" applies, after the restore point, in this order.
inline constexpr std::array<std::string_view, 10> kRecomendado = {
    "jogos_on", "fivem_on",  "resposta_on", "gamedvr_on", "plano_on",
    "ram_on",   "visual_on", "bgapps_on",   "entrega_on", "sticky_on"};

// The id that undoes every tweak at once.
inline constexpr std::string_view kDesfazerTudo = "desfazer";
// "restaurar_" + a status key puts back what the tweak's .reg file found (restore/).
inline constexpr std::string_view kRestaurarPrefix = "restaurar_";

// The tweak of a status key; nullptr when none.
const ReportedTweak* reportedTweak(std::string_view key);
// The tweaks an action applies: the one whose apply id it is, or the ten of "recomendado".
std::vector<const ReportedTweak*> tweaksAppliedBy(std::string_view id);
// The tweak an id undoes: by its undo id, or by "restaurar_" + its key; nullptr otherwise.
const ReportedTweak* undoneBy(std::string_view id);

void addCatalogue(ActionTable& table, const StepDeps& env, const CatalogueDeps& parts);

}  // namespace raz::actions
