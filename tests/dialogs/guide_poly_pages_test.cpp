// The object panel's guideline page 1047: the kind and angle it shows for a
// guideline's direction, and a ticked direction turning every selected
// guideline about its own midpoint, cut anew at the drawing's border. The
// polyline page 1050: an edited vertex cell moves that vertex alone, "閉"
// closes without moving any.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <cmath>

#include "dialogs/edit_list_ctrl.h"
#include "dialogs/prop_guide_pages.h"
#include "entities/elem_poly.h"
#include "entities/elem_text.h"
#include "entities/font_table.h"
#include "document/sdr_doc.h"
#include "entities/elem_guide.h"
#include "object_panel_fixture.h"
#include "platform/qt/qt_dc.h"
#include "document/tool_view.h"
#include <QImage>

namespace tw::dialogs {
namespace {

using document::testing::MakeGuide;
using document::testing::MakePoly;
using testing::PanelTest;

constexpr double kPi = 3.141592653589793;

// A view of 4 pixels a millimetre on a real image: what the text page
// measures its blocks with.
class MeasuringView : public document::ToolView {
public:
    // Both axes get the same scale, so a millimetre is 4 pixels across and down. The document is
    // only pointed to and must outlive the view.
    explicit MeasuringView(document::CSdrDoc* doc) : doc_(doc) { ctx_.m_dScaleX = ctx_.m_dScaleY = kScale; }
    document::CSdrDoc* GetDocument() const override { return doc_; }
    const CDrawContext& GetDrawContext() const override { return ctx_; }
    // The context handed in gets the caller's device context and the same scale as ctx_, so both
    // ways of obtaining a context measure alike.
    void SetupDrawContext(gdi::Dc* dc, CDrawContext& ctx) override {
        ctx.m_pDC = dc;
        ctx.m_dScaleX = ctx.m_dScaleY = kScale;
    }
    // The device context is made on image_, so text can be measured without a window; the callback
    // passed along has nothing to do.
    document::ClientDc GetClientDc() override {
        return document::ClientDc(std::make_unique<qtgdi::QtDc>(image_), [] {});
    }
    // Logical, device and client coordinates are one and the same here, so this conversion and the
    // ones below share DocToClient and LogicalToDoc.
    void DocToLogical(const CDPoint& in, gdi::Point& out) const override { DocToClient(in, out); }
    void DocToLogicalPoints(int n, const CDPoint* in, gdi::Point* out) const override {
        for (int i = 0; i < n; ++i) DocToClient(in[i], out[i]);
    }
    // kScale is a double, so dividing the whole pixel numbers keeps the fraction: x = 10 gives 2.5
    // mm.
    void LogicalToDoc(int x, int y, CDPoint& out) const override { out = {x / kScale, y / kScale}; }
    void LogicalToDots(int x, int y, CDPoint& out) const override { LogicalToDoc(x, y, out); }
    void DeviceToLogical(const gdi::Point& in, gdi::Point& out) const override { out = in; }
    void LogicalToDevice(const gdi::Point& in, gdi::Point& out) const override { out = in; }
    void DocToClient(const CDPoint& p, gdi::Point& out) const override {
        // The cast drops the fraction, so adding 0.5 first rounds coordinates from zero up to the
        // nearest pixel: 20.2 mm gives 80.8, then 81.3, then 81.
        out = {static_cast<int>(p.x * kScale + 0.5), static_cast<int>(p.y * kScale + 0.5)};
    }
    void ClientToDoc(const gdi::Point& p, CDPoint& out) const override { LogicalToDoc(p.x, p.y, out); }
    void ClientToDots(const gdi::Point& p, CDPoint& out) const override { LogicalToDoc(p.x, p.y, out); }
    void ClientToLogicalRect(gdi::Rect&) const override {}
    void DocToClientRect(const CDRect&, gdi::Rect&) const override {}
    // Rounds as DocToClient does, so that a length and a coordinate of the same size give the same
    // number of pixels.
    void LengthToPixels(double length, int& out) const override { out = static_cast<int>(length * kScale + 0.5); }
    void LogicalToDocLength(int n, double& out) const override { out = n / kScale; }
    gdi::Point ClientToScreen(const gdi::Point& client) const override { return client; }
    double GetZoom() const override { return 1.0; }
    // Zoom, scrolling and the cursor have no effect in this view; the calls exist because the
    // interface asks for them.
    void ZoomToRect(const CDPoint&, const CDPoint&) override {}
    void CenterOnRect(const CDPoint&, const CDPoint&) override {}
    void SaveRestoreZoom(int) override {}
    int AutoScroll(gdi::Point&) override { return 0; }
    void ClipCursorToSheet() override {}
    void ReleaseCursorClip() override {}
    void WarpCursor(int, int, gdi::Point*) override {}
    bool IsAltKeyDown() const override { return false; }
    unsigned GetKeyState() const override { return 0; }
    void SetCursor(const document::ToolCursor&) override {}

private:
    static constexpr double kScale = 4.0;
    document::CSdrDoc* doc_;
    CDrawContext ctx_;
    // At 4 pixels a millimetre these 200 by 200 pixels stand for 50 by 50 mm.
    QImage image_{200, 200, QImage::Format_RGB32};
};

// The fixture also serves the polyline and text tests below, which use the panel but not the
// guideline helpers.
class GuidePageTest : public PanelTest {
protected:
    // The index must belong to a guideline, or the cast gives null. The result is the live entity:
    // copy it first if the state before a run is needed.
    CElemCLine& Guide(int i) { return *dynamic_cast<CElemCLine*>(List().GetAt(i)); }
    // The combo's text and the angle as the page opens on entity i.
    std::pair<QString, QString> Shown(int i) {
        std::pair<QString, QString> out;
        RunPanel({i}, [&](CDlgPropMain& sheet) {
            QWidget& p = *sheet.Page(1047);
            out = {Combo(p, 4000)->currentText(), Edit(p, 4031)->text()};
            // Opening the page must leave the direction unticked, or a plain OK would turn the
            // guideline.
            EXPECT_FALSE(Tick(p, 4032)->isChecked());
            // A picture is saved only if TW_SHOTS names a folder, and only for entity index 2, so
            // the repeated calls do not overwrite it.
            if (const char* folder = std::getenv("TW_SHOTS"); folder && i == 2)
                sheet.grab().save(QDir(folder).filePath("i72_1047_guide_page.png"));
            return 2;
        });
        return out;
    }
    // The guideline passes through p along d (y down), within 1e-9.
    static ::testing::AssertionResult Through(const CElemCLine& g, const CDPoint& p, const CDPoint& d) {
        // A cross product of zero means that the guideline is parallel to d, in either sense. It
        // is also zero for a guideline of no length, so the two end points must differ.
        const double cross = (g.m_p2.x - g.m_p1.x) * d.y - (g.m_p2.y - g.m_p1.y) * d.x;
        // With the directions parallel, this is zero when p lies on the line. For a line from (0,
        // 20) to (100, 20) and d = (1, 0), p = (30, 20) gives 0 and p = (30, 25) gives -5, which
        // fails. For a unit d the size is the distance from the line.
        const double off = (p.x - g.m_p1.x) * d.y - (p.y - g.m_p1.y) * d.x;
        if (std::fabs(cross) < 1e-9 && std::fabs(off) < 1e-9) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "(" << g.m_p1.x << ", " << g.m_p1.y << ")-(" << g.m_p2.x << ", "
                                             << g.m_p2.y << ")";
    }
};

TEST_F(GuidePageTest, ShowsTheKindAndTheAngle) {
    // These are the sides of a 20 mm line at 30 degrees: c is about 17.32 and s is 10. As y grows
    // downwards, subtracting s moves the end point up.
    const double c = std::cos(kPi / 6) * 20, s = std::sin(kPi / 6) * 20;
    const int h = Add(MakeGuide(0, 40, 150, 40));
    const int v = Add(MakeGuide(30, 0, 30, 200));
    const int rising = Add(MakeGuide(50, 100, 50 + c, 100 - s));
    const int swapped = Add(MakeGuide(50 + c, 100 - s, 50, 100));
    EXPECT_EQ(Shown(h), std::make_pair(QStringLiteral("水平"), QStringLiteral("0")));
    EXPECT_EQ(Shown(v), std::make_pair(QStringLiteral("垂直"), QStringLiteral("90")));
    // The order of the end points matters for an oblique line: the angle is that of the direction
    // from the second point to the first. Here that runs left and down, giving 210, and the
    // swapped line gives 30.
    EXPECT_EQ(Shown(rising), std::make_pair(QStringLiteral("任意"), QStringLiteral("210")));
    EXPECT_EQ(Shown(swapped), std::make_pair(QStringLiteral("任意"), QStringLiteral("30")));
}

TEST_F(GuidePageTest, ATickedDirectionTurnsEachAboutItsMidpoint) {
    document::IntSize size;
    doc_->GetDrawingSize(size);
    // The first two lines run from border to border, so their midpoints depend on the drawing's
    // size; the third lies inside and has its midpoint at (30, 20).
    const int a = Add(MakeGuide(0, 40, size.cx, 40));
    const int b = Add(MakeGuide(60, 0, 60, size.cy));
    const int c = Add(MakeGuide(10, 10, 50, 30));
    const CDPoint ma{size.cx / 2.0, 40}, mb{60, size.cy / 2.0}, mc{30, 20};
    // 45 typed: the kind becomes 任意, each line turns about its midpoint.
    EXPECT_EQ(RunPanel({a, b, c}, [&](CDlgPropMain& sheet) {
                  QWidget& p = *sheet.Page(1047);
                  Type(p, 4031, "45");
                  // Typing an angle sets the combo to row 2 and ticks the direction without any
                  // further click.
                  EXPECT_EQ(Combo(p, 4000)->currentIndex(), 2);
                  EXPECT_TRUE(Tick(p, 4032)->isChecked());
                  return tw::testing::ScopedModalRunner::PressOk(sheet);
              }),
              1);
    // The y part is negative because 45 degrees points up while y grows downwards.
    const CDPoint d45{std::cos(kPi / 4), -std::sin(kPi / 4)};
    EXPECT_TRUE(Through(Guide(a), ma, d45));
    EXPECT_TRUE(Through(Guide(b), mb, d45));
    EXPECT_TRUE(Through(Guide(c), mc, d45));
    // The line through (30, 20) rising at 45 degrees reaches y = 0 at x = 50, so the first point
    // lies on the top border and no longer at the old end.
    EXPECT_EQ(Guide(c).m_p1.y, 0);  // cut at the border

    // 水平 for an oblique one: the angle shows 0, horizontal through its midpoint.
    const int oblique = Add(MakeGuide(10, 10, 50, 30));
    RunPanel({oblique}, [&](CDlgPropMain& sheet) {
        QWidget& p = *sheet.Page(1047);
        // Row 0 writes 0 into the angle field. That write must not count as typing, which would
        // send the combo back to row 2; the check of the index below guards this.
        Choose(Combo(p, 4000), 0);
        EXPECT_EQ(Edit(p, 4031)->text(), "0");
        EXPECT_EQ(Combo(p, 4000)->currentIndex(), 0);
        EXPECT_TRUE(Tick(p, 4032)->isChecked());
        return tw::testing::ScopedModalRunner::PressOk(sheet);
    });
    // The midpoint of (10, 10) and (50, 30) is (30, 20), so the line now lies at y = 20 and
    // reaches from the left border to the right one.
    EXPECT_EQ(Guide(oblique).m_p1.x, 0);
    EXPECT_EQ(Guide(oblique).m_p1.y, 20);
    EXPECT_EQ(Guide(oblique).m_p2.x, size.cx);
    EXPECT_EQ(Guide(oblique).m_p2.y, 20);

    // A vertical one confirmed as vertical stays where it was; OK untouched changes nothing.
    const int vertical = Add(MakeGuide(70, 0, 70, size.cy));
    RunPanel({vertical}, [&](CDlgPropMain& sheet) {
        // Row 1 ticks the direction, so the line really is turned and cut again. The exact
        // compares below allow no rounding drift from a 90 degree angle.
        Choose(Combo(*sheet.Page(1047), 4000), 1);
        return tw::testing::ScopedModalRunner::PressOk(sheet);
    });
    EXPECT_EQ(Guide(vertical).m_p1.x, 70);
    EXPECT_EQ(Guide(vertical).m_p1.y, 0);
    EXPECT_EQ(Guide(vertical).m_p2.x, 70);
    EXPECT_EQ(Guide(vertical).m_p2.y, size.cy);
    // This has to be a copy: a reference to the listed guideline would follow a change, and the
    // compares would always pass.
    const CElemCLine before = Guide(c);
    RunPanel({c}, [&](CDlgPropMain& sheet) { return tw::testing::ScopedModalRunner::PressOk(sheet); });
    EXPECT_EQ(Guide(c).m_p1.x, before.m_p1.x);
    EXPECT_EQ(Guide(c).m_p2.y, before.m_p2.y);
}

TEST_F(GuidePageTest, AnAngleOutOfRangeIsRefusedOnlyWhileTicked) {
    const int g = Add(MakeGuide(10, 10, 50, 30));
    const CElemCLine before = Guide(g);
    RunPanel({g}, [&](CDlgPropMain& sheet) {
        QWidget& p = *sheet.Page(1047);
        // Typing ticks the direction, so OK checks its range; 400 is refused, which PressOk
        // reports as 0, and the run then ends without a write.
        Type(p, 4031, "400");
        EXPECT_EQ(tw::testing::ScopedModalRunner::PressOk(sheet), 0);
        return 2;
    });
    EXPECT_EQ(Guide(g).m_p1.x, before.m_p1.x);
    EXPECT_EQ(Guide(g).m_p1.y, before.m_p1.y);
}

TEST_F(GuidePageTest, PolylineCellsAndTheOpenState) {
    // The long decimals make the exact compares below sensitive to a vertex written back from a
    // shorter text.
    const std::vector<CDPoint> pts{{10.123456789, 20.5}, {40, 20.987654321}, {40.333333333, 60.1}, {10, 60}};
    const int poly = Add(MakePoly(pts, 1));
    // The pointer is kept across both runs, so the test relies on the panel changing this entity
    // in place and not replacing it.
    auto* shape = dynamic_cast<CElemPoly*>(List().GetAt(poly));
    // X of vertex 3 typed anew: only that coordinate of that vertex moves.
    EXPECT_EQ(RunPanel({poly}, [&](CDlgPropMain& sheet) {
                  QWidget& p = *sheet.Page(1050);
                  EXPECT_EQ(Edit(p, 4040)->text(), "4");
                  EXPECT_TRUE(Control<QRadioButton>(p, 3529)->isChecked());
                  auto* list = Control<CEditListCtrl>(p, 4039);
                  EXPECT_EQ(list->GetItemCount(), 4);
                  // The in-place editor works on a shown list.
                  sheet.show();
                  QApplication::processEvents();
                  // Rows count from 0 and column 1 holds X, so this opens the X cell of the third
                  // vertex.
                  EXPECT_TRUE(list->EditCell(2, 1));
                  // The old text is selected so that the typed keys replace it instead of being
                  // added to it.
                  list->Editor()->selectAll();
                  QTest::keyClicks(list->Editor(), "55.5");
                  QTest::keyClick(list->Editor(), Qt::Key_Return);
                  // Finishing the edit with Return ticks the row, which marks the vertex as
                  // changed.
                  EXPECT_TRUE(list->GetCheck(2));
                  EXPECT_EQ(list->GetItemText(2, 1), "55.5");
                  if (const char* folder = std::getenv("TW_SHOTS"))
                      sheet.grab().save(QDir(folder).filePath("i72_1050_poly_page.png"));
                  return tw::testing::ScopedModalRunner::PressOk(sheet);
              }),
              1);
    ASSERT_EQ(shape->m_pts.size(), 4u);
    EXPECT_EQ(shape->m_pts[2].x, 55.5);
    // Its Y cell was left alone: the stored bits, not a round trip of the shown value.
    EXPECT_EQ(shape->m_pts[2].y, 60.1);
    // The remaining vertices must match their input bit for bit, in both coordinates.
    for (int i : {0, 1, 3}) {
        EXPECT_EQ(shape->m_pts[i].x, pts[i].x) << i;
        EXPECT_EQ(shape->m_pts[i].y, pts[i].y) << i;
    }
    // 閉 closes it, no vertex moves.
    RunPanel({poly}, [&](CDlgPropMain& sheet) {
        QWidget& p = *sheet.Page(1050);
        // A click goes through the button's own signals, as a user's would, and that ticks the box
        // checked next.
        Control<QRadioButton>(p, 3530)->click();
        EXPECT_TRUE(Tick(p, 4032)->isChecked());
        return tw::testing::ScopedModalRunner::PressOk(sheet);
    });
    EXPECT_EQ(shape->IsOpen(), 0);
    // Closing must not repeat the first vertex at the end, so the count stays at 4.
    EXPECT_EQ(shape->m_pts.size(), 4u);
    EXPECT_EQ(shape->m_pts[0].x, pts[0].x);
    EXPECT_EQ(shape->m_pts[1].y, pts[1].y);
}

TEST_F(GuidePageTest, TabInTheTextMovesOnAndEnterBreaksTheLine) {
    auto t = std::make_unique<CElemText>();
    t->m_pos = {20, 20};
    t->m_height = 5;
    t->m_text = "AB";
    const int text = Add(std::move(t));
    RunPanel({text}, [&](CDlgPropMain& sheet) {
        QWidget& p = *sheet.Page(1048);
        auto* edit = Control<QPlainTextEdit>(p, 3128);
        // Qt reports a focus widget only for the active window, so the focus check after the Tab
        // key depends on this call.
        sheet.activateWindow();
        edit->setFocus();
        // The cursor goes to the end so that the later line break and the C land behind AB.
        edit->moveCursor(QTextCursor::End);
        QTest::keyClick(edit, Qt::Key_Tab);
        EXPECT_EQ(edit->toPlainText(), "AB") << "no TAB in the text";
        EXPECT_NE(QApplication::focusWidget(), edit) << "the focus moved on";
        if (const char* folder = std::getenv("TW_SHOTS"))
            sheet.grab().save(QDir(folder).filePath("i101_2_1048_after_tab.png"));
        // Tab has taken the focus away, so it is given back before typing goes on.
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClicks(edit, "C");
        EXPECT_EQ(edit->toPlainText(), "AB\nC");
        return tw::testing::ScopedModalRunner::PressOk(sheet);
    });
    // The literal is split before C because C is a hex digit and would otherwise be read as part
    // of the escape \xC5.
    EXPECT_EQ(dynamic_cast<CElemText*>(List().GetAt(text))->m_text, "AB\xF0\xC5" "C");
}

TEST_F(GuidePageTest, TextLinesSizeAndFont) {
    // The font table is shared state outside the fixture. Emptying it first gives the known font
    // index 0, which the later checks count on.
    ResetDocFontTable();
    gdi::LOGFONT known = CFontTable::DefaultLogFont();
    ASSERT_EQ(GetDocFontTable().AddFont(known), 0);
    auto t = std::make_unique<CElemText>();
    t->m_pos = {20, 20};
    t->m_height = 5;
    t->m_textWidth = 99;  // stale on purpose
    t->m_text = "AB";
    const int text = Add(std::move(t));
    auto& shown = *dynamic_cast<CElemText*>(List().GetAt(text));
    // Two lines typed: stored with F0 C5 between them.
    RunPanel({text}, [&](CDlgPropMain& sheet) {
        QWidget& p = *sheet.Page(1048);
        auto* edit = Control<QPlainTextEdit>(p, 3128);
        EXPECT_EQ(edit->toPlainText(), "AB");
        EXPECT_EQ(Edit(p, 4037)->text(), "5");
        EXPECT_FALSE(Tick(p, 4042)->isChecked());
        // Changing the text ticks its box 4042, and only then does OK store the new string.
        edit->setPlainText("AB\nCD");
        EXPECT_TRUE(Tick(p, 4042)->isChecked());
        if (const char* folder = std::getenv("TW_SHOTS"))
            sheet.grab().save(QDir(folder).filePath("i72_1048_text_page.png"));
        return tw::testing::ScopedModalRunner::PressOk(sheet);
    });
    EXPECT_EQ(shown.m_text, "AB\xF0\xC5" "CD");
    // The size alone keeps string and font.
    MeasuringView view(doc_.get());
    RunPanel({text}, [&](CDlgPropMain& sheet) {
        // The view must be set before OK, when the block is measured again. It is declared outside
        // the lambda, so it outlives the run.
        sheet.m_pView = &view;
        QWidget& p = *sheet.Page(1048);
        EXPECT_EQ(Control<QPlainTextEdit>(p, 3128)->toPlainText(), "AB\nCD");
        Type(p, 4037, "7.5");
        // A typed size must leave the text box clear, so the string and its stored line break are
        // not written again.
        EXPECT_FALSE(Tick(p, 4042)->isChecked());
        return tw::testing::ScopedModalRunner::PressOk(sheet);
    });
    EXPECT_EQ(shown.m_height, 7.5);
    EXPECT_EQ(shown.m_text, "AB\xF0\xC5" "CD");
    EXPECT_EQ(shown.m_font, 0);
    EXPECT_GT(shown.m_textWidth, 0);
    EXPECT_NE(shown.m_textWidth, 99) << "the block's width is measured again at the new size";
    // A font not in the table is appended; the known one takes its index.
    for (const char* face : {"IPAGothic", "IPAGothic"}) {
        // The same face is applied twice: the first pass appends it at index 1, and the second
        // must find it there, so the count stays at 2.
        RunPanel({text}, [&](CDlgPropMain& sheet) {
            auto& page = static_cast<CDlgPropText&>(*sheet.Page(1048));
            // The font is put straight into m_lf, past the page's controls, so its box 4041 has to
            // be ticked by hand for OK to write it.
            gdi::SetFaceName(page.m_lf, face);
            page.SetTicked(4041, true);
            return tw::testing::ScopedModalRunner::PressOk(sheet);
        });
        EXPECT_EQ(shown.m_font, 1);
        EXPECT_EQ(GetDocFontTable().GetCount(), 2);
    }
    RunPanel({text}, [&](CDlgPropMain& sheet) {
        auto& page = static_cast<CDlgPropText&>(*sheet.Page(1048));
        // This font is already in the table, so the text must go back to index 0.
        page.m_lf = known;
        page.SetTicked(4041, true);
        return tw::testing::ScopedModalRunner::PressOk(sheet);
    });
    EXPECT_EQ(shown.m_font, 0);
    // Replacing the whole font record must not touch the text's own height, still 7.5 from the
    // earlier run.
    EXPECT_EQ(shown.m_height, 7.5);
    // Leaves no fonts behind for tests that run later in the same process.
    ResetDocFontTable();
}

}  // namespace
}  // namespace tw::dialogs
