#include "platform/ui/cursors.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>

namespace tw::ui {
namespace {

// How far along the diagonal from the hot spot the marker's black line lies, in pixels.
int MarkerReach(const QCursor& c) {
    const QImage img = c.pixmap().toImage();
    const QPoint hot = c.hotSpot();
    for (int d = 3; hot.x() + d < img.width(); ++d)
        if (const QRgb px = img.pixel(hot.x() + d, hot.y() + d); qAlpha(px) > 128 && qGray(px) < 128) return d;
    return -1;
}

TEST(Cursors, SnapCursorsShowTheKindAndTheSearchArea) {
    QImage sheet(6 * 40, 40, QImage::Format_ARGB32);
    sheet.fill(Qt::darkGray);
    QPainter p(&sheet);
    std::vector<QImage> pictures;
    for (int id = 3431; id <= 3436; ++id) {
        const QCursor c = ResourceCursor(id);
        ASSERT_EQ(c.shape(), Qt::BitmapCursor) << id;
        EXPECT_EQ(c.pixmap().size(), QSize(32, 32));
        EXPECT_EQ(c.hotSpot(), QPoint(15, 15));
        pictures.push_back(c.pixmap().toImage());
        p.drawPixmap((id - 3431) * 40 + 4, 4, c.pixmap());
    }
    p.end();
    for (std::size_t i = 0; i < pictures.size(); ++i)
        for (std::size_t j = i + 1; j < pictures.size(); ++j) EXPECT_NE(pictures[i], pictures[j]) << i << " " << j;
    // Key points: a square, reached on the diagonal at its half side.
    EXPECT_EQ(MarkerReach(ResourceCursor(3431)), 10);
    EXPECT_EQ(MarkerReach(ResourceCursor(3432)), 7);
    EXPECT_EQ(MarkerReach(ResourceCursor(3433)), 4);
    // On an element: a circle, nearer on the diagonal, smaller with the area.
    EXPECT_GT(MarkerReach(ResourceCursor(3434)), MarkerReach(ResourceCursor(3435)));
    EXPECT_GT(MarkerReach(ResourceCursor(3435)), MarkerReach(ResourceCursor(3436)));
    EXPECT_LT(MarkerReach(ResourceCursor(3434)), 10);
    const QString folder = qEnvironmentVariable("TW_SHOTS");
    if (!folder.isEmpty() && QDir().mkpath(folder)) sheet.scaled(sheet.size() * 3).save(folder + "/snap_cursors.png");
}

TEST(Cursors, SystemCursorsByTheirIds) {
    EXPECT_EQ(StandardCursor(32512).shape(), Qt::ArrowCursor);
    EXPECT_EQ(StandardCursor(32515).shape(), Qt::CrossCursor);
    EXPECT_EQ(StandardCursor(32514).shape(), Qt::WaitCursor);
    EXPECT_EQ(StandardCursor(1).shape(), Qt::ArrowCursor);
    EXPECT_EQ(ResourceCursor(99).shape(), Qt::CrossCursor);
}

}  // namespace
}  // namespace tw::ui
