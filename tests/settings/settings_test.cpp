#include "settings/settings.h"

#include <functional>

#include "settings/units.h"
#include "settings_test_support.h"
#include "platform/gdi/log_font.h"

namespace tw::settings {
namespace {

using testing::AppFolderTest;

class SettingsTest : public AppFolderTest {};

void WriteEverything() {
    WindowPlacement wp;
    wp.flags = 2, wp.showCmd = 3, wp.minX = -1, wp.minY = -1, wp.maxX = -8, wp.maxY = -30;
    wp.left = 10, wp.top = 20, wp.right = 1010, wp.bottom = 780;
    ASSERT_TRUE(WriteWindowPos(wp));
    ASSERT_TRUE(WriteFontSetting(CurrentSettings().font));
    ASSERT_TRUE(WriteDefaultSettings());
    ASSERT_TRUE(WriteLineSettings());
    ASSERT_TRUE(WriteAllColorSettings());
    ASSERT_TRUE(WriteDimSettings());
    ASSERT_TRUE(WriteHatchSettings());
    ASSERT_TRUE(WriteConvertSettings());
    ASSERT_TRUE(WriteTextConvertSettings());
    ASSERT_TRUE(WritePointModeSettings());
    ASSERT_TRUE(WriteTextStack({"first", "", "第三"}));
    ASSERT_TRUE(WriteDialogPos(120, -40));
}

// Writes, resets, reads, and writes again into a fresh file: every key that
// has both a reader and a writer must come out the same.
void ExpectRoundTrip(const std::string& settingsFile) {
    WriteEverything();
    const std::string first = testing::Slurp(settingsFile);
    ResetSettings();
    ReadAllSettings();
    ReadPointModeSettings();
    std::filesystem::remove(settingsFile);
    WriteEverything();
    EXPECT_EQ(testing::Slurp(settingsFile), first);
}

TEST_F(SettingsTest, DefaultsRoundTrip) {
    ExpectRoundTrip(Folders().settingsFile);
    EXPECT_NE(SettingsText().find("PntMode=0,1,15\n"), std::string::npos);
    EXPECT_NE(SettingsText().find("HatchStyle=45000,10000,45000,135000,"), std::string::npos);
    EXPECT_NE(SettingsText().find("DimnFont=10,0,400,0,0,0,ＭＳ ゴシック\n"), std::string::npos);
}

TEST_F(SettingsTest, ChangedValuesRoundTripWithoutLosingThousandths) {
    Settings& s = CurrentSettings();
    s.font = "ＭＳ 明朝";
    s.unit = 3;
    s.dpi = 400.001;
    s.speckleWidth = 1.001, s.speckleHeight = 2.003;
    s.lineDeg = 15.005;
    s.selTextMin = 9.009, s.selTextMax = 300.5;
    s.edge = 1, s.plot = 0;
    s.workDirectory = "/home/user/図面 work/";
    s.lineWidths.widths[3] = 1.001;
    s.lineWidths.thresholds[14] = 7.777;
    const double row[6] = {4, 1, 1, 1, 1, 2.301};
    ASSERT_TRUE(s.dashes.SetRow(4, row));
    s.lineType = 4, s.lineWidthIndex = 12;
    s.colors[0] = 1, s.colors[2] = 14, s.colors[4] = 1;
    s.dim.terminal = 2, s.dim.arrowAngle = 33.333;
    s.dimFont.lfHeight = -24, s.dimFont.lfItalic = 1;
    for (double& h : s.hatch) h += 0.001;
    s.convert = ConvertSettings{1, 7, 0.301, 0, 2.5, 12.25, 1, 0};
    s.textConvert = TextConvertSettings{0, 0, 12.5, 3.003, 1.016, 10.16, 1, 75};
    s.pointMode = PointModeSettings{1, 2, 0x1F};
    ExpectRoundTrip(Folders().settingsFile);
    EXPECT_EQ(CurrentSettings().lineWidthIndex, 12);
    EXPECT_DOUBLE_EQ(CurrentSettings().lineWidths.thresholds[14], 7.777);
}

TEST_F(SettingsTest, ThousandthsAreCutTowardZeroWithoutDrift) {
    for (int k = -3000000; k <= 3000000; k += 7) ASSERT_EQ(ToThousandths(k / 1000.0), k) << k;
    EXPECT_EQ(ToThousandths(1.0019), 1001);
    EXPECT_EQ(ToThousandths(-1.0019), -1001);
    EXPECT_EQ(ToThousandths(1e12), 2147483647);
}

// A key's text and what the readers make of it.
struct ReaderCase {
    const char* name;
    const char* keys;  // lines of [TracewrightSettings]
    std::function<void(const Settings&)> check;
};

TEST_F(SettingsTest, ReadersApplyDefaultsAndRanges) {
    const ReaderCase cases[] = {
        {"DPI below range", "DPI=29999\n", [](const Settings& s) { EXPECT_EQ(s.dpi, 200.0); }},
        {"DPI lowest", "DPI=30000\n", [](const Settings& s) { EXPECT_EQ(s.dpi, 30.0); }},
        {"DPI highest", "DPI=2000000\n", [](const Settings& s) { EXPECT_EQ(s.dpi, 2000.0); }},
        {"Unit out of range", "Unit=5\n", [](const Settings& s) { EXPECT_EQ(s.unit, 0); }},
        {"Speckle missing", "LineDeg=30000\nEdge=1\nPlot=0\nSelTextSize=10000,20000\n",
         [](const Settings& s) {
             EXPECT_EQ(s.lineDeg, 45.0);
             EXPECT_EQ(s.edge, 0);
             EXPECT_EQ(s.plot, 1);
             EXPECT_EQ(s.selTextMin, 8.0);
         }},
        {"Speckle out of range", "Speckle=5000,1000001\nEdge=1\n",
         [](const Settings& s) {
             EXPECT_EQ(s.speckleHeight, 5.0);
             EXPECT_EQ(s.edge, 0);
         }},
        {"Speckle valid", "Speckle=2500,0\nLineDeg=30000\nEdge=1\nPlot=0\n",
         [](const Settings& s) {
             EXPECT_EQ(s.speckleWidth, 2.5);
             EXPECT_EQ(s.speckleHeight, 0.0);
             EXPECT_EQ(s.lineDeg, 30.0);
             EXPECT_EQ(s.edge, 1);
             EXPECT_EQ(s.plot, 0);
         }},
        {"Edge and Plot odd values", "Speckle=1,1\nEdge=2\nPlot=7\n",
         [](const Settings& s) {
             EXPECT_EQ(s.edge, 0);
             EXPECT_EQ(s.plot, 1);
         }},
        {"SelTextSize both out", "Speckle=1,1\nSelTextSize=5000,500000\n",
         [](const Settings& s) {
             EXPECT_EQ(s.selTextMin, 8.0);
             EXPECT_EQ(s.selTextMax, 80.0);
         }},
        {"SelTextSize largest out", "Speckle=1,1\nSelTextSize=10000,5000\n",
         [](const Settings& s) {
             EXPECT_EQ(s.selTextMin, 10.0);
             EXPECT_EQ(s.selTextMax, 80.0);
         }},
        {"Colors first number 15", "Colors=15,0,4,12,1\n", [](const Settings& s) { EXPECT_EQ(s.colors[4], 0); }},
        {"Colors valid", "Colors=1,1,3,5,1\n",
         [](const Settings& s) {
             EXPECT_EQ(s.colors[3], 5);
             EXPECT_EQ(s.paletteFixed[1], 10);
         }},
        {"HatchStyle missing", "",
         [](const Settings& s) {
             EXPECT_EQ(s.hatch[3], 135.0);
             EXPECT_EQ(s.hatch[12], 1.6);
         }},
        {"HatchStyle with 27 numbers",
         "HatchStyle=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27\n",
         [](const Settings& s) {
             EXPECT_EQ(s.hatch[3], 45.0);
             EXPECT_EQ(s.hatch[27], 50.0);
         }},
        {"Convert missing keeps memory", "",
         [](const Settings& s) {
             EXPECT_EQ(s.convert.smoothing, 5);
             EXPECT_EQ(s.convert.promoteAlignments, 1);
         }},
        {"Convert checks", "Convert=2,11,200,0,2500,3000,2,1\n",
         [](const Settings& s) {
             EXPECT_EQ(s.convert.mapMode, 0);
             EXPECT_EQ(s.convert.smoothing, 5);
             EXPECT_EQ(s.convert.maxLineWidth, 5.0);
             EXPECT_EQ(s.convert.erase, 0);
             EXPECT_EQ(s.convert.straightenAngle, 2.5);
             EXPECT_EQ(s.convert.straightenLines, 0);
         }},
        {"Convert malformed", "Convert=1,7\n", [](const Settings& s) { EXPECT_EQ(s.convert.mapMode, 0); }},
        {"ConvertText malformed takes pixel sizes", "DPI=400000\nConvertText=1,2,3\n",
         [](const Settings& s) {
             // GetDocResolution without a document: the default resolution just read.
             EXPECT_EQ(s.textConvert.minSize, UnitToMM(kUnitPixel, 8, 400));
             EXPECT_EQ(s.textConvert.maxSize, 5.08);
             EXPECT_EQ(s.textConvert.threshold, 90);
         }},
        {"DimnStyle not seven", "DimnStyle=1,2,3\n", [](const Settings& s) { EXPECT_EQ(s.dim.slashAngle, 60.0); }},
        {"DimnFont with a Japanese face", "DimnFont=-20,5,700,1,0,1,ＭＳ 明朝\n",
         [](const Settings& s) {
             EXPECT_EQ(s.dimFont.lfHeight, -20);
             EXPECT_EQ(s.dimFont.lfWeight, 700);
             EXPECT_EQ(s.dimFont.lfStrikeOut, 1);
             EXPECT_EQ(s.dimFont.lfCharSet, 128);
             EXPECT_EQ(gdi::FaceName(s.dimFont), "\x82\x6C\x82\x72\x20\x96\xBE\x92\xA9");
         }},
        {"DimnFont without a face", "DimnFont=-20,5,700,1,0,1,  \n",
         [](const Settings& s) { EXPECT_EQ(s.dimFont.lfHeight, 10); }},
        {"WorkDirectory missing", "", [](const Settings& s) { EXPECT_EQ(s.workDirectory, "\\"); }},
        {"WorkDirectory gets its slash", "WorkDirectory=/data/drawings\n",
         [](const Settings& s) { EXPECT_EQ(s.workDirectory, "/data/drawings/"); }},
        {"ParamFileName with blanks", "ParamFileName=  /data/my params/site A.cnv  \n",
         [](const Settings& s) { EXPECT_EQ(s.paramFileName, "/data/my params/site A.cnv"); }},
        {"Font too long", "Font=0123456789012345678901234567890123456789012345678901234567890123\n",
         [](const Settings& s) { EXPECT_EQ(s.font, ""); }},
        {"Font", "Font=Noto Sans CJK JP\n", [](const Settings& s) { EXPECT_EQ(s.font, "Noto Sans CJK JP"); }},
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSettings();
        SetSettingsText(std::string("[TracewrightSettings]\n") + c.keys);
        ReadAllSettings();
        c.check(CurrentSettings());
    }
}

TEST_F(SettingsTest, RandomKeysAlwaysReadInRange) {
    const char* keys[] = {"Unit", "DPI", "Speckle", "SelTextSize", "LType", "Colors", "Convert", "HatchStyle",
                          "LWidth", "LWidthMax", "DimnFont", "WorkDirectory", "PntMode"};
    const char* values[] = {"-1", "5", "29999", "2000000", "1,2", "3,15", "0,0,4,12,0", "15,0,0,0,0", "abc",
                            "", "2147483648", "-2147483649,5", "1,2,3,4,5,6,7,8", "10,0,400,0,0,0,x",
                            "100,200,300,400,500,600,700,800,900,1000,1100,1200,1300,1400,1500,1600"};
    std::uint32_t seed = 99;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (int round = 0; round < 200; ++round) {
        std::string text = "[TracewrightSettings]\n";
        for (int i = 0; i < 10; ++i) text += std::string(keys[next() % 13]) + "=" + values[next() % 15] + "\n";
        ResetSettings();
        SetSettingsText(text);
        ReadAllSettings();
        ReadPointModeSettings();
        const Settings& s = CurrentSettings();
        ASSERT_GE(s.unit, 0);
        ASSERT_LE(s.unit, 4);
        ASSERT_GE(s.dpi, 30.0);
        ASSERT_LE(s.dpi, 2000.0);
        ASSERT_GE(s.lineType, 0);
        ASSERT_LE(s.lineType, 4);
        ASSERT_GE(s.lineWidthIndex, 0);
        ASSERT_LE(s.lineWidthIndex, 15);
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(s.colors[i] >= 0 && s.colors[i] <= 14);
        ASSERT_TRUE(s.selTextMin >= 8 && s.selTextMax <= 400);
        ASSERT_TRUE(s.convert.smoothing >= 1 && s.convert.smoothing <= 10);
        ASSERT_FALSE(s.workDirectory.empty());
    }
}

TEST_F(SettingsTest, LongValuesAreReadWholeAndFixedFieldsKeepTheirOwnLimits) {
    std::string jp;
    for (int i = 0; i < 100; ++i) jp += "図";  // 3 bytes each
    const std::string longFolder = "/" + jp + std::string(299, 'w');
    const std::string longFile = longFolder + "/plan.rvx";
    SetSettingsText("[TracewrightSettings]\nWorkDirectory=" + longFolder + "\nParamFileName=" + longFile +
                    "\nFont=" + std::string(100, 'x') + "\n[Recent File List]\nFile1=" + longFile +
                    "\n[TextStack]\nTStackCount=1\nTStackItem1=" + jp + "\n");
    ReadWorkDirectory();
    EXPECT_EQ(CurrentSettings().workDirectory, longFolder + "/");
    ReadParamFileName();
    EXPECT_EQ(CurrentSettings().paramFileName, longFile);
    EXPECT_EQ(ReadSetting("Recent File List", "File1"), longFile);
    std::vector<std::string> stack;
    ReadTextStack(stack);
    EXPECT_EQ(stack, std::vector<std::string>{jp});
    // A face name fills a fixed field: one too long for it is not taken.
    const std::string font = CurrentSettings().font;
    ReadFontSetting();
    EXPECT_EQ(CurrentSettings().font, font);
}

TEST_F(SettingsTest, ParamFileDefaultsToTheUserFolder) {
    ReadParamFileName();
    EXPECT_EQ(CurrentSettings().paramFileName, user_ + "default.cnv");
}

TEST_F(SettingsTest, LineSettings) {
    const std::string widths = "LWidth=100,200,300,400,500,600,700,800,900,1000,1100,1200,1300,1400,1500,1600\n";
    const std::string maxes = "LWidthMax=150,250,350,450,550,650,750,850,950,1050,1150,1250,1350,1450,1550\n";
    struct Case {
        const char* name;
        std::string keys;
        double width0;
        double dash1;  // dashes[1][0]
        double dash0;  // dashes[0][0]: DefaultLinePitch (0.3) when the widths are valid, else the table's 1.0
        int type, widthIndex;
    } cases[] = {
        {"all valid; width index 9 accepted", widths + maxes + "LPitch1=7000,1,1,1,1,1\nLType=3,9\n", 0.1, 7.0, 0.3, 3, 9},
        {"width index 16 refused, dashes still taken", widths + maxes + "LType=3,16\n", 0.15, 5.0, 0.3, 0, 0},
        {"a row with a zero dash gets its defaults", widths + maxes + "LPitch1=0,2000,1,1,1,1\nLType=3,9\n", 0.1, 5.0, 0.3,
         3, 9},
        {"type 5 refused", widths + maxes + "LPitch1=7000,1,1,1,1,1\nLType=5,0\n", 0.15, 7.0, 0.3, 0, 0},
        {"LWidth with 15 numbers: nothing read", "LWidth=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15\n" + maxes +
                                                     "LPitch1=7000,1,1,1,1,1\nLType=3,9\n",
         0.15, 5.0, 1.0, 0, 0},
        {"missing LWidthMax: nothing read", widths + "LPitch1=7000,1,1,1,1,1\nLType=3,9\n", 0.15, 5.0, 1.0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSettings();
        SetSettingsText("[TracewrightSettings]\n" + c.keys);
        ReadLineSettings();
        const Settings& s = CurrentSettings();
        EXPECT_EQ(s.lineWidths.widths[0], c.width0);
        EXPECT_EQ(s.dashes.Get(1, 0), c.dash1);
        EXPECT_EQ(s.dashes.Get(0, 0), c.dash0);
        EXPECT_EQ(s.lineType, c.type);
        EXPECT_EQ(s.lineWidthIndex, c.widthIndex);
    }
    ResetSettings();
    const CLineWidthTable before = CurrentSettings().lineWidths;
    ASSERT_TRUE(WriteLineSettings());
    ResetSettings();
    for (double& t : CurrentSettings().lineWidths.thresholds) t = 0;
    ReadLineSettings();
    for (int i = 0; i < 15; ++i) EXPECT_DOUBLE_EQ(CurrentSettings().lineWidths.thresholds[i], before.thresholds[i]);
}

TEST_F(SettingsTest, ColorWriterKeepsTheFourStoredValues) {
    CurrentSettings().colors[0] = 1;
    CurrentSettings().colors[4] = 1;
    SetSettingsText("[TracewrightSettings]\nColors=0,1,7,9,0\n");
    ASSERT_TRUE(WriteColorSettings());
    EXPECT_EQ(SettingsText(), "[TracewrightSettings]\nColors=0,1,7,9,1\n");
    SetSettingsText("[TracewrightSettings]\nColors=3,1\n");
    ASSERT_TRUE(WriteColorSettings());
    EXPECT_EQ(SettingsText(), "[TracewrightSettings]\nColors=3,1,4,12,1\n");
    SetSettingsText("");
    ASSERT_TRUE(WriteColorSettings());
    EXPECT_EQ(SettingsText(), "[TracewrightSettings]\nColors=1,0,4,12,1\n");
}

TEST_F(SettingsTest, PointModeAndAngleStep) {
    ReadPointModeSettings();
    EXPECT_EQ(CurrentSettings().pointMode.on, 0);
    EXPECT_EQ(CurrentSettings().pointMode.searchSize, 1);
    EXPECT_EQ(CurrentSettings().pointMode.kinds, 15u);
    // Without "Speckle" the main frame's reader skips "LineDeg"; the start-up read takes it.
    SetSettingsText("[TracewrightSettings]\nPntMode=1,x\nLineDeg=22500\n");
    ReadDefaultSettings();
    EXPECT_EQ(CurrentSettings().lineDeg, 45.0);
    ReadPointModeSettings();
    EXPECT_EQ(CurrentSettings().pointMode.on, 1);
    EXPECT_EQ(CurrentSettings().pointMode.searchSize, 1);
    EXPECT_EQ(CurrentSettings().lineDeg, 22.5);
    ASSERT_TRUE(WritePointModeSettings());
    EXPECT_NE(SettingsText().find("PntMode=1,1,15\nLineDeg=22500\n"), std::string::npos);
}

TEST_F(SettingsTest, TextStackAndDialogPosition) {
    std::vector<std::string> items;
    SetSettingsText("[TextStack]\nTStackCount=3\nTStackItem2=second\n");
    ReadTextStack(items);
    EXPECT_EQ(items, std::vector<std::string>{"second"});

    items.clear();
    SetSettingsText("[TextStack]\nTStackCount=2000000000\nTStackItem1=a\nTStackItem3=c\nTStackItem03=x\n");
    ReadTextStack(items);
    EXPECT_EQ(items, (std::vector<std::string>{"a", "c"}));

    ASSERT_TRUE(WriteTextStack({"寸法 100", "", "x"}));
    EXPECT_EQ(SettingsText(), "[TextStack]\nTStackCount=3\nTStackItem1=寸法 100\nTStackItem3=x\n");

    int x = 5, y = 6;
    EXPECT_FALSE(ReadDialogPos(x, y));
    SetSettingsText("[States]\nDialogPos0=30\n");
    EXPECT_TRUE(ReadDialogPos(x, y));
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 6);
}

TEST_F(SettingsTest, WindowPositionNeedsAllTenNumbers) {
    WindowPlacement wp;
    SetSettingsText("[Settings]\nWindowPos=0,1,-1,-1,-1,-1,10,20,800\n");
    EXPECT_FALSE(ReadWindowPos(wp));
    SetSettingsText("[Settings]\nWindowPos=0,1,-1,-1,-1,-1,10,20,800,600\n");
    ASSERT_TRUE(ReadWindowPos(wp));
    EXPECT_EQ(wp.length, 44u);
    EXPECT_EQ(wp.bottom, 600);
}

TEST_F(SettingsTest, DamagedFileWithWindowsLineEndsKeepsTheGoodKeys) {
    SetSettingsText(std::string(
        "\xEF\xBB\xBF; a note\r\n"
        "[TracewrightSettings]\r\n"
        "this line is damaged\r\n"
        "Unit=2\r\n"
        "[half a header\r\n"
        "DPI=300000\r\n") +
        std::string("bad\0value=1\r\n", 13) +
        "=9\r\n"
        "DimnFont=12,0,400,0,1,0,ＭＳ 明朝\r\n"
        "WorkDirectory=/srv/図面/\r\n"
        "Speckle=3000,4000\r\n"
        "\xFF\xFE\x81\r\n"
        "Plot=0\r\n");
    ReadAllSettings();
    const Settings& s = CurrentSettings();
    EXPECT_EQ(s.unit, 2);
    EXPECT_EQ(s.dpi, 300.0);
    EXPECT_EQ(s.dimFont.lfUnderline, 1);
    EXPECT_EQ(gdi::FaceName(s.dimFont), "\x82\x6C\x82\x72\x20\x96\xBE\x92\xA9");
    EXPECT_EQ(s.workDirectory, "/srv/図面/");
    EXPECT_EQ(s.speckleWidth, 3.0);
    EXPECT_EQ(s.plot, 0);

    // A write keeps the damaged lines and the Windows line ends.
    CurrentSettings().unit = 1;
    ASSERT_TRUE(WriteDefaultSettings());
    std::string text = SettingsText();
    EXPECT_NE(text.find("Unit=1\r\n"), std::string::npos);
    EXPECT_NE(text.find("this line is damaged\r\n"), std::string::npos);
    EXPECT_NE(text.find(std::string("bad\0value=1\r\n", 13)), std::string::npos);
}

TEST_F(SettingsTest, TheFileIsReadOncePerStartAndReload) {
    testing::Spit(data_ + "QXSTUDIO.INI", "[TracewrightSettings]\nUnit=3\nPntMode=1,0,3\n");
    InitSettings(data_, root_ + "/fresh/");
    // Edited behind the program's back: nothing reads it until a reload.
    testing::Spit(Folders().settingsFile, "[TracewrightSettings]\nUnit=2\n[TextStack]\nTStackCount=1\nTStackItem1=x\n");
    EXPECT_EQ(ReadSetting(kSettingsSection, "Unit"), "3");
    ReadAllSettings();
    EXPECT_EQ(CurrentSettings().unit, 3);
    std::vector<std::string> items;
    ReadTextStack(items);
    EXPECT_TRUE(items.empty());

    // The program's own writes are seen at once; a writer starts from the file as it is now.
    ASSERT_TRUE(WriteDialogPos(7, 8));
    EXPECT_EQ(ReadSetting(kStatesSection, "DialogPos0"), "7,8");
    EXPECT_EQ(ReadSetting(kSettingsSection, "Unit"), "2");

    testing::Spit(Folders().settingsFile, "[TracewrightSettings]\nUnit=1\n");
    EXPECT_EQ(ReadSetting(kSettingsSection, "Unit"), "2");
    ReloadSettingsFile();
    EXPECT_EQ(ReadSetting(kSettingsSection, "Unit"), "1");
    EXPECT_EQ(ReadSetting(kStatesSection, "DialogPos0"), "");
}

// A list written whole replaces its section in one save; a list that did
// not change leaves the file itself alone (no new file renamed over it).
TEST_F(SettingsTest, AWholeSectionIsWrittenInOneSaveAndNotAtAllWhenUnchanged) {
    using Keys = std::vector<std::pair<std::string, std::string>>;
    SetSettingsText("[A]\nk=1\n[List]\nFile1=a\nFile2=b\n[Z]\nz=9\n");
    {
        const testing::FileWatch file(Folders().settingsFile);
        ASSERT_TRUE(WriteSection("List", Keys{{"File1", "a"}, {"File2", "b"}}));
        EXPECT_FALSE(file.Replaced());
    }
    EXPECT_EQ(SettingsText(), "[A]\nk=1\n[List]\nFile1=a\nFile2=b\n[Z]\nz=9\n");

    struct Case {
        Keys keys;
        const char* text;
    } cases[] = {
        // A new section goes at the end after a blank line, as the profile
        // functions put it.
        {{{"File1", "c"}, {"File2", "a"}, {"File3", "b"}}, "[A]\nk=1\n[Z]\nz=9\n\n[List]\nFile1=c\nFile2=a\nFile3=b\n"},
        {{{"File1", "c"}}, "[A]\nk=1\n[Z]\nz=9\n\n[List]\nFile1=c\n"},
        {{}, "[A]\nk=1\n[Z]\nz=9\n\n"},
        {{}, "[A]\nk=1\n[Z]\nz=9\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const testing::FileWatch file(Folders().settingsFile);
        const bool changes = SettingsText() != c.text;
        ASSERT_TRUE(WriteSection("List", c.keys));
        EXPECT_EQ(file.Replaced(), changes);
        EXPECT_EQ(SettingsText(), c.text);
        EXPECT_EQ(ReadSetting("List", "File1"), c.keys.empty() ? "" : c.keys[0].second);
    }
    // A header left without keys goes as well.
    SetSettingsText("[List]\n[Z]\nz=9\n");
    ASSERT_TRUE(WriteSection("List", {}));
    EXPECT_EQ(SettingsText(), "[Z]\nz=9\n");

    std::filesystem::remove(Folders().settingsFile);
    std::filesystem::create_directory(Folders().settingsFile);  // cannot be read or replaced
    EXPECT_FALSE(WriteSection("List", Keys{{"File1", "a"}}));
    EXPECT_TRUE(std::filesystem::is_directory(Folders().settingsFile));
}

TEST_F(SettingsTest, DeletingASectionAndUnwritableFile) {
    SetSettingsText("[A]\nk=1\n[B]\nk=2\n");
    ASSERT_TRUE(WriteSetting("A", nullptr, nullptr));
    ASSERT_TRUE(WriteSetting("B", "k", nullptr));
    EXPECT_EQ(SettingsText(), "[B]\n");

    std::filesystem::remove(Folders().settingsFile);
    std::filesystem::create_directory(Folders().settingsFile);  // cannot be read or replaced
    EXPECT_FALSE(WriteDefaultSettings());
    EXPECT_TRUE(std::filesystem::is_directory(Folders().settingsFile));
}

}  // namespace
}  // namespace tw::settings
