// Game Mode that switches itself: while the option is on, each picture of the process sampler
// is looked up against the executables of the known games. A game that appears while Game
// Mode is off switches it on; once every game has been gone for a minute, a Game Mode that we
// switched on (and only that one) is switched off. While it is on, cached memory is freed when
// free memory runs low. What it did is kept as a short activity list.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/clock.hpp"
#include "core/result.hpp"
#include "winapi/system.hpp"

namespace raz::autogame {

inline constexpr std::int64_t kDesligarMs = 60'000;           // every game gone this long
inline constexpr std::int64_t kIntervaloLimpezaMs = 300'000;  // between two purges
inline constexpr std::size_t kMaxEventos = 20;
// The action that switches Game Mode on for a game: "modo_jogo" without closing the game's
// launcher. Added by this part of the program.
inline constexpr std::string_view kModoJogoAuto = "modo_jogo_auto";

struct Activity {
    std::int64_t quando = 0;  // Unix seconds
    std::string texto;
    bool operator==(const Activity&) const = default;
};

// What the watch asks of the rest of the program.
struct AutoGameDeps {
    Clock& clock;
    // Game Mode's "modojogo": Unix seconds since it went on, 0 while off.
    std::function<std::int64_t()> modoJogoDesde;
    // Runs a registered action (kModoJogoAuto, "modo_jogo_off") to its end.
    std::function<void(const std::string& id)> executar;
    std::function<std::optional<winapi::MemStatus>()> memoria;
    std::function<Status()> liberarMemoria;
};

// Executable name (lower case) -> game name, built once from the game table: "javaw.exe"
// never counts (it is any Java program).
const std::unordered_map<std::string, std::string>& executaveisDeJogos();
// The game a process name (lower case) belongs to, or nullptr; FiveM counts as GTA V.
const std::string* jogoDoProcesso(const std::string& name);

class AutoGame {
  public:
    explicit AutoGame(AutoGameDeps l) : links_(std::move(l)) {}

    bool ligado() const;
    // Switched on from off, the games already running count as appearing at the next picture.
    void definir(bool on);
    // One picture's lower-case process names; called on one thread at a time.
    void observar(const std::vector<std::string>& names);
    // Newest first.
    std::vector<Activity> atividade() const;
    // The program is ending: a Game Mode that the watch switched on, and that is still the
    // one on, is switched off, as the watch would once the games had gone.
    void encerrar();

  private:
    void anotar(std::string texto);

    AutoGameDeps links_;
    mutable std::mutex lock_;  // the option and the list, read by the page
    bool ligado_ = false;
    bool religado_ = false;  // switched on since the watch last looked
    std::deque<Activity> eventos_;

    // The watch's own state, touched only by observar().
    std::set<std::string> antes_;                // games present in the previous picture
    std::int64_t autoDesde_ = 0;                 // the Game Mode we switched on (its "since")
    std::atomic<std::int64_t> ligadoPorNos_{0};  // autoDesde_, for encerrar() on another thread
    std::optional<std::int64_t> semJogoMs_;      // since when no game has been present
    std::optional<std::int64_t> limpezaMs_;      // the latest purge
};

// The sampler's side of the watch: it only hands a picture's names over, and a thread of its
// own looks them up; the newest picture replaces one that the watch has not seen yet.
class Handoff {
  public:
    explicit Handoff(AutoGame& watch) : watch_(watch) {}
    ~Handoff();
    Handoff(const Handoff&) = delete;
    Handoff& operator=(const Handoff&) = delete;

    void iniciar();
    // Called on the sampler's thread; nothing while the option is off.
    void entregar(std::vector<std::string> names);

  private:
    AutoGame& watch_;
    std::mutex lock_;
    std::condition_variable signal_;
    std::optional<std::vector<std::string>> pending_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace raz::autogame
