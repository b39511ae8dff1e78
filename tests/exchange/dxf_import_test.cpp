// The DXF import: the control file, the run and its failures, the header
// and table lookups and the entity readers over our reader. Fixtures are
// written here by hand (where ezdxf cannot leave a field out) or are the
// ezdxf files of tests/data/dxf_import (make_fixtures.py).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "exchange/dxf_import.h"
#include "exchange/dxf_import_records.h"
#include "platform/dxfread/dxfread.h"
#include "platform/message/message_sink.h"
#include "settings/app_folders.h"
#include "settings/temp_folder.h"
#include "support/dxf_text.h"

namespace tw::exchange {
namespace {

namespace fs = std::filesystem;
using tw::testing::DxfFile;
using tw::testing::LayerTable;
using tw::testing::Pairs;
using tw::testing::Section;

const std::string kZu = "\x90\x7D\x96\xCA";  // 図面 in code page 932

// Binary mode keeps the CR of each line, which the control file checks depend on. A file that
// cannot be opened gives an empty string.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The lines of a CR LF file; false when a line lacks its CR.
std::vector<std::string> CrLfLines(const std::string& bytes, bool* allCrLf) {
    std::vector<std::string> lines;
    *allCrLf = true;
    std::size_t at = 0;
    while (at < bytes.size()) {
        // A last line without a line end gives npos here; the length is then far too large and
        // substr stops at the end of the text.
        const std::size_t end = bytes.find('\n', at);
        std::string line = bytes.substr(at, end - at);
        // An empty line with a bare LF is caught as well, since it has no last character to look
        // at.
        if (line.empty() || line.back() != '\r') *allCrLf = false;
        else line.pop_back();
        lines.push_back(line);
        // Text that ends in a line end leaves the loop here, so no empty line is added after the
        // last one.
        at = end == std::string::npos ? bytes.size() : end + 1;
    }
    return lines;
}

// The engine, the loaded drawing, the folders and the message sink are shared by the process.
// SetUp gives each test a folder tree of its own and no abort poll; TearDown undoes this and drops
// the drawing, so a test can count on starting with no entities.
class DxfImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tw_dxfimport_XXXXXX";
        dir_ = ::mkdtemp(tmpl);
        settings::ResetFolders();
        settings::MakeUserFolder(dir_ + "/data/", dir_ + "/user/");
        settings::InitTempFolder();
        fs::create_directories(dir_ + "/prog");
        // An empty function means that no poll is made.
        DxfEngine().SetAbortPoll({});
        sink_ = std::make_unique<message::ScopedSink>(messages_);
    }
    void TearDown() override {
        // The sink goes first and the folder last, because ExitTempFolder still works on a folder
        // inside dir_.
        sink_.reset();
        DxfReleaseDatabase();
        DxfEngine().SetAbortPoll({});
        settings::ExitTempFolder();
        settings::ResetFolders();
        fs::remove_all(dir_);
    }
    // The name may hold a subfolder, such as prog/EXPLODE.CHG, but that folder must exist. The
    // temporary stream closes the file before the path is returned.
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Loads a hand-made file; the run must take it.
    void Load(const std::string& bytes) {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(DxfImportRun(Write("in.dxf", bytes), dir_ + "/prog", 0, 0), 1);
    }
    void LoadFixture(const char* name) {
        ASSERT_EQ(DxfImportRun(std::string(TW_TEST_DATA_DIR) + "/dxf_import/" + name, dir_ + "/prog", 0, 0), 1);
    }
    std::vector<std::string> ControlLines() {
        bool crlf = false;
        auto lines = CrLfLines(Slurp(DxfControlPath()), &crlf);
        EXPECT_TRUE(crlf);
        return lines;
    }

    std::string dir_;
    // Must stay declared before sink_, which refers to it; members are destroyed in reverse order.
    message::RecordingSink messages_;
    std::unique_ptr<message::ScopedSink> sink_;
};

