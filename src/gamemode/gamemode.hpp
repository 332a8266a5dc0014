// Game Mode: closing the heavy background programs, freeing the memory Windows keeps cached,
// and a performance power plan, with the plan that was active before remembered in the state
// file so that switching off puts it back. A state counts only in the Windows session that
// wrote it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "gamemode/machine.hpp"

namespace raz::gamemode {

inline constexpr std::string_view kStateFile = "modojogo.json";
// Two boot times this close belong to the same Windows session (the clock and the tick count
// drift a little apart, and the clock may be set).
inline constexpr std::int64_t kSameSessionSeconds = 180;
// A state file larger than this is not ours.
inline constexpr std::size_t kMaxStateBytes = 4096;

// A program Game Mode closes: its executable (lower case) and the name players know it by.
struct HeavyProgram {
    std::string_view exe;
    std::string_view nome;
    bool launcher = false;  // a game launcher: many games end when their launcher ends
};
// In the order they are closed; a program with several executables has one row each.
extern const std::array<HeavyProgram, 28> kProgramasPesados;

// The names the page shows, each once, in the table's order: the launchers apart.
struct HeavyNames {
    std::vector<std::string> programas;
    std::vector<std::string> launchers;
};
HeavyNames nomesPesados();

// When the launchers among the heavy programs are closed.
enum class Launchers {
    SemJogoAberto,  // only while no game of the catalogue is running (the player's own switch)
    Nunca,          // never (Game Mode switched on by a game starting)
};

// The record of the state file.
struct MjState {
    std::int64_t Since = 0;  // Unix seconds when Game Mode went on
    std::int64_t Boot = 0;   // bootTime() then
    std::string Anterior;    // the plan active before (lower-case GUID), may be empty
    bool Plano = true;       // the performance plan became active (false: Windows kept its own)
    bool operator==(const MjState&) const = default;
};

struct MjLoaded {
    MjState state;
    bool valid = false;  // read, decoded, and written in this Windows session
};

// Unix seconds at which Windows started: now minus GetTickCount64.
using winapi::bootTime;

// The state file of the app data folder, judged against the boot time now. A missing,
// unreadable or damaged file is not valid; an "anterior" that is not a plan GUID reads as
// empty (no plan is ever restored from it).
MjLoaded mjLoad(const appdata::AppData& folder, std::int64_t bootNow);
// Writes the state file whole, in one step.
// Failures are ignored (Game Mode then reads as off).
void mjSave(const appdata::AppData& folder, const MjState& state);
// Deletes the state file (the file itself, even when it is a link); failures are ignored.
void mjDelete(const appdata::AppData& folder);
// The status value "modojogo": Since while on, 0 while off.
std::int64_t modoJogoDesde(const GameModeDeps& m);
// The status value "modojogo_plano": false while Game Mode is on without its power plan.
bool modoJogoComPlano(const GameModeDeps& m);

// Steps "fechar_bg", "liberar_ram", "modo_jogo" and "modo_jogo_off"; modoJogoAuto is
// "modo_jogo" for automatic Game Mode, which never closes a launcher.
Status fecharPesados(const GameModeDeps& m, const Emitter& emit, Launchers launchers);
Status fecharProgramas(const GameModeDeps& m, const Emitter& emit);
Status liberarRAM(const GameModeDeps& m, const Emitter& emit);
Status ligarModoJogo(const GameModeDeps& m, const Emitter& emit, Launchers launchers);
Status modoJogoOn(const GameModeDeps& m, const Emitter& emit);
Status modoJogoAuto(const GameModeDeps& m, const Emitter& emit);
Status modoJogoOff(const GameModeDeps& m, const Emitter& emit);

}  // namespace raz::gamemode
