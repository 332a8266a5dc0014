#include "actions/registry.hpp"

#include <stdexcept>

#include "actions/steps.hpp"

namespace raz::actions {

void Registry::add(std::string id, Steps steps) {
    // Two parts claiming one id is a wiring mistake, found by the first test that builds them.
    if (!table_.emplace(std::move(id), std::move(steps)).second)
        throw std::logic_error("ação registrada duas vezes");
}

void Registry::addPattern(const std::string& pattern,
                          std::function<Steps(const std::smatch&)> make) {
    patterns_.push_back({std::regex(pattern), std::move(make)});
}

void Registry::offer(std::string name, StepFn fn) {
    offered_[std::move(name)] = std::move(fn);
}

Step Registry::offeredStep(std::string name, bool required) const {
    return call([this, name = std::move(name), required](const Emitter& emit) -> Status {
        auto it = offered_.find(name);
        if (it != offered_.end() && it->second) return it->second(emit);
        if (required) return fail(std::string(kNotYet));
        return {};
    });
}

Step Registry::use(std::string name) const {
    return offeredStep(std::move(name), true);
}

Step Registry::useIfOffered(std::string name) const {
    return offeredStep(std::move(name), false);
}

Step Registry::runs(std::string id) const {
    return call([this, id = std::move(id)](const Emitter& emit) -> Status {
        auto steps = stepsFor(id);
        if (!steps) return fail(std::string(kNotYet));
        Status last;
        for (const auto& s : *steps)
            if (auto r = s.fn(emit); !r) last = r;
        return last;
    });
}

std::optional<Steps> Registry::stepsFor(std::string_view id) const {
    if (auto it = table_.find(id); it != table_.end()) return it->second;
    if (id.size() > kMaxIdLength) return std::nullopt;
    const std::string s(id);
    std::smatch m;
    for (const auto& p : patterns_)
        if (std::regex_match(s, m, p.re)) return p.make(m);
    return std::nullopt;
}

Steps Registry::join(std::initializer_list<std::string_view> ids) const {
    return join(std::span<const std::string_view>(ids.begin(), ids.size()));
}

Steps Registry::join(std::span<const std::string_view> ids) const {
    Steps out;
    for (auto id : ids) {
        auto it = table_.find(id);
        if (it == table_.end()) throw std::logic_error("ação desconhecida num pacote");
        out.insert(out.end(), it->second.begin(), it->second.end());
    }
    return out;
}

void Registry::watch(Watcher before, Watcher after) {
    watchers_.emplace_back(std::move(before), std::move(after));
}

void Registry::beforeRun(const RunSeen& run) const {
    for (const auto& w : watchers_)
        if (w.first) w.first(run);
}

void Registry::afterRun(const RunSeen& run) const {
    for (const auto& w : watchers_)
        if (w.second) w.second(run);
}

void Registry::noteRegFile(std::string id, std::string relativePath) {
    regFiles_[std::move(id)] = std::move(relativePath);
}

std::optional<std::string> Registry::regFileOf(std::string_view id) const {
    auto it = regFiles_.find(id);
    if (it == regFiles_.end()) return std::nullopt;
    return it->second;
}

}  // namespace raz::actions
