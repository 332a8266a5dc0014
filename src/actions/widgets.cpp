#include "actions/widgets.hpp"

#include <array>
#include <cstdint>
#include <string>

namespace raz::actions {

Status widgets(winapi::Registry& reg, bool off, const Emitter& emit) {
    std::string refused;
    int done = 0;
    for (const auto& item : kWidgetItems) {
        const Status st = off ? winapi::regSetDword(reg, item.root, item.key, item.value, item.off)
                              : reg.delValue(item.root, item.key, item.value);
        if (!st) {
            if (!refused.empty()) refused += ", ";
            refused += item.label;
        } else if (off) {
            emit("out", std::string("Desligado: ") + item.label);
            ++done;
        }
    }
    if (!refused.empty()) {
        emit("out", "O Windows protege estes itens nesta versão e não deixou mudar: " + refused +
                        ". O resto foi aplicado.");
    }
    if (off) {
        emit("ok", "[OK] Widgets, Bing e Copilot: " + std::to_string(done) + " de " +
                       std::to_string(kWidgetItems.size()) +
                       " itens desligados. Reinicie o PC para valer.");
    } else {
        emit("ok", "[OK] Widgets, Bing e Copilot voltaram ao padrão do Windows.");
    }
    return {};
}

}  // namespace raz::actions