// Lines come in pairs, a name and then its value with a blank before it. A run writes this file
// for its analysis step and another one for its read step, so finding it after a run shows that
// the run never got to reading.
const std::vector<std::string> kAnalyse = {"CMD_ALL",      " ---------------", "ORG_VER", " -1", "NEWLINE_MODE",
                                           " 0",           "KANJI_MODE",       " 0",      "DECIMAL_NUM", " 6"};

TEST_F(DxfImportTest, ControlFiles) {
    EXPECT_EQ(DxfControlPath(), settings::TempFolder() + "/dxfcv.chg");
    ASSERT_EQ(WriteDxfControlFile(), 1);
    EXPECT_EQ(ControlLines(), kAnalyse);

    const std::string prog = dir_ + "/prog/";
    struct Case {
        int version;
        int adjust;
        std::vector<std::string> versionLines;
    };
    // Version 3 gets the same ORG_VER -1 as the analysis. Versions 4 and 12 get the version change
    // lines, in which only ORG_VER follows the version: VER_DOWN stays at 4 and CNV_VER at 3.
    const Case cases[] = {
        {3, 0, {"ORG_VER", " -1"}},
        {4, 0, {"VER_DOWN", " 4", "VER_CNV", " 1", "ORG_VER", " 4", "CNV_VER", " 3"}},
        {12, 1, {"VER_DOWN", " 4", "VER_CNV", " 1", "ORG_VER", " 12", "CNV_VER", " 3"}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(WriteDxfControlFileEx(prog, c.version, c.adjust), 1);
        std::vector<std::string> expected = {"CMD_ALL", " ---------------"};
        expected.insert(expected.end(), c.versionLines.begin(), c.versionLines.end());
        for (const char* l : {"NEWLINE_MODE", " 0", "KANJI_MODE", " 0"}) expected.push_back(l);
        // The adjustment has no line at all when it is off. When on, it must stand before
        // DECIMAL_NUM, as the lists are compared in order.
        if (c.adjust) expected.insert(expected.end(), {"ADJUST_TEXTLEN", " 1"});
        expected.insert(expected.end(), {"DECIMAL_NUM", " 6", "RTH_PATH", prog});
        EXPECT_EQ(ControlLines(), expected) << c.version;
    }
}

TEST_F(DxfImportTest, ExplodeOptionsAndTheFolderWithOrWithoutItsSlash) {
    const std::string file = Write("a.dxf", DxfFile("", "", ""));
    // The text of EXPLODE.CHG is added line by line with leading blanks kept, and what follows its
    // last line end counts as one more, empty line. An empty file therefore still adds one line.
    const std::pair<std::string, std::vector<std::string>> explodes[] = {
        {"A 1\r\nB\r\n C\r\n", {"A 1", "B", " C", ""}},
        {"", {""}},
    };
    for (const auto& [explode, added] : explodes) {
        Write("prog/EXPLODE.CHG", explode);
        // Either form of the folder must give RTH_PATH with exactly one slash at its end.
        for (const std::string& folder : {dir_ + "/prog", dir_ + "/prog/"}) {
            ASSERT_EQ(DxfImportRun(file, folder, 0, 1), 1);
            std::vector<std::string> lines = ControlLines();
            // Whatever follows RTH_PATH and its value came from EXPLODE.CHG, so the check splits
            // the list here.
            const auto rth = std::find(lines.begin(), lines.end(), "RTH_PATH");
            ASSERT_NE(rth, lines.end());
            EXPECT_EQ(*(rth + 1), dir_ + "/prog/") << folder;
            EXPECT_EQ(std::vector<std::string>(rth + 2, lines.end()), added) << folder;
            EXPECT_TRUE(fs::exists(dir_ + "/prog/analyze.log"));
            EXPECT_TRUE(fs::exists(dir_ + "/prog/dxfread.log"));
            // The logs are removed so that the next round cannot pass on files left by this one.
            fs::remove(dir_ + "/prog/analyze.log");
            fs::remove(dir_ + "/prog/dxfread.log");
        }
    }
    fs::remove(dir_ + "/prog/EXPLODE.CHG");
    ASSERT_EQ(DxfImportRun(file, dir_ + "/prog", 0, 0), 1);
    // Without EXPLODE.CHG nothing follows the path, not even an empty line. The last argument is 0
    // in this run, and no log is written.
    EXPECT_EQ(ControlLines().back(), dir_ + "/prog/");
    EXPECT_FALSE(fs::exists(dir_ + "/prog/analyze.log"));
}

TEST_F(DxfImportTest, FailedRunsGiveZeroAndKeepTheDrawingLoadedBefore) {
    LoadFixture("layers_r2000.dxf");
    // The count serves as the mark of the loaded drawing: each failed run below must leave it at
    // 3.
    const int loaded = DxfEntityCount();
    ASSERT_EQ(loaded, 3);
    // A damaged file fails at its analysis: the control file stays the
    // analyse version, whatever the caller asked.
    EXPECT_EQ(DxfImportRun(Write("cut.dxf", "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\n"), dir_ + "/prog", 1, 0), 0);
    EXPECT_EQ(ControlLines(), kAnalyse);
    // The content is the same valid DXF that loads elsewhere; the name ending alone makes the run
    // fail.
    EXPECT_EQ(DxfImportRun(Write("x.dwg", DxfFile("", "", "")), dir_ + "/prog", 0, 0), 0);
    EXPECT_EQ(DxfImportRun(dir_ + "/missing.dxf", dir_ + "/prog", 0, 0), 0);
    EXPECT_EQ(DxfEntityCount(), loaded);
    // A one-line block inserted 2001 x 2000 times: beyond the entity limit.
    const std::string many =
        Write("many.dxf", Section("BLOCKS", "0\nBLOCK\n2\nB\n0\nLINE\n8\n0\n0\nENDBLK\n") +
                              Section("ENTITIES", "0\nINSERT\n2\nB\n70\n2001\n71\n2000\n") + "0\nEOF\n");
    EXPECT_EQ(DxfImportRun(many, dir_ + "/prog", 0, 0), 0);
    // The run gives 0 for every failure here, so the status is what shows that the 4,002,000 lines
    // were the reason.
    EXPECT_EQ(DxfEngine().GetStatus().code, dxfread::kStatusTooLarge);
    EXPECT_EQ(DxfEntityCount(), loaded);

    // A control file that cannot be made (a file in its folder's place)
    // ends the run before the reader starts.
    const std::string temp = settings::TempFolder();
    // The folder is moved aside and not deleted, so that it can be put back for TearDown.
    fs::rename(temp, temp + ".away");
    // Write puts dir_ in front of its name, so the full path has to be made relative first.
    Write(fs::relative(temp, dir_).string(), "not a folder");
    EXPECT_EQ(DxfImportRun(Write("good.dxf", DxfFile("", "", "")), dir_ + "/prog", 0, 0), 0);
    EXPECT_EQ(DxfEntityCount(), loaded);
    // The file must go before the move back, since a folder cannot be renamed onto a file.
    fs::remove(temp);
    fs::rename(temp + ".away", temp);
    // None of these failures shows a message; they are told by the return value alone.
    EXPECT_TRUE(messages_.Messages().empty());
}

// A drawing as programs write it, 60 to 100 bytes a record, is held by the
// reader in less than 4 times its bytes, however many records it has (up
// to the entity limit). Measured between two sizes of the file, so that
// what any file takes does not count. No file is refused for memory: the
// files that were, 600,000 bare LINEs and a small grid of inserts giving
// 490,000 lines, are read whole.
TEST(DxfImportBudget, DrawingsOfUsualRecordsAreHeldInLessThanFourTimesTheirBytes) {
    // Gives varied but repeatable numbers from 100.000 to 1130.918, so a field is 7 or 8
    // characters long. For i = 1 and k = 0 it is 37 / 97 + 100, written as 100.381.
    auto number = [](int i, int k) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", (i * 37 + k * 101) % 100000 / 97.0 + 100);
        return std::string(text);
    };
    struct Case {
        const char* what;
        std::function<std::string(int)> record;
    };
    const Case cases[] = {
        {"LINE", [&](int i) { return "0\nLINE\n8\nWALLS\n10\n" + number(i, 0) + "\n20\n" + number(i, 1) + "\n11\n" +
                                     number(i, 2) + "\n21\n" + number(i, 3) + "\n"; }},
        {"ARC", [&](int i) { return "0\nARC\n8\nA\n10\n" + number(i, 0) + "\n20\n" + number(i, 1) + "\n40\n" +
                                    number(i, 2) + "\n50\n30\n51\n120\n"; }},
        {"CIRCLE", [&](int i) { return "0\nCIRCLE\n8\nHOLES-M10\n10\n" + number(i, 0) + "\n20\n" + number(i, 1) +
                                       "\n40\n" + number(i, 2) + "\n"; }},
        {"TEXT with a width factor", [&](int i) { return "0\nTEXT\n8\nTX\n10\n" + number(i, 0) + "\n20\n" +
                                                         number(i, 1) + "\n40\n2.5\n41\n0.8\n1\nNOTE" +
                                                         std::to_string(100000 + i) + "\n"; }},
        {"LWPOLYLINE of four vertices", [&](int i) {
             // Code 90 announces four vertices and code 70 with value 1 closes the outline.
             std::string s = "0\nLWPOLYLINE\n8\nP\n90\n4\n70\n1\n";
             for (int k = 0; k < 4; ++k) s += "10\n" + number(i, k) + "\n20\n" + number(i, k + 4) + "\n";
             return s;
         }},
        {"POLYLINE of VERTEX records", [&](int i) {
             // Code 66 announces VERTEX records, which run up to the SEQEND. Each vertex is a
             // record of its own, unlike the LWPOLYLINE above.
             std::string s = "0\nPOLYLINE\n8\nP\n66\n1\n";
             for (int k = 0; k < 4; ++k)
                 s += "0\nVERTEX\n8\nP\n10\n" + number(i, k) + "\n20\n" + number(i, k + 4) + "\n30\n0.0\n";
             return s + "0\nSEQEND\n8\nP\n";
         }},
    };
    for (const Case& c : cases) {
        std::size_t bytes[2], held[2];
        for (int k = 0; k < 2; ++k) {
            std::string records;
            // Only the 6000 records between the two sizes are measured. At 80 bytes each they add
            // 480,000 bytes of text and may add at most 1,920,000 held bytes.
            for (int i = 0; i < (k == 0 ? 3000 : 9000); ++i) records += c.record(i);
            const std::string file = DxfFile("", "", records);
            dxfread::Drawing d;
            const dxfread::Status st = dxfread::ParseDxf(file, d);
            ASSERT_EQ(st.code, dxfread::kStatusSuccess) << c.what << ": " << st.message;
            // The size includes the sections around the records; they are the same in both files
            // and drop out in the subtraction.
            bytes[k] = file.size(), held[k] = d.heldBytes;
        }
        EXPECT_LE(held[1] - held[0], 4 * (bytes[1] - bytes[0]))
            << c.what << ": " << static_cast<double>(held[1] - held[0]) / (bytes[1] - bytes[0]) << " bytes held a byte";
    }
    std::string bare;
    // Seven bytes a record, with no layer and no coordinates, is far below the usual size, so only
    // the status and the count are checked for these.
    for (int i = 0; i < 600000; ++i) bare += "0\nLINE\n";
    // One INSERT of 700 columns by 700 rows gives 490,000 lines, so a tiny file leads to a large
    // drawing.
    const std::string grid = Section("BLOCKS", "0\nBLOCK\n2\nB\n0\nLINE\n8\n0\n11\n1\n0\nENDBLK\n") +
                             Section("ENTITIES", "0\nINSERT\n2\nB\n70\n700\n71\n700\n44\n2\n45\n2\n") + "0\nEOF\n";
    for (const auto& [file, entities] : {std::pair{DxfFile("", "", bare), 600000u}, std::pair{grid, 490000u}}) {
        dxfread::Drawing d;
        const dxfread::Status st = dxfread::ParseDxf(file, d);
        EXPECT_EQ(st.code, dxfread::kStatusSuccess) << st.message;
        EXPECT_EQ(d.entities.size(), entities);
    }
}

