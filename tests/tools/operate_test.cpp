/*
 * Checks the base class of the interactive tools: stepping by clicks, XOR feedback, prompts,
 * adding entities with undo records, current attributes, the display unit and picking. A small
 * two-point tool supplies the virtual methods, and the base calls them from its mouse and command
 * handlers. Begin ties a tool to a document and has to come first; tools left without it show what
 * each helper does when there is no document. Views added to the document are removed before they
 * go out of scope, because the document belongs to the fixture and outlives them.
 */
#include "tools/operate.h"

#include <gtest/gtest.h>

#include <cstring>

#include "entities/elem_basic.h"
#include "entities/elem_ellipse.h"
#include "entities/elem_guide.h"
#include "entities/elem_list_testing.h"
#include "entities/elem_poly.h"
#include "entities/elem_text.h"
#include "settings/units.h"
#include "tool_fixture.h"

namespace tw::tools {
namespace {

using document::testing::MakeGuide;
using document::testing::MakeLine;
using document::testing::MakePoly;
using testing::FakeView;
using testing::SamePoint;
using testing::ToolTest;

// A two-point tool: a rubber band from the first point to the mouse, every
// outline the base draws at the first point, and a line made at the second.
class TwoPointTool : public VCZOperate {
public:
    std::string GetToolName() const override { return name; }
    std::string GetStepCaption() const override { return m_nStep == 0 ? "1点目指定" : "2点目指定"; }
    std::string GetStepPrompt() const override { return prompt; }
    // The first click stores the snapped point and moves to step 1. The second builds the line and
    // resets the step before adding it, so the tool is ready for the next line whatever AddElement
    // returns.
    int OnPoint(unsigned, gdi::Point, CDPoint*, CDPoint* snapped) override {
        if (m_nStep == 0) {
            first = *snapped;
            m_nStep = 1;
            return 1;
        }
        auto line = MakeLine(first.x, first.y, snapped->x, snapped->y);
        ApplyCurrentAttributes(line.get());
        m_nStep = 0;
        // Clone is 0, so the list takes over the pointer; that is why it is released here. The
        // result is the list's new count, so the click that adds the first line returns 1.
        return AddElement(line.release(), 0, -1, 0);
    }
    int OnTrack(unsigned, gdi::Point, CDPoint*, CDPoint*) override { return 1; }
    int DrawFeedback(CDrawContext* ctx) override {
        // Counted before the step test, so drawn tells how often the base asked for feedback, even
        // when step 0 draws nothing.
        ++drawn;
        if (m_nStep == 0) return 1;
        gdi::Dc* dc = ctx->m_pDC;
        // Everything from here on is XOR drawing that depends only on first, m_ptSnap and the
        // outlines. As long as these stay the same between two calls, the second call removes what
        // the first one drew.
        XorLine(dc, first, m_ptSnap);
        XorRect(dc, first, m_ptSnap);
        XorCross(dc, first, 0);
        for (auto& e : outlines) {
            XorElement(dc, e.get(), -1, 0);
            XorDrawElement(dc, e.get(), gdi::R2_NOTXORPEN, nullptr, 1);
        }
        return 1;
    }

