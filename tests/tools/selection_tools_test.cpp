// The selection tools on the tool fixture's document (view scale 4 pixels
// per mm, so the pick tolerance is 2 mm and a drag is more than 4 pixels):
// click or drag, the modifier keys, the filter, the rectangle, polygon, arc
// and cross rules, typed corners, and the vectorize-after-pick record.
#include <cmath>
#include <functional>

#include "raster/convert_hooks.h"
#include "raster/edit_records.h"
#include "raster/raster_edit.h"
#include "tool_fixture.h"
#include "tools/selection_tools.h"
#include "tools/tool_factory.h"
#include "entities/elem_text.h"

namespace tw::tools::testing {
namespace {

using document::testing::MakeLine;

// The polygons the engine was asked to pick.
std::vector<std::vector<gPoint>> g_polygons;
int RecordingEntry(std::uint32_t command, void* handle) {
    if (command == REDIT_POLYGON || command == REDIT_PINSIDE) {
        const auto* pg = static_cast<gPgon*>(handle);
        g_polygons.emplace_back(pg->points, pg->points + pg->count);
    }
    return RasterEdit(command, handle);
}

// The engine's pick mode when each shape pick was issued: 'a' adding,
// 'r' removing.
std::string g_modes;
int ModeRecordingEntry(std::uint32_t command, void* handle) {
    static char mode = 'a';
    if (command == REDIT_ADD) mode = 'a';
    if (command == REDIT_REMOVE) mode = 'r';
    if (command == REDIT_LINE || command == REDIT_ARC || command == REDIT_CIRCLE || command == REDIT_POLYGON)
        g_modes += mode;
    return RasterEdit(command, handle);
}

// A conversion that makes two lines of whatever it is given.
int TwoLines(TPicture*, const tw::vr::VrCadParams& p) {
    std::int32_t line[8] = {2048, 2048, 10240, 2048, 1024, 0, 0, 0};
    p.function(1, line);
    p.function(1, line);
    return 0;
}

class SelectionToolsTest : public ToolTest {
public:
    void SetUp() override {
        ToolTest::SetUp();
        Open();
        view_ = std::make_unique<FakeView>(doc_.get());
    }
    void TearDown() override {
        tool_.reset();
        view_.reset();
        raster_layer_testing::SetEngineEntry(nullptr);
        SetRasterConvertHooks({});
        ToolTest::TearDown();
    }
    VCZOperate& Tool(int id) {
        tool_ = CreateTool(id, nullptr);
        EXPECT_NE(tool_, nullptr) << id;
        tool_->m_pView = view_.get();
        tool_->Begin(doc_.get(), id);
        return *tool_;
    }
    // Client pixels of a sheet point.
    gdi::Point At(double x, double y) {
        gdi::Point p;
        view_->DocToClient({x, y}, p);
        return p;
    }
    void Press(gdi::Point p, unsigned keys = 0) { tool_->OnLButtonDown(keys | MK_LBUTTON, p, view_.get()); }
    void Drag(gdi::Point from, gdi::Point to, unsigned keys = 0) {
        Press(from, keys);
        tool_->OnMouseMove(keys | MK_LBUTTON, to, view_.get());
        tool_->OnLButtonUp(keys, to, view_.get());
    }
    void Click(gdi::Point p, unsigned keys = 0) { Drag(p, p, keys); }
    void Type(const char* text) {
        host_.bar.text = text;
        tool_->OnEnter(view_.get());
    }
    std::vector<int> Selected() {
        std::vector<int> out;
        for (int i = 0; i < List().GetCount(); ++i)
            if (List().GetAt(i)->IsSelected()) out.push_back(i);
        return out;
    }
    CRasterLayer& Layer() { return *doc_->GetActiveLayer(); }
    void Black(int x1, int y1, int x2, int y2) {
        ASSERT_TRUE(FillRectangleTPicture(Layer().m_hCurrent, x1, y1, x2, y2, 1));
        Layer().m_bEmpty = 0;
    }
    int Picked() {
        Layer().UpdateSelectionFlag();
        if (!Layer().HasSelection()) return 0;
        int n = 0;
        const TPicture* p = Layer().m_hSelection;
        for (int y = 0; y < p->rows; ++y)
            for (int x = 0; x < p->columns; ++x) n += TPicturePixelIsBlack(p, x, y) ? 1 : 0;
        return n;
    }

