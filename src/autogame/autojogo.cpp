#include "autogame/autojogo.hpp"

#include <utility>

#include "core/guard.hpp"
#include "core/text.hpp"
#include "games/catalogue.hpp"

namespace raz::autogame {

const std::unordered_map<std::string, std::string>& executaveisDeJogos() {
    static const auto table = [] {
        std::unordered_map<std::string, std::string> out;
        for (const auto& game : games::gameTable())
            for (const auto& exe : game.exes)
                if (const std::string name = lowerText(exe); name != "javaw.exe")
                    out.emplace(name, game.name);
        return out;
    }();
    return table;
}

const std::string* jogoDoProcesso(const std::string& name) {
    const auto& table = executaveisDeJogos();
    if (const auto it = table.find(name); it != table.end()) return &it->second;
    if (name.starts_with("fivem")) {
        static const std::string gtav = [] {
            const auto* g = games::gameByID("gtav");
            return g ? g->name : std::string("GTA V");
        }();
        return &gtav;
    }
    return nullptr;
}

bool AutoGame::ligado() const {
    const std::lock_guard<std::mutex> held(lock_);
    return ligado_;
}

void AutoGame::definir(bool on) {
    const std::lock_guard<std::mutex> held(lock_);
    if (on && !ligado_) religado_ = true;
    ligado_ = on;
}

std::vector<Activity> AutoGame::atividade() const {
    const std::lock_guard<std::mutex> held(lock_);
    return {eventos_.rbegin(), eventos_.rend()};
}

void AutoGame::anotar(std::string texto) {
    const std::int64_t now = links_.clock.nowUnix();
    const std::lock_guard<std::mutex> held(lock_);
    eventos_.push_back({now, std::move(texto)});
    while (eventos_.size() > kMaxEventos) eventos_.pop_front();
}

void AutoGame::observar(const std::vector<std::string>& names) {
    {
        // The sampler hands nothing over while the option is off: the games seen before it
        // went off are forgotten when it comes on again, so a game already running counts as
        // one that appears.
        const std::lock_guard<std::mutex> held(lock_);
        if (!ligado_) return;
        if (std::exchange(religado_, false)) antes_.clear();
    }
    const std::int64_t now = links_.clock.nowMs();
    std::set<std::string> agora;
    for (const auto& n : names)
        if (const std::string* game = jogoDoProcesso(n)) agora.insert(*game);

    bool apareceu = false;
    for (const auto& game : agora) {
        if (antes_.contains(game)) continue;
        apareceu = true;
        anotar("Jogo detectado: " + game);
    }
    antes_ = agora;

    if (!agora.empty()) {
        semJogoMs_.reset();
        // A game starting while Game Mode is off switches it on; one that the player switched
        // off during a game stays off until a game starts again.
        if (apareceu && links_.modoJogoDesde() == 0) {
            links_.executar(std::string(kModoJogoAuto));
            autoDesde_ = links_.modoJogoDesde();
            ligadoPorNos_ = autoDesde_;
            anotar(autoDesde_ != 0 ? "Modo Jogo ligado automaticamente"
                                   : "Não foi possível ligar o Modo Jogo");
        }
    } else if (!semJogoMs_) {
        semJogoMs_ = now;
    }
    if (autoDesde_ == 0) return;

    // Only the Game Mode we switched on: one switched off, or off and on again, by the player
    // is theirs.
    if (links_.modoJogoDesde() != autoDesde_) {
        autoDesde_ = 0;
        ligadoPorNos_ = 0;
        return;
    }
    if (semJogoMs_ && now - *semJogoMs_ >= kDesligarMs) {
        links_.executar("modo_jogo_off");
        autoDesde_ = 0;
        ligadoPorNos_ = 0;
        anotar(links_.modoJogoDesde() == 0 ? "Modo Jogo desligado automaticamente"
                                           : "Não foi possível desligar o Modo Jogo");
        return;
    }

    if (limpezaMs_ && now - *limpezaMs_ < kIntervaloLimpezaMs) return;
    const auto antes = links_.memoria();
    if (!antes || antes->TotalPhys == 0 || antes->AvailPhys * 10 >= antes->TotalPhys) return;
    limpezaMs_ = now;
    if (auto r = links_.liberarMemoria(); !r) {
        anotar("Falha ao liberar memória: " + r.error().message);
        return;
    }
    const auto depois = links_.memoria();
    const std::uint64_t livre =
        depois && depois->AvailPhys > antes->AvailPhys ? depois->AvailPhys - antes->AvailPhys : 0;
    anotar("Memória liberada: " + std::to_string(livre >> 20) + " MB");
}

void AutoGame::encerrar() {
    const std::int64_t desde = ligadoPorNos_.exchange(0);
    if (desde == 0 || links_.modoJogoDesde() != desde) return;
    links_.executar("modo_jogo_off");
    anotar(links_.modoJogoDesde() == 0 ? "Modo Jogo desligado ao sair"
                                       : "Não foi possível desligar o Modo Jogo");
}

Handoff::~Handoff() {
    {
        const std::lock_guard<std::mutex> held(lock_);
        stop_ = true;
    }
    signal_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void Handoff::iniciar() {
    if (thread_.joinable()) return;
    thread_ = std::thread([this] {
        for (;;) {
            std::vector<std::string> names;
            {
                std::unique_lock<std::mutex> held(lock_);
                signal_.wait(held, [this] { return stop_ || pending_; });
                if (stop_) return;
                names = std::move(*pending_);
                pending_.reset();
            }
            // A picture whose handling throws is noted; the next one is handled as usual.
            (void)semTerminar("Modo Jogo automático", [&] { watch_.observar(names); });
        }
    });
}

void Handoff::entregar(std::vector<std::string> names) {
    if (!watch_.ligado()) return;
    {
        const std::lock_guard<std::mutex> held(lock_);
        pending_ = std::move(names);
    }
    signal_.notify_one();
}

}  // namespace raz::autogame
