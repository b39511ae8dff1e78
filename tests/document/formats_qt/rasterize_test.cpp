// Rasterising selected entities through the Qt surface the program installs:
// a line and a circle become black pixels of the active layer where they
// were (within one pixel), and undo and redo swap them with the raster.
#include <cmath>

#include "document/formats/format_fixture.h"
#include "entities/elem_basic.h"
#include "platform/qt/qt_bitmap_surface.h"

namespace tw::document::testing {
namespace {

class RasterizeQt : public FormatTest {
public:
    void SetUp() override {
        FormatTest::SetUp();
        gdi::InstallBitmapSurfaceFactory(qtgdi::MakeQtBitmapSurface);
    }
    void TearDown() override {
        gdi::InstallBitmapSurfaceFactory(nullptr);
        FormatTest::TearDown();
    }
};

double DistanceToSegment(CDPoint p, CDPoint a, CDPoint b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

TEST_F(RasterizeQt, LineAndCircleBecomeBlackPixelsWhereTheyWere) {
    OpenAt(100);
    const double k = 100 / 25.4;  // dots per mm
    const CDPoint a{2, 5}, b{18, 5}, centre{10, 5};
    const double radius = 3;
    Add(MakeLine(a.x, a.y, b.x, b.y));
    auto circle = std::make_unique<CElemCirc>();
    circle->m_center = centre;
    circle->m_radius = radius;
    Add(std::move(circle));
    SelectAll();
    ASSERT_EQ(doc_->OnCmdMsg(33386, kCmdExecute), 1);
    ASSERT_TRUE(messages_.Messages().empty());
    EXPECT_EQ(List().GetCount(), 0);
    CRasterLayer& layer = *doc_->GetActiveLayer();
    EXPECT_FALSE(CRasterLayer::HasSelection(&layer));
    const Pixels black = BlackOf(layer.m_hCurrent);
    ASSERT_FALSE(black.empty());
    auto distance = [&](double x, double y) {
        const CDPoint p{x / k, y / k};
        return std::min(DistanceToSegment(p, a, b), std::fabs(std::hypot(p.x - centre.x, p.y - centre.y) - radius)) * k;
    };
    // Every black pixel centre lies on an entity, within one pixel...
    for (const auto& [x, y] : black) EXPECT_LE(distance(x + 0.5, y + 0.5), 1.0) << x << ", " << y;
    // ...and every part of the entities has a black pixel within one pixel.
    auto near = [&](CDPoint mm) {
        const int px = static_cast<int>(std::floor(mm.x * k)), py = static_cast<int>(std::floor(mm.y * k));
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (black.count({px + dx, py + dy})) return true;
        return false;
    };
    for (int i = 0; i <= 40; ++i) {
        EXPECT_TRUE(near({a.x + (b.x - a.x) * i / 40, a.y})) << "line " << i;
        const double t = 2 * 3.14159265358979 * i / 40;
        EXPECT_TRUE(near({centre.x + radius * std::cos(t), centre.y + radius * std::sin(t)})) << "circle " << i;
    }

    doc_->OnEditUndo();
    EXPECT_TRUE(BlackOf(layer.m_hCurrent).empty());
    EXPECT_EQ(List().GetCount(), 2);
    doc_->OnEditRedo();
    EXPECT_EQ(List().GetCount(), 0);
    EXPECT_EQ(BlackOf(layer.m_hCurrent), black);
}

}  // namespace
}  // namespace tw::document::testing
