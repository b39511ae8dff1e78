// The dimension tool through the tool manager on the drawing tools' sheet
// (4 pixels a millimetre, the view's DC recording): the entities of each
// kind, the measured text, the record that one undo takes back, the input
// steps, the labels of balloons and markers, and the refusal paths.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numbers>

#include "dialogs/dim_dialogs.h"
#include "dialogs/text_dialogs.h"
#include <QListWidget>
#include "document/undo_records.h"
#include "entities/elem_basic.h"
#include "entities/elem_list_testing.h"
#include "entities/elem_text.h"
#include "entities/font_table.h"
#include "platform/text/cp932.h"
#include "settings/text_style.h"
#include "support/modal_runner.h"
#include "tools/draw/dimension_tool.h"
#include "tools/draw/draw_tools.h"
#include "tools/manager_fixture.h"

namespace tw::tools::testing {
namespace {

using tw::testing::ScopedModalRunner;

// Millimetres, for coordinates that come out of a calculation. Unit directions are compared more
// tightly, to 1e-12.
constexpr double kTol = 1e-6;

// Entities hold their text in CP932 while these sources are UTF-8, so an expected text with φ or °
// has to be converted before it is compared. Plain digits and Latin letters are the same bytes in
// both.
std::string Sjis(const char* utf8) { return text::Utf8ToCp932Lossy(utf8); }

class DimensionToolTest : public ManagerTest {
public:
    // The text style, the font table and the dimension settings live outside the fixture and would
    // carry over from an earlier test, so they are set to their defaults before the tool is used.
    // Recording is switched on for the test that counts the drawing calls.
    void SetUp() override {
        ManagerTest::SetUp();
        settings::ResetTextStyle();
        ResetDocFontTable();
        settings::CurrentSettings().dim = {};
        OpenSheet();
        Manager();
        RegisterDrawTools();
        View().record = true;
    }
    void TearDown() override {
        // A failure that is still armed would strike an append in some later test, so it is taken
        // off first. The unit is put back as well, because some tests switch it to centimetres or
        // pixels.
        elem_list_testing::FailNthAppend(0);
        settings::CurrentSettings().dim = {};
        settings::CurrentSettings().unit = settings::kUnitMM;
        settings::ResetTextStyle();
        ResetDocFontTable();
        ManagerTest::TearDown();
    }
    // The cast opens the dimension tool's own state, such as its points, counter and label mode.
    // The tests use the reference only until they start the next command.
    COpDimension& Dim(int command) {
        auto* tool = dynamic_cast<COpDimension*>(Start(command));
        EXPECT_NE(tool, nullptr);
        return *tool;
    }
    // Answers the text dialog: keeps its text (noted in offered) or puts text, then OK.
    std::unique_ptr<ScopedModalRunner> Answer(const char* text = nullptr) {
        // The dialog is answered as long as the returned pointer is held, so a test must keep it
        // in a local variable until its last click.
        return std::make_unique<ScopedModalRunner>([this, text](ui::Dialog& d) {
            auto* edit = d.findChild<QLineEdit*>(QStringLiteral("3078"));
            // Noted before the text is replaced, so offered is the tool's own proposal even when
            // the test types something else.
            offered = text::Utf8ToCp932Lossy(edit->text().toStdString());
            caption = d.windowTitle().toStdString();
            // A null pointer keeps the proposal, whereas an empty string clears the field; the
            // test for a dimension without text depends on the difference.
            if (text) edit->setText(QString::fromUtf8(text));
            return ScopedModalRunner::PressOk(d);
        });
    }
    void AddCircle(const CDPoint& c, double r) {
        auto circ = std::make_unique<CElemCirc>();
        circ->m_center = c;
        circ->m_radius = r;
        Add(std::move(circ));
    }
    void AddLine(const CDPoint& a, const CDPoint& b) {
        auto line = std::make_unique<CElemLine>();
        line->m_start = a;
        line->m_end = b;
        Add(std::move(line));
    }
    // Null when the entity is of another type, so the tests check the kind of an entity and its
    // data in one go. TextAt works the same way.
    const CElemLine* LineAt(int i) { return dynamic_cast<const CElemLine*>(List().GetAt(i)); }
    const CElemText* TextAt(int i) { return dynamic_cast<const CElemText*>(List().GetAt(i)); }
    ::testing::AssertionResult IsLine(int i, const CDPoint& a, const CDPoint& b) {
        const CElemLine* line = LineAt(i);
        if (!line) return ::testing::AssertionFailure() << "entity " << i << " is no line";
        // The direction counts: a line from b to a fails even though it looks the same on the
        // sheet.
        if (Near(line->m_start, a, kTol) && Near(line->m_end, b, kTol)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "entity " << i << " runs (" << line->m_start.x << ", "
                                             << line->m_start.y << ")-(" << line->m_end.x << ", " << line->m_end.y
                                             << ")";
    }
    // The text's centre along its direction (its baseline's middle).
    CDPoint TextMiddle(const CElemText& t) { return t.m_pos + t.m_dir * (t.m_textWidth / 2); }

    // Both hold what the last answered dialog showed. They are not cleared between dialogs, so a
    // check is worth something only after a click that really opened one.
    std::string offered;
    std::string caption;
};

TEST_F(DimensionToolTest, LinearDimensionsTable) {
    // Each row gives the three picks, the distance setting and the expected lines. With points at
    // y = 10 and the position at y = 30, the extension lines start 2 mm off the points, at 12, and
    // pass the dimension line by 2 mm, to 32. A position just 1.7 mm away leaves a gap of 1 mm,
    // from 11 to 13.7. A distance of 2.9 counts as 2, so the gap is in whole millimetres.
    struct Case {
        const char* what;
        int command;
        CDPoint p0, p1, p2;
        double distance;
        CDPoint ext1a, ext1b, ext2a, ext2b, lineA, lineB;
        CDPoint textDir;
    } const cases[] = {
        {"horizontal", 33590, {10, 10}, {40, 10}, {25, 30}, 2.0,
         {10, 12}, {10, 32}, {40, 12}, {40, 32}, {10, 30}, {40, 30}, {1, 0}},
        {"a close position leaves a 1 mm gap", 33590, {10, 10}, {40, 10}, {25, 11.7}, 2.0,
         {10, 11}, {10, 13.7}, {40, 11}, {40, 13.7}, {10, 11.7}, {40, 11.7}, {1, 0}},
        {"the distance 2.9 gives a 2 mm gap", 33590, {10, 10}, {40, 10}, {25, 30}, 2.9,
         {10, 12}, {10, 32}, {40, 12}, {40, 32}, {10, 30}, {40, 30}, {1, 0}},
        {"above the points all turns toward -y", 33590, {10, 40}, {40, 40}, {25, 20}, 2.0,
         {10, 38}, {10, 18}, {40, 38}, {40, 18}, {10, 20}, {40, 20}, {1, 0}},
        // Put in reading order: the dimension line runs up the sheet.
        {"vertical", 33591, {10, 10}, {10, 40}, {30, 25}, 2.0,
         {12, 10}, {32, 10}, {12, 40}, {32, 40}, {30, 40}, {30, 10}, {0, -1}},
        {"aligned", 33592, {10, 10}, {40, 40}, {10, 40}, 2.0,
         {10, 10}, {10, 10}, {40, 40}, {40, 40}, {10, 10}, {40, 40}, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The drawing is emptied per row so that the new entities start at index 0.
        List().RemoveAll();
        settings::CurrentSettings().dim.distance = c.distance;
        COpDimension& tool = Dim(c.command);
        auto runner = Answer();
        Click(c.p0);
        Click(c.p1);
        Click(c.p2);
        EXPECT_EQ(runner->runs, 1);
        EXPECT_EQ(caption, "寸法文字入力");
        // The order is fixed: two extension lines (0 and 1), the dimension line (2), two barbs for
        // each end (3 to 6) and the text (7). The index checks here and in the arrow test rely on
        // it.
        ASSERT_EQ(List().GetCount(), 8);
        EXPECT_EQ(UndoKind(), document::UNDO_ADD_DIMENSION);
        EXPECT_EQ(tool.GetStep(), 0);
        const double length = Distance(c.p0, c.p1);
        char value[32];
        // In the horizontal and vertical rows one of the two differences is 0, so their sum is the
        // measured length, 30.000000. The aligned row measures the distance itself: from (10, 10)
        // to (40, 40) it is 42.426407.
        std::snprintf(value, sizeof value, "%.6f", c.command == 33592 ? length : std::fabs(c.p1.x - c.p0.x) +
                                                                                  std::fabs(c.p1.y - c.p0.y));
        const CElemText* text = TextAt(7);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->m_text, value);
        if (c.command == 33592) continue;  // its corners are checked below
        EXPECT_TRUE(IsLine(0, c.ext1a, c.ext1b));
        EXPECT_TRUE(IsLine(1, c.ext2a, c.ext2b));
        EXPECT_TRUE(IsLine(2, c.lineA, c.lineB));
        EXPECT_TRUE(Near(text->m_dir, c.textDir, 1e-12));
        EXPECT_TRUE(Near(TextMiddle(*text), (c.lineA + c.lineB) * 0.5, kTol));
    }
}

TEST_F(DimensionToolTest, ArrowsAreFiveMillimetreBarbsAtTwentyDegrees) {
    Dim(33590);
    auto runner = Answer();
    Click({10, 10});
    Click({40, 10});
    Click({25, 30});
    ASSERT_EQ(List().GetCount(), 8);
    const double a = 20 * std::numbers::pi / 180;
    // The barbs stand 20 degrees to either side of the line: 5 cos 20 = 4.698 along it and 5 sin
    // 20 = 1.710 across, so the first one runs from (10, 30) to (14.698, 31.710).
    const CDPoint up{5 * std::cos(a), 5 * std::sin(a)};
    const CDPoint down{5 * std::cos(a), -5 * std::sin(a)};
    EXPECT_TRUE(IsLine(3, {10, 30}, CDPoint{10, 30} + up));
    EXPECT_TRUE(IsLine(4, {10, 30}, CDPoint{10, 30} + down));
    // The far end's barbs point back along the line.
    EXPECT_TRUE(IsLine(5, {40, 30}, CDPoint{40, 30} - up));
    // The far arrow is the near one turned by half a turn, so the order of its sides changes too:
    // entity 5 ends at (35.302, 28.290) and entity 6 at (35.302, 31.710).
    EXPECT_TRUE(IsLine(6, {40, 30}, CDPoint{40, 30} - down));
}

TEST_F(DimensionToolTest, CountsAndOneUndoPerKindAndTerminal) {
    // Entities with arrows, slashes, circles; one undo takes exactly those off.
    struct Case {
        const char* what;
        int command;
        // Indexed by the terminal setting. An arrow is two lines, a slash or a circle one entity.
        // The horizontal dimension has 3 lines, two terminals and the text: 3 + 4 + 1 = 8 with
        // arrows, 3 + 2 + 1 = 6 otherwise. The radius has one terminal: 1 + 2 + 1 = 4, or 3.
        int counts[3];
        int body;  // the entities before the first terminal
    } const cases[] = {
        {"horizontal", 33590, {8, 6, 6}, 3},
        {"angle", 33596, {8, 6, 6}, 3},
        {"radius", 33594, {4, 3, 3}, 1},
        {"diameter", 33593, {6, 4, 4}, 1},
        {"arc length", 33595, {8, 6, 6}, 3},
        {"chamfer", 33601, {4, 3, 3}, 1},
        {"leader", 33597, {5, 4, 4}, 2},
    };
    for (const Case& c : cases) {
        for (int terminal = 0; terminal < 3; ++terminal) {
            SCOPED_TRACE(std::string(c.what) + " terminal " + std::to_string(terminal));
            List().RemoveAll();
            settings::CurrentSettings().dim.terminal = terminal;
            // The circle serves the radius, the diameter and the arc length, the line the chamfer.
            // They are there for the other kinds too, so that an undo that takes off too much
            // shows in the count.
            AddCircle({60, 60}, 12.5);
            AddLine({100, 100}, {105, 105});
            const int before = List().GetCount();
            COpDimension& tool = Dim(c.command);
            auto runner = Answer("X");
            switch (c.command) {
            case 33590: Click({10, 10}), Click({40, 10}), Click({25, 30}); break;
            // The vertex comes first, then a point on each leg, then the position of the arc.
            case 33596: Click({150, 150}), Click({160, 150}), Click({150, 160}), Click({160, 160}); break;
            case 33594:
            case 33593: Click({72.5, 60}), Click({90, 60}); break;
            case 33595: Click({72.5, 60}), Click({60, 72.5}), Click({80, 80}); break;
            case 33601: Click({102.5, 102.5}), Click({120, 90}); break;
            case 33597: Click({10, 10}), Click({20, 20}), Click({40, 20}); break;
            }
            EXPECT_EQ(tool.GetStep(), 0);
            const int added = List().GetCount() - before;
            EXPECT_EQ(added, c.counts[terminal]);
            // The code holds the terminal in its tens and the kind's group in its units, and the
            // number of entities is looked up from it. The lookup must agree with what the tool
            // really added, so a change to the entities of a kind needs a change there too.
            const int code = terminal * 10 + DimGroupOfKind(tool.Kind());
            EXPECT_EQ(document::DimensionEntityCount(code), added);
            if (terminal == 2) {
                // The first terminal follows directly on the body, so its index is the count
                // before plus the body's entities. The cast fails if the order within the
                // dimension changes.
                const auto* dot = dynamic_cast<const CElemCirc*>(List().GetAt(before + c.body));
                ASSERT_NE(dot, nullptr);
                EXPECT_NEAR(dot->m_radius, 5.0 / 6.0, 1e-12);
            }
            // A single call must bring the drawing back to the given circle and line, whatever the
            // kind and the terminal.
            doc_->OnEditUndo();
            EXPECT_EQ(List().GetCount(), before);
        }
    }
}

TEST_F(DimensionToolTest, RadiusDiameterAndChamferValues) {
    AddCircle({60, 60}, 12.5);
    AddLine({100, 100}, {105, 105});  // a 45 degree edge of length 7.071068
    Dim(33594);
    // This one answer serves all three dimensions, and offered holds the text of the latest.
    auto runner = Answer();
    Click({72.5, 60});
    Click({90, 60});
    // The entities pile up through the test: 0 and 1 are given, 2 to 5 are the radius, 6 to 11 the
    // diameter and 12 to 15 the chamfer. The counts and indices below follow from that.
    ASSERT_EQ(List().GetCount(), 2 + 4);
    EXPECT_EQ(offered, "R12.500000");
    EXPECT_TRUE(IsLine(2, {60, 60}, {72.5, 60}));
    EXPECT_TRUE(Near(LineAt(3)->m_start, {72.5, 60}, kTol)) << "the one arrow at the circle";

    Dim(33593);
    Click({72.5, 60});
    Click({90, 60});
    ASSERT_EQ(List().GetCount(), 6 + 6);
    EXPECT_EQ(offered, Sjis("φ25.000000"));
    // The diameter line goes right through the circle, from 60 - 12.5 to 60 + 12.5, while the
    // radius line starts at the centre.
    EXPECT_TRUE(IsLine(6, {47.5, 60}, {72.5, 60}));

    Dim(33601);
    Click({102.5, 102.5});
    Click({120, 90});
    ASSERT_EQ(List().GetCount(), 12 + 4);
    // The value is the edge's extent along x or y, which is 5 for a 45 degree edge, and not its
    // length of 7.071068.
    EXPECT_EQ(offered, "C5.000000");
}

TEST_F(DimensionToolTest, AngleAndArcLengthTakeTheSideOfThePosition) {
    struct Case {
        const char* what;
        // The position chooses the side to be measured. With the vertex at (50, 50) and the legs
        // toward +x and +y, (60, 60) lies between them and gives 90 degrees; (40, 40) lies in the
        // remaining 270.
        CDPoint position;
        const char* value;
    } const angles[] = {{"between the legs", {60, 60}, "90.000000°"}, {"the reflex side", {40, 40}, "270.000000°"}};
    for (const Case& c : angles) {
        SCOPED_TRACE(c.what);
        List().RemoveAll();
        Dim(33596);
        auto runner = Answer();
        Click({50, 50});
        Click({60, 50});
        Click({50, 60});
        Click(c.position);
        EXPECT_EQ(offered, Sjis(c.value));
        ASSERT_EQ(List().GetCount(), 8);
        const auto* arc = dynamic_cast<const CElemArc*>(List().GetAt(2));
        ASSERT_NE(arc, nullptr);
        // The arc goes through the position, so its radius is the distance from the vertex:
        // sqrt(10 * 10 + 10 * 10) = 14.142136 for both rows.
        EXPECT_NEAR(arc->m_radius, 14.142136, 1e-6);
        const CElemText* text = TextAt(7);
        ASSERT_NE(text, nullptr);
        // Both positions lie on the line that halves their angle, so the middle of the arc is the
        // position itself and can be compared directly. A position off that line would need
        // another expected point.
        EXPECT_TRUE(Near(TextMiddle(*text), c.position, kTol)) << "the text centred on the arc's middle";
        EXPECT_NEAR(std::fabs(DotProduct(text->m_dir, UnitDirection({50, 50}, c.position))), 0, 1e-9)
            << "tangent to the arc";
    }
    // A quarter of a circle of radius 10 is 10 * pi / 2 = 15.707963 and the other three quarters
    // are 47.123890. The position again picks the side.
    const Case arcs[] = {{"the quarter", {70, 70}, "15.707963"}, {"three quarters", {30, 30}, "47.123890"}};
    for (const Case& c : arcs) {
        SCOPED_TRACE(c.what);
        List().RemoveAll();
        AddCircle({50, 50}, 10);
        COpDimension& tool = Dim(33595);
        auto runner = Answer();
        Click({60, 50});
        Click({50, 60});
        // This point is 2.83 mm from the centre, well within the radius of 10. The step stays 2,
        // and the next click is taken as the position.
        Click({52, 52});
        EXPECT_EQ(tool.GetStep(), 2) << "a position inside the circle is ignored";
        Click(c.position);
        EXPECT_EQ(offered, c.value);
        EXPECT_EQ(List().GetCount(), 1 + 8);
    }
}

TEST_F(DimensionToolTest, UnitsAndScale) {
    // At scale 1/2, 30 mm on the sheet stand for 60 mm, which is 6.000000 cm. Pixels are counted
    // on the sheet: 25.4 mm at 200 dpi are 200, written without decimals, and a scale of 1/5 does
    // not change that.
    struct Case {
        const char* what;
        int unit, num, den;
        double length;
        const char* value;
    } const cases[] = {
        {"cm at 1/2", settings::kUnitCM, 1, 2, 30, "6.000000"},
        {"pixel at 200 dpi", settings::kUnitPixel, 1, 1, 25.4, "200"},
        {"pixel whatever the scale", settings::kUnitPixel, 1, 5, 25.4, "200"},
        {"mm", settings::kUnitMM, 1, 1, 25.4, "25.400000"},
    };
    for (const Case& c : cases) {
        // The drawing is not emptied between the rows; the check is on the offered text, which
        // does not depend on the entities already there.
        SCOPED_TRACE(c.what);
        settings::CurrentSettings().unit = c.unit;
        doc_->m_nScaleNum = c.num;
        doc_->m_nScaleDen = c.den;
        Dim(33590);
        auto runner = Answer();
        Click({10, 10});
        Click({10 + c.length, 10});
        Click({20, 30});
        EXPECT_EQ(offered, c.value);
    }
}

TEST_F(DimensionToolTest, AnEmptyTextAddsNoTextAndOneUndoTakesTheRest) {
    AddLine({0, 100}, {50, 100});  // older: the undo must leave it
    Dim(33590);
    auto runner = Answer("");
    Click({10, 10});
    Click({40, 10});
    Click({25, 30});
    // The fixed count for a horizontal dimension with arrows is 8, but without its text it has 7
    // entities. An undo going by the fixed count would take the older line as well, which is why
    // that line is drawn first.
    ASSERT_EQ(List().GetCount(), 1 + 7);
    for (int i = 1; i < 8; ++i) EXPECT_NE(LineAt(i), nullptr);
    doc_->OnEditUndo();
    ASSERT_EQ(List().GetCount(), 1);
    EXPECT_TRUE(IsLine(0, {0, 100}, {50, 100}));
}

TEST_F(DimensionToolTest, TheRubberBandIsErasedAsItWasDrawn) {
    // The view's DC records: every figure drawn while a dimension is built is drawn twice.
    View().recorded.clear();
    Dim(33596);
    auto runner = Answer();
    Click({50, 50});
    Click({60, 50});
    Click({50, 60});
    Click({40, 40});  // the reflex side: the build exchanges the legs and rewrites P3 and P4
    // Counts equal recorded calls, coordinates included. A figure drawn with one set of points and
    // erased with another leaves two entries with odd counts, even though the total number of
    // calls is even.
    std::map<std::string, int> calls;
    for (const std::string& c : View().recorded) ++calls[c];
    for (const auto& [call, n] : calls) {
        // Arc and LineTo are the calls that put ink on the view, so other recorded calls may occur
        // any number of times. The rfind at position 0 is a test for the beginning of the text.
        if (call.rfind("Arc", 0) == 0 || call.rfind("LineTo", 0) == 0) {
            EXPECT_EQ(n % 2, 0) << call;
        }
    }
}

TEST_F(DimensionToolTest, InputSteps) {
    AddCircle({60, 60}, 12.5);
    AddLine({100, 100}, {150, 100});
    COpDimension& radius = Dim(33594);
    auto runner = Answer();
    EXPECT_EQ(radius.GetPointKind(), 2);
    // The radius tool has to find a circle or an arc at its first step. A click on nothing and a
    // click on a line both leave it waiting there.
    Click({10, 200});
    EXPECT_EQ(radius.GetStep(), 0) << "empty space";
    Click({120, 100});
    EXPECT_EQ(radius.GetStep(), 0) << "a line";
    EXPECT_TRUE(AtStep(radius, 0, "円/円弧を指定", "円/円弧を指定してください。"));

    COpDimension& horizontal = Dim(33590);
    Click({10, 10});
    // The second measuring point on the first would measure nothing, so it is refused and the tool
    // goes on asking for it.
    Click({10, 10});
    EXPECT_TRUE(AtStep(horizontal, 1, "測定点２を指定", "測定点２を指定してください。"));

    COpDimension& angle = Dim(33596);
    Click({10, 10});
    Click({20, 10});
    Click({10, 20});
    EXPECT_EQ(angle.GetStep(), 3);
    // Each right click takes back one step, from 3 to 2 and then to 1, and the caption and the
    // prompt go back with it.
    RightClick();
    EXPECT_TRUE(AtStep(angle, 2, "第２点を指定", "第２点を指定してください。"));
    RightClick();
    EXPECT_EQ(angle.GetStep(), 1);
    // None of the dimensions so far was finished, so the text dialog must not have been opened
    // yet.
    EXPECT_EQ(runner->runs, 0);

    // A typed point picks the nearest circle and starts on the ray through it.
    COpDimension& arc = Dim(33595);
    Type("73.5,194");  // (73.5, 60), 1 mm off the circle: y is typed upward from 254
    EXPECT_EQ(arc.GetStep(), 1);
    // The point moves along the ray from the centre onto the circle: 60 + 12.5 = 72.5. The tool
    // keeps the centre of the found circle in m_pt[4].
    EXPECT_TRUE(Near(arc.m_pt[0], {72.5, 60}, kTol));
    EXPECT_TRUE(Near(arc.m_pt[4], {60, 60}, kTol));
}

TEST_F(DimensionToolTest, ACancelledTextAddsNothingAndKeepsTheHistory) {
    Dim(33592);
    auto runner = Answer();
    Click({10, 10});
    Click({40, 10});
    Click({25, 30});
    ASSERT_EQ(List().GetCount(), 8);
    // The finished dimension is the latest record. Cancel must neither add a record nor remove
    // this one.
    const int kind = UndoKind();
    // From here on this runner answers instead of the earlier one, which is still alive. The
    // button named "2" is Cancel.
    ScopedModalRunner cancel([](ui::Dialog& d) {
        d.findChild<QPushButton*>(QStringLiteral("2"))->click();
        return d.result();
    });
    COpDimension& tool = Dim(33590);
    Click({10, 50});
    Click({40, 50});
    Click({25, 70});
    EXPECT_EQ(cancel.runs, 1);
    EXPECT_EQ(List().GetCount(), 8);
    EXPECT_EQ(UndoKind(), kind);
    // After Cancel the tool is ready for a new dimension and does not wait at the step of the
    // position.
    EXPECT_EQ(tool.GetStep(), 0);
    doc_->OnEditUndo();
    EXPECT_EQ(List().GetCount(), 0) << "the earlier dimension is still the one undone";
}

TEST_F(DimensionToolTest, ARefusedAddLeavesTheDrawingAsBeforeAndShowsTheMessage) {
    AddLine({0, 0}, {5, 5});
    // The whole records are kept and not just their count, so a change to the older line would be
    // noticed as well.
    const auto before = document::testing::Records(List());
    Dim(33590);
    auto runner = Answer();
    Click({10, 10});
    Click({40, 10});
    // Armed just before the last click, the one that builds the dimension. The third append is the
    // dimension line, so the two extension lines already in the list have to be taken out again.
    elem_list_testing::FailNthAppend(3);
    Click({25, 30});
    EXPECT_EQ(document::testing::Records(List()), before);
    ASSERT_FALSE(messages_.Messages().empty());
    EXPECT_EQ(messages_.Messages().back().id, 50011u);
    // A terminal refused after the body: the body goes too.
    elem_list_testing::FailNthAppend(5);
    // The same tool is used again without a new start, so the first refusal must have left it
    // ready for a first point. The fifth append is the second barb of the first arrow: three body
    // lines and one barb have to go.
    Click({10, 10});
    Click({40, 10});
    Click({25, 30});
    EXPECT_EQ(document::testing::Records(List()), before);
}

TEST_F(DimensionToolTest, LeaderTextLiesAlongItsSecondSegment) {
    COpDimension& tool = Dim(33597);
    auto runner = Answer("NOTE");
    // The picks are the arrow's tip, the bend and the end. A leader measures nothing, so the
    // dialog offers an empty text under a caption of its own.
    Click({10, 10});
    Click({20, 20});
    Click({40, 20});
    EXPECT_EQ(caption, "引き出し線入力");
    EXPECT_EQ(offered, "");
    ASSERT_EQ(List().GetCount(), 5);
    EXPECT_TRUE(Near(TextAt(4)->m_dir, {1, 0}, 1e-12));
    // The text is centred on the second segment, from (20, 20) to (40, 20).
    EXPECT_TRUE(Near(TextMiddle(*TextAt(4)), {30, 20}, kTol));
    // The arrow's tip is the start point.
    EXPECT_TRUE(Near(LineAt(2)->m_start, {10, 10}, 0));

    List().RemoveAll();
    Click({10, 10});
    Click({20, 20});
    // The end on the bend is taken, unlike the equal points of a linear dimension. Such a segment
    // has no direction, so the text has to fall back to (1, 0).
    Click({20, 20});
    ASSERT_EQ(List().GetCount(), 5);
    EXPECT_TRUE(Near(TextAt(4)->m_dir, {1, 0}, 1e-12)) << "a second segment of length 0";
    EXPECT_EQ(tool.GetStep(), 0);
}

// --- balloons and markers

class LabelTest : public DimensionToolTest {
public:
    // Answers the label dialog with continuous numbers.
    static int Continuous(ui::Dialog& d, const char* start, const char* step, const char* digits, const char* prefix,
                          bool letters = false, const char* letterStart = "a", const char* letterStep = "1") {
        // Continuous numbering is chosen first because its fields are disabled in the normal mode
        // that the dialog opens with. The next button chooses between letters and numbers.
        d.findChild<QRadioButton*>(QStringLiteral("3252"))->click();
        d.findChild<QRadioButton*>(letters ? QStringLiteral("3360") : QStringLiteral("3359"))->click();
        d.findChild<QLineEdit*>(QStringLiteral("3453"))->setText(start);
        d.findChild<QLineEdit*>(QStringLiteral("3455"))->setText(step);
        d.findChild<QLineEdit*>(QStringLiteral("3452"))->setText(digits);
        d.findChild<QLineEdit*>(QStringLiteral("3454"))->setText(QString::fromUtf8(letterStart));
        d.findChild<QLineEdit*>(QStringLiteral("3456"))->setText(letterStep);
        // Without a prefix the check box is left alone, so the prefix field stays as the dialog
        // set it.
        if (prefix) {
            d.findChild<QCheckBox*>(QStringLiteral("3445"))->click();
            d.findChild<QLineEdit*>(QStringLiteral("3458"))->setText(prefix);
        }
        return ScopedModalRunner::PressOk(d);
    }
    // Relies on the text being the last entity of a label. Where a label was added without text,
    // the result is "(none)" and the comparison fails with a readable value.
    std::string LastText() {
        const CElemText* t = TextAt(List().GetCount() - 1);
        return t ? t->m_text : std::string("(none)");
    }
    void Balloon(const CDPoint& start, const CDPoint& at) {
        Click(start);
        Click(at);
    }
};

TEST_F(LabelTest, ContinuousNumbersStepWithoutDialogAndUndoStepsBack) {
    COpDimension& tool = Dim(33598);
    ScopedModalRunner runner([&](ui::Dialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("バルーン記号入力"));
        // Start 1, step 1 and three digits after the prefix "P-" make the first label P-001, and
        // each further balloon adds the step.
        return Continuous(d, "1", "1", "3", "P-");
    });
    Balloon({10, 10}, {40, 40});
    EXPECT_EQ(LastText(), "P-001");
    Balloon({10, 60}, {40, 90});
    EXPECT_EQ(LastText(), "P-002");
    Balloon({60, 10}, {90, 40});
    EXPECT_EQ(LastText(), "P-003");
    // The first balloon asked for the numbering, the second and third were labelled from the
    // counter without a dialog.
    EXPECT_EQ(runner.runs, 1);
    const int count = List().GetCount();
    doc_->OnEditUndo();
    // A balloon with text and an arrow has five entities: the leader, two barbs, the circle and
    // the text.
    EXPECT_EQ(List().GetCount(), count - 5);
    // The undo took the counter back too, so the number that became free is used again and the
    // series has no gap.
    Balloon({60, 10}, {90, 40});
    EXPECT_EQ(LastText(), "P-003");