    std::string name = "線分";
    std::string prompt;
    CDPoint first;
    int drawn = 0;
    std::vector<std::unique_ptr<CElement>> outlines;
};

// Gives one outline of each kind the feedback test draws, with small coordinates so that they land
// in the fake view's image.
std::vector<std::unique_ptr<CElement>> EveryOutline() {
    std::vector<std::unique_ptr<CElement>> v;
    v.push_back(MakeLine(2, 2, 30, 20, 0, 2));
    auto arc = std::make_unique<CElemArc>();
    arc->m_center = {20, 12};
    arc->m_radius = 6;
    // Both ends lie on the circle, 6 to the right and 6 to the left of the centre (20, 12), which
    // makes this a half circle.
    arc->m_start = {26, 12};
    arc->m_end = {14, 12};
    v.push_back(std::move(arc));
    auto circle = std::make_unique<CElemCirc>();
    circle->m_center = {12, 12};
    circle->m_radius = 5;
    v.push_back(std::move(circle));
    v.push_back(MakePoly({{1, 1}, {10, 3}, {5, 9}}, 0));
    auto oval = std::make_unique<CElemOval>();
    oval->m_center = {25, 15};
    oval->m_rx = 8;
    oval->m_ry = 3;
    oval->m_rotation = 0.5;
    v.push_back(std::move(oval));
    auto earc = std::make_unique<CElemEArc>();
    earc->m_center = {15, 15};
    earc->m_rx = 6;
    earc->m_ry = 4;
    // The ends are where the half axes meet the ellipse: 15 + 6 = 21 across and 15 - 4 = 11 up or
    // down, a quarter turn apart.
    earc->m_start = {21, 15};
    earc->m_end = {15, 11};
    v.push_back(std::move(earc));
    v.push_back(MakeGuide(0, 20, 35, 2));
    return v;
}

bool SameBytes(const QImage& a, const QImage& b) {
    // The sizes are compared first, so memcmp never reads past the end of the smaller image.
    return a.size() == b.size() && a.sizeInBytes() == b.sizeInBytes() &&
           std::memcmp(a.constBits(), b.constBits(), static_cast<std::size_t>(a.sizeInBytes())) == 0;
}

TEST_F(ToolTest, FeedbackDrawnTwiceLeavesTheBackBufferAsItWas) {
    document::CSdrDoc& doc = Open();
    FakeView view(&doc);
    // Something under the feedback, so that XOR has more than white to work on.
    for (int y = 0; y < view.image.height(); y += 7)
        for (int x = 0; x < view.image.width(); ++x) view.image.setPixel(x, y, qRgb(40 + x, 90, 200 - y));
    TwoPointTool tool;
    tool.outlines = EveryOutline();
    tool.Begin(&doc, 33520);
    // Normally set by a mouse message. Here it is assigned by hand, together with the step and
    // both points, so that ToggleFeedback can be called directly.
    tool.m_pView = &view;
    tool.m_nStep = 1;
    tool.first = {3, 4};
    tool.m_ptSnap = {33, 21};
    const QImage before = view.image.copy();

    EXPECT_EQ(tool.ToggleFeedback(), 1);
    // Guards the next comparison: feedback that drew nothing at all would also leave the buffer
    // unchanged.
    EXPECT_FALSE(SameBytes(before, view.image)) << "the feedback showed nothing";
    EXPECT_EQ(tool.ToggleFeedback(), 1);
    EXPECT_TRUE(SameBytes(before, view.image));
    // Each device context taken from the view was given back, over both toggles.
    EXPECT_EQ(view.gets, view.releases);

    // Without a view there is nothing to draw on; the call reports 0 instead of reaching through
    // the pointer.
    tool.m_pView = nullptr;
    EXPECT_EQ(tool.ToggleFeedback(), 0);
}

TEST_F(ToolTest, StepsForwardByClicksAndBackByRightClicks) {
    document::CSdrDoc& doc = Open();
    FakeView view(&doc);
    TwoPointTool tool;
    ASSERT_EQ(tool.Begin(&doc, 33520), 1);
    EXPECT_EQ(tool.GetCommandId(), 33520);
    EXPECT_EQ(tool.OnRButtonDown(0, {40, 40}, &view), 0) << "a right click at step 0 is left to the manager";
    EXPECT_EQ(tool.OnLButtonDown(0, {40, 40}, &view), 1);
    EXPECT_EQ(tool.GetStep(), 1);
    // The fake view maps four pixels to one drawing unit, so the click at (40, 40) becomes (10,
    // 10), and the move to (20, 16) further down becomes (5, 4).
    EXPECT_TRUE(SamePoint(tool.first, CDPoint{10, 10}));
    EXPECT_EQ(tool.OnRButtonDown(0, {0, 0}, &view), 1);
    EXPECT_EQ(tool.GetStep(), 0);
    // The busy mark has to be cleared when a handler returns.
    EXPECT_EQ(tool.m_bBusy, 0);

    tool.OnLButtonDown(0, {4, 8}, &view);
    const int drawnBefore = tool.drawn;
    tool.OnMouseMove(0, {20, 16}, &view);
    // The first call draws with the old snap point to erase the band, the second with the new one.
    // The snap point may therefore change only between the two.
    EXPECT_EQ(tool.drawn, drawnBefore + 2) << "a move erases and redraws the rubber band";
    EXPECT_TRUE(SamePoint(tool.m_ptSnap, CDPoint{5, 4}));
    EXPECT_EQ(tool.OnLButtonDown(0, {20, 16}, &view), 1) << "the line was added";
    EXPECT_EQ(tool.GetStep(), 0);
    ASSERT_EQ(List().GetCount(), 1);
    EXPECT_EQ(view.gets, view.releases);
}

TEST_F(ToolTest, PromptsReachTheCommandLineAndTheStatusPane) {
    document::CSdrDoc& doc = Open();
    FakeView view(&doc);
    TwoPointTool tool;
    tool.Begin(&doc, 33520);
    EXPECT_EQ(host_.bar.prompts, (std::vector<int>{1}));
    EXPECT_EQ(host_.status.back(), "ﾚﾃﾞｨ") << "an empty step prompt leaves the idle text";
    // Changed without telling the tool: the next mouse move asks for the step prompt again and
    // brings it to the status pane.
    tool.prompt = "始点を指定してください。";
    tool.OnMouseMove(0, {1, 1}, &view);
    EXPECT_EQ(host_.status.back(), "始点を指定してください。");
    EXPECT_EQ(host_.bar.prompts.size(), 1u) << "moves do not rebuild the command line";
    tool.OnLButtonDown(0, {1, 1}, &view);
    EXPECT_EQ(host_.bar.prompts.back(), 1);

    // A bare base object, never begun, shows the defaults a tool inherits: the idle text as prompt
    // and the single input field 101, the same id the unit test below reports as changed.
    VCZOperate base;
    EXPECT_EQ(base.GetStepPrompt(), "ﾚﾃﾞｨ");
    int count = 0;
    const int* ids = base.GetInputFields(&count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(ids[0], 101);
}

TEST_F(ToolTest, AddElementRecordsOneAddedEntity) {
    document::CSdrDoc& doc = Open();
    document::testing::RecordingView docView;
    doc.AddView(&docView);
    VCZOperate tool;
    tool.Begin(&doc, 33520);

    // Without clone the list takes the entity itself.
    auto owned = MakeLine(1, 1, 5, 5);
    // Keeps the address for the identity checks. The list owns the entity from the next call on,
    // so it must not be deleted here.
    CElement* handed = owned.release();
    EXPECT_EQ(tool.AddElement(handed, 0, -1, 0), 1);
    EXPECT_EQ(List().GetAt(0), handed);
    ASSERT_NE(Store().GetRecord(), nullptr);
    // Passing -1 as the kind gives the default record, kind 25; the test after this one asks for
    // 26 explicitly.
    EXPECT_EQ(Store().GetRecord()->GetKind(), 25);
    EXPECT_TRUE(Store().CanUndo());
    EXPECT_NE(doc.IsModified(), 0);
    ASSERT_EQ(docView.updates.size(), 1u);
    // A single entity is announced with hint 50 and the entity itself as the object. Several at
    // once use hint 49 with a rectangle.
    EXPECT_EQ(docView.updates[0].hint, 50);
    EXPECT_EQ(docView.updates[0].object, handed);

    // With clone the caller keeps its own.
    auto kept = MakeLine(2, 2, 6, 6);
    EXPECT_EQ(tool.AddElement(kept.get(), 1, -1, 0), 2);
    EXPECT_NE(List().GetAt(1), kept.get());
    EXPECT_EQ(document::testing::Record(*List().GetAt(1)), document::testing::Record(*kept));
    // The views must be told of the copy in the list, not of the caller's entity, which may be
    // gone before they next draw.
    EXPECT_EQ(docView.updates.back().object, List().GetAt(1));

    Store().Undo();
    // Undo takes back the clone alone, so the two calls made two separate records.
    EXPECT_EQ(List().GetCount(), 1);
    EXPECT_EQ(tool.m_bBusy, 0);
    doc.RemoveView(&docView);

    EXPECT_EQ(tool.AddElement(nullptr, 0, -1, 0), 0);
}

TEST_F(ToolTest, AddElementsMakesOneRecordAndOneUpdateOverAll) {
    document::CSdrDoc& doc = Open();
    document::testing::RecordingView docView;
    doc.AddView(&docView);
    VCZOperate tool;
    tool.Begin(&doc, 33525);
    auto a = MakeLine(1, 2, 3, 4), b = MakeLine(-5, 8, 0, 9), c = MakeLine(7, 1, 12, 0);
    CElement* three[] = {a.release(), b.release(), c.release()};
    // All three pointers were released into the array because clone is 0. The result is the new
    // count of the list.
    EXPECT_EQ(tool.AddElements(three, 3, 0, -1, 0), 3);
    EXPECT_EQ(Store().GetRecord()->GetKind(), 25);
    ASSERT_EQ(docView.updates.size(), 1u);
    EXPECT_EQ(docView.updates[0].hint, 49);
    // Only tested for null, since the rectangle may be read only while the update runs; its values
    // are checked by a view in a later test.
    EXPECT_NE(docView.updates[0].object, nullptr);

    // Four in one record of kind 26: one Undo takes all four back.
    auto d = MakeLine(0, 0, 1, 0), e = MakeLine(1, 0, 1, 1), f = MakeLine(1, 1, 0, 1), g = MakeLine(0, 1, 0, 0);
    CElement* four[] = {d.get(), e.get(), f.get(), g.get()};
    // The count goes from 3 to 7. Clone is 1 here, so the array holds plain get() pointers and the
    // unique_ptrs keep their lines.
    EXPECT_EQ(tool.AddElements(four, 4, 1, 26, 0), 7);
    EXPECT_EQ(Store().GetRecord()->GetKind(), 26);
    Store().Undo();
    EXPECT_EQ(List().GetCount(), 3);
    doc.RemoveView(&docView);
}

// Kinds 26 and 36 count the entities the list took, and opens no record when it
// took none: an undo never takes older entities off.
TEST_F(ToolTest, AddElementsOfKinds26And36CountOnlyTheEntitiesAppended) {
    document::CSdrDoc& doc = Open();
    VCZOperate tool;
    tool.Begin(&doc, 33529);
    tool.AddElement(MakeLine(9, 9, 8, 8).release(), 0, -1, 0);
    // Refuses the first append that follows. Nothing is added, so the call returns 0 and no record
    // is opened; an empty one would have replaced the record of the older line.
    elem_list_testing::FailNthAppend(1);
    CElement* one[] = {MakeLine(0, 0, 1, 0).release()};
    EXPECT_EQ(tool.AddElements(one, 1, 0, 36, 1), 0);
    EXPECT_EQ(Store().GetRecord()->GetKind(), 25) << "the record before stays";

    auto a = MakeLine(0, 0, 1, 0), b = MakeLine(1, 0, 1, 1), c = MakeLine(1, 1, 0, 1);
    CElement* three[] = {a.get(), b.get(), c.get()};
    // The second of three is refused, so a and c go in and the list holds 1 + 2 = 3. Undo must
    // remove two; a record that counted the three requested would take the older line as well.
    elem_list_testing::FailNthAppend(2);
    tool.AddElements(three, 3, 1, 36, 3);
    ASSERT_EQ(List().GetCount(), 3);
    EXPECT_EQ(Store().GetRecord()->GetKind(), 36);
    Store().Undo();
    ASSERT_EQ(List().GetCount(), 1);

    // A rectangle whose third side was refused: kind 26 takes back three.
    auto d = MakeLine(0, 0, 1, 0), e = MakeLine(1, 0, 1, 1), f = MakeLine(1, 1, 0, 1), g = MakeLine(0, 1, 0, 0);
    CElement* four[] = {d.get(), e.get(), f.get(), g.get()};
    // Three of the four sides are taken, which gives 1 + 3 = 4 in the list, and undo has to bring
    // it back to 1.
    elem_list_testing::FailNthAppend(3);
    tool.AddElements(four, 4, 1, 26, 0);
    ASSERT_EQ(List().GetCount(), 4);
    EXPECT_EQ(Store().GetRecord()->GetKind(), 26);
    Store().Undo();
    EXPECT_EQ(List().GetCount(), 1) << "the older line stays";
    // Turns the refusals off again, since the switch is a free function and is not tied to this
    // test's document.
    elem_list_testing::FailNthAppend(0);
}

// The hint rectangle is the union of the boxes, read while the update runs.
TEST_F(ToolTest, AddElementsHintCoversEveryEntity) {
    document::CSdrDoc& doc = Open();
    struct RectView : document::DocumentView {
        void OnUpdate(document::DocumentView*, long hint, const void* object) override {
            // Copies the rectangle at once, as the pointer is good only during this call.
            if (hint == 49) rect = *static_cast<const CDRect*>(object);
        }
        CDRect rect;
    } view;
    doc.AddView(&view);
    VCZOperate tool;
    tool.Begin(&doc, 33525);
    auto a = MakeLine(1, 2, 3, 4), b = MakeLine(-5, 8, 0, 9), c = MakeLine(7, 1, 12, 0);
    CElement* three[] = {a.get(), b.get(), c.get()};
    tool.AddElements(three, 3, 1, -1, 0);
    // The second line sets the left edge at -5 and the top value at 9; the third sets the right
    // edge at 12 and, with its end at y 0, the lower value.
    EXPECT_EQ(view.rect.x1, -5);
    EXPECT_EQ(view.rect.y1, 0);
    EXPECT_EQ(view.rect.x2, 12);
    EXPECT_EQ(view.rect.y2, 9);
    doc.RemoveView(&view);
}

TEST_F(ToolTest, CurrentAttributesByKind) {
    document::CSdrDoc& doc = Open();
    // The second layer has colour 6 and becomes active, so the expected layer 1 and colour 6
    // cannot be mistaken for defaults.
    doc.AddLayer("second", 6, 0);
    doc.SetActiveLayer(1, 0);
    settings::CurrentSettings().lineType = 3;
    settings::CurrentSettings().lineWidthIndex = 5;
    VCZOperate tool;
    tool.Begin(&doc, 33520);

    auto line = MakeLine(0, 0, 1, 1, 0, 9);
    // Style, origin and serial get values that differ from the expected ones, which makes each
    // overwritten field visible. The measured width in the style must go back to 0, not just the
    // type and width index.
    line->m_style = {1, 2, 0.7};
    line->m_origin = 4;
    line->m_serial = 77;
    tool.ApplyCurrentAttributes(line.get());
    EXPECT_EQ(line->m_layer, 1);
    EXPECT_EQ(line->m_color, 6);
    EXPECT_EQ(line->m_origin, 0);
    EXPECT_EQ(line->m_serial, 0);
    EXPECT_EQ(line->m_style.type, 3);
    EXPECT_EQ(line->m_style.width, 5);
    EXPECT_EQ(line->m_style.measured, 0.0);

    auto poly = MakePoly({{0, 0}, {1, 1}}, 1);
    tool.ApplyCurrentAttributes(poly.get());
    EXPECT_EQ(poly->m_style.type, 3);

    CElemText text;
    tool.ApplyCurrentAttributes(&text);
    EXPECT_EQ(text.m_layer, 1);
    EXPECT_EQ(text.m_color, 6);

    CElemMeasure mark;
    tool.ApplyCurrentAttributes(&mark);
    // A measure mark takes the fixed colour 3 and not the active layer's 6.
    EXPECT_EQ(mark.m_color, 3);

    // Never begun, so there is no document to ask: layer 4 and colour 9 both fall back to 0. A
    // null entity is accepted and ignored.
    VCZOperate alone;
    auto loose = MakeLine(0, 0, 1, 1, 4, 9);
    alone.ApplyCurrentAttributes(loose.get());
    EXPECT_EQ(loose->m_layer, 0);
    EXPECT_EQ(loose->m_color, 0);
    alone.ApplyCurrentAttributes(nullptr);
}

TEST_F(ToolTest, SurveyCoordinatesSwitchTheDisplayUnitToMetresAndBack) {
    document::CSdrDoc& doc = Open();
    document::testing::RecordingView docView;
    doc.AddView(&docView);
    settings::CurrentSettings().unit = settings::kUnitCM;
    TwoPointTool tool;
    tool.Begin(&doc, 33520);
    // Plays a change in the command bar: first the bar says which option changed and its new
    // value, then the command makes the tool read both.
    auto choose = [&](int mode) {
        host_.bar.changed = 101;
        host_.bar.coordMode = mode;
        EXPECT_TRUE(tool.OnCommand(kCmdOptionChanged));
    };
    choose(2);
    EXPECT_EQ(settings::CurrentSettings().unit, settings::kUnitM);
    EXPECT_EQ(docView.updates.back().hint, 0);
    choose(2);  // chosen again: the unit to go back to is still centimetres
    choose(1);
    EXPECT_EQ(settings::CurrentSettings().unit, settings::kUnitCM);
    // The unit was already restored by choose(1), so the next choice must neither change it nor
    // send the views another update.
    const std::size_t updates = docView.updates.size();
    choose(0);
    EXPECT_EQ(settings::CurrentSettings().unit, settings::kUnitCM);
    EXPECT_EQ(docView.updates.size(), updates) << "nothing to restore";

    // Another option leaves the unit alone; the tool hears of it.
    struct Listener : TwoPointTool {
        int OnOptionChanged(int id) override { return heard = id; }
        int heard = 0;
    } listener;
    listener.Begin(&doc, 33520);
    host_.bar.changed = 103;
    // Mode 2 would switch to metres if the tool looked at it without first checking that the
    // changed option is 101.
    host_.bar.coordMode = 2;
    listener.OnCommand(kCmdOptionChanged);
    EXPECT_EQ(listener.heard, 103);
    EXPECT_EQ(settings::CurrentSettings().unit, settings::kUnitCM);

    // The bar's values still ask for metres, so the unit stays in centimetres only because the
    // tool finds no bar to read them from.
    host_.withBar = false;
    host_.bar.changed = 101;
    listener.OnCommand(kCmdOptionChanged);
    EXPECT_EQ(settings::CurrentSettings().unit, settings::kUnitCM) << "no bar: nothing";
    doc.RemoveView(&docView);
}

TEST_F(ToolTest, PicksByKindAndReferenceLine) {
    document::CSdrDoc& doc = Open();
    Add(MakeLine(0, 0, 10, 0));
    Add(MakePoly({{0, 5}, {10, 5}, {10, 9}}, 1));
    Add(MakeGuide(15, 0, 15, 10));
    VCZOperate tool;
    tool.Begin(&doc, 33700);
    // With a tolerance of 1 the first two picks hit, at 0.2 from the line and 0.3 from the side at
    // x = 10. The point (5, 2.5) lies 2.5 from both the line and the polyline and hits neither.
    SetPickTolerance(1.0);

    int index = -1;
    EXPECT_EQ(tool.PickElementKind({5, 0.2}, &index), ELEM_LINE);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(tool.PickElementKind({10.3, 8}, &index), ELEM_POLY);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(tool.PickElementKind({5, 2.5}, &index), 0);

    CDPoint seg[2];
    EXPECT_EQ(tool.PickReferenceLine({5, 2}, seg, 0), 0) << "22 mm reach the line 2 mm away";
    EXPECT_TRUE(SamePoint(seg[0], CDPoint{0, 0}));
    EXPECT_TRUE(SamePoint(seg[1], CDPoint{10, 0}));
    // The reference pick widens the tolerance for its own search and must restore it, or later
    // picks would reach too far.
    EXPECT_EQ(GetPickTolerance(), 1.0) << "the tolerance is put back";
    EXPECT_EQ(tool.PickReferenceLine({14, 3}, seg, 2), 2);
    EXPECT_EQ(tool.PickReferenceLine({10, 8}, seg, 1), 1);
    // The segment is the one side nearest the point, from (10, 5) to (10, 9), and not the first
    // side of the polyline.
    EXPECT_TRUE(SamePoint(seg[0], CDPoint{10, 5}));
    List().SetShowGuideline(0);
    // With guide lines hidden the result is negative although the line and polyline are still
    // within reach, so the last argument limits the search to one kind.
    EXPECT_LT(tool.PickReferenceLine({14, 3}, seg, 2), 0);

    // Without a document the two picks report failure differently: a negative number for the
    // reference line, 0 for the element kind.
    VCZOperate alone;
    EXPECT_LT(alone.PickReferenceLine({0, 0}, seg, 0), 0);
    EXPECT_EQ(alone.PickElementKind({0, 0}, &index), 0);
}

}  // namespace
}  // namespace tw::tools
