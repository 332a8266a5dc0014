// "Medir o ganho" as a part of the program: the action "medir" measures and keeps the result
// in "medicoes.json"; "/api/medicoes" answers the kept measurements, newest first, and the
// first one beside the latest with a verdict per figure.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "appdata/appdata.hpp"
#include "core/module.hpp"
#include "measure/measure.hpp"
#include "measure/probe.hpp"

namespace raz::measure {

// How much of the full plan a run measures, in percent, from this environment variable of the
// program (tests shorten the measurement with it); unset or unreadable is the full plan.
inline constexpr const char* kScaleVariable = "RAZ_MEDICAO_PERCENT";
int planPercent(std::string_view value);

// The status keys applied at this moment, in the status' order, as a measurement keeps them.
std::vector<std::string> appliedKeys(const nlohmann::json& status);

class MeasureModule final : public Module {
  public:
    explicit MeasureModule(const Services& services);
    void join(Wiring& wiring) override;

    // The step of "medir".
    Status medir(const std::function<nlohmann::json()>& status,
                 const std::function<void(std::string_view, std::string_view)>& emit);
    appdata::AppData folder() const;

  private:
    Services services_;
    Plan plan_;
};

}  // namespace raz::measure
