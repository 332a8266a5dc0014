// Writes every PowerShell text that the program builds itself into a folder, one file per
// text, so the script tests can hold them against the PowerShell grammar.
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "actions/restore_point.hpp"
#include "actions/tweaks.hpp"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::filesystem::path dir(argv[1]);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    using namespace raz::actions;
    const std::vector<std::pair<const char*, std::string>> texts = {
        {"compress_on.ps1", std::string(kCompressOff)},
        {"compress_off.ps1", std::string(kCompressOn)},
        {"vmem_fix.ps1", *vmemScript("C:", pageFileMiB(16ull << 30))},
        {"vmem_auto.ps1", std::string(kVmemAuto)},
        {"ponto.ps1", std::string(pontoScript())},
    };
    for (const auto& [name, text] : texts) {
        std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) return 1;
    }
    return 0;
}
