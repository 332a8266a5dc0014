#include <gtest/gtest.h>

#include <zlib.h>
#include <filesystem>
#include <fstream>

#include "core/paths.hpp"
#include "obf/keys.hpp"
#include "obf/obf.hpp"
#include "run/scripts.hpp"
#include "run/tar.hpp"

namespace raz::run {
namespace {
namespace fs = std::filesystem;

// A minimal ustar writer for fixtures.
std::string tarOf(const std::vector<std::tuple<std::string, char, std::string>>& entries) {
    std::string out;
    for (const auto& [name, type, data] : entries) {
        std::string h(512, '\0');
        h.replace(0, std::min<size_t>(name.size(), 100), name.substr(0, 100));
        auto octal = [&](size_t at, size_t width, unsigned long long v) {
            char buf[32];
            snprintf(buf, sizeof buf, "%0*llo", int(width - 1), v);
            h.replace(at, width - 1, buf);
        };
        octal(100, 8, 0644);
        octal(108, 8, 0);
        octal(116, 8, 0);
        octal(124, 12, data.size());
        octal(136, 12, 0);
        h[156] = type;
        h.replace(257, 6, std::string("ustar\0", 6));
        h.replace(148, 8, "        ");
        unsigned sum = 0;
        for (unsigned char c : h) sum += c;
        char cs[8];
        snprintf(cs, sizeof cs, "%06o", sum);
        h.replace(148, 7, std::string(cs, 6) + '\0');
        out += h;
        out += data;
        out.append((512 - data.size() % 512) % 512, '\0');
    }
    out.append(1024, '\0');
    return out;
}

std::string gzipOf(const std::string& data) {
    z_stream zs{};
    deflateInit2(&zs, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&zs, data.size()) + 64, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = data.size();
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = out.size();
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

class TempDir : public ::testing::Test {
  protected:
    fs::path root;
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("raz-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }
    std::string dir(const char* leaf) { return pathText(root / leaf); }
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST(CleanEntryName, SlashesDotsAndClimbing) {
    struct Case {
        const char* in;
        std::optional<std::string> out;
    } cases[] = {
        {"1 - Limpeza/Limpar temporarios.bat", "1 - Limpeza\\Limpar temporarios.bat"},
        {"a//b/./c", "a\\b\\c"},
        {"a/x/../b", "a\\b"},
        {"./a", "a"},
        {"/rooted/file", "rooted\\file"},
        {"../escape", std::nullopt},
        {"a/../../escape", std::nullopt},
        {"..", std::nullopt},
        {"C:/Windows/evil", std::nullopt},
        {"C:evil", std::nullopt},
        {"\\\\server\\share\\x", std::nullopt},
        {"//server/share/x", std::nullopt},
        {"a/CON", std::nullopt},
        {"nul.txt", std::nullopt},
        {"com1", std::nullopt},
        {"console.txt", "console.txt"},
        {"", std::nullopt},
        {"./", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(cleanEntryName(c.in), c.out) << c.in;
}

TEST_F(TempDir, ExtractWritesFilesAndFoldersAndSkipsEscapes) {
    const std::string folder = dir("s_test");
    fs::create_directories(fsPath(folder) / "stale");
    auto gz = gzipOf(tarOf({{"1 - Limpeza/", '5', ""},
                            {"1 - Limpeza/a.bat", '0', "echo a\r\n"},
                            {"deep/er/b.reg", '0', std::string(1500, 'x')},
                            {"../outside.txt", '0', "no"},
                            {"empty/", '5', ""}}));
    ASSERT_TRUE(extractArchive(folder, gz));
    const fs::path f = fsPath(folder);
    EXPECT_FALSE(fs::exists(f / "stale"));
    EXPECT_EQ(read(f / "1 - Limpeza" / "a.bat"), "echo a\r\n");
    EXPECT_EQ(read(f / "deep" / "er" / "b.reg"), std::string(1500, 'x'));
    EXPECT_TRUE(fs::is_directory(f / "empty"));
    EXPECT_FALSE(fs::exists(root / "outside.txt"));
}

TEST_F(TempDir, DamagedArchivesAreErrors) {
    const std::string folder = dir("s_bad");
    auto tar = tarOf({{"a.txt", '0', std::string(2000, 'y')}});
    EXPECT_FALSE(extractArchive(folder, "not gzip"));
    EXPECT_FALSE(extractArchive(folder, gzipOf(tar.substr(0, 1000))));  // data cut short
    auto badSum = tar;
    badSum[0] = 'b';
    EXPECT_FALSE(extractArchive(folder, gzipOf(badSum)));
    auto gz = gzipOf(tar);
    EXPECT_FALSE(extractArchive(folder, gz.substr(0, gz.size() / 2)));
}

TEST_F(TempDir, EnsureRepairsOnlyWhenLimpezaIsMissing) {
    const std::string folder = dir("s_ens");
    auto gz = gzipOf(tarOf({{"1 - Limpeza/x.bat", '0', "x"}, {"2 - Outra/y.bat", '0', "y"}}));
    int unpacked = 0;
    ScriptFolder scripts(folder, [&] {
        ++unpacked;
        return gz;
    });
    ASSERT_TRUE(scripts.extract());
    fs::remove(fsPath(scripts.file("2 - Outra\\y.bat")));
    ASSERT_TRUE(scripts.ensure());
    EXPECT_EQ(unpacked, 1);
    EXPECT_FALSE(fs::exists(fsPath(scripts.file("2 - Outra\\y.bat"))));
    fs::remove_all(fsPath(scripts.file("1 - Limpeza")));
    ASSERT_TRUE(scripts.ensure());
    EXPECT_EQ(unpacked, 2);
    EXPECT_TRUE(fs::exists(fsPath(scripts.file("1 - Limpeza\\x.bat"))));
    EXPECT_TRUE(fs::exists(fsPath(scripts.file("2 - Outra\\y.bat"))));
}

TEST_F(TempDir, OldScriptFoldersAreRemoved) {
    const std::string app = dir("app");
    for (const char* d : {"s_aaaaaaaaaaaa", "s_x", "janela", "m_jogos"})
        fs::create_directories(fsPath(app) / d);
    limparPastasAntigas(app);
    EXPECT_FALSE(fs::exists(fsPath(app) / "s_aaaaaaaaaaaa"));
    EXPECT_FALSE(fs::exists(fsPath(app) / "s_x"));
    EXPECT_TRUE(fs::exists(fsPath(app) / "janela"));
    EXPECT_TRUE(fs::exists(fsPath(app) / "m_jogos"));
}

TEST(Unscramble, InvertsScrambleAndTheEmbeddedScriptsAreGzip) {
    const std::string plain("RAZ Edevuradov \x00\xff payload of some length", 40);
    ASSERT_EQ(plain[15], '\0');  // the NUL and 0xFF bytes are part of the text scrambled
    auto stored = obf::scramble(plain, obf::kPageKey, obf::kPageSeed);
    EXPECT_NE(stored, plain);
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(stored.data()),
                                        stored.size());
    EXPECT_EQ(obf::unscramble(bytes, obf::kPageKey, obf::kPageSeed), plain);
    // The stored form itself, byte by byte: r = seed, then r ^= stored[i] ^ key[i % 16].
    const std::uint8_t fixed[] = {0x00, 0xff, 0x10};
    const std::string out = obf::unscramble(fixed, obf::kPageKey, obf::kPageSeed);
    std::uint8_t r = obf::kPageSeed;
    for (std::size_t i = 0; i < 3; ++i) {
        r = static_cast<std::uint8_t>(r ^ fixed[i] ^ obf::kPageKey[i]);
        EXPECT_EQ(static_cast<std::uint8_t>(out[i]), r) << i;
    }
    auto archive = obf::scriptsArchive();
    ASSERT_GE(archive.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(archive[0]), 0x1f);
    EXPECT_EQ(static_cast<unsigned char>(archive[1]), 0x8b);
    EXPECT_TRUE(gunzip(archive, 64u << 20));
    EXPECT_NE(obf::page().find("<html"), std::string::npos);
}

}  // namespace
}  // namespace raz::run
