// The document drawn into a QImage through the QPainter back end: the
// colours of raster, entities and selection in both modes and schemes.
#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "document/doc_fixture.h"
#include "document/layer_display.h"
#include "entities/draw_fixture.h"
#include "entities/elem_basic.h"
#include "entities/pen_palette.h"
#include "entities/services.h"
#include "platform/gdi/parallel.h"
#include "platform/qt/qt_dc.h"
#include "settings/settings.h"

namespace tw::document::testing {
namespace {

class DocRender : public DocTest {
public:
    void SetUp() override {
        DocTest::SetUp();
        ResetEntitySettings();
        GetDrawXform() = {};
        Open();
        // A black run across raster row 5 (device rows 10 and 11).
        CRasterLayer* layer = doc_->GetActiveLayer();
        ASSERT_TRUE(FillRectangleTPicture(layer->m_hCurrent, 2, 5, 10, 5, 1));
        layer->m_bEmpty = 0;
        Add(MakeLine(1, 7, 19, 7, 0, 2));  // device row 28, red
        auto circle = std::make_unique<CElemCirc>();
        circle->m_center = {15, 3};
        circle->m_radius = 2;
        Add(std::move(circle));
        Select(1);
    }
    void TearDown() override {
        GetPenPalette().Fill(false);
        ResetEntitySettings();
        DocTest::TearDown();
    }
    // The view's part: the background, then the document.
    QImage Render(int vectorMode) {
        QImage img(80, 40, QImage::Format_RGB32);
        {
            qtgdi::QtDc dc(img);
            dc.FillRect({0, 0, 80, 40}, GetPenPalette().m_backgroundBrush);
            tw::testing::FakeView view;
            CDrawContext ctx;
            ctx.m_pDC = &dc;
            ctx.m_pView = &view;
            ctx.m_rcSheet = {0, 0, 80, 40};
            ctx.m_dScaleX = ctx.m_dScaleY = 4;
            ctx.m_dDotsPerUnitX = doc_->m_dDotsPerMmX / 4;
            ctx.m_dDotsPerUnitY = doc_->m_dDotsPerMmY / 4;
            doc_->m_bVectorMode = vectorMode;
            doc_->Draw(ctx, 1);
        }
        return img;
    }
};

TEST_F(DocRender, ColoursOfRasterEntitiesAndSelection) {
    struct Case {
        const char* what;
        bool dark;
        int vectorMode;
        QRgb background, run, line, circle;
    } cases[] = {
        {"light, raster mode", false, 0, qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(128, 128, 128), qRgb(0, 255, 0)},
        {"light, vector mode", false, 1, qRgb(255, 255, 255), qRgb(192, 192, 192), qRgb(255, 0, 0), qRgb(0, 255, 0)},
        {"dark, raster mode", true, 0, qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(128, 128, 128), qRgb(0, 255, 0)},
        {"dark, vector mode", true, 1, qRgb(0, 0, 0), qRgb(80, 80, 80), qRgb(255, 255, 255), qRgb(0, 255, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GetPenPalette().Fill(c.dark);
        // Index 0 shows the dark scheme's white drawing colour.
        List().GetAt(0)->m_color = c.dark ? 0 : 2;
        const QImage img = Render(c.vectorMode);
        EXPECT_EQ(img.pixel(40, 2), c.background);
        EXPECT_EQ(img.pixel(10, 10), c.run);
        EXPECT_EQ(img.pixel(40, 28), c.line);
        EXPECT_EQ(img.pixel(68, 12), c.circle);  // the circle's rightmost point
    }
}

// The threads that drew pieces of the raster, and how many pieces.
struct Pieces {
    static std::mutex mutex;
    static std::set<std::thread::id> threads;
    static int count;
    static std::size_t Threads() {
        std::lock_guard<std::mutex> lock(mutex);
        return threads.size();
    }
    // On a loaded machine one thread could take every piece: the first
    // waits a while for another to take one.
    static void Note(int, int) {
        bool first = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            first = count == 0;
            threads.insert(std::this_thread::get_id());
            ++count;
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (first && Threads() < 2 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};
std::mutex Pieces::mutex;
std::set<std::thread::id> Pieces::threads;
int Pieces::count = 0;

void Speckle(CRasterLayer& layer, unsigned seed) {
    std::mt19937 rng(seed);
    TPicture* p = layer.m_hCurrent;
    for (int y = 0; y < p->rows; ++y)
        for (int x = 0; x < p->columns; ++x)
            if (rng() % 5 == 0 || y % 23 == 4) {
                ASSERT_TRUE(FillRectangleTPicture(p, x, y, x + int(rng() % 3), y, 1));
            }
    layer.m_bEmpty = 0;
}

// A screen frame's raster layers drawn in pieces of rows on the drawing
// pool, several threads at once, give the picture one thread draws: two
// layers in their own colours over each other, the sheet reduced (from the
// reduced copies) and enlarged, its origin off the window's.
using DocRenderPieces = DocTest;

TEST_F(DocRenderPieces, TheRasterDrawnInPiecesOnThePoolIsTheRasterDrawnOnOneThread) {
    settings::CurrentSettings().dpi = 400.0;  // rasters of 315 x 157 pixels
    ResetEntitySettings();
    GetDrawXform() = {};
    CSdrDoc& doc = Open();
    doc.m_bVectorMode = 0;
    Speckle(*doc.GetActiveLayer(), 1);
    doc.GetActiveLayer()->m_nColor = 0;
    double width = 0, height = 0;
    doc.GetActiveLayer()->GetPixelSize(&width, &height);
    LayerPtr under = MakeLayer();
    ASSERT_EQ(under->Create(width, height, doc.m_dDpiX, doc.m_dDpiY), 1);
    Speckle(*under, 2);
    under->m_nColor = 3;
    under->m_nVisible = 1;
    doc.InsertLayer(1, std::move(under));
    auto render = [&](double scale, int left, int top) {
        QImage img(900, 460, QImage::Format_RGB32);
        img.fill(qRgb(255, 255, 255));
        {
            qtgdi::QtDc dc(img);
            dc.SetViewportOrg(-left, -top);
            dc.IntersectClipRect(left + 3, top + 5, left + 880, top + 451);
            tw::testing::FakeView view;
            CDrawContext ctx;
            ctx.m_pDC = &dc;
            ctx.m_pView = &view;
            ctx.m_rcSheet = {0, 0, static_cast<int>(20 * scale), static_cast<int>(10 * scale)};
            ctx.m_dScaleX = ctx.m_dScaleY = scale;
            ctx.m_dDotsPerUnitX = doc.m_dDotsPerMmX / scale;
            ctx.m_dDotsPerUnitY = doc.m_dDotsPerMmY / scale;
            doc.Draw(ctx, 1);
        }
        return img;
    };
    raster_display_testing::OnPiece(Pieces::Note);
    raster_display_testing::SetPieceRows(16);
    struct Case {
        double scale;
        int left, top;
    } cases[] = {{7, 0, 0}, {40, 0, 0}, {40, 213, 37}, {15.3, -20, -9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "scale " << c.scale);
        gdi::parallel_testing::SetThreads(1);
        const QImage one = render(c.scale, c.left, c.top);
        gdi::parallel_testing::SetThreads(5);
        Pieces::threads.clear();
        Pieces::count = 0;
        const QImage pieces = render(c.scale, c.left, c.top);
        EXPECT_TRUE(one == pieces);
        if (gdi::ParallelAvailable()) {
            EXPECT_GE(Pieces::count, 10);
            EXPECT_GE(Pieces::threads.size(), 2u) << "the pieces were all drawn on one thread";
        }
        int inked = 0;
        for (int y = 0; y < one.height(); y += 3)
            for (int x = 0; x < one.width(); x += 3) inked += one.pixel(x, y) != qRgb(255, 255, 255);
        EXPECT_GT(inked, 500);
    }
    raster_display_testing::OnPiece(nullptr);
    raster_display_testing::SetPieceRows(0);
    gdi::parallel_testing::SetThreads(0);
    ResetEntitySettings();
}

}  // namespace
}  // namespace tw::document::testing
