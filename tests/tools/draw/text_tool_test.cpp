// The text tool through the tool manager on the drawing tools' sheet, with
// the view's client DC recording and measuring a string as bytes x h/2 by
// h: the box, the live preview through command 33100, the height fitting,
// the fixed size, the refused points, and the replace of the raster under
// the box with its undo record.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cmath>
#include <cstdlib>

#include "dialogs/text_dialogs.h"
#include "entities/elem_list_testing.h"
#include "entities/elem_text.h"
#include "entities/font_table.h"
#include "settings/text_style.h"
#include "support/modal_runner.h"
#include "tools/draw/draw_tools.h"
#include "tools/draw/text_tool.h"
#include "tools/manager_fixture.h"

namespace tw::tools::testing {
namespace {

using tw::testing::ScopedModalRunner;

// The three results serve in two ways: a runner returns them as the dialog's outcome, and
// TypeAndPress also turns the first two into the object name of the button to click.
constexpr int kInput = dialogs::CDlgTextReplace::kInput;
constexpr int kReplace = dialogs::CDlgTextReplace::kReplace;
constexpr int kCancel = dialogs::CDlgTextReplace::kCancel;

// Shared setup for the text tool tests. The text style and the document font table are global and
// outlive a test, so both are reset before and after each one; otherwise an escapement or a fixed
// size set by one test would reach the next.
class TextToolTest : public ManagerTest {
public:
    void SetUp() override {
        ManagerTest::SetUp();
        settings::ResetTextStyle();
        ResetDocFontTable();
        OpenSheet();
        Manager();
        RegisterDrawTools();
        // With recording on, strings are measured by the bytes x h/2 rule, which is what makes the
        // widths and heights expected below exact. A test that looks at real pixels has to turn it
        // off first.
        View().record = true;
    }
    void TearDown() override {
        // Zero disarms the append failure, so a test that armed it can't make an append fail in a
        // later test.
        elem_list_testing::FailNthAppend(0);
        settings::ResetTextStyle();
        ResetDocFontTable();
        ManagerTest::TearDown();
    }
    // Starts the tool through its command, so each call begins a fresh run at the first step. A
    // test that sets the style beforehand has it in place when the tool begins.
    COpText& Text() {
        auto* tool = dynamic_cast<COpText*>(Start(kCmdTextTool));
        EXPECT_NE(tool, nullptr);
        return *tool;
    }
    // Types text into the open dialog (each change reaches the tool as
    // 33100), then presses the button of result (cancel for anything else).
    static int TypeAndPress(ui::Dialog& d, const std::string& utf8, int result) {
        if (!utf8.empty())
            d.findChild<QPlainTextEdit*>(QStringLiteral("3032"))->setPlainText(QString::fromStdString(utf8));
        const int button = result == kInput || result == kReplace ? result : 2;
        // The result is cleared first, so the value returned can only come from this click and not
        // from an earlier close of the dialog.
        d.setResult(0);
        d.findChild<QPushButton*>(QString::number(button))->click();
        return d.result();
    }
    // Three clicks for a box, the dialog answered by act.
    void Box(const CDPoint& a, const CDPoint& b, const CDPoint& c) {
        Click(a);
        Click(b);
        Click(c);
    }
    int Texts() { return List().GetCount(); }
    // Gives null when the element isn't a text, so callers that can't be sure of the type check it
    // before use.
    const CElemText* TextAt(int i) { return dynamic_cast<const CElemText*>(List().GetAt(i)); }
};

// Each case draws a box, types and presses input. Escapement is in tenths of a degree,
// counterclockwise, while y grows down the sheet, so a baseline towards smaller y gives 900. The
// height is the box's pixels divided by the number of lines, 40 / 2 = 20 for two lines. It then
// shrinks if the widest line overruns: 25 bytes at 20 pixels measure 250, so 20 x 200 / 250 = 16
// pixels, or 4 mm.
TEST_F(TextToolTest, TheBoxGivesEscapementAndHeightAndTheTextFillsItUnlessItOverrunsTheBaseline) {
    // 4 pixels a millimetre: a baseline of 50 mm is 200 pixels, a box 10 mm high 40.
    struct Case {
        const char* what;
        CDPoint a, b, c;
        const char* text;
        int fixed;
        int escapement;
        int pixels;       // the preview's character height
        double heightMm;  // the text's height
    } cases[] = {
        {"left to right", {10, 50}, {60, 50}, {60, 40}, "ABC", 0, 0, 40, 10.0},
        {"up the screen", {50, 60}, {50, 10}, {40, 10}, "ABC", 0, 900, 40, 10.0},
        {"right to left", {60, 50}, {10, 50}, {10, 60}, "ABC", 0, 1800, 40, 10.0},
        {"down the screen", {50, 10}, {50, 60}, {60, 60}, "ABC", 0, 2700, 40, 10.0},
        {"two lines share the height", {10, 50}, {60, 50}, {60, 40}, "AB\nC", 0, 0, 20, 5.0},
        {"a line of 250 pixels on 200 shrinks", {10, 50}, {60, 50}, {60, 40}, "AAAAAAAAAAAAAAAAAAAAAAAAA\nB", 0, 0,
         16, 4.0},
        {"the fixed size whatever the box", {10, 50}, {60, 50}, {60, 40}, "AB\nC", 1, 0, 12, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings::ResetTextStyle();
        // The list is emptied for each case because the checks below expect exactly one text, at
        // index 0.
        List().RemoveAll();
        settings::CurrentTextStyle().bFixedTextSize = c.fixed;
        COpText& tool = Text();
        int previewPixels = -1;
        CDPoint previewDir;
        ScopedModalRunner runner([&](ui::Dialog& d) {
            EXPECT_EQ(d.objectName(), QStringLiteral("356"));
            EXPECT_EQ(tool.GetStep(), 3);
            EXPECT_EQ(settings::CurrentTextStyle().lfText.lfEscapement, c.escapement);
            d.findChild<QPlainTextEdit*>(QStringLiteral("3032"))->setPlainText(QString::fromUtf8(c.text));
            // The preview is drawn by the repaint the change asked for.
            tool.ToggleFeedback();
            previewPixels = -settings::CurrentTextStyle().lfText.lfHeight;
            previewDir = tool.Preview().m_dir;
            tool.ToggleFeedback();
            return TypeAndPress(d, "", kInput);
        });
        Box(c.a, c.b, c.c);
        EXPECT_EQ(runner.runs, 1);
        EXPECT_EQ(previewPixels, c.pixels);
        ASSERT_EQ(Texts(), 1);
        const CElemText* text = TextAt(0);
        ASSERT_NE(text, nullptr);
        // The widget's "\n" is a CR LF in the model.
        std::string stored = c.text;
        // Only the first line break is converted, which is enough because no case has more than
        // one.
        if (const auto at = stored.find('\n'); at != std::string::npos) stored.replace(at, 1, "\r\n");
        EXPECT_EQ(text->m_text, stored);
        EXPECT_DOUBLE_EQ(text->m_height, c.heightMm);
        EXPECT_TRUE(SamePoint(text->m_pos, c.a));
        EXPECT_TRUE(Near(text->m_dir, UnitDirection(c.a, c.b), 1e-12));
        // A tolerance of 0 asks for the very same direction in the preview and in the stored text,
        // while the check against the clicked points allows for rounding.
        EXPECT_TRUE(Near(previewDir, text->m_dir, 0));
        EXPECT_EQ(UndoKind(), document::UNDO_ADD_ENTITY);
        EXPECT_EQ(tool.GetStep(), 0);
        const gdi::LOGFONT& entry = GetDocFontTable().GetAt(text->m_font);
        EXPECT_EQ(gdi::FaceName(entry), gdi::FaceName(settings::InitialTextFont()));
    }
}

TEST_F(TextToolTest, TheWidthIsMeasuredAtThePreviewHeight) {
    COpText& tool = Text();
    ScopedModalRunner runner([&](ui::Dialog& d) { return TypeAndPress(d, "ABCD", kInput); });
    Box({10, 50}, {60, 50}, {60, 45});  // 20 pixels high: 4 bytes x 10 = 40 pixels = 10 mm
    ASSERT_EQ(Texts(), 1);
    EXPECT_DOUBLE_EQ(TextAt(0)->m_textWidth, 10.0);
    EXPECT_DOUBLE_EQ(TextAt(0)->m_height, 5.0);
    // After input the preview still holds the typed text; after cancel it is emptied, as the next
    // test checks.
    EXPECT_EQ(tool.Preview().m_text, "ABCD");

    // No repaint showed the preview: the text still gets the fitted height.
    List().RemoveAll();
    // This runner answers the second box while the first one is still in scope. At the fitted 16
    // pixels the long line measures 25 x 8 = 200 pixels, exactly the 50 mm baseline, so the stored
    // width is 50.
    ScopedModalRunner fitted([&](ui::Dialog& d) { return TypeAndPress(d, "AAAAAAAAAAAAAAAAAAAAAAAAA\nB", kInput); });
    Box({10, 50}, {60, 50}, {60, 40});
    ASSERT_EQ(Texts(), 1);
    EXPECT_DOUBLE_EQ(TextAt(0)->m_height, 4.0);
    EXPECT_DOUBLE_EQ(TextAt(0)->m_textWidth, 50.0);
}

TEST_F(TextToolTest, CancelAfterTypingLeavesNothingAndTheToolAtItsFirstStep) {
    COpText& tool = Text();
    const int kindBefore = UndoKind();
    std::string previewWhileOpen;
    ScopedModalRunner runner([&](ui::Dialog& d) {
        d.findChild<QPlainTextEdit*>(QStringLiteral("3032"))->setPlainText(QStringLiteral("ABC"));
        // Read while the dialog is still open, since cancelling clears the preview and a later
        // look couldn't show that the change had arrived.
        previewWhileOpen = tool.Preview().m_text;
        return TypeAndPress(d, "", kCancel);
    });
    Box({10, 50}, {60, 50}, {60, 40});
    EXPECT_EQ(previewWhileOpen, "ABC") << "33100 reached the tool";
    EXPECT_EQ(Texts(), 0);
    EXPECT_EQ(UndoKind(), kindBefore);
    EXPECT_EQ(tool.Preview().m_text, "");
    EXPECT_TRUE(AtStep(tool, 0, "開始位置を指定", "開始位置を指定してください。"));

    // An empty text adds nothing either.
    ScopedModalRunner empty([&](ui::Dialog& d) { return TypeAndPress(d, "", kInput); });
    Box({10, 50}, {60, 50}, {60, 40});
    EXPECT_EQ(Texts(), 0);
}

// The height is measured from the baseline along the perpendicular at its end. The four refused
// points lie on the baseline, at either end of it, or below it, so each gives no height and the
// tool stays at step 2 without opening the dialog.
TEST_F(TextToolTest, AThirdPointWithoutHeightIsRefusedUnlessTheSizeIsFixed) {
    COpText& tool = Text();
    ScopedModalRunner runner([&](ui::Dialog& d) { return TypeAndPress(d, "", kCancel); });
    Click({10, 50});
    Click({10, 50});
    EXPECT_EQ(tool.GetStep(), 1) << "an end equal to the start";
    Click({60, 50});
    EXPECT_TRUE(AtStep(tool, 2, "高さを指定", "高さを指定してください。"));
    for (CDPoint p : {CDPoint{30, 50}, CDPoint{30, 70}, CDPoint{60, 50}, CDPoint{10, 50}}) {
        Click(p);
        EXPECT_EQ(tool.GetStep(), 2) << p.x << ", " << p.y;
    }
    Type("-5");
    EXPECT_EQ(tool.GetStep(), 2) << "a negative typed height";
    Type("0");
    EXPECT_EQ(tool.GetStep(), 2);
    EXPECT_EQ(runner.runs, 0);
    // The typed 10 is a height in mm above the baseline's end, so the third point becomes (60, 50
    // - 10). The dialog is cancelled, which returns the tool to its first step and lets the clicks
    // below start a new box.
    Type("10");
    EXPECT_EQ(runner.runs, 1) << "a typed height opens the dialog";
    EXPECT_TRUE(SamePoint(tool.m_pt[2], {60, 40}));

    settings::CurrentTextStyle().bFixedTextSize = 1;
    Click({10, 50});
    Click({60, 50});
    // This point is below the baseline and was refused above. It is accepted now because the fixed
    // size needs no height from the box, and the pixel height stays 0.
    Click({30, 70});
    EXPECT_EQ(runner.runs, 2) << "with the fixed size a flat box is taken";
    EXPECT_EQ(tool.m_nHeightPx, 0);
}

TEST_F(TextToolTest, BackStepsAndTracking) {
    COpText& tool = Text();
    EXPECT_EQ(RightClick(), 1) << "nothing to take back: the manager's own right click";
    Click({10, 50});
    Click({60, 50});
    Move({30, 30});
    EXPECT_TRUE(SamePoint(tool.m_pt[2], {60, 30})) << "projected on the perpendicular at the end";
    EXPECT_FALSE(View().warps.empty());
    // The cursor is moved onto the perpendicular as well: x = 60 mm is 240 pixels at 4 pixels a
    // millimetre, whatever x the mouse had.
    EXPECT_EQ(View().warps.back().x, 240);
    Move({30, 70});
    EXPECT_TRUE(SamePoint(tool.m_pt[2], {60, 50})) << "below the baseline: no height";
    tool.OnBackStep(0, {});
    EXPECT_EQ(tool.GetStep(), 1);
    // Stepping back from the height returns the cursor to the baseline's end, (60, 50) mm or (240,
    // 200) pixels, which is the point to be picked again.
    EXPECT_EQ(View().warps.back().x, 240);
    EXPECT_EQ(View().warps.back().y, 200);
    tool.OnBackStep(0, {});
    EXPECT_EQ(tool.GetStep(), 0);
}

// After the first click and before the mouse moves, the rubber band starts
// and ends at the click: nothing runs from the sheet's corner.
TEST_F(TextToolTest, TheFirstClickDrawsNoLineFromTheSheetsCorner) {
    // Without recording, the drawing reaches the view's image, and its pixels can be counted.
    View().record = false;
    COpText& tool = Text();
    // Held by reference, so each count below sees the image as it stands after the latest click or
    // move.
    const QImage& image = View().image;
    // Inked pixels farther than 2 pixels from (x, y).
    auto inkedAwayFrom = [&](int x, int y) {
        int n = 0;
        for (int j = 0; j < image.height(); ++j)
            for (int i = 0; i < image.width(); ++i)
                if (image.pixel(i, j) != qRgb(255, 255, 255) && (std::abs(i - x) > 2 || std::abs(j - y) > 2)) ++n;
        return n;
    };
    Click({20, 12});
    ASSERT_EQ(tool.GetStep(), 1);
    EXPECT_EQ(inkedAwayFrom(80, 48), 0);
    Move({30, 12});
    EXPECT_GT(inkedAwayFrom(80, 48), 10) << "the dotted rubber band follows the mouse";
    // Moving back to the start must remove the band drawn by the last move; any remains of it
    // would be counted here.
    Move({20, 12});
    EXPECT_EQ(inkedAwayFrom(80, 48), 0);
}

TEST_F(TextToolTest, BeginEndsTheSpeckleFilter) {
    doc_->m_bPickFilter = 1;
    Text();
    EXPECT_EQ(doc_->m_bPickFilter, 0);
}

// The fixed size is 5 mm, so the font record gets 5 x 4 = 20 pixels, negative as a character
// height. The box is 10 mm high, which shows that the stored height of 5 comes from the setting.
TEST_F(TextToolTest, TheFixedSizeReachesTheFontRecordInPixelsAndTheUnitLabelSaysMm) {
    settings::CurrentTextStyle().bFixedTextSize = 1;
    settings::CurrentTextStyle().dFixedTextSize = 5.0;
    COpText& tool = Text();
    QString unit;
    ScopedModalRunner runner([&](ui::Dialog& d) {
        // The label is given a wrong unit before typing, so reading "mm" afterwards proves that
        // the text change rewrites it.
        d.findChild<QLabel*>(QStringLiteral("3095"))->setText(QStringLiteral("inch"));
        d.findChild<QPlainTextEdit*>(QStringLiteral("3032"))->setPlainText(QStringLiteral("A"));
        unit = d.findChild<QLabel*>(QStringLiteral("3095"))->text();
        return TypeAndPress(d, "", kInput);
    });
    Box({10, 50}, {60, 50}, {60, 40});
    EXPECT_EQ(unit, QStringLiteral("mm"));
    EXPECT_EQ(settings::CurrentTextStyle().lfFontDlg.lfHeight, -20);
    ASSERT_EQ(Texts(), 1);
    EXPECT_EQ(TextAt(0)->m_height, 5.0);
    (void)tool;
}

// Another tool is started while the dialog is open. The text tool must close its dialog with
// cancel, and a press of input arriving after that must not add a text.
TEST_F(TextToolTest, EndingTheToolClosesItsOpenDialog) {
    Text();
    int ended = -1;
    ScopedModalRunner runner([&](ui::Dialog& d) {
        d.findChild<QPlainTextEdit*>(QStringLiteral("3032"))->setPlainText(QStringLiteral("ABC"));
        Manager().OnCommand(33521);  // another tool
        ended = d.result();
        // The runner reports the late press, or kInput if the press left the result at 0, so the
        // empty list below doesn't depend on a cancel coming from the runner.
        return TypeAndPress(d, "", kInput) ? d.result() : kInput;
    });
    Click({10, 50});
    Click({60, 50});
    // The third click is sent as separate button events with the snap result set by hand. The
    // active tool is replaced while they run, so Tool() afterwards gives the new one.
    doc_->m_nSnapResult = kSnapMouse;
    const gdi::Point at = Client({60, 40});
    Manager().OnLButtonDown(0, at, &View());
    Manager().OnLButtonUp(0, at, &View());
    EXPECT_EQ(runner.runs, 1);
    EXPECT_EQ(ended, kCancel);
    EXPECT_EQ(Texts(), 0);
    EXPECT_EQ(Tool().GetCommandId(), 33521);
}

// --- replace

class TextReplaceTest : public TextToolTest {
public:
    // The box of the cases: 50 x 10 mm above the baseline y = 50 from x = 10.
    void ReplaceBox(int result) {
        ScopedModalRunner runner([&](ui::Dialog& d) { return TypeAndPress(d, "ABC", result); });
        Text();
        Box({10, 50}, {60, 50}, {60, 40});
    }
    CRasterLayer* Layer() { return doc_->GetActiveLayer(); }
    // Converts mm to the document's pixels, dropping fractions, so that dots are drawn and checked
    // at the same raster position.
    gdi::Point Px(const CDPoint& mm) {
        CDPoint p;
        doc_->PointsToPixels(1, &mm, &p);
        return {static_cast<int>(p.x), static_cast<int>(p.y)};
    }
};

// The box covers x 10 to 60 and y 40 to 50, so the dot at x = 30 is erased and the one at x = 80
// stays. The text and the erased raster share one record: a single undo removes the text and
// restores every black pixel, and a single redo does both again.
TEST_F(TextReplaceTest, ReplaceErasesThePickedRasterUnderOneRecordAndOneUndoRestoresIt) {
    DrawRasterDot(Layer(), Px({30, 45}), 6);   // inside the box
    DrawRasterDot(Layer(), Px({80, 45}), 6);   // outside
    const auto before = BlackPixels(Layer());
    ReplaceBox(kReplace);
    ASSERT_EQ(Texts(), 1);
    EXPECT_EQ(UndoKind(), document::UNDO_TEXT_RASTER);
    const gdi::Point in = Px({30, 45}), out = Px({80, 45});
    EXPECT_FALSE(ShownBlack(Layer(), in.x, in.y));
    EXPECT_TRUE(ShownBlack(Layer(), out.x, out.y));

    ASSERT_TRUE(Store().Undo());
    EXPECT_EQ(Texts(), 0);
    EXPECT_EQ(BlackPixels(Layer()), before);
    ASSERT_TRUE(Store().Redo());
    EXPECT_EQ(Texts(), 1);
    EXPECT_FALSE(ShownBlack(Layer(), in.x, in.y));
}

// The only dot is outside the box, so there is nothing to erase and replace ends as a plain input
// would, with the ordinary record for an added element.
TEST_F(TextReplaceTest, NoRasterUnderTheBoxAddsTheTextUnderKind25) {
    DrawRasterDot(Layer(), Px({80, 45}), 6);
    const auto before = BlackPixels(Layer());
    ReplaceBox(kReplace);
    EXPECT_EQ(Texts(), 1);
    EXPECT_EQ(UndoKind(), document::UNDO_ADD_ENTITY);
    EXPECT_EQ(BlackPixels(Layer()), before);
}

TEST_F(TextReplaceTest, InputKeepsTheRasterAndAFailedAppendErasesNothing) {
    DrawRasterDot(Layer(), Px({30, 45}), 6);
    const auto before = BlackPixels(Layer());
    ReplaceBox(kInput);
    EXPECT_EQ(Texts(), 1);
    EXPECT_EQ(BlackPixels(Layer()), before);

    List().RemoveAll();
    // Armed only after the first half, whose own append has to succeed; 1 makes the next append
    // fail.
    elem_list_testing::FailNthAppend(1);
    ReplaceBox(kReplace);
    EXPECT_EQ(Texts(), 0);
    EXPECT_EQ(BlackPixels(Layer()), before);
    // A failed append must also leave no selection on the layer, so the raster picked for erasing
    // isn't left lifted.
    EXPECT_EQ(Layer()->HasSelection(), 0);
    // Nothing may be left to undo after the failure, even though the input in the first half went
    // through.
    EXPECT_FALSE(Store().CanUndo());
}

}  // namespace
}  // namespace tw::tools::testing