TEST_F(DxfImportTest, ACancelledAnalysisSaysSoOnceAndReadsNothing) {
    std::string header = Pairs({"9 $ACADVER", "1 AC1015"});
    // Four lines for each of the 5000 entries put 20,000 lines in front of the only entity.
    for (int i = 0; i < 5000; ++i) header += "9\n$USERI1\n70\n1\n";
    const std::string file = Write("big.dxf", DxfFile(header, "", Pairs({"0 LINE", "8 0"})));
    int polls = 0;
    // Counts the call and asks for the stop at once, as the first call already makes polls 1.
    DxfEngine().SetAbortPoll([&] { return ++polls > 0; });
    EXPECT_EQ(DxfImportRun(file, dir_ + "/prog", 0, 0), 0);
    ASSERT_EQ(messages_.Messages().size(), 1u);
    EXPECT_EQ(messages_.Messages()[0].text, "stopEngine() によるプロセス中止");
    EXPECT_EQ(messages_.Messages()[0].type, message::MB_OK);
    EXPECT_EQ(ControlLines(), kAnalyse);  // the read step's control file was never written
    // After the first yes the poll is not called again, neither by the analysis nor by a later
    // step.
    EXPECT_EQ(polls, 1);
    EXPECT_EQ(DxfEntityCount(), 0);
}

