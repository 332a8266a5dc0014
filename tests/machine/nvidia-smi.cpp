// nvidia-smi.exe stand-in of the test machine. Not installed with the others: a test that wants
// an NVIDIA card copies it to one of the two places the program looks. Appends its arguments as
// one JSON line to C:\raz-machine\nvidia-smi.log and prints C:\raz-machine\nvidia-smi.txt; with
// no such file it fails as nvidia-smi does without a working driver.
#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>

#include "standin.hpp"

int wmain(int argc, wchar_t** argv) {
    const auto args = standin::utf8Args(argc, argv);
    CreateDirectoryW(L"C:\\raz-machine", nullptr);
    {
        standin::StateLock lock(L"Local\\raz-machine-nvidia-smi");
        std::ofstream log(L"C:\\raz-machine\\nvidia-smi.log", std::ios::app | std::ios::binary);
        log << standin::json(args).dump() << "\n";
    }
    std::ifstream in(L"C:\\raz-machine\\nvidia-smi.txt", std::ios::binary);
    if (!in)
        return standin::say(
            "NVIDIA-SMI has failed because it couldn't communicate with the NVIDIA driver. "
            "Make sure that the latest NVIDIA driver is installed and running.",
            9);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::fputs(text.c_str(), stdout);
    return 0;
}
