// Game Mode that switches itself, over the fake process table and the fake clock: the real
// sampler takes the pictures and hands their names to the watch, and a fake Game Mode records
// what the watch runs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "autogame/autojogo.hpp"
#include "autogame/module.hpp"
#include "fakes/fake_clock.hpp"
#include "fakes/fake_files.hpp"
#include "fakes/fake_processes.hpp"
#include "monitor/vigia.hpp"

namespace raz::autogame {
namespace {

constexpr std::uint64_t kTotal = 16'000ull << 20;

// The program around the watch: the sampler over the fake table, Game Mode as its "since"
// value, the memory figures and the purges.
struct Machine {
    fakes::FakeClock clock;
    fakes::FakeProcesses procs;
    monitor::Vigia vigia{procs, clock, "c:\\windows\\"};
    std::int64_t desde = 0;
    std::vector<std::string> executadas;
    std::uint64_t livre = kTotal / 2;
    int limpezas = 0;
    AutoGame watch{AutoGameDeps{clock, [this] { return desde; },
                                [this](const std::string& id) {
                                    executadas.push_back(id);
                                    if (id == kModoJogoAuto && desde == 0) desde = clock.nowUnix();
                                    if (id == "modo_jogo_off") desde = 0;
                                },
                                [this] {
                                    winapi::MemStatus m;
                                    m.TotalPhys = kTotal;
                                    m.AvailPhys = livre;
                                    return std::optional(m);
                                },
                                [this]() -> Status {
                                    ++limpezas;
                                    livre += 300ull << 20;
                                    return {};
                                }}};
    std::map<std::string, std::uint32_t> pids;