TEST_F(DxfImportTest, HeaderExtentsAndBase) {
    struct Case {
        const char* what;
        std::string header;
        double extMin[3], extMax[3], base[3];
    };
    // The extents come back relative to the base, with defaults filled in before the subtraction.
    // With only $INSBASE (10, 20), the minimum is 0 - 10 and 0 - 20, the maximum 100 - 10 and 100
    // - 20. With all three given, 50 - 5 = 45 and 40 - 5 = 35.
    const Case cases[] = {
        {"none of the three", "", {0, 0, 0}, {100, 100, 100}, {0, 0, 0}},
        {"$INSBASE (10, 20) alone", Pairs({"9 $INSBASE", "10 10", "20 20", "30 0"}), {-10, -20, 0}, {90, 80, 100},
         {10, 20, 0}},
        {"all three",
         Pairs({"9 $EXTMIN", "10 5", "20 5", "30 0", "9 $EXTMAX", "10 50", "20 40", "30 0", "9 $INSBASE", "10 5", "20 5",
                "30 0"}),
         {0, 0, 0}, {45, 35, 0}, {5, 5, 0}},
        {"$EXTMIN without z", Pairs({"9 $EXTMIN", "10 3", "20 4"}), {3, 4, 0}, {100, 100, 100}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load(DxfFile(c.header, "", ""));
        // A new record for each case, so that no value carries over from the one before.
        CDxfHeaderRec h;
        ASSERT_EQ(DxfReadHeader(h), 1);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(h.Get("$EXTMIN").point[k], c.extMin[k]) << k;
            EXPECT_EQ(h.Get("$EXTMAX").point[k], c.extMax[k]) << k;
            EXPECT_EQ(h.Get("$INSBASE").point[k], c.base[k]) << k;
        }
    }
}

