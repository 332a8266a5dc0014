// "FPS no jogo" as a part of the program: the action "fps_<jogo>" (60 s; "fps_<jogo>_30",
// "_60", "_120" for the other lengths) captures the running game's frames and keeps the result
// in "fps_<jogo>.json"; "/api/fps?jogo=" answers the kept captures (newest last) and the
// comparison of two of them ("antes" and "depois", indexes; the first and the latest unless
// asked), and whether the game runs now ("rodando").
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "appdata/appdata.hpp"
#include "core/module.hpp"
#include "fps/capture.hpp"

namespace raz::games {
class Discovery;
struct Game;
}  // namespace raz::games

namespace raz::fps {

// Whether a process is the game's: one of its executables (not "javaw.exe", which is any Java
// program; FiveM's for GTA V), or an executable under the folder the game was found in.
bool isGameProcess(const games::Game& game, std::string_view name, std::string_view path,
                   std::string_view folder);

class FpsModule final : public Module {
  public:
    FpsModule(const Services& services, games::Discovery& discovery);
    void join(Wiring& wiring) override;
    // A session of the program's name left by a copy that died is stopped.
    void start() override;

    // The step of "fps_<jogo>".
    Status medirFps(std::string_view jogo, int seconds,
                    const std::function<nlohmann::json()>& status,
                    const std::function<void(std::string_view, std::string_view)>& emit);
    appdata::AppData folder() const;

  private:
    std::vector<std::uint32_t> gamePids(const games::Game& game);

    Services services_;
    games::Discovery& discovery_;
};

}  // namespace raz::fps
