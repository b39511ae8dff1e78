// The entity list's two-pass draw, its culling and selection passes, the
// one-colour draw, and the draws of the line-like kinds, on the recording Dc.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "entities/draw_context.h"
#include "entities/draw_fixture.h"
#include "entities/elem_basic.h"
#include "entities/elem_ellipse.h"
#include "entities/elem_guide.h"
#include "entities/elem_list.h"
#include "entities/elem_poly.h"
#include "entities/elem_text.h"
#include "entities/line_tables.h"
#include "entities/pen_palette.h"
#include "entities/services.h"

namespace tw {
namespace {

using testing::Count;
using testing::Only;
using Calls = std::vector<std::string>;

// One device unit per millimetre, sheet at the origin, layers 0 to 3 shown.
class ListDraw : public ::testing::Test {
protected:
    // The settings, palette, transform, dash table and width table are shared by the whole
    // program, so they are reset before the context is pointed at this fixture's own objects.
    // ClearCalls comes last, so a trace holds nothing from the set-up.
    void SetUp() override {
        ResetEntitySettings();
        GetPenPalette().Fill(false);
        GetDrawXform() = {};
        ResetDashTable();
        LineWidthTable().Init();
        ctx.m_pDC = &dc;
        ctx.m_pView = &view;
        ctx.m_pLayerFlags = layers;
        ctx.m_nLayerFlagCount = 4;
        ctx.m_bVectorMode = 1;
        ctx.m_nSelectionPass = 3;  // every entity
        ResetPenCache(dc, Vector(), 1, gdi::PS_SOLID);
        dc.ClearCalls();
    }
    // Puts the shared transform, settings and pen cache back, since they outlive the fixture; the
    // cache was set up for this fixture's dc, which goes away with it.
    void TearDown() override {
        GetDrawXform() = {};
        ResetEntitySettings();
        GetPenCache() = PenCache{};
    }
    static gdi::COLORREF Vector() { return GetPenPalette().Color(10); }

    // A vertical line at x = key on a layer; its draw shows as "MoveTo(key,0)".
    CElemLine* Line(int key, int layer, int flags = 0, int colour = 0) {
        auto e = std::make_unique<CElemLine>();
        e->m_start = {double(key), 0};
        e->m_end = {double(key), 10};
        e->m_layer = layer;
        e->m_flags = flags;
        e->m_color = colour;
        // Taken before the move empties e. The list owns the line, so the pointer is for changing
        // or inspecting it while the list still holds it.
        CElemLine* raw = e.get();
        list.AddElement(std::move(e));
        return raw;
    }
    // The points of every polyline drawn (a solid curve is one polyline).
    std::vector<gdi::Point> CurvePoints() const {
        std::vector<gdi::Point> pts;
        for (const std::string& c : Only(dc, {"Polyline("})) {
            // Skips the nine characters of "Polyline(". Each round then reads one "x,y" pair, %n
            // tells how far to advance, and the closing bracket ends the loop because no further
            // pair can be read.
            const char* p = c.c_str() + 9;
            int x = 0, y = 0, used = 0;
            while (std::sscanf(p, "%d,%d%n", &x, &y, &used) == 2) {
                pts.push_back({x, y});
                p += used;
                if (*p == ' ') ++p;
            }
        }
        return pts;
    }
    // The keys of the lines drawn, in order.
    std::vector<int> Drawn() const {
        std::vector<int> keys;
        for (const std::string& c : Only(dc, {"MoveTo("})) {
            int x = 0, y = 0;
            // Lines made by Line start at y = 0, so a move to another height is not taken for a
            // key. Tests that use Drawn need their lines to begin there.
            if (std::sscanf(c.c_str(), "MoveTo(%d,%d)", &x, &y) == 2 && y == 0) keys.push_back(x);
        }
        return keys;
    }