TEST_F(DxfImportTest, HeaderValuesAndDefaults) {
    EXPECT_EQ(DxfHeaderVariables().size(), 137u);
    Load(DxfFile(Pairs({"9 $ACADVER", "1 AC1009", "9 $HANDSEED", "5 1A", "9 $LTSCALE", "40 2.5", "9 $CLAYER", "8 \x90\x7D\x96\xCA",
                        "9 $PDMODE", "70 3"}),
                 "", ""));
    CDxfHeaderRec h;
    // Set before the read, to tell a text that is left alone from one that is cleared.
    h.Get("$MENU").text = "kept";
    DxfReadHeader(h);
    EXPECT_EQ(h.Get("$ACADVER").text, "AC1009");
    // The handle is hexadecimal text in the file, so 1A is read as 26.
    EXPECT_EQ(h.Get("$HANDSEED").integer, 0x1A);
    EXPECT_EQ(h.Get("$LTSCALE").real, 2.5);
    EXPECT_EQ(h.Get("$CLAYER").text, kZu);
    EXPECT_EQ(h.Get("$PDMODE").integer, 3);
    EXPECT_EQ(h.Get("$MENU").text, "kept");  // an absent text keeps what it holds
    // This and the checks below are for variables the file does not have. Numbers and points get a
    // default from the read, whereas an absent text such as $MENU is left alone.
    EXPECT_EQ(h.Get("$TREEDEPTH").integer, 3020);
    EXPECT_EQ(h.Get("$DIMALTF").real, 25.4);
    EXPECT_EQ(h.Get("$PEXTMIN").point[2], 1.0e20);
    EXPECT_EQ(h.Get("$UCSYDIR").point[1], 1.0);
    EXPECT_EQ(h.Get("$LIMMAX").point[0], 12.0);
}

