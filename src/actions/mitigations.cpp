#include "actions/mitigations.hpp"

namespace raz::actions {
namespace {

using winapi::Root;

constexpr const char* kMemoryManagement =
    "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management";

}  // namespace

Status mitigOff(winapi::Registry& reg, const Emitter& emit) {
    if (auto r = winapi::regSetDword(reg, Root::LocalMachine, kMemoryManagement,
                                     "FeatureSettingsOverride", 3);
        !r)
        return r;
    if (auto r = winapi::regSetDword(reg, Root::LocalMachine, kMemoryManagement,
                                     "FeatureSettingsOverrideMask", 3);
        !r)
        return r;
    emit("ok", "[OK] Máscara de mitigações ajustada");
    emit("out",
         "Pronto. Reinicie o PC para valer. Lembre: isso reduz proteções de segurança do "
         "processador.");
    return {};
}

Status mitigOn(winapi::Registry& reg, const Emitter& emit) {
    // A value already gone counts as deleted; any refusal means the protections are still
    // off, and the user must not be told otherwise.
    for (const char* name : {"FeatureSettingsOverride", "FeatureSettingsOverrideMask"})
        if (auto r = reg.delValue(Root::LocalMachine, kMemoryManagement, name); !r) return r;
    emit("ok", "[OK] Mitigações restauradas. Reinicie o PC.");
    return {};
}

}  // namespace raz::actions
