// Hatchings drawn with the document into a QImage: the ring between nested
// loops, the raster seen through a tinted fill, and the clip left as it was.
#include <gtest/gtest.h>

#include <QImage>

#include "document/doc_fixture.h"
#include "entities/draw_bodies.h"
#include "entities/draw_fixture.h"
#include "entities/elem_fill.h"
#include "entities/pen_palette.h"
#include "entities/services.h"
#include "platform/qt/qt_dc.h"

namespace tw::document::testing {
namespace {

// Builds a closed rectangle, its first corner repeated as the fifth point. Coordinates are in
// millimetres, which Render draws at 4 pixels each.
std::unique_ptr<CElemFillLoop> Rect(int kind, std::vector<double> block, double x1, double y1, double x2, double y2) {
    auto loop = std::make_unique<CElemFillLoop>();
    loop->m_kind = kind;
    loop->m_params = std::move(block);
    loop->m_pts = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}, {x1, y1}};
    return loop;
}

class HatchRender : public DocTest {
public:
    void SetUp() override {
        DocTest::SetUp();
        ResetEntitySettings();
        GetPenPalette().Fill(false);
        GetDrawXform() = {};
        InstallStandardDrawBodies();
        Open();
    }
    // The draw bodies and entity settings outlive a single test, so they are put back here, before
    // the base class takes down the document.
    void TearDown() override {
        ResetDrawBodies();
        ResetEntitySettings();
        DocTest::TearDown();
    }
    // A run across raster row 5 (device rows 10 and 11, columns 4 to 22).
    void Ink(int colour) {
        CRasterLayer* layer = doc_->GetActiveLayer();
        ASSERT_TRUE(FillRectangleTPicture(layer->m_hCurrent, 2, 5, 10, 5, 1));
        // The run is written straight into the picture, past the layer, so the empty mark has to
        // be cleared by hand.
        layer->m_bEmpty = 0;
        layer->m_nColor = colour;
    }
    // All loops go into one fill, because loops cut holes in each other only within the same
    // element. The fill takes ownership of them, and its colour is set before Add takes the fill
    // itself.
    void AddFill(std::vector<std::unique_ptr<CElemFillLoop>> loops, int colour) {
        auto fill = std::make_unique<CElemFill>();
        for (auto& loop : loops) fill->AddLoop(std::move(loop));
        fill->m_color = colour;
        Add(std::move(fill));
    }
    // 80 x 40 pixels, 4 a millimetre, clipped to clip.
    QImage Render(int vectorMode, gdi::Rect clip = {0, 0, 80, 40}, gdi::Rect* after = nullptr) {
        QImage img(80, 40, QImage::Format_RGB32);
        {
            qtgdi::QtDc dc(img);
            // A new QImage has undefined pixels. The background is painted before the clip is
            // narrowed, so pixels outside the clip are known to be white and stray drawing shows
            // up there.
            dc.FillRect({0, 0, 80, 40}, GetPenPalette().m_backgroundBrush);
            dc.IntersectClipRect(clip.left, clip.top, clip.right, clip.bottom);
            tw::testing::FakeView view;
            CDrawContext ctx;
            ctx.m_pDC = &dc;
            ctx.m_pView = &view;
            ctx.m_rcSheet = {0, 0, 80, 40};
            ctx.m_dScaleX = ctx.m_dScaleY = 4;
            // Raster dots per millimetre divided by 4 pixels per millimetre gives raster dots per
            // device pixel.
            ctx.m_dDotsPerUnitX = doc_->m_dDotsPerMmX / 4;
            ctx.m_dDotsPerUnitY = doc_->m_dDotsPerMmY / 4;
            ctx.m_bDrawFeedback = 0;
            doc_->m_bVectorMode = vectorMode;
            doc_->Draw(ctx, 1);
            // The clip has to be read while the device context is alive; it ends with this block,
            // so that painting is finished before the image is returned.
            if (after) *after = dc.GetClipBox();
        }
        return img;
    }
};