TEST_F(DxfImportTest, LayerAndLineTypeLookups) {
    LoadFixture("layers_r2000.dxf");
    CDxfLayerRec layer;
    ASSERT_EQ(DxfFindLayer("OFF", layer), 1);
    EXPECT_EQ(layer.name, "OFF");
    // A DXF layer that is off carries its colour as a negative number; colour 7 is still there in
    // the absolute value.
    EXPECT_EQ(layer.colour, -7);
    EXPECT_EQ(layer.lineType, "Continuous");
    EXPECT_EQ(DxfFindLayer("", layer), 0);
    EXPECT_EQ(DxfFindLayer("NONE", layer), 0);
    EXPECT_EQ(layer.name, "OFF");  // left as it was

    CDxfLineTypeRec lt;
    ASSERT_EQ(DxfFindLineType("THREE", lt), 1);
    EXPECT_EQ(lt.dashCount, 3);
    // Dashes are positive and gaps negative. The pattern length adds them without sign: 3 + 2 + 1
    // = 6.
    EXPECT_EQ(lt.dashes, (std::vector<double>{3.0, -2.0, 1.0}));
    EXPECT_EQ(lt.description, "three dashes");
    EXPECT_EQ(lt.patternLength, 6.0);
    // The same record is used again, so this also shows that the three dashes of the last lookup
    // are cleared.
    ASSERT_EQ(DxfFindLineType("Continuous", lt), 1);
    EXPECT_EQ(lt.dashCount, 0);
    EXPECT_TRUE(lt.dashes.empty());
    // Fills the record again, so that the 0 after the failed lookup below cannot be left over from
    // Continuous.
    ASSERT_EQ(DxfFindLineType("THREE", lt), 1);
    EXPECT_EQ(DxfFindLineType("CONTINUOUS", lt), 0);  // ezdxf names it "Continuous"
    // A failed line type lookup sets the count to 0, unlike a failed layer lookup, which leaves
    // its record as it was.
    EXPECT_EQ(lt.dashCount, 0);
    EXPECT_EQ(DxfFindLineType("", lt), 0);
}