    Machine() {
        vigia.aoAmostrar([this](std::vector<std::string> names) { watch.observar(names); });
    }
    void amostra() { vigia.amostra(false); }
    // Time passes in the sampler's steps of 3 seconds.
    void passar(std::int64_t ms) {
        for (std::int64_t t = 0; t < ms; t += 3000) {
            clock.advance(3000);
            amostra();
        }
    }
    // "on"/"off": the option; "+x.exe"/"-x.exe": a process starts/ends; "t60": 60 seconds
    // pass; "manual+"/"manual-": the player switches Game Mode; "mem5": 5 % memory free.
    void passo(const std::string& s) {
        if (s == "on" || s == "off") {
            watch.definir(s == "on");
        } else if (s[0] == '+') {
            pids[s.substr(1)] = procs.start(s.substr(1), "D:\\Jogos\\" + s.substr(1));
            amostra();
        } else if (s[0] == '-') {
            procs.end(pids.at(s.substr(1)));
            amostra();
        } else if (s[0] == 't') {
            passar(std::stoll(s.substr(1)) * 1000);
        } else if (s == "manual+") {
            desde = clock.nowUnix();
        } else if (s == "manual-") {
            desde = 0;
        } else if (s.starts_with("mem")) {
            livre = kTotal * std::stoull(s.substr(3)) / 100;
        } else {
            FAIL() << "passo desconhecido: " << s;
        }
    }
};

struct Case {
    const char* nome;
    std::vector<std::string> passos;
    std::vector<std::string> executadas;
    int limpezas = 0;
};

TEST(AutoGame, Casos) {
    using V = std::vector<std::string>;
    const std::string ligar(kModoJogoAuto);
    const V on{ligar}, onOff{ligar, "modo_jogo_off"};
    const std::vector<Case> casos = {
        {"um jogo aparece: liga uma vez", {"on", "+cs2.exe", "t30"}, on},
        {"o nome não diferencia maiúsculas", {"on", "+VALORANT-Win64-Shipping.exe"}, on},
        {"um segundo jogo com o primeiro aberto: nada",
         {"on", "+cs2.exe", "t9", "+GTA5.exe", "t30"},
         on},
        {"os dois saem: desliga 60 s depois, uma vez",
         {"on", "+cs2.exe", "+GTA5.exe", "t9", "-cs2.exe", "t30", "-GTA5.exe", "t120"},
         onOff},
        {"ainda não aos 57 s", {"on", "+cs2.exe", "-cs2.exe", "t57"}, on},
        {"fora por 30 s e de volta: nada",
         {"on", "+cs2.exe", "-cs2.exe", "t30", "+cs2.exe", "t120"},
         on},
        {"de volta e fora de novo: o minuto conta do zero",
         {"on", "+cs2.exe", "-cs2.exe", "t30", "+cs2.exe", "-cs2.exe", "t45"},
         on},
        {"Modo Jogo manual nunca é desligado",
         {"on", "manual+", "+cs2.exe", "-cs2.exe", "t120"},
         {}},
        {"desligado e religado à mão: é do jogador",
         {"on", "+cs2.exe", "manual-", "t3", "manual+", "-cs2.exe", "t120"},
         on},
        {"desligado à mão: não volta no mesmo jogo",
         {"on", "+cs2.exe", "manual-", "t120", "+GTA5.exe"},
         {ligar, ligar}},
        {"opção desligada: nada", {"+cs2.exe", "t3", "-cs2.exe", "t120"}, {}},
        {"opção ligada com o jogo aberto: liga", {"+cs2.exe", "t3", "on", "t3"}, on},
        {"opção desligada no meio do jogo: nada mais",
         {"on", "+cs2.exe", "off", "-cs2.exe", "t120"},
         on},
        {"javaw do Minecraft nunca conta", {"on", "+javaw.exe", "t30"}, {}},
        {"FiveM conta como GTA V",
         {"on", "+FiveM_GTAProcess.exe", "-FiveM_GTAProcess.exe", "t63"},
         onOff},
        {"memória abaixo de 10 %: uma limpeza, nenhuma por 5 minutos",
         {"on", "+cs2.exe", "mem5", "t3", "mem5", "t294"},
         on,
         1},
        {"e outra depois dos 5 minutos", {"on", "+cs2.exe", "mem5", "t3", "mem5", "t300"}, on, 2},
        {"memória em 10 %: nenhuma", {"on", "+cs2.exe", "mem10", "t30"}, on, 0},
        {"memória baixa com Modo Jogo manual: nenhuma",
         {"on", "manual+", "+cs2.exe", "mem5", "t30"},
         {},
         0},
        {"memória baixa com a opção desligada: nenhuma",
         {"manual+", "+cs2.exe", "mem5", "t30"},
         {},
         0},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        Machine m;
        m.amostra();
        for (const auto& p : c.passos) m.passo(p);
        EXPECT_EQ(m.executadas, c.executadas);
        EXPECT_EQ(m.limpezas, c.limpezas);
    }
}

// The program ending (the notification icon's "Sair", the end of the Windows session):
// only a Game Mode the watch switched on, and still the one on, is switched off.
TEST(AutoGame, AoEncerrarDesligaSoOModoJogoQueLigou) {
    const struct {
        const char* nome;
        std::vector<std::string> passos;
        bool desliga;
    } casos[] = {
        {"ligado pelo jogo", {"on", "+cs2.exe"}, true},
        {"já desligado depois do jogo", {"on", "+cs2.exe", "-cs2.exe", "t63"}, false},
        {"ligado pelo jogador", {"on", "manual+", "+cs2.exe"}, false},
        {"desligado e religado pelo jogador",
         {"on", "+cs2.exe", "manual-", "t3", "manual+"},
         false},
        {"nada", {"on"}, false},
    };
    for (const auto& c : casos) {
        Machine m;
        for (const auto& p : c.passos) m.passo(p);
        const auto antes = m.executadas.size();
        m.watch.encerrar();
        m.watch.encerrar();  // once only
        const std::vector<std::string> feitas(m.executadas.begin() + antes, m.executadas.end());
        EXPECT_EQ(feitas, c.desliga ? std::vector<std::string>{"modo_jogo_off"}
                                    : std::vector<std::string>{})
            << c.nome;
        if (c.desliga) {
            EXPECT_EQ(m.watch.atividade()[0].texto, "Modo Jogo desligado ao sair");
        }
    }
}

TEST(AutoGame, AtividadeMaisRecentePrimeiroLimitadaA20) {
    Machine m;
    for (const auto& p : {"on", "+cs2.exe", "mem5", "t3", "-cs2.exe", "t63"}) m.passo(p);
    const std::int64_t t0 = 1'700'000'000;
    const auto itens = m.watch.atividade();
    ASSERT_EQ(itens.size(), 4u);
    EXPECT_EQ(itens[0].texto, "Modo Jogo desligado automaticamente");
    EXPECT_EQ(itens[1], (Activity{t0 + 3, "Memória liberada: 300 MB"}));
    EXPECT_EQ(itens[2], (Activity{t0, "Modo Jogo ligado automaticamente"}));
    EXPECT_EQ(itens[3], (Activity{t0, "Jogo detectado: CS2"}));

    m.passo("mem50");
    for (int i = 0; i < 6; ++i)
        for (const auto& p : {"+cs2.exe", "-cs2.exe", "t63"}) m.passo(p);
    const auto ultimos = m.watch.atividade();
    ASSERT_EQ(ultimos.size(), kMaxEventos);  // 4 + 6 x 3 made, the oldest 2 gone
    EXPECT_EQ(ultimos.back().texto, "Memória liberada: 300 MB");
}

// The program's own path: the sampler hands each picture to the delivery thread, which drops
// the pictures taken while the option is off. Switched off and on again with the game still
// running (Game Mode switched off by the player meanwhile), the game counts as appearing.
TEST(AutoGame, ReligadaComOJogoAbertoPelaEntregaDoAmostrador) {
    fakes::FakeClock clock;
    fakes::FakeProcesses procs;
    monitor::Vigia vigia{procs, clock, "c:\\windows\\"};
    std::mutex lock;
    std::condition_variable mudou;
    std::int64_t desde = 0;
    std::vector<std::string> executadas;
    AutoGame watch{AutoGameDeps{clock,
                                [&] {
                                    const std::lock_guard<std::mutex> held(lock);
                                    return desde;
                                },
                                [&](const std::string& id) {
                                    const std::lock_guard<std::mutex> held(lock);
                                    executadas.push_back(id);
                                    desde = id == kModoJogoAuto ? clock.nowUnix() : 0;
                                    mudou.notify_all();
                                },
                                [] { return std::optional<winapi::MemStatus>(); },
                                []() -> Status { return {}; }}};
    Handoff entrega{watch};
    entrega.iniciar();
    vigia.aoAmostrar([&](std::vector<std::string> names) { entrega.entregar(std::move(names)); });
    // Samples until Game Mode has been switched on `vezes` times, for at most 20 seconds.
    auto ligadoVezes = [&](std::size_t vezes) {
        const auto ate = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::unique_lock<std::mutex> held(lock);
        while (executadas.size() < vezes && std::chrono::steady_clock::now() < ate) {
            held.unlock();
            vigia.amostra(false);
            held.lock();
            mudou.wait_for(held, std::chrono::milliseconds(100));
        }
        return executadas;
    };
    const std::string ligar(kModoJogoAuto);

    watch.definir(true);
    procs.start("cs2.exe", "D:\\Jogos\\cs2.exe");
    ASSERT_EQ(ligadoVezes(1), std::vector<std::string>{ligar});

    watch.definir(false);
    {
        const std::lock_guard<std::mutex> held(lock);
        desde = 0;  // the player switched Game Mode off during the game
    }
    for (int i = 0; i < 3; ++i) vigia.amostra(false);
    watch.definir(true);
    EXPECT_EQ(ligadoVezes(2), (std::vector<std::string>{ligar, ligar}));
}

// The delivery thread: a picture whose handling throws (here the action that switches Game
// Mode on) is noted, and the next picture is handled as usual; the program goes on.
TEST(Handoff, APictureWhoseHandlingThrowsIsNotedAndTheNextIsHandled) {
    fakes::FakeClock clock;
    std::atomic<int> runs{0};
    std::atomic<std::int64_t> desde{0};
    AutoGame watch{AutoGameDeps{clock, [&] { return desde.load(); },
                                [&](const std::string&) {
                                    if (++runs == 1) throw std::runtime_error("ação quebrada");
                                    desde = clock.nowUnix();
                                },
                                [] { return std::optional<winapi::MemStatus>(); },
                                [] { return Status{}; }}};
    watch.definir(true);
    std::string other;  // a game that is not CS2
    for (const auto& [exe, game] : executaveisDeJogos())
        if (game != "CS2") other = exe;
    const auto waitRuns = [&](int n) {
        for (int i = 0; i < 600 && runs < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return runs.load();
    };
    ::testing::internal::CaptureStderr();
    {
        Handoff entrega(watch);
        entrega.iniciar();
        entrega.entregar({"cs2.exe"});
        EXPECT_EQ(waitRuns(1), 1);
        entrega.entregar({"cs2.exe", other});
        EXPECT_EQ(waitRuns(2), 2);
    }
    const std::string noted = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(noted.find("Modo Jogo automático: ação quebrada"), std::string::npos) << noted;
    EXPECT_NE(desde.load(), 0);
}

TEST(AutoGame, OpcaoNoArquivo) {
    fakes::FakeFiles files;
    files.folder("C:\\app");
    EXPECT_FALSE(lerOpcao({files, "C:\\app"}));  // missing
    for (const auto& [texto, on] : std::vector<std::pair<std::string, bool>>{
             {"{\"on\":true}", true},
             {"{\"on\":false}", false},
             {"{\"on\":1}", false},
             {"{\"on\":tru", false},
             {"[true]", false},
             {"{\"on\":true" + std::string(300, ' ') + "}", false}}) {
        files.file("C:\\app\\autojogo.json", texto);
        EXPECT_EQ(lerOpcao({files, "C:\\app"}), on) << texto;
    }
    ASSERT_TRUE(gravarOpcao({files, "C:\\app"}, true));
    EXPECT_TRUE(lerOpcao({files, "C:\\app"}));
    ASSERT_TRUE(gravarOpcao({files, "C:\\app"}, false));
    EXPECT_FALSE(lerOpcao({files, "C:\\app"}));
}

}  // namespace
}  // namespace raz::autogame
