// The reader of Registry Editor files: the forms reg.exe imports, what it refuses, and every
// .reg file the program ships, read whole and checked against what the status reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "actions/catalogue.hpp"
#include "core/paths.hpp"
#include "core/utf.hpp"
#include "fakes/fake_clock.hpp"
#include "fakes/fake_registry.hpp"
#include "fakes/fake_runner.hpp"
#include "fakes/fake_sysparams.hpp"
#include "fakes/fake_system.hpp"
#include "fakes/fake_wiring.hpp"
#include "fakes/std_files.hpp"
#include "obf/obf.hpp"
#include "restore/regfile.hpp"
#include "status/status.hpp"

namespace raz::restore {
namespace {

namespace fs = std::filesystem;
using winapi::Root;

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00\r\n\r\n";

// FF FE is the byte order mark of UTF-16 little endian, the encoding Registry Editor itself
// writes.
std::string utf16File(std::string_view text) {
    return "\xFF\xFE" + toUtf16le(text);
}

// Lowest byte first, as the registry stores a dword: 42 is 0x2A and gives 2A 00 00 00.
std::string le32(std::uint32_t v) {
    std::string d(4, '\0');
    for (int i = 0; i < 4; ++i) d[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return d;
}

// The terminator is one UTF-16 unit, hence two zero bytes. An empty text therefore still has two
// bytes of data, unlike the empty "hex:" value.
std::string sz(std::string_view text) {
    return toUtf16le(text) + std::string(2, '\0');
}

TEST(RegFile, ReadsEveryValueForm) {
    // The text mixes the awkward forms on purpose: a key with a trailing backslash, a blank inside
    // a hex list, lists continued on a second line, escaped quotes, and a name that itself
    // contains " = ".
    const std::string text = std::string(kHeader) +
                             "; comentário\r\n"
                             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Teste\\]\r\n"
                             "\"Dword\"=dword:0000002a\r\n"
                             "\"Texto\"=\"C:\\\\Pasta \\\"citada\\\" ✓\"\r\n"
                             "@=\"padrão\"\r\n"
                             "\"Bin\"=hex:00,ff, 10\r\n"
                             "\"Expand\"=hex(2):25,00,54,00,\\\r\n"
                             "  00,00\r\n"
                             "\"Multi\"=hex(7):61,00,00,00,\\\r\n"
                             "    00,00\r\n"
                             "\"Qword\"=hex(b):01,00,00,00,00,00,00,00\r\n"
                             "\"Vazio\"=hex:\r\n"
                             "\"Nome = com igual\"=-\r\n"
                             "\r\n"
                             "[HKEY_USERS\\S-1-5-20\\Software]\r\n"
                             "\"A\"=\"\"\r\n"
                             "[-HKEY_CURRENT_USER\\Software\\Velha]\r\n";
    // The same text is read as UTF-16 with its mark, as bare UTF-8 and as UTF-8 with its mark, and
    // must give the same result each time.
    for (const auto& bytes : {utf16File(text), text, "\xEF\xBB\xBF" + text}) {
        auto f = readRegFile(bytes);
        ASSERT_TRUE(f) << f.error().message;
        // An ASSERT, because the lines below index the three keys. A removed key counts as an
        // entry here too, with its remove flag set.
        ASSERT_EQ(f->keys.size(), 3u);
        EXPECT_EQ(f->keys[0].root, Root::LocalMachine);
        EXPECT_EQ(f->keys[0].path, "SOFTWARE\\Teste");
        EXPECT_EQ(f->keys[1].root, Root::Users);
        EXPECT_TRUE(f->keys[2].remove);
        EXPECT_EQ(f->keys[2].path, "Software\\Velha");
        EXPECT_TRUE(f->removesKeys());

        struct Want {
            const char* name;
            bool remove;
            std::uint32_t type;
            std::string data;
        };
        // Data holding zero bytes is given with its length, since a plain literal would end at the
        // first zero. The 11 for "Qword" is the "b" of hex(b) read as a hexadecimal number. The
        // default value, written "@", has an empty name.
        const Want want[] = {
            {"Dword", false, winapi::kRegDword, le32(42)},
            {"Texto", false, winapi::kRegSz, sz("C:\\Pasta \"citada\" ✓")},
            {"", false, winapi::kRegSz, sz("padrão")},
            {"Bin", false, winapi::kRegBinary, std::string("\x00\xFF\x10", 3)},
            {"Expand", false, winapi::kRegExpandSz, std::string("%\0T\0\0\0", 6)},
            {"Multi", false, winapi::kRegMultiSz, std::string("a\0\0\0\0\0", 6)},
            {"Qword", false, 11, std::string("\x01\0\0\0\0\0\0\0", 8)},
            {"Vazio", false, winapi::kRegBinary, ""},
            {"Nome = com igual", true, 0, ""},
            {"A", false, winapi::kRegSz, sz("")},
        };
        ASSERT_EQ(f->values.size(), std::size(want));
        for (std::size_t i = 0; i < std::size(want); ++i) {
            const auto& v = f->values[i];
            EXPECT_EQ(v.name, want[i].name) << i;
            EXPECT_EQ(v.remove, want[i].remove) << v.name;
            EXPECT_EQ(v.type, want[i].type) << v.name;
            EXPECT_EQ(v.data, want[i].data) << v.name;
            // The first nine values belong to the first key and only "A" to the second. The path
            // there starts at the SID because the HKEY_USERS part went into the root.
            EXPECT_EQ(v.key, i < 9 ? "SOFTWARE\\Teste" : "S-1-5-20\\Software") << v.name;
        }
    }
}

TEST(RegFile, RefusesWhatItDoesNotUnderstand) {
    const std::string h(kHeader);
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"", "não é um arquivo do Editor do Registro"},
        {"[HKEY_CURRENT_USER\\X]\r\n", "não é um arquivo do Editor do Registro"},
        {h + "\"V\"=dword:1\r\n", "linha 3: valor fora de uma chave"},
        {h + "[HKEY_CLASSES_ROOT\\X]\r\n", "linha 3: raiz do registro não suportada"},
        {h + "[HKEY_CURRENT_USER]\r\n", "linha 3: chave sem caminho"},
        {h + "[HKEY_CURRENT_USER\\X\r\n", "linha 3: chave sem \"]\""},
        {h + "[HKEY_CURRENT_USER\\X]\r\n\"V\"=dword:123456789\r\n", "linha 4: dword inválido"},
        {h + "[HKEY_CURRENT_USER\\X]\r\n\"V\"=dword:\r\n", "linha 4: dword inválido"},
        {h + "[HKEY_CURRENT_USER\\X]\r\n\"V\"=hex:1g\r\n", "linha 4: bytes hex inválidos"},
        {h + "[HKEY_CURRENT_USER\\X]\r\n\"V\"=hex:,,\r\n", "linha 4: bytes hex inválidos"},
        {h + "[HKEY_CURRENT_USER\\X]\r\n\"V\"=hex(x):00\r\n", "linha 4: tipo hex(N) inválido"},
        {h + "[HKEY_CURRENT_USER\\X]\r\n\"V\"=\"aberto\r\n",
         "linha 4: texto sem aspas de fechamento"},
        {h + "[HKEY_CURRENT_USER\\X]\r\n\"V=1\r\n", "linha 4: nome sem aspas de fechamento"},
        {h + "[HKEY_CURRENT_USER\\X]\r\n\"V\" dword:1\r\n", "linha 4: falta \"=\""},
        {h + "[HKEY_CURRENT_USER\\X]\r\n\"V\"=\"a\" b\r\n", "linha 4: algo depois do texto"},
        {h + "[HKEY_CURRENT_USER\\X]\r\n\"V\"=qword:1\r\n", "linha 4: valor não reconhecido"},
        {h + "[-HKEY_CURRENT_USER\\X]\r\n\"V\"=dword:1\r\n", "linha 4: valor fora de uma chave"},
        {h + "[HKEY_CURRENT_USER\\X]\r\nsolto\r\n", "linha 4: linha não reconhecida"},
        // The line number of a value continued over several lines is its first line's.
        {h + "[HKEY_CURRENT_USER\\X]\r\n\"V\"=hex:00,\\\r\n  zz\r\n",
         "linha 4: bytes hex inválidos"},
        {std::string(kMaxRegFileBytes + 1, ' '), "arquivo .reg grande demais"},
    };
    for (const auto& c : cases) {
        auto f = readRegFile(c.text);
        // Stops here if the text was accepted, as there would then be no error to compare.
        ASSERT_FALSE(f) << c.text;
        EXPECT_EQ(f.error().message, c.error) << c.text;
    }
}