TEST_F(DxfImportTest, EntityReaders) {
    // No entities.
    Load(DxfFile("", "", ""));
    EXPECT_EQ(DxfEntityCount(), 0);
    // Index 0 is already out of range in an empty drawing and gives -1, just as a negative index
    // does.
    EXPECT_EQ(DxfEntityKind(0), -1);
    EXPECT_EQ(DxfEntityKind(-1), -1);

    // Each coordinate has a different value, so two fields swapped by the reader would show.
    const std::string line = Pairs({"39 0.5", "10 1", "20 2", "30 3", "11 4", "21 5", "31 6", "62 3", "67 1"});
    Load(DxfFile("", LayerTable({{"DARK", -7}, {"LIT", 7}}),
                 "0\nLINE\n8\nDARK\n" + line + "0\nLINE\n8\nLIT\n6\nDASHED\n" + line + "0\nLINE\n8\nGONE\n" + line +
                     Pairs({"0 POLYLINE", "8 LIT", "66 1", "70 1", "30 2.5", "0 VERTEX", "8 LIT", "10 1", "20 1",
                            "42 0.5", "0 VERTEX", "10 2", "20 1", "0 VERTEX", "8 DARK", "10 3", "20 3", "0 SEQEND",
                            "0 POLYLINE", "8 LIT", "0 SEQEND", "0 TEXT", "8 LIT", "40 3.5", "0 CIRCLE", "8 LIT", "10 1",
                            "40 2", "0 POLYLINE", "8 LIT", "0 VERTEX", "10 9"})));
    // VERTEX and SEQEND take places of their own. The LINEs are 0 to 2, the first POLYLINE is 3
    // with its vertices at 4 to 6 and SEQEND at 7, the empty one is 8 and 9, TEXT 10, CIRCLE 11,
    // and the last POLYLINE 12 with its vertex at 13. The indexes below rely on this.
    EXPECT_EQ(DxfEntityCount(), 14);

    CDxfLineRec off;
    // DARK has colour -7 in the layer table and so is off, which makes the reader return 0.
    EXPECT_EQ(DxfGetLine(0, off), 0);
    EXPECT_EQ(off.layer, "DARK");  // the head read so far stays
    CDxfLineRec on;
    ASSERT_EQ(DxfGetLine(1, on), 1);
    EXPECT_EQ(on.space, 1);
    EXPECT_EQ(on.colour, 3);
    EXPECT_EQ(on.layer, "LIT");
    EXPECT_EQ(on.lineType, "DASHED");
    EXPECT_EQ(on.thickness, 0.5);
    EXPECT_EQ(std::vector<double>({on.startX, on.startY, on.startZ, on.endX, on.endY, on.endZ}),
              std::vector<double>({1, 2, 3, 4, 5, 6}));
    // The record has no extrusion items, so this is the default direction along z.
    EXPECT_EQ(on.extrusionZ, 1.0);
    // A layer missing from the table counts as on, whatever the last
    // lookup (DARK, off) left; and the line type stays empty.
    CDxfLineRec missing;
    EXPECT_EQ(DxfGetLine(0, off), 0);
    ASSERT_EQ(DxfGetLine(2, missing), 1);
    EXPECT_TRUE(missing.lineType.empty());

    CDxfPolylineRec poly;
    ASSERT_EQ(DxfGetPolyline(3, poly), 1);
    ASSERT_EQ(poly.vertexCount, 3);
    EXPECT_EQ(poly.flags, 1);
    EXPECT_EQ(poly.elevationZ, 2.5);
    EXPECT_EQ(poly.vertices[0].bulge, 0.5);
    EXPECT_EQ(poly.vertices[1].x, 2.0);
    EXPECT_EQ(poly.vertices[1].layer, "");  // no layer item: none read
    EXPECT_EQ(poly.vertices[2].layer, "DARK");  // vertices are not judged by layer
    CDxfPolylineRec empty;
    // Its SEQEND follows at once; a polyline without vertices is read as a success with a count of
    // 0.
    ASSERT_EQ(DxfGetPolyline(8, empty), 1);
    EXPECT_EQ(empty.vertexCount, 0);
    CDxfPolylineRec last;
    ASSERT_EQ(DxfGetPolyline(12, last), 1);  // its one vertex ends the array
    EXPECT_EQ(last.vertexCount, 1);

    CDxfTextRec text;
    text.style = "before";
    ASSERT_EQ(DxfGetText(10, text), 1);
    EXPECT_EQ(text.style, "before");  // no style item: the field is not touched
    EXPECT_TRUE(text.text.empty());
    EXPECT_EQ(text.height, 3.5);
    // Without item 41 the factor is 1, not 0.
    EXPECT_EQ(text.widthFactor, 1.0);

    CDxfArcRec arc;
    // A reader gives 0 for an entity of another kind, so a caller can tell a mismatch from a read.
    EXPECT_EQ(DxfGetArc(11, arc), 0);  // a CIRCLE
    CDxfCircleRec circle;
    ASSERT_EQ(DxfGetCircle(11, circle), 1);
    EXPECT_EQ(circle.radius, 2.0);
    EXPECT_EQ(DxfGetLine(3, on), 0);  // a POLYLINE
}

