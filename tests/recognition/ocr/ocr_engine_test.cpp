/*
 * Runs COcrEngine against a fake OCR library that records the calls it receives and gives preset
 * answers, so the tests can check both return values and the exact calls behind them. A shared
 * fixture points the global folder settings at a scratch directory, resets the fake and gives its
 * path to the engine before the test body starts. Tests call Init before the steps that need the
 * library, and reset the fake where earlier calls would otherwise show up in the next comparison.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ocr/ocrsys.h"
#include "platform/profile/profile.h"
#include "recognition/ocr/ocr_engine.h"
#include "settings/app_folders.h"
#include "settings/registry_values.h"
#include "support/fake_ocrsys.h"

namespace fs = std::filesystem;
using tw::ocr::COcrEngine;
using tw::testing::FakeOcrsys;
using tw::testing::Rec;

namespace {

// Reads in binary mode so that Shift_JIS bytes and line ends compare exactly. A file that cannot
// be opened gives an empty string, not an error.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Creates the parent folder first, because an ofstream does not create directories. The stream is
// a temporary, so the file is flushed and closed when the statement ends, before the engine opens
// it.
void WriteAll(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class OcrEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep test processes running side by side out of each
        // other's folders. remove_all clears what an aborted run with the same name may have left.
        root_ = fs::temp_directory_path() /
                ("ocr_engine_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "user");
        fs::create_directories(root_ / "data");
        // Folders() returns a reference to process-wide state, so these assignments are seen by
        // the engine and the settings functions alike. The folders end in a slash because file
        // names are appended to them directly, as with registry.ini.
        auto& f = tw::settings::Folders();
        f.userFolder = (root_ / "user").string() + "/";
        f.programFolder = (root_ / "data").string() + "/";
        f.registryFile = f.userFolder + "registry.ini";
        fake_.Reset();
        engine_.SetLibraryPath(FakeOcrsys::Path());
    }
    void TearDown() override {
        // The folder settings outlive the fixture, so they are put back here; otherwise the next
        // user would be pointed at the deleted directory.
        tw::settings::ResetFolders();
        fs::remove_all(root_);
    }
    std::string Registry() const { return tw::settings::Folders().registryFile; }

    fs::path root_;
    // Members are destroyed in reverse order, so the engine goes away while the fake still exists.
    FakeOcrsys fake_;
    COcrEngine engine_;
};

}  // namespace

TEST_F(OcrEngineTest, SkewStepsThroughTheLibrary) {
    struct Case {
        double stored, angle;
        std::vector<std::string> calls;
    };
    // The library is given the negated angle in steps of at most 45 degrees. For -100 that is 45 +
    // 45 + 10. For 200 the angle is first taken as 200 - 360 = -160, giving 45 + 45 + 45 + 25. An
    // argument of 0 falls back to the stored angle, so stored 30 gives -30, and stored 0 still
    // makes one call with 0. The 0.7 case has no whole degree to turn and makes no call.
    const std::vector<Case> cases = {
        {0, 0, {"YndSkewImage 0 0"}},
        {0, 0.7, {}},
        {0, -100, {"YndSkewImage 45 0", "YndSkewImage 45 0", "YndSkewImage 10 0"}},
        {0, 200, {"YndSkewImage 45 0", "YndSkewImage 45 0", "YndSkewImage 45 0", "YndSkewImage 25 0"}},
        {0, 30, {"YndSkewImage -30 0"}},
        {30, 0, {"YndSkewImage -30 0"}},
    };
    ASSERT_EQ(engine_.Init(), 1);
    for (const Case& c : cases) {
        fake_.Reset();
        // The answer 7 differs from the engine's own 1, so the result shows whether it came from
        // the library or from the case with no call.
        fake_.SetAnswer("YndSkewImage", 7);
        engine_.SetSkewAngle(c.stored);
        const int result = engine_.SkewImage(c.angle);
        EXPECT_EQ(fake_.Calls("YndSkewImage"), c.calls) << c.angle;
        EXPECT_EQ(result, c.calls.empty() ? 1 : 7) << c.angle;
    }
}

TEST_F(OcrEngineTest, ParameterRecordHandedToRecog) {
    engine_.LoadSettings();
    ASSERT_EQ(engine_.Init(), 1);
    engine_.SetRegion(0, 0, 65535, 65535);
    engine_.Recog();
    // Builds the expected record byte by byte, low byte first: four 32-bit region values, then
    // sixteen 16-bit values, 16 + 32 = 48 bytes in all. A changed field size, order or padding in
    // the engine's struct breaks the comparison.
    auto expect = [&](std::vector<std::uint16_t> values) {
        std::vector<std::uint8_t> want;
        for (std::uint32_t w : {0u, 0u, 65535u, 65535u})
            for (int i = 0; i < 4; ++i) want.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
        for (std::uint16_t v : values) {
            want.push_back(static_cast<std::uint8_t>(v));
            want.push_back(static_cast<std::uint8_t>(v >> 8));
        }
        EXPECT_EQ(fake_.LastParams(), want);
    };
    expect({1, 1, 2, 0, 0, 1, 1, 127, 1, 1, 1, 1, 0, 1, 1, 0});
    engine_.SelectAlnumCharKinds();
    engine_.Recog();
    // Choosing alphanumeric kinds changes three of the sixteen values: the seventh goes from 1 to
    // 2, the class mask from 127 (seven bits) to 7 (the low three), and the thirteenth from 0 to
    // 1.
    expect({1, 1, 2, 0, 0, 1, 2, 7, 1, 1, 1, 1, 1, 1, 1, 0});
    EXPECT_EQ(fake_.Calls("YndRecog"), (std::vector<std::string>{"YndRecog 1 0", "YndRecog 1 0"}));
}

TEST_F(OcrEngineTest, SettingsLoadAndSave) {
    const char* key = tw::ocr::kOcrKey;
    // Every class value stored as 0 still loads as all classes.
    for (const char* n : {"PRM_CHAR_ALL", "PRM_CHAR_SYMBOL", "PRM_CHAR_ALPHA", "PRM_CHAR_NUMBER", "PRM_CHAR_HIRA",
                          "PRM_CHAR_KATA", "PRM_CHAR_KANJI1", "PRM_CHAR_KANJI2"})
        tw::settings::WriteRegistryInt(key, n, 0);
    tw::settings::WriteRegistryInt(key, "PRM_MODE", 0x10002);  // low 16 bits: 2
    engine_.LoadSettings();
    EXPECT_EQ(engine_.Params().classes, 127);
    EXPECT_EQ(engine_.GetMode(), 2);

    // No user key: the machine seed is copied without the last two values.
    fs::remove(Registry());
    std::string seed = "[" + std::string(key) + "]\n";
    const char* names[] = {"PRM_REGION",      "PRM_MODE",        "PRM_STYLE",       "PRM_DANGUMI",
                           "PRM_KASURE",      "PRM_WORD_CHECK",  "PRM_CHAR_KIND",   "PRM_CHAR_ALL",
                           "PRM_CHAR_SYMBOL", "PRM_CHAR_ALPHA",  "PRM_CHAR_NUMBER", "PRM_CHAR_HIRA",
                           "PRM_CHAR_KATA",   "PRM_CHAR_KANJI1", "PRM_CHAR_KANJI2", "PRM_SPACE_CHAR",
                           "PRM_SPACE_LINE",  "PRM_CR_INS",      "PRM_CR_DERIMIT",  "PRM_HALF_SYMBOL",
                           "PRM_HALF_ALPHA",  "PRM_HALF_NUM",    "PRM_HALF_KATA"};
    // 259 is 0x103, which does not fit in 8 bits. It makes the difference visible between loading,
    // which keeps the whole value, and saving, which keeps 3.
    for (const char* n : names) seed += std::string(n) + "=" + (std::string(n) == "PRM_STYLE" ? "259" : "0") + "\n";
    WriteAll(tw::settings::Folders().programFolder + "registry.ini", seed);
    engine_.LoadSettings();
    EXPECT_TRUE(tw::settings::RegistryKeyExists(key));
    EXPECT_FALSE(tw::settings::ReadRegistryValue(key, "PRM_HALF_NUM"));
    EXPECT_FALSE(tw::settings::ReadRegistryValue(key, "PRM_HALF_KATA"));
    EXPECT_EQ(tw::settings::ReadRegistryValue(key, "PRM_STYLE"), "259");
    // PRM_HALF_NUM was not copied, so the default 1 applies even though the seed says 0.
    // PRM_HALF_ALPHA was copied, so its 0 takes effect.
    EXPECT_EQ(engine_.Params().halfNum, 1);
    EXPECT_EQ(engine_.Params().halfAlpha, 0);
    EXPECT_EQ(engine_.GetStyle(), 259);

    engine_.SelectAlnumCharKinds();
    engine_.SaveSettings();
    // Reads the file back through a separate ProfileFile to see what reached the disk. Saving
    // writes all 23 values, including the two that seeding left out.
    tw::ProfileFile saved(Registry());
    ASSERT_TRUE(saved.Load());
    EXPECT_EQ(saved.KeyNames(key).size(), 23u);
    EXPECT_EQ(saved.GetString(key, "PRM_HALF_NUM"), "1");
    EXPECT_EQ(saved.GetString(key, "PRM_STYLE"), "3");  // its low 8 bits
    // PRM_CHAR_ALL is stored as 1 even with the narrowed class set, while PRM_CHAR_HIRA is 0; the
    // separate class values carry the selection.
    EXPECT_EQ(saved.GetString(key, "PRM_CHAR_ALL"), "1");
    EXPECT_EQ(saved.GetString(key, "PRM_CHAR_NUMBER"), "1");
    EXPECT_EQ(saved.GetString(key, "PRM_CHAR_HIRA"), "0");

    // Without the user key nothing is saved, and loading keeps the defaults.
    fs::remove(Registry());
    // The seed has to go as well, or loading would copy it into a new user key again.
    fs::remove(tw::settings::Folders().programFolder + "registry.ini");
    engine_.LoadSettings();
    EXPECT_EQ(engine_.GetStyle(), 2);
    engine_.SaveSettings();
    EXPECT_FALSE(fs::exists(Registry()));
}

TEST_F(OcrEngineTest, EnsureUserDicCases) {
    ASSERT_EQ(engine_.Init(), 1);
    const std::string dic = (root_ / "UserWord.dic").string();
    struct Case {
        const char* name;
        bool exists;
        int check, recreate, result;
        bool recreated;  // the file holds a fresh dictionary afterwards
        bool present;
    };
    // A check answer of 0 means a broken dictionary. Without recreate, a broken file is left as it
    // is and still counts as success, whereas an absent one gives 0. Recreating replaces the old
    // words with a fresh header.
    const std::vector<Case> cases = {
        {"existing and checked", true, 1, 1, 1, false, true},
        {"broken, no recreate", true, 0, 0, 1, false, true},
        {"broken and recreated", true, 0, 1, 1, true, true},
        {"missing, recreate", false, 1, 1, 1, true, true},
        {"missing, no recreate", false, 1, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        fs::remove(dic);
        if (c.exists) WriteAll(dic, "old words\n");
        fake_.Reset();
        fake_.SetAnswer("YndCheckUsrDic", c.check);
        EXPECT_EQ(engine_.EnsureUserDic(dic, c.recreate), c.result) << c.name;
        EXPECT_EQ(fs::exists(dic), c.present) << c.name;
        if (c.present) {
            EXPECT_EQ(ReadAll(dic), c.recreated ? OCRSYS_USER_DIC_HEADER "\n" : "old words\n") << c.name;
        }
        EXPECT_EQ(fake_.Calls("YndCreateUsrDic").size(), c.recreated ? 1u : 0u) << c.name;
    }
    // A dictionary that cannot be deleted is not replaced.
    fs::create_directories(root_ / "ro");
    const std::string locked = (root_ / "ro" / "UserWord.dic").string();
    WriteAll(locked, "old words\n");
    // Deleting a file needs write permission on its directory, so the folder is locked and not the
    // file. Root ignores these permissions, which is why the check below is skipped for it.
    fs::permissions(root_ / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    fake_.SetAnswer("YndCheckUsrDic", 0);
    if (::geteuid() != 0) {
        EXPECT_EQ(engine_.EnsureUserDic(locked, 1), 0);
    }
    // Write permission must come back before TearDown, or remove_all could not delete the folder's
    // contents.
    fs::permissions(root_ / "ro", fs::perms::owner_all);
}

TEST_F(OcrEngineTest, FullWidthAndUserWords) {
    struct Case {
        std::string in, out;
    };
    // The strings are Shift_JIS bytes. A half-width kana followed by a voicing mark becomes one
    // character if the combined form exists; otherwise the mark becomes a character of its own, as
    // in the ｶﾟ case. The literal before "1" is split because a hex escape would otherwise take
    // the 1 as another digit.
    const std::vector<Case> cases = {
        {"A", "\x82\x60"},                     // Ａ
        {" ", "\x81\x40"},                     // full-width space
        {"\xB6\xDE", "\x83\x4B"},              // ｶﾞ ガ
        {"\xB3\xDE", "\x83\x94"},              // ｳﾞ ヴ
        {"\xCA\xDF", "\x83\x70"},              // ﾊﾟ パ
        {"\xB6\xDF", "\x83\x4A\x81\x4B"},      // ｶﾟ カ゜
        {"\xC4\xDE", "\x83\x68"},              // ﾄﾞ ド
        {"\x88\x9F" "1", "\x88\x9F\x82\x50"},  // a double-byte character is copied
        {"\x80", ""},                          // no full-width form: dropped
    };
    for (const Case& c : cases) EXPECT_EQ(tw::ocr::ToFullWidth(c.in), c.out) << c.in;

    ASSERT_EQ(engine_.Init(), 1);
    // The space separates words, 0x0D0A ends a line and 0 ends the result, so this gives the lines
    // "ABC DEF" and "G".
    fake_.SetResult({Rec('A'), Rec('B'), Rec('C'), Rec(' '), Rec('D'), Rec('E'), Rec('F'), Rec(0x0D0A), Rec('G'),
                     Rec(0)});
    ASSERT_EQ(engine_.GetResult(), 1);
    tw::ocr::COcrLines& lines = engine_.GetLines();
    ASSERT_EQ(lines.GetLineCount(), 2);
    // Turns learning off for the second line. Only ABC and DEF are then registered, split at the
    // space and converted to full width.
    lines.SetLearn(1, 0);
    fake_.Reset();
    EXPECT_EQ(engine_.RegisterUserWords(lines), 1);
    EXPECT_EQ(fake_.Calls("YndAppendUsrWord"),
              (std::vector<std::string>{"YndAppendUsrWord \x82\x60\x82\x61\x82\x62",
                                        "YndAppendUsrWord \x82\x63\x82\x64\x82\x65"}));
}

TEST_F(OcrEngineTest, ResultAndRerecognize) {
    engine_.LoadSettings();
    engine_.SetWorkImagePath("/tmp/scratch-ocr-1.tif");
    ASSERT_EQ(engine_.Init(), 1);
    // No block: 0, and the lines of the previous result stay.
    fake_.SetResult({Rec('X', 0, 0, 5, 5), Rec(0)});
    engine_.SetImageOffset(-10, -20);
    ASSERT_EQ(engine_.GetResult(), 1);
    // The offset is subtracted from the library's coordinates: 0 - (-10) = 10.
    EXPECT_DOUBLE_EQ(engine_.GetLines().GetChar(0, 0)->corners[0].x, 10);
    fake_.SetNoResult();
    EXPECT_EQ(engine_.GetResult(), 0);
    EXPECT_STREQ(engine_.GetLines().GetLineText(0), "X");

    fake_.Reset();
    fake_.SetResult({Rec('1'), Rec(0)});
    EXPECT_EQ(engine_.Rerecognize(0, 1, 0, 0, 1), 1);
    EXPECT_EQ(engine_.GetMode(), 2);
    EXPECT_EQ(engine_.GetStyle(), 3);
    EXPECT_EQ(engine_.Params().classes, 7);
    const std::string dic = COcrEngine::UserDicPath();
    // Recognizing again shuts the library down and starts it anew before the work image is
    // reloaded, skewed and read. The log is compared whole, so an added, dropped or reordered call
    // fails here. The user dictionary is created before it is loaded.
    const std::vector<std::string> want = {"YndFreeResult",
                                           "YndFreeImage",
                                           "YndEnd",
                                           "YndFreeResult",
                                           "YndInit",
                                           "YndCreateUsrDic " + dic + " 3",
                                           "YndLoadUsrWrdDic " + dic,
                                           "YndLoadImage /tmp/scratch-ocr-1.tif 1 0",
                                           "YndSkewImage 0 0",
                                           "YndRecog 1 0",
                                           "YndGetResult 2"};
    EXPECT_EQ(fake_.Log(), want);
    EXPECT_STREQ(engine_.GetLines().GetLineText(0), "1");
    // The other product's key is written only when it exists.
    EXPECT_FALSE(tw::settings::RegistryKeyExists(tw::ocr::kOcrSeniorKey));
    ASSERT_TRUE(tw::settings::CreateRegistryKey(tw::ocr::kOcrSeniorKey));
    EXPECT_EQ(engine_.Rerecognize(1, 0, 0, 1, 0), 1);
    // These are the mode and style of the second run, not the 2 and 3 of the first, so the key
    // follows the current choice.
    EXPECT_EQ(tw::settings::ReadRegistryValue(tw::ocr::kOcrSeniorKey, "PRM_MODE"), "1");
    EXPECT_EQ(tw::settings::ReadRegistryValue(tw::ocr::kOcrSeniorKey, "PRM_STYLE"), "2");
    EXPECT_EQ(engine_.Params().classes, 127);
}

TEST_F(OcrEngineTest, MissingLibraryOrEntry) {
    // A separate engine is used because the fixture's engine already has the fake's path.
    COcrEngine none;
    none.SetLibraryPath((root_ / "nothing.so").string());
    EXPECT_EQ(none.LoadImage("x", 1), 0);
    EXPECT_EQ(none.SkewImage(10), 0);
    EXPECT_EQ(none.GetResult(), 0);
    none.End();  // nothing to call
    // Init says nothing itself: the run tells the user once, with the loader's reason.
    EXPECT_EQ(none.Init(), 0);
    // rfind with position 0 tests for a prefix. The message names the library by its usual file
    // name, while the path actually tried, nothing.so, appears only in the loader's reason.
    EXPECT_EQ(none.StartFailure().rfind("OCRライブラリ libocrsys.so を読み込めません。\n（", 0), 0u)
        << none.StartFailure();
    EXPECT_NE(none.StartFailure().find("nothing.so"), std::string::npos);
    fake_.SetAnswer("YndInit", 0);
    EXPECT_EQ(engine_.Init(), 0);
    EXPECT_EQ(engine_.StartFailure(), "") << "a refusal the library does not explain";
}

TEST_F(OcrEngineTest, CaptureRegionDrawsWithTheCallable) {
    int seen[4] = {};
    // The callable receives the region's coordinates unchanged, but draws with the origin at the
    // region's corner: the black 2 by 1 patch at (0, 0) lands on bitmap pixels (0, 0) and (1, 0).
    const int ok = engine_.CaptureRegion(
        [&](tw::gdi::Dc& dc, int l, int t, int r, int b) {
            seen[0] = l, seen[1] = t, seen[2] = r, seen[3] = b;
            dc.PatBlt(0, 0, 2, 1, tw::gdi::BLACKNESS);
        },
        100, 50, 110, 54);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ((std::vector<int>(seen, seen + 4)), (std::vector<int>{100, 50, 110, 54}));
    int w = 0, h = 0, x = 0, y = 0;
    engine_.GetImageExtent(&w, &h);
    engine_.GetImageOffset(&x, &y);
    EXPECT_EQ(w, 10);
    EXPECT_EQ(h, 4);
    // The image measures 110 - 100 by 54 - 50. The offset is the negated top left corner, so
    // subtracting it from an image position gives the original coordinates.
    EXPECT_EQ(x, -100);
    EXPECT_EQ(y, -50);
    EXPECT_EQ(engine_.GetBitmap().Pixel(0, 0), engine_.GetBitmap().Pixel(1, 0));
    EXPECT_NE(engine_.GetBitmap().Pixel(0, 0), engine_.GetBitmap().Pixel(5, 2));
    // A region from 5 to 5 has no width, and no callable is given; the result is 0.
    EXPECT_EQ(engine_.CaptureRegion({}, 5, 5, 5, 9), 0);
}
