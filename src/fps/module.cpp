/*
 * Adds FPS measurement to the program: join() registers the actions that run a capture and the
 * route that lists and compares the kept ones. An action goes through medirFps(), which calls
 * capture(), adds the conditions it ran under (applied tweaks, game mode, refresh rate, battery)
 * and saves it with the game's earlier ones. The route reads the saved captures again at each
 * request, so storage is what links the two.
 */
#include "fps/module.hpp"

#include "fps/store.hpp"

#include <charconv>

#include "actions/action_table.hpp"
#include "actions/steps.hpp"
#include "core/paths.hpp"
#include "core/text.hpp"
#include "core/utf.hpp"
#include "games/catalogue.hpp"
#include "games/discovery.hpp"
#include "measure/module.hpp"
#include "server/frame.hpp"
#include "server/json.hpp"
#include "status/status.hpp"
#include "winapi/desktop.hpp"
#include "winapi/processes.hpp"
#include "winapi/registry.hpp"

namespace raz::fps {

namespace {

// An index of the query, or fallback when absent or unreadable.
std::size_t indexParam(const std::string& text, std::size_t fallback) {
    std::size_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text must be a number: "12" gives 12, while "12a", "-1", an empty text or one too
    // large for size_t give the fallback. The range is not checked against the list of captures.
    return ec == std::errc{} && end == text.data() + text.size() && !text.empty() ? v : fallback;
}

}  // namespace

// Tries the name first, then whether path lies under folder. With either of these empty only the
// name counts, which lets callers ask the cheap question first.
bool isGameProcess(const games::Game& game, std::string_view name, std::string_view path,
                   std::string_view folder) {
    const std::string n = asciiLowered(name);
    // Many Java programs run as javaw.exe, so that name alone proves nothing; such a process must
    // match by its folder.
    for (const auto& exe : game.exes)
        if (n != "javaw.exe" && n == asciiLowered(exe)) return true;
    if (game.id == "gtav" && n.starts_with("fivem")) return true;
    if (folder.empty() || path.empty()) return false;
    // The closing backslash keeps a sibling folder out: C:\Jogos\Foo must not match
    // C:\Jogos\Foobar\x.exe. Only ASCII letters are compared without regard to case.
    const std::string dir = asciiLowered(folder) + (folder.ends_with('\\') ? "" : "\\");
    return asciiLowered(path).starts_with(dir);
}

FpsModule::FpsModule(const Services& s, games::Discovery& discovery)
    : services_(s), discovery_(discovery) {}

appdata::AppData FpsModule::folder() const {
    return {services_.files, services_.state.appDir};
}

// A trace session can outlive the process that started it, so one left by an earlier run is
// stopped when the program starts.
void FpsModule::start() {
    (void)services_.frames.stopLeftover();
}

// The processes of the game running now, by name or by install folder; empty when it is not open,
// which capture() reports as an error.
std::vector<std::uint32_t> FpsModule::gamePids(const games::Game& game) {
    std::string folder;
    const auto paths = discovery_.gamePaths();
    if (const auto it = paths->find(game.id); it != paths->end()) {
        folder = it->second;
        // Unless noExePath is set the stored path ends in a file name, which is cut off:
        // D:\Jogos\X\x.exe becomes D:\Jogos\X.
        if (!game.noExePath) folder = folder.substr(0, folder.size() - leafName(folder).size());
        while (folder.ends_with('\\')) folder.pop_back();
    }
    std::vector<std::uint32_t> out;
    const std::uint32_t self = services_.procs.currentPid();
    for (const auto& p : services_.procs.snapshot()) {
        // Process id 0 is the system's idle entry. This program leaves itself out, so it is not
        // measured even when it lies under the game's folder.
        if (p.pid == 0 || p.pid == self) continue;
        bool mine = isGameProcess(game, p.name, "", "");
        // The path is asked only for processes the name did not settle, as it takes a further
        // query for each one. A process whose details cannot be read is not counted.
        if (!mine && !folder.empty()) {
            const auto d = services_.procs.details(p.pid);
            mine = d && isGameProcess(game, p.name, d->path, folder);
        }
        if (mine) out.push_back(p.pid);
    }
    return out;
}

// Blocks for the length of the capture, sending progress through emit. An error means that nothing
// new was saved.
Status FpsModule::medirFps(std::string_view jogo, int seconds,
                           const std::function<nlohmann::json()>& status,
                           const std::function<void(std::string_view, std::string_view)>& emit) {
    const games::Game* game = games::gameByID(jogo);
    if (!game) return fail("jogo desconhecido");
    CaptureDeps deps{services_.frames, services_.clock, [this, game] { return gamePids(*game); },
                     [this] {
                         std::vector<std::uint32_t> pids;
                         for (const auto& p : services_.procs.snapshot()) pids.push_back(p.pid);
                         return pids;
                     },
                     emit};
    auto c = capture(deps, seconds);
    if (!c) return fail("FPS não medido: " + c.error().message);
    Kept k;
    k.quando = services_.clock.nowUnix();
    k.c = std::move(*c);
    // The name is looked up after the capture, when the game may already have closed; the
    // catalogue's first executable then takes its place. Names that are too long or not valid
    // UTF-8 are passed over too, since the capture is later written as JSON.
    for (const auto& p : services_.procs.snapshot())
        if (p.pid == k.c.pid && p.name.size() <= 64 && isValidUtf8(p.name)) k.processo = p.name;
    if (k.processo.empty()) k.processo = game->exes.front();
    // The status is read after the capture, so ajustes holds the tweaks applied when it ended.
    k.ajustes = measure::appliedKeys(status());
    // A missing registry value leaves modoJogo at its default and does not count as off.
    if (const auto v = winapi::regDword(services_.reg, winapi::Root::CurrentUser,
                                        "Software\\Microsoft\\GameBar", "AutoGameModeEnabled"))
        k.modoJogo = *v != 0;
    if (const auto screen = winapi::primaryScreen(services_.desktop)) k.hz = screen->Hz;
    k.bateria = services_.frames.onBattery();

    // Refers into k, so it must not be used once k is moved into withNew() below.
    const auto& f = k.c.figures;
    using measure::decimal;
    emit("out", "FPS médio " + decimal(f.media.value, 1) + ", 1% low " + decimal(f.low1.value, 1) +
                    ", 0,1% low " + decimal(f.low01.value, 1) + "; tempo de quadro: mediana " +
                    decimal(f.mediana.value, 1) + " ms, p99 " + decimal(f.p99.value, 1) + " ms; " +
                    std::to_string(f.stutters) + " travadas em " + std::to_string(k.c.frames) +
                    " quadros (" + std::string(apiText(k.c.api)) + ")");
    if (k.c.cut)
        emit("out",
             "Captura cortada: o Windows perdeu eventos ou a captura encheu; os números "
             "valem só para o que foi visto.");
    // The list is read just before it is written, not before the capture, so it includes what was
    // saved while the game was being measured.
    if (auto r = writeCapturas(folder(), jogo, withNew(readCapturas(folder(), jogo), std::move(k)));
        !r)
        return fail("a medição não pôde ser salva: " + r.error().message);
    emit("ok", "[OK] Medição de FPS salva");
    return {};
}

void FpsModule::join(Wiring& w) {
    status::TweakStatus& status = w.status;
    // "fps_cs2_30" gives game cs2 and 30 s, "fps_cs2" the default 60 s. The game part cannot hold
    // an underscore, so "fps_cs2_45" does not match at all.
    w.actions.addPattern(
        "^fps_([a-z0-9]+?)(?:_(30|60|120))?$", [this, &status](const std::smatch& m) {
            const int seconds = m[2].matched ? std::stoi(m[2].str()) : kDefaultSeconds;
            // The game id is copied out of the match, which only points into the action's text.
            // this and status are captured by reference and must outlive the steps.
            return actions::Steps{actions::call(
                [this, &status, jogo = m[1].str(), seconds](const actions::Emitter& emit) {
                    return medirFps(
                        jogo, seconds, [&status] { return *status.status(); }, emit);
                })};
        });
    w.routes.add("/api/fps", [this](const server::Request& req, server::Response& res) {
        const std::string jogo = req.param("jogo");
        const bool known = games::gameByID(jogo) != nullptr;
        // Only an id from the catalogue reaches readCapturas(); an unknown one is answered with an
        // empty list.
        const auto kept = known ? readCapturas(folder(), jogo) : std::vector<Kept>{};
        server::ordered_json items = server::ordered_json::array();
        for (const auto& k : kept) items.push_back(toJson(k));
        // Without parameters the comparison is between the first and the last capture in the list;
        // with a single one both indexes are 0.
        const std::size_t last = kept.empty() ? 0 : kept.size() - 1;
        // Whether the game runs now, by its executables' names alone (cheap: a page asks it
        // for every game card).
        bool running = false;
        // With no path to go by, a game that runs as javaw.exe, or is known only by its folder,
        // shows as not running here although gamePids() would find it.
        if (known)
            for (const auto& p : services_.procs.snapshot())
                running = running || isGameProcess(*games::gameByID(jogo), p.name, "", "");
        server::writeJSON(
            res,
            server::ordered_json{{"capturas", std::move(items)},
                                 {"comparacao", comparison(kept, indexParam(req.param("antes"), 0),
                                                           indexParam(req.param("depois"), last))},
                                 {"rodando", running}});
    });
}

}  // namespace raz::fps