// The run's text-length adjustment reaches the read through the control
// file: a fit TEXT gets the width factor of its length, others keep theirs.
TEST_F(DxfImportTest, TheTextLengthAdjustmentGoesThroughTheControlFile) {
    // The fit text runs from 0 to 12, having no first point of its own. The expected factor 3
    // means that ABCD at height 2 counts as 4 wide, half the height for each character, and 12 / 4
    // = 3. The second text is not a fit text and brings its own factor.
    const std::string file = Write(
        "fit.dxf", DxfFile("", "", Pairs({"0 TEXT", "8 0", "40 2", "1 ABCD", "72 5", "11 12", "21 0", "0 TEXT", "8 0",
                                          "40 2", "1 ABCD", "41 0.8"})));
    // The same file is read with the adjustment off and then on, so only the option can change the
    // factor.
    for (const auto& [adjust, fit] : {std::pair{0, 1.0}, std::pair{1, 3.0}}) {
        ASSERT_EQ(DxfImportRun(file, dir_ + "/prog", adjust, 0), 1);
        CDxfTextRec a, b;
        ASSERT_EQ(DxfGetText(0, a), 1);
        ASSERT_EQ(DxfGetText(1, b), 1);
        EXPECT_EQ(a.widthFactor, fit) << adjust;
        EXPECT_EQ(b.widthFactor, 0.8) << adjust;
    }
}

TEST_F(DxfImportTest, OldStyleRecordsOfNewerFiles) {
    LoadFixture("lwpolyline_r2000.dxf");
    // The LWPOLYLINE arrives as a POLYLINE, so callers need no second reader for it.
    ASSERT_EQ(DxfEntityKind(0), kDxfPolyline);
    CDxfPolylineRec poly;
    ASSERT_EQ(DxfGetPolyline(0, poly), 1);
    ASSERT_EQ(poly.vertexCount, 4);
    EXPECT_EQ(poly.flags & 1, 1);
    EXPECT_EQ(poly.vertices[0].bulge, 0.5);
    // A bulge of 1 is a half circle, and the minus sign turns the arc clockwise. The sign has to
    // survive the change to vertex records.
    EXPECT_EQ(poly.vertices[1].bulge, -1.0);

    LoadFixture("insert_r2000.dxf");
    CDxfLineRec line;
    // The INSERT is gone from the entity list; entity 0 is already a line, placed in drawing
    // coordinates. These are calculated, hence the small tolerance.
    ASSERT_EQ(DxfGetLine(0, line), 1);
    EXPECT_NEAR(line.startX, 50, 1e-9);
    EXPECT_NEAR(line.endY, 60, 1e-9);

    LoadFixture("mtext_r2010.dxf");
    // Both entities are read by the TEXT reader below, so formatted text needs no reader of its
    // own.
    ASSERT_EQ(DxfEntityCount(), 2);
    CDxfTextRec first, second;
    ASSERT_EQ(DxfGetText(0, first), 1);
    ASSERT_EQ(DxfGetText(1, second), 1);
    EXPECT_EQ(first.text, "AB");
    EXPECT_EQ(second.text, "C D");

    // The older file holds the text in code page 932 and the R2018 format uses UTF-8, yet both
    // must come back as the same code page 932 bytes.
    for (const char* name : {"text_r12_ansi932.dxf", "text_r2018.dxf"}) {
        LoadFixture(name);
        CDxfTextRec text;
        ASSERT_EQ(DxfGetText(0, text), 1);
        EXPECT_EQ(text.text, kZu) << name;
    }
}

}  // namespace
}  // namespace tw::exchange