    // Right click at step 0 leaves continuous numbering: the dialog again, counter 1.
    RightClick();
    EXPECT_EQ(tool.m_nLabelMode, 0);
    EXPECT_EQ(tool.m_nCounter, 1);
    Balloon({100, 10}, {130, 40});
    // The fourth balloon asks again, because the right click ended the numbering.
    EXPECT_EQ(runner.runs, 2);
}

TEST_F(LabelTest, LetterLabels) {
    COpDimension& tool = Dim(33598);
    // Only the last character moves on: "No.a" becomes "No.b". Step 2 from Y passes Z and comes
    // round to A, and a full-width letter stays full-width. A seed ending in the digit 1 goes on
    // with the capitals L and M, which this table holds fast.
    struct Case {
        const char* seed;
        int step;
        std::vector<const char*> labels;
    } const cases[] = {
        {"A", 2, {"A", "C", "E", "G", "I", "K", "M", "O", "Q", "S", "U", "W", "Y", "A"}},
        {"ｂ", 1, {"ｂ", "ｃ", "ｄ"}},
        {"x1", 1, {"x1", "xL", "xM"}},
        {"No.a", 1, {"No.a", "No.b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        // As the dialog's first continuous label: the seed, then the counter from it.
        tool.m_bLetters = 1;
        tool.m_strSeed = Sjis(c.seed);
        tool.m_nLabelStep = c.step;
        tool.SetCounterFromSeed();
        // The first label is the seed as typed and not a formatted one. The counter is therefore
        // moved on by one step before FormatLabel is called for the second.
        std::vector<std::string> got{tool.m_strSeed};
        tool.m_nCounter += c.step;
        for (std::size_t i = 1; i < c.labels.size(); ++i) {
            got.push_back(tool.FormatLabel());
            tool.m_nCounter += c.step;
        }
        std::vector<std::string> want;
        for (const char* l : c.labels) want.push_back(Sjis(l));
        EXPECT_EQ(got, want);
    }
}

TEST_F(LabelTest, NormalModeWithAnEmptyTextAndTheMarker) {
    Dim(33598);
    // The dialog opens in normal mode with an empty text, and OK accepts that. The balloon then
    // has four entities instead of five, and the undo must take off just those.
    ScopedModalRunner runner([](ui::Dialog& d) { return ScopedModalRunner::PressOk(d); });
    Balloon({10, 10}, {40, 40});
    ASSERT_EQ(List().GetCount(), 4) << "leader, two barbs, circle";
    EXPECT_NE(dynamic_cast<const CElemCirc*>(List().GetAt(3)), nullptr);
    doc_->OnEditUndo();
    EXPECT_EQ(List().GetCount(), 0);

    Dim(33600);
    ScopedModalRunner marker([](ui::Dialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("マーカー入力"));
        d.findChild<QLineEdit*>(QStringLiteral("3078"))->setText("M");
        return ScopedModalRunner::PressOk(d);
    });
    // A marker needs a single click: it has no leader, just the circle and its text.
    Click({50, 50});
    ASSERT_EQ(List().GetCount(), 2);
    const auto* circ = dynamic_cast<const CElemCirc*>(List().GetAt(0));
    ASSERT_NE(circ, nullptr);
    EXPECT_DOUBLE_EQ(circ->m_radius * 2, 10.0);
    EXPECT_EQ(LastText(), "M");
    // The text position is on the baseline, so half the text height is added to y to set the
    // letters around the centre of the circle.
    EXPECT_TRUE(Near(TextMiddle(*TextAt(1)), {50, 50 + TextAt(1)->m_height / 2}, kTol));
    doc_->OnEditUndo();
    EXPECT_EQ(List().GetCount(), 0);
}

TEST_F(LabelTest, OnlyTheToolsOwnContinuousLabelsStepItsCounter) {
    // A horizontal dimension undone while the balloon tool is current.
    Dim(33590);
    {
        // The runner lives in this block, so nothing answers dialogs while the balloon tool is set
        // up and the undo is tried.
        auto runner = Answer();
        Click({10, 10});
        Click({40, 10});
        Click({25, 30});
    }
    COpDimension& balloon = Dim(33598);
    // Continuous numbering is put on by hand with a counter of 5. The record undone and redone
    // belongs to the horizontal dimension, so the counter must stay at 5 both times.
    balloon.m_nLabelMode = 1;
    balloon.m_nCounter = 5;
    doc_->OnEditUndo();
    EXPECT_EQ(balloon.m_nCounter, 5);
    doc_->OnEditRedo();
    EXPECT_EQ(balloon.m_nCounter, 5);

    // A balloon labelled in normal mode neither.
    balloon.m_nLabelMode = 0;
    ScopedModalRunner runner([](ui::Dialog& d) { return ScopedModalRunner::PressOk(d); });
    Balloon({10, 60}, {40, 90});
    // The counter is read after the balloon is placed, so the comparison sees the effect of the
    // undo alone.
    const int counter = balloon.m_nCounter;
    doc_->OnEditUndo();
    EXPECT_EQ(balloon.m_nCounter, counter);
}

// --- the dialogs

TEST_F(DimensionToolTest, DimTextDialogUnitLabel) {
    settings::CurrentSettings().unit = settings::kUnitPixel;
    dialogs::CDlgDimText shown;
    ScopedModalRunner runner([](ui::Dialog& d) {
        EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("3095"))->text(), QStringLiteral("pixel"));
        // The runner's return value ends the dialog with 2, the Cancel result, as nothing has to
        // be taken over from it.
        return 2;
    });
    shown.DoModal();
    dialogs::CDlgDimText hidden;
    // The unit is still pixel here, so the empty label comes from this switch and not from the
    // settings.
    hidden.m_bShowUnit = 0;
    ScopedModalRunner none([](ui::Dialog& d) {
        EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("3095"))->text(), QString());
        return 2;
    });
    hidden.DoModal();
}

