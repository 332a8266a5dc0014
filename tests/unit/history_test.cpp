// The program's own history of the last runs: bounded in runs, lines and bytes, read back by
// a new start, and whatever else is in its file is left out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "actions/history.hpp"
#include "core/paths.hpp"
#include "fakes/std_files.hpp"

namespace raz::actions {
namespace {

namespace fs = std::filesystem;

class HistoryTest : public ::testing::Test {
  protected:
    fs::path dir = fs::temp_directory_path() /
                   ("raz_history_" +
                    std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fakes::StdFiles disk;

    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    appdata::AppData folder() { return {disk, pathText(dir)}; }
    void writeFile(const std::string& text) {
        std::ofstream(dir / std::string(RunHistory::kFile), std::ios::binary) << text;
    }
    static RunRecord run(std::string id, std::size_t lines, std::string_view text = "linha") {
        RunRecord r;
        r.id = std::move(id);
        for (std::size_t i = 0; i < lines; ++i) RunHistory::note(r, "out", text);
        return r;
    }
};

TEST_F(HistoryTest, TheNewestRunsSurviveARestartWithinTheirBounds) {
    {
        RunHistory h(folder());
        for (int i = 0; i < 25; ++i) h.add(run("a" + std::to_string(i), 1));
        RunRecord big = run("grande", RunHistory::kLines + 50);
        RunHistory::note(big, "err", std::string(600, 'x') + "ção");
        big.failed = true;
        big.at = 1700000000;
        h.add(std::move(big));
    }
    const auto j = RunHistory(folder()).json();  // a new start reads the file
    const auto& runs = j["runs"];
    ASSERT_EQ(runs.size(), RunHistory::kRuns);
    EXPECT_EQ(runs.front()["id"], "a6");  // the oldest went first
    const auto& last = runs.back();
    EXPECT_EQ(last["id"], "grande");
    EXPECT_EQ(last["failed"], true);
    EXPECT_EQ(last["at"], 1700000000);
    ASSERT_EQ(last["lines"].size(), RunHistory::kLines);
    const std::string cut = last["lines"].back()["t"].get<std::string>();
    EXPECT_EQ(last["lines"].back()["k"], "err");
    EXPECT_LE(cut.size(), RunHistory::kLineBytes + 3);
    EXPECT_TRUE(cut.ends_with("…"));

    RunHistory(folder()).clear();  // "Apagar histórico"
    EXPECT_TRUE(RunHistory(folder()).json()["runs"].empty());
}

TEST_F(HistoryTest, WhatTheProgramCouldNotHaveWrittenIsLeftOut) {
    for (const std::string& text : {std::string("não é json"), std::string(R"({"runs": 5})"),
                                    std::string(RunHistory::kFileBytes + 1, ' ')}) {
        writeFile(text);
        EXPECT_TRUE(RunHistory(folder()).json()["runs"].empty()) << text.substr(0, 40);
    }
    writeFile(R"({"runs":[{"id":"jogos_on","lines":[{"k":"ok","t":"[OK] feito"},)"
              R"({"k":"<script>","t":"x"},{"k":"out","t":7}]},{"id":3,"lines":[]},"x"]})");
    const auto j = RunHistory(folder()).json();
    ASSERT_EQ(j["runs"].size(), 1u);
    ASSERT_EQ(j["runs"][0]["lines"].size(), 1u);
    EXPECT_EQ(j["runs"][0]["lines"][0]["t"], "[OK] feito");
}

}  // namespace
}  // namespace raz::actions