TEST(RegFile, AContinuationAtTheEndOfTheFileEndsTheValue) {
    // Nothing follows the last backslash, not even a line end, so the value keeps the single byte
    // it has. The text also uses the short root name HKCU and bare line feeds.
    auto f = readRegFile(std::string(kHeader) + "[HKCU\\X]\n\"V\"=hex:01,\\");
    ASSERT_TRUE(f) << f.error().message;
    ASSERT_EQ(f->values.size(), 1u);
    EXPECT_EQ(f->values[0].data, "\x01");
}

// Every .reg file the program carries, as the script folder holds it.
struct Shipped : ::testing::Test {
    // The name is the same on every run, which is why SetUp clears the folder before filling it.
    fs::path dir = fs::temp_directory_path() / "raz_regfile_shipped";
    fakes::StdFiles files;

    void SetUp() override {
        // A run that was cut short may have left files here, and they would be counted and read
        // along with the archive's.
        fs::remove_all(dir);
        ASSERT_TRUE(run::extractArchive(files, pathText(dir), obf::scriptsArchive()));
    }
    void TearDown() override {
        std::error_code ec;
        // The overload with an error code does not throw, so a folder that can't be deleted does
        // not fail a test that has already finished.
        fs::remove_all(dir, ec);
    }
    std::string read(const std::string& relative) {
        // Binary mode matters: text mode on Windows would change line ends and so damage UTF-16
        // text. A file that can't be opened gives an empty string, which readRegFile refuses.
        std::ifstream in(fsPath(joinPath(pathText(dir), relative)), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(Shipped, EveryRegFileReadsWhole) {
    std::size_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (e.path().extension() != ".reg") continue;
        ++n;
        std::ifstream in(e.path(), std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        auto f = readRegFile(bytes);
        // The path goes into the message because the loop covers many files, and the first one
        // refused ends the test.
        ASSERT_TRUE(f) << pathText(e.path()) << ": " << f.error().message;
        EXPECT_FALSE(f->values.empty()) << pathText(e.path());
        EXPECT_FALSE(f->removesKeys()) << pathText(e.path());
    }
    // Without the count, an archive that unpacked no .reg file would pass, since the loop would
    // check nothing. Adding or dropping a .reg file means changing this number.
    EXPECT_EQ(n, 27u);
}

// Importing an apply file's values (as the reader understood them) into an empty registry turns
// the tweak's status key on; its undo file, when it is one, turns it off again.
TEST_F(Shipped, ApplyFilesSetWhatTheStatusReads) {
    fakes::FakeRunner tools;
    fakes::FakeSystem sys;
    fakes::FakeSysParams params;
    fakes::FakeClock clock;
    fakes::FakeRegistry unused;
    run::ScriptFolder scripts(files, pathText(dir), [] { return obf::scriptsArchive(); });
    actions::ActionTable registry;
    fakes::FakeParts parts;
    actions::addCatalogue(
        registry,
        actions::StepDeps{tools, scripts, unused, sys, params, clock, {files, pathText(dir)}},
        parts.deps());
    std::size_t checked = 0;
    auto regFileOf = [](std::string_view path) -> std::optional<std::string> {
        if (!path.ends_with(".reg")) return std::nullopt;
        return std::string(path);
    };
    for (const auto& t : actions::kTweaks) {
        const auto apply = regFileOf(t.applyScript);
        if (!apply || t.status.empty()) continue;
        fakes::FakeRegistry reg;
        status::TweakStatus st(status::StatusDeps{reg, tools, sys, clock, {files, pathText(dir)}});
        auto import = [&](const std::string& relative) {
            auto f = readRegFile(read(relative));
            ASSERT_TRUE(f) << relative;
            for (const auto& v : f->values) {
                if (v.remove)
                    ASSERT_TRUE(reg.delValue(v.root, v.key, v.name));
                else
                    ASSERT_TRUE(reg.set(v.root, v.key, v.name, v.type, v.data));
            }
            st.invalidate();
        };
        EXPECT_FALSE((*st.status())[std::string(t.key)]) << t.key;
        import(*apply);
        EXPECT_TRUE((*st.status())[std::string(t.key)]) << t.key << " after " << *apply;
        if (const auto undo = regFileOf(t.undoScript)) {
            import(*undo);
            EXPECT_FALSE((*st.status())[std::string(t.key)]) << t.key << " after " << *undo;
        }
        ++checked;
    }
    EXPECT_EQ(checked, 13u);
}

}  // namespace
}  // namespace raz::restore
