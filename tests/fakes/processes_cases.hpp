// The process table's behaviour table, run against the scripted fake (tests/unit) and against
// Tool Help and the process queries under Wine (tests/win), with our stand-in program playing
// the processes, so that the two cannot drift apart.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/text.hpp"
#include "fakes/fake_runner.hpp"
#include "monitor/procs.hpp"
#include "winapi/processes.hpp"

namespace raz::testing {

struct ProcessesUnderTest {
    winapi::Processes& procs;
    // Starts a program of that file name, child of this process, idle or burning CPU; its id.
    std::function<std::uint32_t(const std::string& name, bool busy)> start;
    // Ends it; afterwards it is gone from the table.
    std::function<void(std::uint32_t pid)> stop;
    // Lets time pass.
    std::function<void(std::int64_t ms)> pass;
    // Where start() puts a program of that name.
    std::function<std::string(const std::string& name)> pathOf;
    // Whether the CPU time of another process moves while it runs (Wine 8 reports a figure
    // that never moves; it does for the calling process).
    bool othersCpuMoves = true;
};

struct ProcessesCase {
    const char* name;
    void (*run)(ProcessesUnderTest&);
};

namespace processes_cases {

inline const winapi::ProcessEntry* find(const std::vector<winapi::ProcessEntry>& list,
                                        std::uint32_t pid) {
    for (const auto& e : list)
        if (e.pid == pid) return &e;
    return nullptr;
}

inline void startedProgramIsListedWithNameAndParent(ProcessesUnderTest& t) {
    const auto pid = t.start("RazVolta.exe", false);
    const auto list = t.procs.snapshot();
    const auto* e = find(list, pid);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->name, "RazVolta.exe");
    EXPECT_EQ(e->parent, t.procs.currentPid());
    // listProcs keeps the snapshot's order and fields; processosAbertos lower-cases the names.
    // Other programs of the machine come and go between two snapshots: the comparison is made
    // over a spell in which the list did not change (a snapshot before and after agree).
    auto before = list;
    auto procs = monitor::listProcs(t.procs);
    for (int tries = 1; tries < 20; ++tries) {
        auto after = t.procs.snapshot();
        if (after == before) break;
        before = std::move(after);
        procs = monitor::listProcs(t.procs);
    }
    ASSERT_EQ(procs.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(procs[i].PID, before[i].pid);
        EXPECT_EQ(procs[i].PPID, before[i].parent);
        EXPECT_EQ(procs[i].Name, before[i].name);
    }
    fakes::FakeRunner noTools;
    EXPECT_TRUE(monitor::processosAbertos(t.procs, noTools).contains("razvolta.exe"));
    EXPECT_TRUE(noTools.commands().empty());  // the list had names: no tasklist
    t.stop(pid);
}

inline void detailsOfARunningProgram(ProcessesUnderTest& t) {
    const auto pid = t.start("RazDetalhe.exe", false);
    t.pass(200);
    // A program that has just started may still be growing: its memory is read just before
    // and just after, and the figure in MB lies between the two.
    const auto rawBefore = t.procs.details(pid);
    const auto a = monitor::procDetalhes(t.procs, pid);
    const auto rawAfter = t.procs.details(pid);
    const auto b = monitor::procDetalhes(t.procs, pid);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(lowerText(a.path), lowerText(t.pathOf("RazDetalhe.exe")));
    EXPECT_NE(a.created, 0);
    EXPECT_EQ(a.created, b.created);
    ASSERT_TRUE(rawBefore && rawAfter);
    EXPECT_GT(rawBefore->workingSet, 0u);
    const auto mb = [](const auto& raw) {
        return static_cast<std::int64_t>(raw->workingSet >> 20);
    };
    EXPECT_GE(a.memMB, std::min(mb(rawBefore), mb(rawAfter)));
    EXPECT_LE(a.memMB, std::max(mb(rawBefore), mb(rawAfter)));
    t.stop(pid);
}

inline void busyProgramsCpuTimeGrows(ProcessesUnderTest& t) {
    const auto pid = t.start("RazOcupado.exe", true);
    const auto before = t.procs.details(pid);
    const auto sysBefore = monitor::sysTimes(t.procs);
    t.pass(1500);
    const auto after = t.procs.details(pid);
    const auto sysAfter = monitor::sysTimes(t.procs);
    ASSERT_TRUE(before && after);
    if (t.othersCpuMoves) {
        EXPECT_GT(after->cpuTime, before->cpuTime);
    }
    EXPECT_GE(after->cpuTime, before->cpuTime);
    EXPECT_EQ(after->created, before->created);
    EXPECT_GT(sysAfter.kernel + sysAfter.user, sysBefore.kernel + sysBefore.user);
    EXPECT_GE(sysAfter.kernel, sysAfter.idle);  // kernel time includes idle time
    t.stop(pid);
}

// An ended program leaves the list. (Whether it can still be opened depends on who else holds
// a handle to it: the sampler only ever asks about the processes of its picture.)
inline void endedProgramLeavesTheList(ProcessesUnderTest& t) {
    const auto pid = t.start("RazFim.exe", false);
    ASSERT_NE(find(t.procs.snapshot(), pid), nullptr);
    t.stop(pid);
    EXPECT_EQ(find(t.procs.snapshot(), pid), nullptr);
}

// The idle process (id 0) is never opened: procDetalhes gives all zero and not ok.
inline void whatCannotBeOpenedGivesNothing(ProcessesUnderTest& t) {
    EXPECT_FALSE(t.procs.details(0));
    const auto d = monitor::procDetalhes(t.procs, 0);
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.cpu, 0);
    EXPECT_EQ(d.created, 0);
    EXPECT_EQ(d.memMB, 0);
    EXPECT_EQ(d.path, "");
}

}  // namespace processes_cases

inline const std::vector<ProcessesCase>& processesCases() {
    using namespace processes_cases;
    static const std::vector<ProcessesCase> cases = {
        {"StartedProgramIsListedWithNameAndParent", startedProgramIsListedWithNameAndParent},
        {"DetailsOfARunningProgram", detailsOfARunningProgram},
        {"BusyProgramsCpuTimeGrows", busyProgramsCpuTimeGrows},
        {"EndedProgramLeavesTheList", endedProgramLeavesTheList},
        {"WhatCannotBeOpenedGivesNothing", whatCannotBeOpenedGivesNothing},
    };
    return cases;
}

inline std::string processesCaseName(const ::testing::TestParamInfo<ProcessesCase>& info) {
    return info.param.name;
}

}  // namespace raz::testing
