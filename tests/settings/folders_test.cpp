#include "settings/app_folders.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <array>
#include <cmath>
#include <limits>

#include "platform/fileio/file.h"
#include "settings/registry_values.h"
#include "settings/settings.h"
#include "settings_test_support.h"
#include "support/fifo.h"

namespace tw::settings {
namespace {

using testing::AppFolderTest;
using testing::Slurp;
using testing::Spit;

const std::string kPaperGolden = std::string(TW_TEST_DATA_DIR) + "/settings/paper_a3_portrait.ini";

class FoldersTest : public AppFolderTest {};

TEST_F(FoldersTest, UserFolderIsSuppliedFromTheDataFolder) {
    Spit(data_ + "QXSTUDIO.INI", "[TracewrightSettings]\nUnit=3\n");
    Spit(data_ + "default.cnv", "[CNVPARAM]\nCNVTYPE=1\n");
    Spit(data_ + "paper.ini", Slurp(kPaperGolden));
    std::string user = root_ + "/other/a/b/";
    Spit(root_ + "/keep.ini", "");
    std::filesystem::create_directories(user);
    Spit(user + "default.cnv", "mine");  // an existing file is never replaced

    EXPECT_EQ(MakeUserFolder(data_, user), user);
    EXPECT_EQ(Slurp(user + "QXSTUDIO.INI"), "[TracewrightSettings]\nUnit=3\n");
    EXPECT_EQ(Slurp(user + "default.cnv"), "mine");
    EXPECT_EQ(Slurp(user + "paper.ini"), Slurp(kPaperGolden));
    EXPECT_TRUE(std::filesystem::is_directory(user + "Backup"));
    EXPECT_TRUE(std::filesystem::is_directory(user + "Temp"));
    EXPECT_EQ(Folders().settingsFile, user + "QXSTUDIO.INI");
    EXPECT_EQ(Folders().programFolder, data_);
}

TEST_F(FoldersTest, InitSettingsReadsPaperFontAndPointMode) {
    Spit(data_ + "paper.ini", Slurp(kPaperGolden));
    Spit(data_ + "vdxffnt.ini", "Noto Serif CJK JP\r\nsecond line");
    Spit(data_ + "QXSTUDIO.INI", "[TracewrightSettings]\nPntMode=1,0,3\n");
    std::string user = root_ + "/fresh/";
    InitSettings(data_, user);
    const Settings& s = CurrentSettings();
    EXPECT_EQ(s.paper.index, 2);
    EXPECT_EQ(s.paper.height, 420);
    EXPECT_EQ(s.paper.orientation, 0);
    EXPECT_EQ(s.paper.reserved, 7);
    EXPECT_EQ(s.paper.margins[0], 10.5);
    EXPECT_EQ(s.paper.margins[3], 2.25);
    EXPECT_EQ(s.font, "Noto Serif CJK JP");
    EXPECT_EQ(s.pointMode.kinds, 3u);
}

TEST_F(FoldersTest, PaperFileIsWrittenByteForByte) {
    PaperSettings& p = CurrentSettings().paper;
    p.index = 2, p.width = 297, p.height = 420, p.orientation = 0, p.reserved = 7;
    p.margins[0] = 10.5, p.margins[1] = 5.0, p.margins[2] = 0.0, p.margins[3] = 2.25;
    ASSERT_TRUE(SavePaperSettings());
    EXPECT_EQ(Slurp(user_ + "paper.ini"), Slurp(kPaperGolden));
    // The data folder only seeds it.
    EXPECT_FALSE(std::filesystem::exists(data_ + "paper.ini"));
}

TEST_F(FoldersTest, DamagedPaperFilesLeaveTheDefaults) {
    std::string golden = Slurp(kPaperGolden);
    std::string wrongTag = golden;
    wrongTag[0] = 4;
    std::string badIndex = golden;
    badIndex[4] = 13;
    struct Case {
        const char* name;
        std::string bytes;
        int index, height;
    } cases[] = {
        {"good", golden, 2, 420},
        {"another tag", wrongTag, 4, 210},
        {"short file", golden.substr(0, 40), 4, 210},
        {"index past the table", badIndex, 4, 420},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSettings();
        Spit(user_ + "paper.ini", c.bytes);
        EXPECT_TRUE(LoadPaperSettings());
        EXPECT_EQ(CurrentSettings().paper.index, c.index);
        EXPECT_EQ(CurrentSettings().paper.height, c.height);
    }
    std::filesystem::remove(user_ + "paper.ini");
    EXPECT_FALSE(LoadPaperSettings());

    std::filesystem::create_directory(user_ + "paper.ini");  // cannot be replaced
    EXPECT_FALSE(SavePaperSettings());
}

// A "paper.ini" laid out field by field: tag 8195, index, width, height,
// orientation, reserved, margins left, top, right, bottom.
std::string PaperBytes(int index, int width, int height, int orientation, std::array<double, 4> margins) {
    std::uint8_t b[PaperSettings::kFileBytes];
    const std::int32_t ints[6] = {8195, index, width, height, orientation, 1};
    for (int i = 0; i < 6; ++i) PutLE32(b + 4 * i, static_cast<std::uint32_t>(ints[i]));
    for (int i = 0; i < 4; ++i) PutLEDouble(b + 24 + 8 * i, margins[i]);
    return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

TEST_F(FoldersTest, ImpossiblePaperValuesTakeTheDefaults) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::string bytes;
        int width, height;
        double left, bottom;
    } cases[] = {
        {"A3 portrait, margins that fit", PaperBytes(2, 400, 600, 0, {150, 10, 146.5, 409.5}), 400, 600, 150, 409.5},
        {"NaN margin", PaperBytes(2, 400, 600, 0, {10, nan, 10, 10}), 400, 600, 0, 0},
        {"infinite margin", PaperBytes(2, 400, 600, 0, {inf, 10, 10, 10}), 400, 600, 0, 0},
        {"negative margin", PaperBytes(2, 400, 600, 0, {10, 10, -0.5, 10}), 400, 600, 0, 0},
        {"side margins as wide as the sheet", PaperBytes(2, 400, 600, 0, {150, 10, 147, 10}), 400, 600, 0, 0},
        {"A3 landscape is wider", PaperBytes(2, 400, 600, 1, {150, 10, 147, 10}), 400, 600, 150, 10},
        {"user size 500 x 300 landscape", PaperBytes(12, 500, 300, 1, {250, 10, 249, 289}), 500, 300, 250, 289},
        {"user size, margins taller than it", PaperBytes(12, 500, 300, 1, {250, 10, 249, 290}), 500, 300, 0, 0},
        {"user size portrait is 300 wide", PaperBytes(12, 500, 300, 0, {150, 10, 150, 10}), 500, 300, 0, 0},
        {"zero width", PaperBytes(2, 0, 600, 0, {1, 2, 3, 4}), 297, 210, 1, 4},
        {"negative height", PaperBytes(2, 400, -600, 0, {1, 2, 3, 4}), 297, 210, 1, 4},
        {"largest side", PaperBytes(2, 100000, 1, 0, {1, 2, 3, 4}), 100000, 1, 1, 4},
        {"side past the largest", PaperBytes(2, 100001, 600, 0, {1, 2, 3, 4}), 297, 210, 1, 4},
        {"a damaged user size takes the default, which the margins must fit",
         PaperBytes(12, INT32_MAX, 600, 1, {200, 2, 100, 4}), 297, 210, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSettings();
        Spit(user_ + "paper.ini", c.bytes);
        EXPECT_TRUE(LoadPaperSettings());
        const PaperSettings& p = CurrentSettings().paper;
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        EXPECT_EQ(p.margins[0], c.left);
        EXPECT_EQ(p.margins[3], c.bottom);
        for (double m : p.margins) EXPECT_TRUE(std::isfinite(m));
    }
}

TEST_F(FoldersTest, FifosInPlaceOfTheSettingsFilesAreNotWaitedOn) {
    const std::string fifos[] = {data_ + "vdxffnt.ini", user_ + "paper.ini", user_ + "QXSTUDIO.INI",
                                 user_ + "registry.ini"};
    for (const std::string& f : fifos) ASSERT_TRUE(tw::testing::MakeFifo(f));
    const std::vector<std::string> paths(std::begin(fifos), std::end(fifos));
    ResetSettings();
    EXPECT_FALSE(tw::testing::BlocksOnFifo(paths, [&] {
        EXPECT_FALSE(LoadDxfFontName());
        EXPECT_FALSE(LoadPaperSettings());
        InitSettings(data_, user_);
        ReadAllSettings();
        EXPECT_EQ(ReadRegistryInt("Key", "Value", -1), -1);
        EXPECT_FALSE(WriteDefaultSettings());  // what could not be read is not replaced
    }));
    EXPECT_EQ(CurrentSettings().paper.index, 4);
    EXPECT_EQ(CurrentSettings().unit, 0);
}

TEST_F(FoldersTest, FontFaceFromTheFontFile) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* face;
    } cases[] = {
        {"UTF-8", "ＭＳ ゴシック", "ＭＳ ゴシック"},
        {"code page 932", "\x82\x6C\x82\x72\x20\x96\xBE\x92\xA9", "ＭＳ 明朝"},
        {"zero byte", std::string("Arial\0junk", 10), "Arial"},
        {"32-byte limit inside a character", "あああああああああああ", "ああああああああああ"},  // 30 bytes + 2 of the 11th
        {"line end", "Face\nrest", "Face"},
        // Not UTF-8 (E0 9A would be an overlong form) nor code page 932 (FF): the valid start.
        {"neither", "if\xE0\x9A\xB1\x96\xFF", "if"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CurrentSettings().font.clear();
        Spit(data_ + "vdxffnt.ini", c.bytes);
        EXPECT_TRUE(LoadDxfFontName());
        EXPECT_EQ(CurrentSettings().font, c.face);
    }
    std::filesystem::remove(data_ + "vdxffnt.ini");
    EXPECT_FALSE(LoadDxfFontName());
}

TEST_F(FoldersTest, TheFontFileFaceSurvivesTheSettingsFile) {
    // 32 half-width kana in code page 932: 96 bytes of UTF-8, still 32 in the face buffer.
    Spit(data_ + "vdxffnt.ini", std::string(32, '\xB1') + "more");
    ASSERT_TRUE(LoadDxfFontName());
    const std::string face = CurrentSettings().font;
    EXPECT_EQ(face.size(), 96u);
    ASSERT_TRUE(WriteFontSetting(face));
    ResetSettings();
    ReadFontSetting();
    EXPECT_EQ(CurrentSettings().font, face);
}

TEST_F(FoldersTest, RegistryValuesLiveInTheirOwnFile) {
    const std::string key = "Software\\Kelvo\\TracewrightSenior\\Ver4.0";
    EXPECT_EQ(ReadRegistryInt(key, "Marker", -1), -1);
    ASSERT_TRUE(WriteRegistryInt(key, "Marker", 3));
    ASSERT_TRUE(WriteRegistryString(key, "Name", "値"));
    EXPECT_EQ(ReadRegistryInt(key, "marker", -1), 3);
    EXPECT_EQ(ReadRegistryString(key, "NAME"), "値");
    ASSERT_TRUE(DeleteRegistryValue(key, "Marker"));
    EXPECT_EQ(ReadRegistryInt(key, "Marker", -1), -1);
    EXPECT_FALSE(std::filesystem::exists(Folders().settingsFile));
}

TEST(UserFolder, FollowsXdgConfigHome) {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string saved = xdg ? xdg : "";
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(DefaultUserFolder("/data/"), "/cfg/Kelvo/QXStudio/");
    ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored, as the XDG rules say
    ::setenv("HOME", ::getenv("HOME") ? ::getenv("HOME") : "/root", 1);
    EXPECT_EQ(DefaultUserFolder("/data/"), std::string(::getenv("HOME")) + "/.config/Kelvo/QXStudio/");
    if (xdg) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
}

TEST(UserFolder, DataFolderOfTheSourceTree) {
    ::unsetenv("TRACEWRIGHT_DATA_DIR");
    EXPECT_EQ(FindDataFolder(), std::string(TW_SOURCE_DIR) + "/data/");
    std::string install;
    EXPECT_GT(GetInstallFolder(install), 0u);
    EXPECT_TRUE(std::filesystem::exists(install + "/app_tests"));
}

}  // namespace
}  // namespace tw::settings