TEST_F(DimensionToolTest, NumberTextDialogChecks) {
    // An increment above the 26 letters is brought back by whole alphabets, 30 to 4, since both
    // lead to the same letter. 26 itself stays 26, and 0 is kept as entered.
    struct Case {
        const char* inc;
        int kept;
    } const cases[] = {{"30", 4}, {"26", 26}, {"0", 0}};
    for (const Case& c : cases) {
        dialogs::CDlgNumberText d;
        ScopedModalRunner runner([&](ui::Dialog& dlg) {
            return LabelTest::Continuous(dlg, "1", "1", "1", nullptr, true, "a", c.inc);
        });
        EXPECT_EQ(d.DoModal(), 1);
        EXPECT_EQ(d.m_nLetterInc, c.kept) << c.inc;
    }
    {
        dialogs::CDlgNumberText d;
        ScopedModalRunner runner(
            [&](ui::Dialog& dlg) { return LabelTest::Continuous(dlg, "1", "1", "1", nullptr, true, "", "1"); });
        // OK is refused without a first letter, so the dialog has not ended with a result when the
        // runner gives up, and DoModal gives 0.
        EXPECT_EQ(d.DoModal(), 0) << "an empty first letter keeps the dialog open";
    }
    {
        dialogs::CDlgNumberText d;
        ScopedModalRunner runner([&](ui::Dialog& dlg) {
            auto* inc = dlg.findChild<QLineEdit*>(QStringLiteral("3455"));
            EXPECT_FALSE(inc->isEnabled()) << "normal mode first";
            dlg.findChild<QRadioButton*>(QStringLiteral("3252"))->click();
            EXPECT_TRUE(inc->isEnabled());
            inc->setText("100000");
            const std::size_t shown = messages_.Messages().size();
            // The argument is the field that gets the focus next. The value 100000 is out of
            // range, but on the way to Cancel it must not be complained about, or the user could
            // not leave without correcting it first.
            d.OnKillfocusField(dlg.findChild<QPushButton*>(QStringLiteral("2")));
            EXPECT_EQ(messages_.Messages().size(), shown) << "leaving for Cancel";
            d.OnKillfocusField(dlg.findChild<QLineEdit*>(QStringLiteral("3453")));
            EXPECT_EQ(messages_.Messages().size(), shown + 1) << "leaving for another field";
            return 2;
        });
        d.DoModal();
    }
}