TEST_F(HatchRender, NestedLoopsOfOneKindPaintOnlyTheRing) {
    std::vector<std::unique_ptr<CElemFillLoop>> loops;
    loops.push_back(Rect(0, {}, 1, 1, 19, 9));
    loops.push_back(Rect(0, {}, 6, 3, 14, 7));
    AddFill(std::move(loops), 2);
    const QImage img = Render(1);
    // Pixel (12, 20) is the point (3, 5) in millimetres, inside the outer loop only. Pixel (40,
    // 20) is (10, 5), inside both.
    EXPECT_EQ(img.pixel(12, 20), qRgb(255, 0, 0));  // in the ring
    EXPECT_EQ(img.pixel(40, 20), qRgb(255, 255, 255));  // inside the inner loop
    EXPECT_EQ(img.pixel(1, 1), qRgb(255, 255, 255));  // outside
}

// Neither loop contains the other here, so it is the number of loops around a point that counts,
// not nesting. The overlap runs from 6 to 10 mm: pixel 32 is at 8 mm, inside both, while 12 and 52
// are each inside one.
TEST_F(HatchRender, OverlapOfTwoLoopsStaysEmpty) {
    std::vector<std::unique_ptr<CElemFillLoop>> loops;
    loops.push_back(Rect(0, {}, 1, 1, 10, 9));
    loops.push_back(Rect(0, {}, 6, 1, 16, 9));
    AddFill(std::move(loops), 2);
    const QImage img = Render(1);
    EXPECT_EQ(img.pixel(12, 20), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(32, 20), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(52, 20), qRgb(255, 0, 0));
}

TEST_F(HatchRender, RasterUnderATintedFillShowsThroughIt) {
    struct Case {
        const char* what;
        int vectorMode, layerColour;
        QRgb run, tint;
    } cases[] = {
        // Vector mode: the raster in light grey (192), the fill red: the run in their mean.
        {"grey raster, red fill", 1, 0, qRgb(223, 96, 96), qRgb(255, 127, 127)},
        // Raster mode: entities grey; a green layer stays pure green.
        {"green raster, grey fill", 0, 4, qRgb(0, 255, 0), qRgb(127, 127, 127)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The document is shared by the cases, and a fill left from the previous one would tint
        // the run a second time.
        List().RemoveAll();
        Ink(c.layerColour);
        std::vector<std::unique_ptr<CElemFillLoop>> loops;
        loops.push_back(Rect(15, {50}, 0.5, 1, 8, 5));
        AddFill(std::move(loops), 2);
        const QImage img = Render(c.vectorMode);
        // The fill covers pixels 2 to 32 across and 4 to 20 down. This point lies on the run: in
        // the first case (192 + 255) / 2 gives 223 and 192 / 2 gives 96. The next point is past
        // the run's end at column 22, so it shows the tint over white.
        EXPECT_EQ(img.pixel(10, 10), c.run);
        EXPECT_EQ(img.pixel(28, 16), c.tint);
        EXPECT_EQ(img.pixel(60, 30), qRgb(255, 255, 255));
    }
}

TEST_F(HatchRender, ClipAfterAHatchingIsTheBoxBefore) {
    std::vector<std::unique_ptr<CElemFillLoop>> loops;
    loops.push_back(Rect(1, {45, 1}, 1, 1, 19, 9));
    AddFill(std::move(loops), 2);
    gdi::Rect after;
    // The loop reaches pixel 76 but the clip stops at 40, so the hatching must be cut by both. A
    // clip that was widened while drawing would leave ink in the right half, and one not restored
    // would show in the box read back.
    const QImage img = Render(1, {0, 0, 40, 40}, &after);
    EXPECT_EQ(after, (gdi::Rect{0, 0, 40, 40}));
    for (int y = 0; y < 40; ++y)
        for (int x = 40; x < 80; ++x) ASSERT_EQ(img.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
}

}  // namespace
}  // namespace tw::document::testing
