#include "drift/module.hpp"

#include "actions/action_table.hpp"
#include "core/paths.hpp"
#include "server/frame.hpp"
#include "server/json.hpp"

namespace raz::drift {

// Keys are status keys: a longer "chave" is none of them.
constexpr std::size_t kMaxKey = 32;

DriftModule::DriftModule(const Services& s)
    : record_(appdata::AppData(s.files, s.state.appDir), s.clock) {}

void DriftModule::join(Wiring& w) {
    status::TweakStatus& status = w.status;
    AppliedRecord& record = record_;
    w.actions.afterEveryAction([&record, &status](const actions::RunSeen& run) {
        record.afterRun(run.id, run.failed, [&status] { return status.status(); });
    });
    w.routes.add(
        "/api/desfeitos", [&record, &status](const server::Request&, server::Response& res) {
            server::ordered_json items = server::ordered_json::array();
            for (const auto& u : record.undone(*status.status()))
                items.push_back({{"chave", u.chave}, {"acao", u.acao}, {"desde", u.desde}});
            server::writeJSON(res, server::ordered_json{{"items", std::move(items)}});
        });
    w.routes.add("/api/desfeitos/ignorar", [&record, &status](const server::Request& req,
                                                              server::Response& res) {
        const std::string key = req.param("chave");
        // One key needs no status reading; "all" forgets what is reported undone now.
        if (key.size() <= kMaxKey)
            record.ignore(key, key.empty() ? *status.status() : status::Dict::object());
        server::writeJSON(res, server::ordered_json{{"ok", true}});
    });
}

}  // namespace raz::drift
