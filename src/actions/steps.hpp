// The six step kinds of the catalogue. Script paths are relative to the script folder, with
// a backslash between folder and file. A script step names what it did in the player's words
// ("Concluído: Limpar cache do FiveM"), never the script's file: "[OK] " + done once it ran
// (nothing when done is empty: a tweak's result is said by the runner, from the status).
#pragma once

#include <string>

#include "actions/step.hpp"

namespace raz::actions {

// Imports a .reg file with reg.exe.
Step regFile(const StepDeps& env, std::string path, std::string done);
// Runs a .bat file through cmd.exe with the single argument "/silent", streaming its lines.
Step batFile(const StepDeps& env, std::string path, std::string done);
// The same with the installed memory in bytes after "/silent": a batch file cannot read a
// tool's output without a child cmd (which runs the user's AutoRun). Without a reading it
// gets none, and says so.
Step batFileWithMemory(const StepDeps& env, std::string path, std::string done);
// Runs a .ps1 file with PowerShell, streaming its lines.
Step ps1File(const StepDeps& env, std::string path, std::string done);
// Runs a PowerShell text; "[OK] " + message afterwards when the message is not empty.
Step psStep(const StepDeps& env, std::string script, std::string message);
// Sets or clears a marker; always succeeds.
Step marker(const StepDeps& env, std::string name, bool on);
// Runs the steps only where the marker is set, and clears it once all of them succeeded.
Step seMarcado(const StepDeps& env, std::string name, Steps steps);

// A step around an operation of its own.
Step call(StepFn fn);

// How a reg.exe import ended: its collected output and the runner's status. Words of
// failure in the output (Portuguese or English) fail it; so does a start failure or a
// non-zero exit code, which is how a Windows in any other language reports a refused import.
// The error starts with what, the step's own words.
Status judgeRegImport(std::string_view what, std::string_view output, const Status& ran);

}  // namespace raz::actions