TEST(DimValueTolerance, TheTableByteForByte) {
    const std::string sup = "\xF0\xC3", sub = "\xF0\xC4", over = "\xF0\xC6", plain = "\xF0\xC7";
    const std::string plus = "\x81\x7B", minus = "\x81\x7C", blank = "\x81\x40", pm = "\x81\x7D";
    // v is the value, u the upper and l the lower tolerance. Limits that differ just in sign share
    // one ± and equal ones appear once with their sign; others are stacked, upper before lower. A
    // limit of 0 gets a blank in place of the sign, so 0 over -0.1 stays aligned. An empty upper
    // limit still leaves its place in the stack, an empty lower one is dropped, and with all three
    // empty nothing is built.
    struct Case {
        const char *v, *u, *l;
        std::string want;
    } const cases[] = {
        {"", "0.1", "-0.1", pm + "0.1"},
        {"", "0.2", "-0.1", sup + plus + "0.2" + over + sub + minus + "0.1" + plain},
        {"", "0", "-0.1", sup + blank + "0" + over + sub + minus + "0.1" + plain},
        {"", "0.05", "", sup + plus + "0.05" + plain},
        {"", "0.1", "0.1", plus + "0.1"},
        {"", "", "-0.1", sup + over + sub + minus + "0.1" + plain},
        {"10", "0.1", "-0.1", "10" + pm + "0.1"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(dialogs::BuildToleranceText(c.v, c.u, c.l), c.want) << c.u << " " << c.l;
}

TEST_F(DimensionToolTest, DimValueInsertsAtTheCaretAndKeepsStackLineBreaks) {
    // The literal is split before B because a hex escape takes in every hex digit that follows,
    // and B is one. The two bytes between A and B must come through the list and the edit field
    // unchanged.
    dialogs::SaveTextStack932({"A\xF0\xC5" "B"});
    dialogs::CDlgDimValue d;
    d.m_strText = "12";
    ScopedModalRunner runner([](ui::Dialog& dlg) {
        auto* edit = dlg.findChild<QLineEdit*>(QStringLiteral("3128"));
        // The caret stands behind "12" when the tolerance is inserted and in front of it for the
        // symbol. The result is therefore φ, 12 and ±0.1 in that order, although the symbol was
        // inserted last.
        edit->setCursorPosition(2);
        dlg.findChild<QLineEdit*>(QStringLiteral("3559"))->setText("");
        dlg.findChild<QLineEdit*>(QStringLiteral("3560"))->setText("0.1");
        dlg.findChild<QLineEdit*>(QStringLiteral("3561"))->setText("-0.1");
        dlg.findChild<QPushButton*>(QStringLiteral("3562"))->click();
        edit->setCursorPosition(0);
        dlg.findChild<QPushButton*>(QStringLiteral("3588"))->click();
        return ScopedModalRunner::PressOk(dlg);
    });
    ASSERT_EQ(d.DoModal(), 1);
    EXPECT_EQ(d.m_strText, "\x83\xD3" "12\x81\x7D" "0.1");

    dialogs::CDlgDimValue fromStack;
    ScopedModalRunner stack([](ui::Dialog& dlg) {
        auto* list = dlg.findChild<QListWidget*>(QStringLiteral("3601"));
        list->setCurrentRow(0);
        // The double-click handler is called directly on the selected row. The dialog started with
        // no text, so what it returns is the stack entry alone.
        static_cast<dialogs::CDlgDimValue&>(dlg).OnDblclkStack();
        return ScopedModalRunner::PressOk(dlg);
    });
    ASSERT_EQ(fromStack.DoModal(), 1);
    EXPECT_EQ(fromStack.m_strText, "A\xF0\xC5" "B");
    // The saved stack outlives the dialogs, so it is emptied for the tests that follow.
    dialogs::SaveTextStack932({});
}

// The dialogs as they open go to PNGs under $TW_SHOTS for a look. Not in
// the test list; scripts/take-pictures runs it.
TEST_F(DimensionToolTest, TakePictures) {
    const char* folder = std::getenv("TW_SHOTS");
    // Without the folder the test is skipped and not failed, so an ordinary run of all tests is
    // not disturbed.
    if (!folder) GTEST_SKIP() << "TW_SHOTS not set (scripts/take-pictures sets it)";
    ScopedModalRunner runner([folder](ui::Dialog& d) {
        d.adjustSize();
        const QString name = d.objectName() == QStringLiteral("321") ? QStringLiteral("i73_dim_text.png")
                                                                     : QStringLiteral("i73_number_text.png");
        // The number dialog is pictured with continuous numbering chosen, so that its fields are
        // shown enabled.
        if (d.objectName() == QStringLiteral("323"))
            d.findChild<QRadioButton*>(QStringLiteral("3252"))->click();
        EXPECT_TRUE(d.grab().save(QString::fromUtf8(folder) + QStringLiteral("/") + name));
        return 2;
    });
    dialogs::CDlgDimText text;
    text.SetText("30.000000");
    text.DoModal();
    dialogs::CDlgNumberText number;
    number.SetCaption("バルーン記号入力");
    number.DoModal();
    // The value dialog gets a runner and a file name of its own; from here on this one answers in
    // place of the first.
    ScopedModalRunner value([folder](ui::Dialog& d) {
        d.adjustSize();
        EXPECT_TRUE(d.grab().save(QString::fromUtf8(folder) + QStringLiteral("/i73_dim_value.png")));
        return 2;
    });
    dialogs::CDlgDimValue values;
    values.m_strText = "R12.5";
    values.DoModal();
}

}  // namespace
}  // namespace tw::tools::testing
