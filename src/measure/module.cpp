#include "measure/module.hpp"

#include <charconv>

#include "actions/action_table.hpp"
#include "actions/steps.hpp"
#include "core/paths.hpp"
#include "measure/store.hpp"
#include "server/frame.hpp"
#include "server/json.hpp"
#include "status/status.hpp"
#include "winapi/system.hpp"

namespace raz::measure {

int planPercent(std::string_view value) {
    int pct = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), pct);
    if (ec != std::errc{} || end != value.data() + value.size() || pct < 1 || pct > 100) return 100;
    return pct;
}

std::vector<std::string> appliedKeys(const nlohmann::json& status) {
    std::vector<std::string> out;
    if (!status.is_object()) return out;
    for (const auto& [key, value] : status.items()) {
        const bool plain =
            !key.empty() && key.size() <= kMaxKeyBytes &&
            key.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") == std::string::npos;
        if (plain && value.is_boolean() && value.get<bool>() && out.size() < kMaxAjustes)
            out.push_back(key);
    }
    return out;
}

MeasureModule::MeasureModule(const Services& s)
    : services_(s), plan_(Plan{}.percent(planPercent(s.sys.env(kScaleVariable)))) {}

appdata::AppData MeasureModule::folder() const {
    return {services_.files, services_.state.appDir};
}

Status MeasureModule::medir(const std::function<nlohmann::json()>& status,
                            const std::function<void(std::string_view, std::string_view)>& emit) {
    MeasureDeps ctx{services_.probe, services_.files, services_.procs, services_.state.appDir,
                    emit};
    auto m = measure(ctx, plan_);
    if (!m) return m.error();
    m->quando = services_.clock.nowUnix();
    m->ajustes = appliedKeys(status());
    if (auto r = writeMedicoes(folder(), withNew(readMedicoes(folder()), *m)); !r)
        return fail("a medição não pôde ser salva: " + r.error().message);
    emit("ok", "[OK] Medição salva");
    return {};
}

void MeasureModule::join(Wiring& w) {
    status::TweakStatus& status = w.status;
    w.actions.add("medir", {actions::call([this, &status](const actions::Emitter& emit) {
                      return medir([&status] { return *status.status(); }, emit);
                  })});
    w.routes.add("/api/medicoes", [this](const server::Request&, server::Response& res) {
        const auto kept = readMedicoes(folder());
        server::ordered_json items = server::ordered_json::array();
        for (auto it = kept.rbegin(); it != kept.rend(); ++it) items.push_back(toJson(*it));
        server::writeJSON(res, server::ordered_json{{"items", std::move(items)},
                                                    {"comparacao", comparison(kept)}});
    });
}

}  // namespace raz::measure