    std::unique_ptr<FakeView> view_;
    std::unique_ptr<VCZOperate> tool_;
};

TEST_F(SelectionToolsTest, TextsAndPointKind) {
    struct Case {
        int id;
        const char* name;
        const char* caption0;
        const char* prompt1;
    } const cases[] = {
        {33451, "オブジェクト選択", "1点目指定", "ゾーン2点目を指定してください。"},
        {33453, "クロス選択", "始点を指定", "終点を指定してください。"},
        {33458, "矩形内選択", "1点目指定", "ゾーン2点目を指定してください。"},
        {33462, "矩形内文字列選択", "1点目指定", "ゾーン2点目を指定してください。"},
        {33463, "直線上文字列選択", "始点を指定", "終点を指定してください。"},
        {33460, "多辺形内選択", "始点を指定", "点を指定してください。"},
        {33454, "直線選択", "始点を指定", "終点を指定して下さい。"},
        {33455, "円弧選択", "始点を指定", "終点を指定してください。"},
        {33456, "円選択", "円周上の点を指定", "円周上の点を指定してください。"},
    };
    for (const Case& c : cases) {
        VCZOperate& t = Tool(c.id);
        EXPECT_EQ(t.GetToolName(), c.name);
        EXPECT_EQ(t.GetStepCaption(), c.caption0);
        EXPECT_EQ(t.GetPointKind(), 1);
        t.m_nStep = 1;
        EXPECT_EQ(t.GetStepPrompt(), c.prompt1) << c.id;
        t.m_nStep = 0;
    }
    // The factory makes each class for its commands.
    EXPECT_NE(dynamic_cast<COpObjectSelect*>(CreateTool(33457, nullptr).get()), nullptr);
    EXPECT_NE(dynamic_cast<COpRectSelect*>(CreateTool(33459, nullptr).get()), nullptr);
    EXPECT_NE(dynamic_cast<COpPolygonSelect*>(CreateTool(33461, nullptr).get()), nullptr);
}

// Lines 0 and 1 lie apart; a click near line 0, drags around both.
TEST_F(SelectionToolsTest, ClickOrDragAndTheModifierKeys) {
    Add(MakeLine(2, 2, 6, 2));
    Add(MakeLine(2, 8, 6, 8));
    struct Step {
        const char* what;
        std::function<void(SelectionToolsTest&)> act;
        std::vector<int> selected;
    } const steps[] = {
        {"click on line 0", [](SelectionToolsTest& t) { t.Click(t.At(4, 2)); }, {0}},
        {"release 4 pixels away picks at the release",
         [](SelectionToolsTest& t) { t.Drag(t.At(4, 8), t.At(5, 8)); }, {1}},
        {"drag of 5 pixels is a window (empty)",
         [](SelectionToolsTest& t) {
             gdi::Point a = t.At(10, 5);
             t.Drag(a, {a.x + 5, a.y});
         },
         {}},
        {"window around both", [](SelectionToolsTest& t) { t.Drag(t.At(1, 1), t.At(7, 9)); }, {0, 1}},
        {"plain click replaces", [](SelectionToolsTest& t) { t.Click(t.At(4, 8)); }, {1}},
        {"shift adds", [](SelectionToolsTest& t) { t.Click(t.At(4, 2), MK_SHIFT); }, {0, 1}},
        {"shift adds again: no change", [](SelectionToolsTest& t) { t.Click(t.At(4, 2), MK_SHIFT); }, {0, 1}},
        {"ctrl toggles", [](SelectionToolsTest& t) { t.Click(t.At(4, 2), MK_CONTROL); }, {1}},
        {"ctrl window toggles", [](SelectionToolsTest& t) { t.Drag(t.At(1, 1), t.At(7, 9), MK_CONTROL); }, {0}},
    };
    Tool(33451);
    for (const Step& s : steps) {
        s.act(*this);
        EXPECT_EQ(Selected(), s.selected) << s.what;
        EXPECT_EQ(tool_->m_nStep, 0) << s.what;
        EXPECT_EQ(Sel().m_total, static_cast<int>(s.selected.size())) << s.what;
    }
}

TEST_F(SelectionToolsTest, TheFilterSelectsSmallUngroupedFigures) {
    Add(MakeLine(1, 1, 4, 4));    // 0: small
    Add(MakeLine(1, 6, 8, 6));    // 1: 7 mm wide
    Add(MakeLine(10, 1, 12, 2));  // 2, 3: a group of small lines
    Add(MakeLine(10, 3, 12, 4));
    auto text = std::make_unique<CElemText>();
    text->m_text = "A";
    text->m_pos = {15, 3};
    text->m_height = 2;
    text->m_textWidth = 2;
    Add(std::move(text));  // 4: a small text
    Select(2);
    Select(3);
    List().Group(&Sel());
    DeselectAll();
    doc_->m_bPickFilter = 1;
    Tool(33451);
    Drag(At(0, 0), At(20, 9));
    EXPECT_EQ(Selected(), std::vector<int>{0});
    doc_->m_bPickFilter = 0;
    Drag(At(0, 0), At(20, 9));
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(SelectionToolsTest, RectangleWithoutWidthOrHeightSelectsNothing) {
    Add(MakeLine(2, 2, 4, 4));
    Tool(33458);
    for (auto second : {At(2, 9), At(9, 1)}) {
        Press(At(1, 1));
        ASSERT_EQ(tool_->m_nStep, 1);
        Press(second);
        EXPECT_EQ(tool_->m_nStep, 0);
        EXPECT_TRUE(Selected().empty());
    }
    Press(At(1, 1));
    Press(At(5, 5));
    EXPECT_EQ(Selected(), std::vector<int>{0});
}

TEST_F(SelectionToolsTest, PolygonVerticesAndClosing) {
    doc_->m_bVectorMode = 0;
    raster_layer_testing::SetEngineEntry(RecordingEntry);
    auto& poly = static_cast<COpPolygonSelect&>(Tool(33460));
    // Same x or y as the previous vertex: not added.
    Press(At(1, 1));
    Press(At(1, 5));
    Press(At(6, 1));
    EXPECT_EQ(poly.m_vertices.size(), 1u);
    Press(At(6, 6));
    Press(At(1, 8));
    ASSERT_EQ(poly.m_vertices.size(), 3u);
    EXPECT_EQ(poly.m_nStep, 3);
    // A click exactly on the first vertex closes.
    g_polygons.clear();
    Press(At(1, 1));
    EXPECT_EQ(poly.m_nStep, 0);
    ASSERT_EQ(g_polygons.size(), 1u);
    EXPECT_EQ(g_polygons[0].size(), 4u);

    // Shift closes from anywhere once three vertices exist.
    Press(At(1, 1));
    Press(At(6, 2));
    Press(At(5, 7), MK_SHIFT);  // two vertices only: added
    EXPECT_EQ(poly.m_vertices.size(), 3u);
    g_polygons.clear();
    Press(At(2, 6), MK_SHIFT);
    EXPECT_EQ(poly.m_nStep, 0);
    ASSERT_EQ(g_polygons.size(), 1u);
    EXPECT_EQ(g_polygons[0].size(), 4u);  // the shift point is not used

    // A segment crossing the first edge closes at the crossing.
    Press(At(0, 2));
    Press(At(8, 3));
    Press(At(7, 8));
    Press(At(3, 7));
    ASSERT_EQ(poly.m_vertices.size(), 4u);
    g_polygons.clear();
    Press(At(4, 0));  // from (3, 7) up through the edge (0, 2)-(8, 3)
    EXPECT_EQ(poly.m_nStep, 0);
    ASSERT_EQ(g_polygons.size(), 1u);
    const std::vector<gPoint>& p = g_polygons[0];
    ASSERT_EQ(p.size(), 5u);  // crossing, (8, 3), (7, 8), (3, 7), crossing
    const double dx = doc_->m_dDotsPerMmX, dy = doc_->m_dDotsPerMmY;
    EXPECT_NEAR(p[0].x, 208.0 / 57 * dx, 1e-9);
    EXPECT_NEAR(p[0].y, 140.0 / 57 * dy, 1e-9);
    EXPECT_NEAR(p[1].x, 8 * dx, 1e-9);
    EXPECT_NEAR(p[3].y, 7 * dy, 1e-9);
    EXPECT_EQ(p[4].x, p[0].x);
}

TEST_F(SelectionToolsTest, ArcPointsAndCollinearThirdPoint) {
    doc_->m_bVectorMode = 0;
    auto& arc = static_cast<COpArcSelect&>(Tool(33455));
    Press(At(2, 5));
    EXPECT_EQ(arc.m_nStep, 1);
    Press(At(2, 5));  // equal to the start: refused
    EXPECT_EQ(arc.m_nStep, 1);
    Press(At(2, 1));  // straight above the start: taken
    EXPECT_EQ(arc.m_nStep, 2);
    Press(At(2, 3));  // collinear: no circle, the tool waits
    EXPECT_EQ(arc.m_nStep, 2);
    Press(At(4, 3));
    EXPECT_EQ(arc.m_nStep, 0);
    EXPECT_NEAR(arc.m_radius, 2.0, 1e-9);
    EXPECT_NEAR(arc.m_centre.x, 2.0, 1e-9);
}

TEST_F(SelectionToolsTest, TypedPoints) {
    // The object tool in raster mode adds whatever the pick mode.
    doc_->m_bVectorMode = 0;
    Black(4, 4, 10, 8);
    doc_->m_bPickRemove = 1;
    Tool(33451);
    Type("1,9");   // absolute typed y grows upwards from the bottom edge
    EXPECT_EQ(tool_->m_nStep, 1);
    Type("8,1");
    EXPECT_EQ(tool_->m_nStep, 0);
    EXPECT_EQ(Picked(), 7 * 5);
    // The mouse with the pick mode removes.
    Drag(At(1, 1), At(8, 9));
    EXPECT_EQ(Picked(), 0);

    // A typed end point ends the cross tool's segment there.
    doc_->m_bVectorMode = 1;
    doc_->m_bPickRemove = 0;
    Add(MakeLine(5, 1, 5, 9));
    auto& cross = static_cast<COpCrossSelect&>(Tool(33453));
    Press(At(1, 5));
    Type("9,5");
    EXPECT_EQ(cross.m_nStep, 0);
    EXPECT_NEAR(cross.m_pt2.x, 9, 1e-9);
    EXPECT_EQ(Selected(), std::vector<int>{0});

    // A typing error goes to the command line.
    Tool(33458);
    Type("x");
    EXPECT_FALSE(host_.bar.errors.empty());
    EXPECT_EQ(tool_->m_nStep, 0);
}

// In remove mode a typed last point of the line, arc, circle and polygon
// tools still adds; the mouse removes.
TEST_F(SelectionToolsTest, ATypedLastPointOfTheShapePicksAdds) {
    doc_->m_bVectorMode = 0;
    doc_->m_bPickRemove = 1;
    Black(4, 4, 10, 8);
    raster_layer_testing::SetEngineEntry(ModeRecordingEntry);
    struct Case {
        int id;
        std::vector<CDPoint> points;  // sheet mm; typed y counts up from the foot
    };
    const Case cases[] = {
        {33454, {{1, 5}, {8, 5}}},
        {33455, {{2, 5}, {2, 1}, {4, 3}}},
        {33456, {{1, 5}, {8, 5}}},
        {33460, {{1, 1}, {6, 2}, {5, 7}, {1, 1}}},  // closed on the first vertex
        {33460, {{0, 2}, {8, 3}, {7, 8}, {3, 7}, {4, 0}}},  // closed where it crosses the first edge
    };
    const double foot = doc_->DotsToMm({0, static_cast<double>(Layer().m_hCurrent->rows)}).y;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        g_modes.clear();
        Tool(c.id);
        for (const CDPoint& p : c.points) {
            const std::string typed = std::to_string(p.x) + "," + std::to_string(foot - p.y);
            Type(typed.c_str());
        }
        EXPECT_EQ(tool_->m_nStep, 0);
        EXPECT_EQ(g_modes, "a");
        ASSERT_TRUE(Layer().SelectAll(0, 1));  // something to take off
        g_modes.clear();
        for (const CDPoint& p : c.points) Press(At(p.x, p.y));
        EXPECT_EQ(g_modes, "r");
    }
}

TEST_F(SelectionToolsTest, PickActionTwoVectorizesUnderOneRecord) {
    RasterConvertHooks hooks;
    hooks.cadConvert = TwoLines;
    SetRasterConvertHooks(hooks);
    doc_->m_bVectorMode = 0;
    doc_->m_nPickAction = 2;
    Black(4, 4, 10, 8);
    Tool(33458);
    Press(At(1, 1));
    Press(At(8, 9));
    EXPECT_EQ(List().GetCount(), 2);
    ASSERT_NE(Store().GetRecord(), nullptr);
    EXPECT_EQ(Store().GetRecord()->GetKind(), document::UNDO_PICK);
    EXPECT_EQ(doc_->CanUndo(), 1);
    doc_->OnEditUndo();
    EXPECT_EQ(List().GetCount(), 0);
    EXPECT_EQ(Layer().HasSelection(), 0);
}

}  // namespace
}  // namespace tw::tools::testing
