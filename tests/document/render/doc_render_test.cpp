// The document drawn into a QImage through the QPainter back end: the
// colours of raster, entities and selection in both modes and schemes.
#include <gtest/gtest.h>

#include <QImage>

#include "document/doc_fixture.h"
#include "entities/draw_fixture.h"
#include "entities/elem_basic.h"
#include "entities/pen_palette.h"
#include "entities/services.h"
#include "platform/qt/qt_dc.h"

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

}  // namespace
}  // namespace tw::document::testing
