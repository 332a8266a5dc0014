// "/api/ajustes": the tweak table as the page shows it on its cards, with "O que muda" of each
// side. For a shipped .reg file that is every value the file sets or deletes, read from the file
// itself, beside the value this PC holds now; for a script or an operation of the program it is
// the table's declared list (kept true by a test that reads each script), and for the widgets the
// program's own table of items.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "actions/tweak_table.hpp"
#include "core/result.hpp"
#include "restore/regfile.hpp"
#include "server/json.hpp"
#include "winapi/registry.hpp"

namespace raz::restore {

// One line of "O que muda": where, what, the value it gets, and the value this PC holds now
// (empty where it is not read).
struct Change {
    std::string onde;
    std::string nome;
    std::string valor;
    std::string agora;
};

// The values of a .reg file, each with what the registry holds now.
std::vector<Change> changesOfRegFile(const RegFile& file, winapi::Registry& reg);
// A declared list ("what|value|technical names" lines).
std::vector<Change> declaredChanges(std::string_view list);
// How a registry value reads to a player: a number, a text, "(não existe)".
std::string valueText(const std::optional<winapi::RegValue>& value);

// Where "O que muda" of one side comes from: the shipped file read and parsed, or why not.
using ReadShipped = std::function<Result<RegFile>(std::string_view relativePath)>;

// What the program knows of each tweak beyond the table: when it was applied here (the record,
// key -> time), which ones "Desfazer tudo" would undo, which ones have a saved copy.
struct Kept {
    std::map<std::string, std::int64_t> record;
    std::vector<std::string> appliedHere;
    std::vector<std::string> saved;
};

// The whole answer: {"grupos": [...], "ajustes": [...]}.
server::ordered_json ajustesJson(winapi::Registry& reg, const ReadShipped& shipped,
                                 const Kept& kept);

}  // namespace raz::restore
