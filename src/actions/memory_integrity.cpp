#include "actions/memory_integrity.hpp"

#include <array>
#include <nlohmann/json.hpp>
#include <optional>

namespace raz::actions {
namespace {

using winapi::Root;

constexpr const char* kDeviceGuard = "SYSTEM\\CurrentControlSet\\Control\\DeviceGuard";
constexpr const char* kHvci =
    "SYSTEM\\CurrentControlSet\\Control\\DeviceGuard\\Scenarios\\HypervisorEnforcedCodeIntegrity";
// The two values the Memory Integrity tweak writes: key, value name, name in the record.
constexpr std::array<std::array<const char*, 2>, 2> kVbsValues = {{
    {kHvci, "Enabled"},
    {kDeviceGuard, "EnableVirtualizationBasedSecurity"},
}};

// The record as written by saveMemoryIntegrity: exactly its two values, each a REG_DWORD's
// number or null when it was absent. Anything else (a damaged or foreign file) is no record.
std::optional<nlohmann::json> readVbsRecord(const StepDeps& env) {
    auto text = env.appData.read(kVbsRecord, 4096);
    if (!text || !*text) return std::nullopt;
    const auto record = nlohmann::json::parse(**text, nullptr, false);
    if (!record.is_object() || record.size() != kVbsValues.size()) return std::nullopt;
    for (const auto& [key, name] : kVbsValues) {
        (void)key;
        if (!record.contains(name)) return std::nullopt;
        const auto& v = record[name];
        if (!v.is_null() && !(v.is_number_unsigned() && v.get<std::uint64_t>() <= 0xFFFFFFFFu))
            return std::nullopt;
    }
    return record;
}

}  // namespace

Status saveMemoryIntegrity(const StepDeps& env) {
    if (readVbsRecord(env)) return {};
    nlohmann::json record = nlohmann::json::object();
    for (const auto& [key, name] : kVbsValues) {
        auto v = winapi::regDword(env.reg, Root::LocalMachine, key, name);
        record[name] = v ? nlohmann::json(*v) : nlohmann::json(nullptr);
    }
    // Whole on disk before the import touches anything; a damaged record is replaced.
    if (!env.appData.write(kVbsRecord, record.dump()))
        return fail("não foi possível guardar o estado da Integridade de memória");
    return {};
}

Result<bool> restoreMemoryIntegrity(const StepDeps& env, const Emitter& emit) {
    const auto record = readVbsRecord(env);
    if (!record) return false;
    for (const auto& [key, name] : kVbsValues) {
        const auto& v = (*record)[name];
        const Status r = v.is_null() ? env.reg.delValue(Root::LocalMachine, key, name)
                                     : winapi::regSetDword(env.reg, Root::LocalMachine, key, name,
                                                           v.get<std::uint32_t>());
        // The record stays, so the next undo tries again.
        if (!r) return r.error();
    }
    (void)env.appData.remove(kVbsRecord);
    emit("ok", "[OK] Integridade de memória voltou a como estava. Reinicie o PC.");
    return true;
}

}  // namespace raz::actions
