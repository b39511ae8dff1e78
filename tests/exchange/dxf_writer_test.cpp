/*
 * Builds small drawings in memory, writes them with CDxfWriter into a temporary directory made for
 * the test, and checks the bytes read back. Conversion settings and the writer's clock are shared
 * across tests, so the fixture sets both before each test and resets them after it. A test fills
 * an element list, sets the conversion record, and then calls WriteDxf, which opens, writes,
 * closes and rereads the file. Most checks search for exact group codes and values; others compare
 * golden files or hand the drawing to ezdxf or LibreCAD, and skip when the tool is not installed.
 */
#include "exchange/dxf_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "dxf_fixture.h"
#include "support/locale.h"
#include "exchange/cnv_params.h"
#include "platform/fileio/file.h"
#include "platform/message/message_sink.h"

// POSIX leaves this declaration to the program. Passing it to the child hands on changes made with
// setenv, which the LibreCAD test relies on.
extern char** environ;

namespace tw::exchange {
namespace {

namespace fs = std::filesystem;
using testing::Add;
using testing::BuildFixture;
using testing::FixtureLayers;

const std::string kData = std::string(TW_TEST_DATA_DIR) + "/exchange/";

// Binary mode keeps the CR LF pairs that the tests compare. A file that cannot be opened gives an
// empty string, the same as an empty file.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs a program with an argument vector; its standard output goes to *out.
int RunProgram(const std::vector<std::string>& args, std::string* out = nullptr, const std::string& cwd = {}) {
    // The process id keeps test processes running side by side from sharing a capture file. Calls
    // within one process can reuse the name because each waits for its child and removes the file.
    std::string capture = fs::temp_directory_path() / ("tw_run_" + std::to_string(::getpid()) + ".txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<char*> argv;
    // These pointers refer to the strings in args, which must outlive the spawn. args must hold at
    // least the program name, since argv[0] is what gets run.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    // Stays -1 if the spawn fails. That value does not read as a normal exit, so the function then
    // returns -1, as it does for a child ended by a signal.
    int status = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) ::waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    if (out) *out = Slurp(capture);
    fs::remove(capture);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Midnight of 1 January 1981 UTC.
constexpr std::time_t k1981 = 347155200;

// Gives each test its own directory, default conversion settings and a fixed clock.
class DxfWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
        // pointer to a literal. The result is copied into dir_ before the array goes out of scope.
        char tmpl[] = "/tmp/tw_dxf_XXXXXX";
        dir_ = ::mkdtemp(tmpl);
        ResetCnvParams();
        // The creation date goes into the header, so a running clock would make the golden
        // comparison fail.
        CDxfWriter::SetClock([] { return k1981; });
    }
    void TearDown() override {
        CDxfWriter::SetClock(nullptr);
        ResetCnvParams();
        fs::remove_all(dir_);
    }
    // Writes list into dir_/name and answers the file's bytes.
    std::string WriteDxf(CElemList& list, const std::string& name, double W = 297, double H = 210,
                         const std::vector<DxfRasterImage>& rasters = {}, const std::string& target = {}) {
        const std::vector<DxfLayerInfo> layers = FixtureLayers();
        CDxfWriter w;
        // EXPECT and not ASSERT, because ASSERT macros return without a value and cannot be used
        // in a function that returns a string.
        EXPECT_TRUE(w.Open(dir_ + "/" + name));
        // Either a raster or a target selects WriteWithImages. With both left out the plain Write
        // runs, even when OUTRASTIMAGE is on, and RasterOptionWithoutImage depends on that.
        EXPECT_TRUE(rasters.empty() && target.empty() ? w.Write(layers, &list, W, H)
                                                       : w.WriteWithImages(layers, &list, W, H, rasters, target));
        // The file is read only after Close, when writing has ended and any failure has been
        // reported.
        EXPECT_TRUE(w.Close());
        return Slurp(dir_ + "/" + name);
    }
    // The ENTITIES section of a written file, with LF line ends.
    static std::string Entities(const std::string& dxf) {
        // Dropping each CR lets the expected records be written with plain \n. Tests that search
        // the whole file instead of this section must spell out \r\n.
        std::string lf;
        for (char c : dxf)
            if (c != '\r') lf += c;
        const std::string start = "  0\nSECTION\n  2\nENTITIES\n";
        std::size_t a = lf.find(start);
        std::size_t b = lf.find("  0\nENDSEC\n", a);
        // If the section start is missing, a is npos, the second search also finds nothing, and
        // the result is empty. An empty section gives the same result.
        return a == std::string::npos || b == std::string::npos ? std::string() : lf.substr(a + start.size(), b - a - start.size());
    }
    // The search resumes one character after each hit, so overlapping matches count too.
    static int Count(const std::string& hay, const std::string& needle) {
        int n = 0;
        for (std::size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
        return n;
    }
    // Has no trailing slash, so callers add "/" before a file name. TearDown removes the directory
    // with everything in it.
    std::string dir_;
};

// Compares everything outside ENTITIES byte for byte, so a change in header, tables, blocks or
// line ends needs new golden files.
TEST_F(DxfWriterTest, SectionsEqualTheGoldenFiles) {
    struct Case {
        const char* golden;
        int outType, unit, type, enable, block, raster;
        double H;
        bool image;
    } cases[] = {
        {"r14_sections.dxf", 0, 0, 1, 1, 1, 1, 210, true},
        {"r12_sections.dxf", 2, 1, 2, 0, 0, 0, 254, false},
        {"r14_raster_no_image.dxf", 0, 0, 0, 0, 0, 1, 210, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        ResetCnvParams();
        CnvParamRecord& p = CnvParams();
        p.OUTTYPE = c.outType, p.CNVUNIT = static_cast<std::uint8_t>(c.unit), p.CNVTYPE = c.type;
        p.ENABLELAYER = static_cast<std::uint8_t>(c.enable), p.OUTBLOCK = c.block, p.OUTRASTIMAGE = c.raster;
        CElemList list;
        auto line = std::make_unique<CElemLine>();
        line->m_start = {10, 20}, line->m_end = {100, 20};
        Add(list, std::move(line), 0, 2);
        // A group head followed by a member makes one group, which gives the block option
        // something to write.
        if (c.block) {
            auto g1 = std::make_unique<CElemLine>();
            g1->m_start = {200, 150}, g1->m_end = {250, 150};
            g1->SetGroupHead();
            Add(list, std::move(g1), 0, 2);
            auto g2 = std::make_unique<CElemLine>();
            g2->m_start = {250, 150}, g2->m_end = {250, 190};
            g2->SetGroupMember();
            Add(list, std::move(g2), 0, 2);
        }
        std::string dxf = c.image ? WriteDxf(list, "golden.dxf", 297, c.H, {{297, 210, 0.127, 0.127}}, "/x/Plan.dxf")
                                   : WriteDxf(list, "golden.dxf", 297, c.H);
        // Everything but the ENTITIES section.
        std::size_t a = dxf.find("  0\r\nSECTION\r\n  2\r\nENTITIES\r\n");
        std::size_t b = dxf.find("  0\r\nENDSEC\r\n", a);
        // If either marker is missing, b is npos and the test stops here, before erase is given a
        // bad position.
        ASSERT_NE(b, std::string::npos);
        // 13 is the length of the end marker: 3 for "  0", 2 for CR LF, 6 for "ENDSEC" and 2 for
        // CR LF. The section goes together with its end.
        dxf.erase(a, b + 13 - a);
        EXPECT_EQ(dxf, Slurp(kData + c.golden));
    }
}

TEST_F(DxfWriterTest, CreationDate) {
    CElemList list;
    BuildFixture(list);
    // The last digits come from double precision. Near 2.4 million doubles lie 2^-31 apart, so
    // 0.000000005 is held as 11 steps, about 0.00000000512, and prints with ten decimals as
    // 0.0000000051.
    EXPECT_NE(WriteDxf(list, "d.dxf").find("$TDCREATE\r\n 40\r\n2444606.0000000051\r\n"), std::string::npos);
    // days counts whole calendar days from 1 January 1981, taken at UTC+9. For 29 February 2000:
    // 19 years of 365 days, 4 leap days, then 31 + 28 days, which makes 6998.
    struct Case {
        std::time_t utc;
        double days;
    } cases[] = {
        {k1981, 0},
        {k1981 - 9 * 3600, 0},        // midnight in Japan
        {k1981 - 9 * 3600 - 1, -1},   // still 31 December there
        {k1981 + 86399, 1},           // 1 January 15:00 UTC is already the 2nd in Japan
        {951782400, 6998},            // 29 February 2000 UTC, 00:00: a leap day
        {1798761600, 16801},           // 1 January 2027
    };
    // The comparison is exact, so the fraction must be added to a whole day number; a time of day
    // left in the result would fail.
    for (const Case& c : cases) EXPECT_EQ(CDxfWriter::DateValue(c.utc), c.days + 2444606.000000005) << c.utc;
}

TEST_F(DxfWriterTest, EveryOptionReadsBackWithEzdxf) {
    if (!fs::exists("/usr/bin/python3") || RunProgram({"/usr/bin/python3", "-c", "import ezdxf"}) != 0)
        GTEST_SKIP() << "ezdxf under /usr/bin/python3 is not installed (package python3-ezdxf)";
    CElemList list;
    BuildFixture(list);
    std::map<std::string, std::string> expected;
    // The file names are gathered behind the script, so one interpreter run audits all 2 * 4 * 2 *
    // 2 = 32 drawings.
    std::vector<std::string> args = {"/usr/bin/python3", std::string(TW_SOURCE_DIR) + "/tests/exchange/dxf_audit.py"};
    for (int out : {0, 2})
        for (int type = 0; type < 4; ++type)
            for (int enable = 0; enable < 2; ++enable)
                for (int options = 0; options < 2; ++options) {
                    // The record is not reset between passes, so each pass sets again every field
                    // that the loops vary.
                    CnvParamRecord& p = CnvParams();
                    p.OUTTYPE = out, p.CNVTYPE = type, p.ENABLELAYER = static_cast<std::uint8_t>(enable);
                    p.OUTBLOCK = options, p.OUTRASTIMAGE = options, p.CNVUNIT = static_cast<std::uint8_t>(options);
                    for (int i = 0; i < 16; ++i) p.LAYERCOL[i] = i % 7;
                    std::string name = "o" + std::to_string(out) + "t" + std::to_string(type) + "e" +
                                       std::to_string(enable) + "b" + std::to_string(options) + ".dxf";
                    if (options) WriteDxf(list, name, 297, 210, {{297, 210, 0.127, 0.127}}, dir_ + "/target.dxf");
                    else WriteDxf(list, name);
                    args.push_back(dir_ + "/" + name);
                    // One TEXT per non-empty line, two LINEs per arrowhead, nothing for
                    // the guideline; release 12 has no ELLIPSE or HATCH and ezdxf drops
                    // its IMAGE; a group written as a block leaves one INSERT in place of its lines.
                    std::string counts = "ARC=1 CIRCLE=1 ";
                    if (out == 0) counts += "ELLIPSE=2 HATCH=1 ";
                    if (out == 0 && options) counts += "IMAGE=1 ";
                    // The fixture's group holds two of the five lines, so 5 - 2 = 3 stay outside
                    // the block.
                    if (options) counts += "INSERT=1 LINE=3 ";
                    else counts += "LINE=5 ";
                    counts += "POLYLINE=2 TEXT=2";
                    expected[name] = "ok " + counts;
                }
    std::string report;
    ASSERT_EQ(RunProgram(args, &report), 0);
    std::istringstream lines(report);
    std::map<std::string, std::string> got;
    for (std::string line; std::getline(lines, line);) {
        // A report line reads "name ok counts". Splitting at the first blank leaves "ok" and the
        // counts together as the value, in the form stored in expected.
        auto sp = line.find(' ');
        got[line.substr(0, sp)] = line.substr(sp + 1);
    }
    // Comparing whole maps also catches a drawing missing from the report or one reported under
    // another name.
    EXPECT_EQ(got, expected);
}

TEST_F(DxfWriterTest, LibreCadMakesAPdf) {
    // "command -v" is built into the shell, so it has to run through sh.
    if (RunProgram({"sh", "-c", "command -v librecad"}) != 0) GTEST_SKIP() << "librecad is not installed";
    CElemList list;
    BuildFixture(list);
    WriteDxf(list, "plot.dxf");
    // librecad writes the PDF beside the drawing under the drawing's name.
    std::string out;
    // Lets Qt start without a display. It must be set before the spawn, since the child takes its
    // environment at that moment.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // timeout ends a hanging run after 60 seconds. The exit status is not used; the PDF checks
    // below decide.
    RunProgram({"timeout", "60", "librecad", "dxf2pdf", "plot.dxf"}, &out, dir_);
    ASSERT_TRUE(fs::exists(dir_ + "/plot.pdf"));
    EXPECT_GT(fs::file_size(dir_ + "/plot.pdf"), 1000u);
    EXPECT_EQ(Slurp(dir_ + "/plot.pdf").substr(0, 5), "%PDF-");
}

// A break ends a line and does not open a new one: "AB\r\n" gives one line, while a second break
// adds an empty one. CR LF, a lone LF and the byte pair F0 C5 are breaks, a lone CR is not. The
// pair counts only where F0 starts a character, so the splitter has to step through double-byte
// characters.
TEST_F(DxfWriterTest, TextLines) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"AB\r\nCD", {"AB", "CD"}},
        {"AB\r\n\r\n", {"AB", ""}},
        {"A\nBCD", {"A", "BCD"}},
        {"AB\r\n", {"AB"}},
        {"AB\n", {"AB"}},
        {"A\xF0\xC5" "B", {"A", "B"}},
        {"A\rB", {"A\rB"}},
        // "を" (82 F0) then half-width "ﾅ" (C5): F0 C5 across two characters is no break.
        {"\x82\xF0\xC5", {"\x82\xF0\xC5"}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitTextLines(c.text), c.lines) << c.text;
}

TEST_F(DxfWriterTest, TextRecords) {
    CElemList list;
    auto text = std::make_unique<CElemText>();
    text->m_text = "AB\r\nCD";
    text->m_pos = {10, 200};
    text->m_height = 5;
    // Width equals characters times height here, 2 * 5 = 10, as it does below with 4 * 5 = 20.
    // Both texts therefore expect a width factor (group 41) of 1.
    text->m_textWidth = 10;
    Add(list, std::move(text));
    auto one = std::make_unique<CElemText>();
    one->m_text = "ABCD";
    one->m_pos = {10, 100};
    one->m_height = 5;
    one->m_textWidth = 20;
    // Sheet y grows downwards and DXF y upwards, so this direction comes out as a rotation of 90
    // degrees.
    one->m_dir = {0, -1};  // upwards on the sheet
    Add(list, std::move(one));
    const std::string e = Entities(WriteDxf(list, "t.dxf"));
    // "AB" one line height above "CD", which stands at the insertion point (y = 210 - 200).
    EXPECT_NE(e.find(" 10\n10.000000\n 20\n15.000000\n 30\n0.0\n 40\n5.000000\n  1\nAB\n 41\n1.000000\n 50\n0.000000\n"),
              std::string::npos);
    EXPECT_NE(e.find(" 20\n10.000000\n 30\n0.0\n 40\n5.000000\n  1\nCD\n"), std::string::npos);
    EXPECT_NE(e.find("  1\nABCD\n 41\n1.000000\n 50\n90.000000\n"), std::string::npos);
    // Two records for the two-line text and one for the single line.
    EXPECT_EQ(Count(e, "  0\nTEXT\n"), 3);
}

TEST_F(DxfWriterTest, EllipsesAndReleases) {
    CElemList list;
    auto oval = std::make_unique<CElemOval>();
    oval->m_center = {50, 50};
    oval->m_rx = 5;
    // ry is larger than rx, so the major axis is vertical: the expected axis vector is (0, -10)
    // and the ratio 5 / 10 = 0.5. The centre's y becomes 210 - 50 = 160, and a full ellipse runs
    // from 0 to 2 pi.
    oval->m_ry = 10;
    CElemOval* kept = Add(list, std::move(oval));
    std::string e = Entities(WriteDxf(list, "e.dxf"));
    EXPECT_NE(e.find("100\nAcDbEllipse\n 10\n50.0000000000\n 20\n160.0000000000\n 11\n0.0000000000\n 21\n-10.0000000000\n"
                     " 40\n0.5000000000\n 41\n0.0000000000\n 42\n6.2831853072\n"),
              std::string::npos);
    // Making the longer radius the major axis must not swap the radii in the caller's element. The
    // list owns the element, and kept only points to it.
    EXPECT_EQ(kept->m_rx, 5);
    EXPECT_EQ(kept->m_ry, 10);

    auto earc = std::make_unique<CElemEArc>();
    earc->m_center = {100, 100};
    earc->m_rx = 20;
    earc->m_ry = 10;
    earc->m_start = {120, 100};  // on the end of the major axis
    // This is 10 above the centre on the sheet, the end of the minor axis. With the start at
    // parameter 0, the arc ends at pi / 2 = 1.5707963268.
    earc->m_end = {100, 90};
    Add(list, std::move(earc));
    e = Entities(WriteDxf(list, "e2.dxf"));
    EXPECT_NE(e.find(" 40\n0.5000000000\n 41\n0.0000000000\n 42\n1.5707963268\n"), std::string::npos);

    auto fill = std::make_unique<CElemFill>();
    auto loop = std::make_unique<CElemFillLoop>();
    loop->m_pts = {{0, 0}, {10, 0}, {10, 10}};
    fill->AddLoop(std::move(loop));
    Add(list, std::move(fill));
    // The list now holds an ellipse, an elliptical arc and a fill, and with this setting none of
    // them may leave a record.
    CnvParams().OUTTYPE = 2;
    EXPECT_EQ(Entities(WriteDxf(list, "r12.dxf")), "");
    CnvParams().OUTTYPE = 3;
    EXPECT_NE(WriteDxf(list, "r12b.dxf").find("AC1009"), std::string::npos);
    CnvParams().OUTTYPE = 1;
    EXPECT_NE(WriteDxf(list, "r14b.dxf").find("AC1014"), std::string::npos);
}

TEST_F(DxfWriterTest, PolylineAndHatchRecords) {
    CElemList list;
    auto poly = std::make_unique<CElemPoly>();
    poly->m_pts = {{0, 0}, {10, 0}, {10, 10}};
    // A closed polyline: the expected flag in group 70 is 1, and the first point is not repeated,
    // so three vertices are counted.
    poly->m_open = 0;
    Add(list, std::move(poly), 2, 0);
    auto fill = std::make_unique<CElemFill>();
    // Two loops in one fill must share a single HATCH, with a path count (group 91) of 2 and 3
    // edges in the first path.
    for (int kind : {9, 0}) {
        auto loop = std::make_unique<CElemFillLoop>();
        loop->m_kind = kind;
        loop->m_pts = {{0, 0}, {10, 0}, {10, 10}};
        fill->AddLoop(std::move(loop));
    }
    Add(list, std::move(fill));
    Add(list, std::make_unique<CElemFill>());  // no loops: left out
    const std::string e = Entities(WriteDxf(list, "p.dxf"));
    EXPECT_NE(e.find(" 66\n  1\n 10\n0.0\n 20\n0.0\n 30\n0.0000000000\n 70\n   1\n  0\nVERTEX\n  8\n0\n"), std::string::npos);
    EXPECT_EQ(Count(e, "  0\nVERTEX\n  8\n0\n"), 3);
    // This record has one blank before the 0, where the others searched here have two, so the
    // needle must keep that spacing.
    EXPECT_NE(e.find("\n 0\nSEQEND\n"), std::string::npos);
    EXPECT_EQ(Count(e, "  0\nHATCH\n"), 1);
    EXPECT_NE(e.find(" 2\nANSI31\n 70\n0\n 71\n0\n 91\n2\n 92\n1\n 93\n3\n"), std::string::npos);
    // Groups 45 and 46 are the offset between pattern lines. ANSI31 spaces them 3.175 apart; at
    // scale 3 that is 9.525, and 9.525 * sin 45 = 6.735 along each axis. The two values differ in
    // their last digit and are matched as text.
    EXPECT_NE(e.find(" 75\n0\n 76\n1\n 52\n0.0\n 41\n3.0\n 77\n0\n 78\n1\n 53\n45.0\n 43\n0.0\n 44\n0.0\n 45\n"
                     "-6.735192090801863\n 46\n6.735192090801865\n 79\n0\n 98\n1\n 10\n0.0\n 20\n0.0\n"),
              std::string::npos);
    // Closing edge of a loop: from the last point back to the first.
    EXPECT_NE(e.find(" 72\n1\n 10\n10.0000000000\n 20\n200.0000000000\n 11\n0.0000000000\n 21\n210.0000000000\n"),
              std::string::npos);
}

// Checks the layer name, line type and colour of three elements under each way of splitting a
// drawing into layers. Type 1 without names uses the number passed third to Add (1, 0, 2); type 3
// uses the second style value (2, 20, 4).
TEST_F(DxfWriterTest, LayersLineTypesAndColoursOfEachSplit) {
    CElemList list;
    auto arrow = std::make_unique<CElemArrow>();
    arrow->m_pts[1] = {5, 5};
    arrow->m_style = {3, 2, 0};
    Add(list, std::move(arrow), 1, 5);
    auto oval = std::make_unique<CElemOval>();
    oval->m_rx = oval->m_ry = 1;
    // The cases that list a line type and colour for this oval expect CONTINUOUS and 7, while
    // split type 3 still uses the raw 20 as the layer name.
    oval->m_style = {20, 20, 0};  // indices past the tables
    Add(list, std::move(oval), 0, 0);
    auto fill = std::make_unique<CElemFill>();
    auto loop = std::make_unique<CElemFillLoop>();
    loop->m_pts = {{0, 0}, {1, 0}, {1, 1}};
    fill->AddLoop(std::move(loop));
    fill->m_style = {0, 4, 0};
    Add(list, std::move(fill), 2, 14);
    // Gives 6 down to 0, then starts again at 6 for index 7, so neighbouring entries differ.
    for (int i = 0; i < 16; ++i) CnvParams().LAYERCOL[i] = 6 - i % 7;
    struct Case {
        int type, enable;
        std::string arrowHeader, ovalLayerColour, fillLayerColour;
    } cases[] = {
        {0, 0, "  8\n2\n  6\nDASHDOT\n 62\n3\n", "  8\n2\n  6\nCONTINUOUS\n 62\n7\n", "  8\n2\n  6\nCONTINUOUS\n 62\n8\n"},
        {1, 1, "  8\n3\n  6\nDASHDOT\n 62\n3\n", "  8\n\x90\x7D\x96\xCA\n", "  8\n\x90\xA1\x96\x40\n"},
        {1, 0, "  8\n1\n", "  8\n0\n", "  8\n2\n"},
        {2, 0, "  8\n4\n  6\nDASHDOT\n 62\n7\n", "  8\n6\n  6\nCONTINUOUS\n 62\n7\n", "  8\n7\n  6\nCONTINUOUS\n 62\n8\n"},
        {2, 1, "  8\nARROW\n", "  8\nELLIPSE\n", "  8\nHATCH\n"},
        {3, 1, "  8\n2\n  6\nDASHDOT\n 62\n2\n", "  8\n20\n  6\nCONTINUOUS\n 62\n7\n", "  8\n4\n  6\nCONTINUOUS\n 62\n3\n"},
    };
    for (const Case& c : cases) {
        // Shows type and enable as two digits: 31 is type 3 with names on.
        SCOPED_TRACE(c.type * 10 + c.enable);
        CnvParams().CNVTYPE = c.type;
        CnvParams().ENABLELAYER = static_cast<std::uint8_t>(c.enable);
        const std::string e = Entities(WriteDxf(list, "l.dxf"));
        // An arrow is drawn as two LINE records, and both must carry the same header. The shorter
        // expected headers check the layer name only.
        EXPECT_EQ(Count(e, "  0\nLINE\n100\nAcDbEntity\n" + c.arrowHeader), 2);
        EXPECT_EQ(Count(e, "  0\nELLIPSE\n100\nAcDbEntity\n" + c.ovalLayerColour), 1);
        EXPECT_EQ(Count(e, "  0\nHATCH\n100\nAcDbEntity\n" + c.fillLayerColour), 1);
    }
    // Mode 3 with names announces 3 layers and lists "0" and "1" only.
    CnvParams().CNVTYPE = 3;
    CnvParams().ENABLELAYER = 1;
    const std::string dxf = WriteDxf(list, "m3.dxf");
    EXPECT_NE(dxf.find("LAYER\r\n 70\r\n  3\r\n"), std::string::npos);
    EXPECT_EQ(Count(dxf, "  0\r\nLAYER\r\n"), 2);
}

TEST_F(DxfWriterTest, GroupsAsBlocks) {
    CElemList list;
    // Two groups of two lines each. The head of the second group also ends the first one.
    for (int g = 0; g < 2; ++g)
        for (int i = 0; i < 2; ++i) {
            auto l = std::make_unique<CElemLine>();
            l->m_start = {10.0 * g, 10.0 * i};
            l->m_end = {10.0 * g + 5, 10.0 * i};
            if (i == 0) l->SetGroupHead();
            else l->SetGroupMember();
            Add(list, std::move(l));
        }
    auto stray = std::make_unique<CElemLine>();  // a member with no head before it
    // Kept in a list of its own, because behind the lines above it would follow a head and no
    // longer be a stray.
    CElemList strayList;
    stray->SetGroupMember();
    Add(strayList, std::move(stray));

    CnvParams().OUTBLOCK = 1;
    std::string dxf = WriteDxf(list, "g.dxf");
    EXPECT_NE(dxf.find("  2\r\nGroup0\r\n  3\r\nGroup0\r\n"), std::string::npos);
    EXPECT_NE(dxf.find("  2\r\nGroup1\r\n  3\r\nGroup1\r\n"), std::string::npos);
    const std::string e = Entities(dxf);
    EXPECT_EQ(Count(e, "  0\nINSERT\n"), 2);
    EXPECT_LT(e.find("Group0"), e.find("Group1"));
    // Entities looks at one section only, so this shows that the grouped lines are not written a
    // second time beside their INSERTs.
    EXPECT_EQ(Count(e, "  0\nLINE\n"), 0);

    dxf = WriteDxf(strayList, "s.dxf");
    EXPECT_NE(dxf.find("  0\r\nENDBLK\r\n  8\r\n0\r\n  0\r\nENDSEC\r\n"), std::string::npos);  // only "CI"
    // A member without a head starts no block and must still appear as an ordinary line.
    EXPECT_EQ(Count(Entities(dxf), "  0\nLINE\n"), 1);
}

TEST_F(DxfWriterTest, RasterOptionWithoutImage) {
    CElemList list;
    BuildFixture(list);
    CnvParams().OUTRASTIMAGE = 1;
    // With no image listed the classes are written all the same; an OBJECTS
    // section without its root dictionary is refused by ezdxf, so none.
    const std::string dxf = WriteDxf(list, "r.dxf");
    EXPECT_NE(dxf.find("  0\r\nSECTION\r\n  2\r\nCLASSES\r\n"), std::string::npos);
    EXPECT_EQ(dxf.find("OBJECTS"), std::string::npos);
    CnvParams().OUTRASTIMAGE = 0;
    const std::string plain = WriteDxf(list, "plain.dxf");
    EXPECT_EQ(plain.find("CLASSES"), std::string::npos);
    if (RunProgram({"/usr/bin/python3", "-c", "import ezdxf"}) != 0) GTEST_SKIP() << "no ezdxf under /usr/bin/python3";
    for (int out : {0, 2}) {
        CnvParams().OUTRASTIMAGE = 1;
        CnvParams().OUTTYPE = out;
        const std::string name = "r" + std::to_string(out) + ".dxf";
        WriteDxf(list, name);
        std::string report;
        ASSERT_EQ(RunProgram({"/usr/bin/python3", std::string(TW_SOURCE_DIR) + "/tests/exchange/dxf_audit.py",
                              dir_ + "/" + name},
                             &report),
                  0);
        // The search starts behind the blank that follows the name and so finds the one after
        // "ok". For "r0.dxf" the blanks are at 6 and 9, and the first 9 characters are "r0.dxf
        // ok"; the counts are left out.
        EXPECT_EQ(report.substr(0, report.find(' ', name.size() + 1)), name + " ok") << report;
    }
}

TEST_F(DxfWriterTest, NumbersIgnoreTheLocale) {
    if (!tw::testing::SetCommaLocale(LC_NUMERIC))
        GTEST_SKIP() << "no de_DE.UTF-8 locale and localedef could not make one";
    CElemList list;
    BuildFixture(list);
    const std::string dxf = WriteDxf(list, "de.dxf");
    // The locale belongs to the whole process, so it is put back before the checks, and a failed
    // check cannot carry it into later tests.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_NE(dxf.find("$LIMMAX\r\n 10\r\n297.0000000000\r\n"), std::string::npos);
    EXPECT_EQ(dxf.find("297,0"), std::string::npos);
}

TEST_F(DxfWriterTest, FailedWriteLeavesTheOldFile) {
    const std::string path = dir_ + "/keep.dxf";
    { std::ofstream(path) << "old drawing"; }
    CElemList list;
    BuildFixture(list);
    CDxfWriter w;
    ASSERT_TRUE(w.Open(path));
    fileio_testing::FailWritesAfter(1000);
    EXPECT_FALSE(w.Write(FixtureLayers(), &list, 297, 210));
    fileio_testing::FailWritesAfter(-1);
    // The failure is lifted before this call, so Close has to report the earlier failed Write and
    // must not replace the old file.
    EXPECT_FALSE(w.Close());
    EXPECT_EQ(Slurp(path), "old drawing");
    // Only keep.dxf may remain, so no partly written file is left in the directory.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 1);

    message::RecordingSink sink;
    // Declared after sink and so destroyed before it, which means the scope never outlives the
    // sink it refers to.
    message::ScopedSink scoped(sink);
    CDxfWriter missing;
    EXPECT_FALSE(missing.Open(dir_ + "/no/such/folder/a.dxf"));
    ASSERT_EQ(sink.Messages().size(), 1u);
    EXPECT_EQ(sink.Messages()[0].id, 50016u);
    // A failed Open must leave the writer usable, so the same object opens a file in an existing
    // folder.
    ASSERT_TRUE(missing.Open(dir_ + "/b.dxf"));
    EXPECT_FALSE(missing.Open(dir_ + "/c.dxf"));  // one file at a time
}

TEST_F(DxfWriterTest, DrawingScaleAndUnit) {
    CElemList list;
    auto line = std::make_unique<CElemLine>();
    line->m_start = {10, 10};
    line->m_end = {20, 10};
    Add(list, std::move(line));
    CDxfWriter w;
    ASSERT_TRUE(w.Open(dir_ + "/s.dxf"));
    // At 1:100 the sheet's x of 10 becomes 1000, and its y becomes (210 - 10) * 100 = 20000. The
    // line type scale is the inverse, 0.01. The scale is set before Write, which puts it into both
    // the header and the coordinates.
    w.SetDrawingScale(1, 100);
    ASSERT_TRUE(w.Write(FixtureLayers(), &list, 297, 210));
    ASSERT_TRUE(w.Close());
    const std::string dxf = Slurp(dir_ + "/s.dxf");
    EXPECT_NE(dxf.find(" 10\r\n1000.0000000000\r\n 20\r\n20000.0000000000\r\n"), std::string::npos);
    EXPECT_NE(dxf.find("$LTSCALE\r\n 40\r\n0.0100000000\r\n"), std::string::npos);
}

}  // namespace
}  // namespace tw::exchange