    gdi::RecordingDc dc;
    testing::FakeView view;
    // Layer 2 is the hidden one. The context holds a pointer to this array and its length
    // separately, so the four entries have to agree with m_nLayerFlagCount.
    int layers[4] = {1, 1, 0, 1};
    CDrawContext ctx;
    CElemList list;
};

TEST_F(ListDraw, LayersPassesAndSelection) {
    EXPECT_EQ(list.Draw(&ctx), 1);  // an empty list
    EXPECT_TRUE(dc.Calls().empty());

    Line(10, 1);                   // current layer: second pass
    Line(20, 0);
    Line(30, 2);                   // hidden layer
    Line(40, 3, EF_SELECTED);
    Line(50, 7);                   // beyond the layer array
    ctx.m_nCurLayer = 1;
    struct Case {
        int pass;
        std::vector<int> keys;
    } cases[] = {{3, {20, 40, 10}}, {0, {20, 10}}, {1, {40}}, {2, {40}}};
    for (const Case& c : cases) {
        dc.ClearCalls();
        ctx.m_nSelectionPass = c.pass;
        list.Draw(&ctx);
        EXPECT_EQ(Drawn(), c.keys) << c.pass;
    }
    EXPECT_EQ(list.GetAt(2)->m_bDrawn, 0);
}

TEST_F(ListDraw, GuidelinesOnlyOnADisplayWhileShown) {
    auto guide = std::make_unique<CElemCLine>();
    guide->m_p1 = {60, 0};
    guide->m_p2 = {60, 10};
    list.AddElement(std::move(guide));
    Line(20, 0);
    ctx.m_nCurLayer = 3;
    list.Draw(&ctx);
    EXPECT_EQ(Drawn(), (std::vector<int>{20, 60}));  // the guideline with the current layer
    dc.ClearCalls();
    list.SetShowGuideline(0);
    list.Draw(&ctx);
    EXPECT_EQ(Drawn(), std::vector<int>{20});
    list.SetShowGuideline(1);
    // Printing is on in both cases and only the technology differs, so it is the technology that
    // decides: the raster printer gets no guideline, the raster display gets one.
    for (auto [technology, printing] : {std::pair{gdi::DT_RASPRINTER, true}, std::pair{gdi::DT_RASDISPLAY, true}}) {
        gdi::RecordingDc printer;
        printer.SetDeviceCaps(gdi::TECHNOLOGY, technology);
        printer.SetPrinting(printing);
        ctx.m_pDC = &printer;
        list.Draw(&ctx);
        EXPECT_EQ(Count(printer, "MoveTo(60"), technology == gdi::DT_RASDISPLAY ? 1 : 0);
    }
}

TEST_F(ListDraw, CullsOutsideTheVisibleRectangleOnlyWhenTheSheetIsCut) {
    CElemLine* in = Line(20, 0);
    CElemLine* out = Line(500, 0);
    // Marks the sheet as cut, which is what turns culling on. The line at x = 500 is then outside
    // the visible 0 to 100 and the one at 20 is inside.
    view.whole = 0;
    view.visible = {0, 0, 100, 100};
    list.Draw(&ctx);
    EXPECT_EQ(Drawn(), std::vector<int>{20});
    EXPECT_EQ(in->m_bDrawn, 1);
    EXPECT_EQ(out->m_bDrawn, 0);
    struct Case {
        const char* what;
        int whole;
        int preview;
        bool printer;
    } uncut[] = {{"whole sheet", 1, 0, false}, {"preview", 0, 1, false}, {"printer", 0, 0, true}};
    for (const Case& c : uncut) {
        SCOPED_TRACE(c.what);
        view.whole = c.whole;
        GetDrawXform().m_bOn = static_cast<std::uint8_t>(c.preview);
        dc.SetDeviceCaps(gdi::TECHNOLOGY, c.printer ? gdi::DT_RASPRINTER : gdi::DT_RASDISPLAY);
        dc.ClearCalls();
        list.Draw(&ctx);
        EXPECT_EQ(out->m_bDrawn, 1);
    }
}

TEST_F(ListDraw, AListInsideAListIsNotFilteredAgain) {
    auto inner = std::make_unique<CElemList>();
    auto member = std::make_unique<CElemLine>();
    member->m_start = {70, 0};
    member->m_end = {70, 10};
    // The member is selected but the inner list is not. Pass 0 takes unselected entities only, so
    // 70 is drawn only if the filter looks at the inner list and not at its members.
    member->m_flags = EF_SELECTED;
    inner->AddElement(std::move(member));
    list.AddElement(std::move(inner));
    ctx.m_nSelectionPass = 0;
    list.Draw(&ctx);
    EXPECT_EQ(Drawn(), std::vector<int>{70});
    // The pointer to the list being drawn has to be cleared once the outermost draw returns, or a
    // later draw would be taken for a nested one.
    EXPECT_EQ(g_pDrawingList, nullptr);
}

TEST_F(ListDraw, OneColourDraw) {
    Line(10, 0, EF_SELECTED);
    Line(20, 2);  // hidden layer
    auto text = std::make_unique<CElemText>();
    text->m_text = "A";
    text->m_height = 5;
    list.AddElement(std::move(text));
    auto guide = std::make_unique<CElemCLine>();
    list.AddElement(std::move(guide));
    struct Case {
        int selectedOnly, textPass, visibleOnly;
        std::vector<int> keys;
        long texts;
    } cases[] = {
        {0, 0, 0, {10, 20}, 0}, {0, 0, 1, {10}, 0}, {1, 0, 0, {10}, 0}, {0, 1, 0, {}, 1},
    };
    for (const Case& c : cases) {
        dc.ClearCalls();
        // DrawMono leaves the selection pass at 0, so it is set to 3 again for each case;
        // otherwise the check for 0 below would prove nothing after the first.
        ctx.m_nSelectionPass = 3;
        EXPECT_EQ(list.DrawMono(&ctx, c.selectedOnly, c.textPass, c.visibleOnly), 1);
        EXPECT_EQ(Drawn(), c.keys);
        EXPECT_EQ(Count(dc, "TextOut"), c.texts);
        EXPECT_EQ(ctx.m_nSelectionPass, 0);
        EXPECT_EQ(ctx.m_bKeepColor, 0);
        // Every pen is black: the entities keep the caller's colour.
        for (const std::string& pen : Only(dc, {"SelectPen"}))
            EXPECT_NE(pen.find("color=0x000000"), std::string::npos) << pen;
    }
}

// The entities sorted into bands once (a large list: in pieces side by
// side) are those each band's own cull draws, in the list's order; reached
// counts the bands that list each.
TEST_F(ListDraw, BandsSortedOnceDrawWhatEachBandCullsItself) {
    constexpr int kLines = 9000;
    for (int i = 0; i < kLines; ++i) {
        auto e = std::make_unique<CElemLine>();
        const double y = (i * 37) % 400;
        e->m_start = {double(i), y};
        e->m_end = {double(i), y + 1 + i % 90};
        e->m_style.width = i % 3;
        list.AddElement(std::move(e));
    }
    // The bands differ in height on purpose, down to a single unit at 100. Lines are up to 90
    // long, so one can reach several bands: from 45 to 110 it would touch the first four.
    const std::vector<std::pair<int, int>> bands = {{0, 50}, {50, 100}, {100, 101}, {101, 200}, {200, 450}, {450, 600}};
    // The lines stand at x = 0 to 8999, so the device is made wider than that; otherwise the clip
    // box would remove most of them and both draws would agree on very little.
    dc.SetDeviceCaps(gdi::HORZRES, kLines + 10);
    dc.SetDeviceCaps(gdi::VERTRES, 1000);
    std::vector<std::uint32_t> reached;
    const std::vector<std::vector<std::uint32_t>> items = list.SortMonoBands(ctx, 0, 0, 0, bands, nullptr, &reached);
    ASSERT_EQ(items.size(), bands.size());
    ASSERT_EQ(reached.size(), static_cast<std::size_t>(kLines));
    // Returns the x of each line drawn. There is no y test as in Drawn, since these lines start at
    // any height, and repeated moves at the same x count once.
    auto starts = [&] {
        std::vector<int> xs;
        for (const std::string& c : Only(dc, {"MoveTo("})) {
            int x = 0, y = 0;
            if (std::sscanf(c.c_str(), "MoveTo(%d,%d)", &x, &y) == 2 && (xs.empty() || xs.back() != x)) xs.push_back(x);
        }
        return xs;
    };
    std::vector<std::uint32_t> counted(kLines, 0);
    for (std::size_t b = 0; b < bands.size(); ++b) {
        SCOPED_TRACE(b);
        ctx.m_nCullTop = bands[b].first;
        ctx.m_nCullBottom = bands[b].second;
        // With no item list DrawMono culls against m_nCullTop and m_nCullBottom by itself, which
        // gives the reference. The second draw keeps the same limits and takes its entities from
        // the sorted list.
        ctx.m_pBandItems = nullptr;
        dc.ClearCalls();
        list.DrawMono(&ctx, 0, 0, 0);
        const std::vector<int> culled = starts();
        ctx.m_pBandItems = &items[b];
        dc.ClearCalls();
        list.DrawMono(&ctx, 0, 0, 0);
        EXPECT_EQ(starts(), culled);
        EXPECT_GT(culled.size(), items[b].size() * 9 / 10);  // lines drawn, not all clipped away
        EXPECT_TRUE(std::is_sorted(items[b].begin(), items[b].end()));
        // Counts from the lists how many bands hold each entity, the reverse view of the same
        // data, to be compared with what SortMonoBands reported in reached.
        for (std::uint32_t i : items[b]) ++counted[i];
    }
    // The context belongs to the fixture and outlives items, so it must not keep a pointer into
    // that local vector.
    ctx.m_pBandItems = nullptr;
    EXPECT_EQ(reached, counted);
    EXPECT_GT(*std::max_element(reached.begin(), reached.end()), 2u);
}

// The text pass's bands sorted in the first pass's walk (selected texts
// only) are those it sorts alone, and the first pass's stay as they are.
TEST_F(ListDraw, TheTextPassSortedInTheSameWalkIsTheOneSortedAlone) {
    for (int i = 0; i < 9000; ++i) {
        const double y = (i * 37) % 400;
        // Every third entity is a text, and those with an odd index are selected: 3000 texts among
        // 6000 lines, 1500 of them selected.
        if (i % 3) {
            auto e = std::make_unique<CElemLine>();
            e->m_start = {double(i), y};
            e->m_end = {double(i), y + 1 + i % 90};
            list.AddElement(std::move(e));
        } else {
            auto t = std::make_unique<CElemText>();
            t->m_text = "R12.5";
            t->m_pos = {double(i), y};
            t->m_height = 2 + i % 7;
            if (i % 2) t->m_flags |= EF_SELECTED;
            list.AddElement(std::move(t));
        }
    }
    const std::vector<std::pair<int, int>> bands = {{0, 50}, {50, 100}, {100, 101}, {101, 200}, {200, 450}, {450, 600}};
    dc.SetDeviceCaps(gdi::HORZRES, 9010);
    dc.SetDeviceCaps(gdi::VERTRES, 1000);
    std::vector<std::uint32_t> reached, reachedBoth;
    bool alone = false, aloneBoth = false;
    // The reference results come from two separate walks, one for the first pass and one for the
    // selected texts. The combined walk below has to reproduce both, along with the counts and the
    // flag of the first.
    const auto first = list.SortMonoBands(ctx, 0, 0, 0, bands, &alone, &reached);
    bool textsAlone = false;
    const auto texts = list.SortMonoBands(ctx, 1, 1, 0, bands, &textsAlone);
    CElemList::TextBands both;
    both.selectedOnly = 1;
    EXPECT_EQ(list.SortMonoBands(ctx, 0, 0, 0, bands, &aloneBoth, &reachedBoth, &both), first);
    EXPECT_EQ(both.items, texts);
    EXPECT_EQ(reachedBoth, reached);
    EXPECT_EQ(aloneBoth, alone);
    // Two empty results would also compare equal, so the total makes sure that a good part of the
    // 1500 selected texts was really listed.
    std::size_t listed = 0;
    for (const auto& band : texts) listed += band.size();
    EXPECT_GT(listed, 1000u);
}

TEST_F(ListDraw, LineClippingAndColours) {
    // Wholly outside the clip box (1024 x 768): nothing, and the vector colour stays.
    CElemLine* line = Line(0, 0, 0, 2);
    line->m_start = {2000, 10};
    line->m_end = {3000, 10};
    list.Draw(&ctx);
    EXPECT_TRUE(Only(dc, {"MoveTo", "LineTo"}).empty());
    EXPECT_EQ(dc.GetCurrentPen().color, Vector());
    // Half inside: cut at the clip box.
    line->m_start = {1000, 10};
    line->m_end = {1100, 10};
    dc.ClearCalls();
    list.Draw(&ctx);
    // The clip box ends at x = 1024, so the end at 1100 is pulled back to it while the start at
    // 1000 stays.
    EXPECT_EQ(Only(dc, {"MoveTo", "LineTo"}), (Calls{"MoveTo(1000,10)", "LineTo(1024,10)"}));
    EXPECT_NE(Only(dc, {"SelectPen"}).front().find("color=0x0000FF"), std::string::npos);  // red, index 2
    EXPECT_EQ(dc.GetCurrentPen().color, Vector());
}

TEST_F(ListDraw, DashesStartAfreshWithADash) {
    CElemLine* line = Line(0, 0);
    line->m_start = {0, 5};
    line->m_end = {20, 5};
    line->m_style.type = 1;  // 5 mm dash, 2 mm gap: 5.5 and 2.5 device units
    list.Draw(&ctx);
    // The exact positions are 0, 5.5, 8, 13.5, 16 and 21.5. Halves round up, giving 6 and 14, and
    // the last dash is cut at the line's end, 20.
    EXPECT_EQ(Only(dc, {"MoveTo", "LineTo"}),
              (Calls{"MoveTo(0,5)", "LineTo(6,5)", "MoveTo(8,5)", "LineTo(14,5)", "MoveTo(16,5)", "LineTo(20,5)"}));
    // The pen stays solid: the dash table makes the pattern.
    EXPECT_EQ(dc.GetCurrentPen().style, gdi::PS_SOLID);
}

TEST_F(ListDraw, DashedLinesEndWhateverTheTableAndTheDevice) {
    // Each case can keep a dash loop from advancing or make it far too long. In the last one the
    // pattern would repeat over a hundred million times before reaching the clip box, so the limit
    // of 2000 calls shows that the outside part is not walked dash by dash.
    struct Case {
        const char* what;
        double scale;
        int type;
        CDPoint from, to;
    } cases[] = {
        {"no device length", 0.0, 4, {0, 0}, {100, 0}},
        {"not a number", std::nan(""), 1, {0, 0}, {100, 0}},
        {"a type without a row", 1.0, 9, {0, 0}, {100, 0}},
        {"far outside the clip box", 1.0, 3, {-1e9, 5}, {100, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CElemPoly poly;
        poly.m_pts = {c.from, c.to};
        poly.m_style.type = c.type;
        ctx.m_dScaleX = ctx.m_dScaleY = c.scale;
        dc.ClearCalls();
        EXPECT_EQ(poly.Draw(&ctx), 1);
        EXPECT_LT(dc.Calls().size(), 2000u);
    }
}

TEST_F(ListDraw, PolylinesArcsAndCircles) {
    CElemPoly poly;
    poly.m_pts = {{10, 10}, {50, 10}, {50, 50}, {10, 50}};
    poly.Draw(&ctx);
    // Four points of an open polyline make three segments. Closing it adds a fourth, back to the
    // first point at 10,10.
    EXPECT_EQ(Count(dc, "LineTo"), 3);
    EXPECT_EQ(Only(dc, {"LineTo"}).back(), "LineTo(10,50)");
    dc.ClearCalls();
    poly.SetOpen(0);
    poly.Draw(&ctx);
    EXPECT_EQ(Count(dc, "LineTo"), 4);
    EXPECT_EQ(Only(dc, {"LineTo"}).back(), "LineTo(10,10)");

    // Ends that map to one device point: no arc at all.
    CElemArc arc;
    arc.m_center = {100, 100};
    arc.m_radius = 50;
    arc.m_start = {150, 100};
    // 150.2,100.1 rounds to the start's device point 150,100. Such an arc draws nothing and must
    // not be mistaken for a full turn, unlike the circle below, whose path begins and ends on one
    // point.
    arc.m_end = {150.2, 100.1};
    dc.ClearCalls();
    arc.Draw(&ctx);
    EXPECT_EQ(Count(dc, "LineTo") + Count(dc, "Polyline"), 0);
    // A circle always closes on itself.
    CElemCirc circle;
    circle.m_center = {100, 100};
    circle.m_radius = 50;
    dc.ClearCalls();
    circle.Draw(&ctx);
    const std::vector<gdi::Point> path = CurvePoints();
    ASSERT_GT(path.size(), 8u);
    EXPECT_EQ(path.front(), (gdi::Point{150, 100}));
    EXPECT_EQ(path.back(), (gdi::Point{150, 100}));
    // Dashed, it goes through the dash table piece by piece.
    circle.m_style.type = 1;
    dc.ClearCalls();
    circle.Draw(&ctx);
    // The circumference is about 314 units and a dash with its gap takes 8, so some 39 dashes are
    // expected, well above the 8 asked for.
    EXPECT_EQ(Count(dc, "Polyline"), 0);
    EXPECT_GT(Count(dc, "LineTo"), 8);
    EXPECT_GT(Count(dc, "MoveTo"), 8);
}

TEST_F(ListDraw, ArcsRunCounterClockwiseOnTheScreen) {
    CElemArc arc;
    arc.m_center = {100, 100};
    arc.m_radius = 50;
    arc.m_start = {150, 100};  // east
    arc.m_end = {100, 50};     // north, a quarter counter-clockwise on the screen
    arc.Draw(&ctx);
    const std::vector<gdi::Point> quarter = CurvePoints();
    ASSERT_GT(quarter.size(), 2u);
    // Device y grows downwards, so the quarter from east to north lies at x of 100 or more and y
    // of 100 or less. An arc run the other way would leave that corner.
    for (const gdi::Point& p : quarter) {
        EXPECT_GE(p.x, 100) << p.x << "," << p.y;
        EXPECT_LE(p.y, 100) << p.x << "," << p.y;
    }
    // The direction flag takes the other three quarters, through the west side.
    arc.m_direction = 1;
    dc.ClearCalls();
    arc.Draw(&ctx);
    const std::vector<gdi::Point> rest = CurvePoints();
    // x = 50 is the westernmost point of the circle, which only the longer way round passes.
    EXPECT_TRUE(std::any_of(rest.begin(), rest.end(), [](gdi::Point p) { return p.x == 50; }));
}

TEST_F(ListDraw, BandedPrinting) {
    Line(10, 0, 0, 2);
    Line(20, 0, EF_SELECTED, 2);
    dc.SetDeviceCaps(gdi::TECHNOLOGY, gdi::DT_RASPRINTER);
    dc.SetPrinting(true);
    // During a raster band the list leaves these lines out altogether. They come once, in the
    // vector pass after the bands, so they are not printed twice.
    ctx.m_bBandPass = 1;  // a raster band
    list.Draw(&ctx);
    EXPECT_TRUE(Only(dc, {"MoveTo", "LineTo"}).empty());
    ctx.m_bVectorsAfterBands = 1;  // the final vector pass
    dc.ClearCalls();
    list.Draw(&ctx);
    const Calls pens = Only(dc, {"SelectPen"});
    // Colour 0 for each line, the vector colour after each: the selection
    // colour belongs to the screen, a selected line prints as the others.
    for (const std::string& p : pens) EXPECT_EQ(p.find("color=0x00FF00"), std::string::npos) << p;
    // Keeps only the colour of each pen and merges neighbouring repeats, so several selections of
    // one pen count once. Two lines leave black, vector colour, black, vector colour; a missing
    // restore after the first line would merge the two blacks.
    std::vector<std::string> colours;
    for (const std::string& p : pens) colours.push_back(p.substr(p.find("color=")));
    colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
    EXPECT_EQ(colours, (std::vector<std::string>{"color=0x000000)", "color=0xFF00FF)", "color=0x000000)",
                                                 "color=0xFF00FF)"}));
}

TEST_F(ListDraw, ArrowheadsAndTheTransformPreview) {
    CElemArrow arrow;
    arrow.m_pts[0] = {0, 0};
    arrow.m_pts[1] = {10, 5};
    arrow.m_pts[2] = {0, 10};
    arrow.m_style.type = 2;
    arrow.Draw(&ctx);
    // Both strokes start at the middle point, the tip, and run out to the two ends.
    EXPECT_EQ(Only(dc, {"MoveTo", "LineTo"}), (Calls{"MoveTo(10,5)", "LineTo(0,0)", "MoveTo(10,5)", "LineTo(0,10)"}));
    // An arrowhead takes its line type as a pen style, here dotted, whereas a dashed line keeps a
    // solid pen and is cut up by the dash table.
    EXPECT_EQ(dc.GetCurrentPen().style, gdi::PS_DOT);

    CDrawXform& x = GetDrawXform();
    x.m_bOn = 1;
    x.m_offset = {100, 0};
    CElemLine line;
    line.m_start = {0, 0};
    line.m_end = {5000, 0};  // no clipping under the preview
    dc.ClearCalls();
    line.Draw(&ctx);
    // The offset moves both ends by 100, and 5100 is far beyond the 1024 clip edge, so the line
    // really went out uncut. Mode 10 is R2_NOTXORPEN, with which drawing the same line again
    // removes it from the screen; 13, expected below for the printer, is the plain R2_COPYPEN.
    EXPECT_EQ(Only(dc, {"MoveTo", "LineTo", "SetROP2"}), (Calls{"SetROP2(10)", "MoveTo(100,0)", "LineTo(5100,0)"}));
    // A printer never gets the preview's operation.
    dc.SetPrinting(true);
    dc.ClearCalls();
    line.Draw(&ctx);
    EXPECT_EQ(Only(dc, {"SetROP2"}), Calls{"SetROP2(13)"});
}

TEST_F(ListDraw, EllipsesCloseAndEllipticArcsDoNot) {
    CElemOval oval;
    oval.m_center = {200, 200};
    oval.m_rx = 100;
    oval.m_ry = 50;
    oval.Draw(&ctx);
    // Radii in device units take the half unit of DocToLogicalLengthF.
    const std::vector<gdi::Point> path = CurvePoints();
    ASSERT_GT(path.size(), 8u);
    // The radius 100 becomes 100.5, so the east point is 300.5 and rounds to 301. The path starts
    // and ends there, which closes the ellipse.
    EXPECT_EQ(path.front(), (gdi::Point{301, 200}));
    EXPECT_EQ(path.back(), (gdi::Point{301, 200}));
    CElemEArc earc;
    earc.m_center = {200, 200};
    earc.m_rx = 100;
    earc.m_ry = 50;
    earc.m_start = {300, 200};
    earc.m_end = {200, 150};
    dc.ClearCalls();
    earc.Draw(&ctx);
    const std::vector<gdi::Point> quarter = CurvePoints();
    ASSERT_GT(quarter.size(), 2u);
    // The ends come from the radii and not straight from m_start, hence 301 although the start was
    // given as 300. At the north end 200 - 50.5 = 149.5 rounds to 150.
    EXPECT_EQ(quarter.front(), (gdi::Point{301, 200}));
    EXPECT_EQ(quarter.back(), (gdi::Point{200, 150}));
}

}  // namespace
}  // namespace tw
