// The command pictures: one distinct, non-blank picture per image index, and
// a group variant that differs only by the pop-up mark.
#include "toolbars/command_images.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <gtest/gtest.h>

namespace tw::toolbars {
namespace {

// Every test takes its pictures in this one format, so raw bytes and single pixels of two pictures
// can be compared directly and qAlpha has a real alpha channel to read.
QImage Picture(int index, bool group) {
    return CommandImage(index, group).toImage().convertToFormat(QImage::Format_ARGB32);
}

int Painted(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += qAlpha(img.pixel(x, y)) != 0;
    return n;
}

bool InMarkCorner(int x, int y) {
    // The lower right triangle from the diagonal x + y = 25 on. (14, 11) lies exactly on it and
    // counts as mark, (14, 10) gives 24 and must stay equal in both variants.
    return x + y >= 25;
}

TEST(CommandImages, EveryIndexHasItsOwnPicture) {
    QSet<QByteArray> seen;
    for (int i = 0; i < kCommandImageCount; ++i) {
        SCOPED_TRACE(i);
        const QImage img = Picture(i, false);
        ASSERT_EQ(img.size(), QSize(16, 16));
        EXPECT_GE(Painted(img), 12);
        // With 4 bytes per pixel the rows have no padding, so the 16 * 16 * 4 = 1024 bytes are all
        // picture data. The array copies them, which lets the set outlive img.
        const QByteArray bytes(reinterpret_cast<const char*>(img.constBits()), int(img.sizeInBytes()));
        EXPECT_FALSE(seen.contains(bytes)) << "same picture as an earlier index";
        seen.insert(bytes);
    }
}

TEST(CommandImages, GroupVariantDiffersByTheMarkOnly) {
    for (int i = 0; i < kCommandImageCount; ++i) {
        SCOPED_TRACE(i);
        const QImage plain = Picture(i, false), group = Picture(i, true);
        ASSERT_EQ(group.size(), QSize(16, 16));
        EXPECT_NE(plain, group);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                if (!InMarkCorner(x, y)) {
                    ASSERT_EQ(plain.pixel(x, y), group.pixel(x, y)) << x << "," << y;
                }
            }
        // the wedge itself: opaque black along the corner, cleared beside it
        EXPECT_EQ(group.pixel(15, 15), qRgb(0, 0, 0));
        // 15 + 11 and 11 + 15 both give 26, where the black begins; the two cleared samples below
        // sum to 25, one diagonal further out.
        EXPECT_EQ(group.pixel(15, 11), qRgb(0, 0, 0));
        EXPECT_EQ(group.pixel(11, 15), qRgb(0, 0, 0));
        EXPECT_EQ(qAlpha(group.pixel(14, 11)), 0);
        EXPECT_EQ(qAlpha(group.pixel(10, 15)), 0);
    }
}

TEST(CommandImages, IndexOutOfRangeGivesABlankPicture) {
    // The nearest index on either side of the valid range and one far beyond it.
    for (int i : {-1, kCommandImageCount, 1000})
        for (bool group : {false, true}) {
            const QImage img = Picture(i, group);
            EXPECT_EQ(img.size(), QSize(16, 16)) << i;
            EXPECT_EQ(Painted(img), 0) << i;
        }
}

// A sheet of every picture, plain and group, four times enlarged, for
// looking at. Not in the test list; scripts/take-pictures runs it.
TEST(CommandImages, TakePictures) {
    const char* folder = std::getenv("TW_SHOTS");
    if (!folder) GTEST_SKIP() << "TW_SHOTS not set (scripts/take-pictures sets it)";
    constexpr int kCols = 10, kCell = 16 * 4 + 16;
    // Rounds up, so a last row that is not full still gets its space: 41 pictures would need (41 +
    // 9) / 10 = 5 rows.
    const int rows = (kCommandImageCount + kCols - 1) / kCols;
    QImage sheet(kCols * 2 * kCell, rows * kCell, QImage::Format_RGB32);
    sheet.fill(QColor(236, 236, 236));
    QPainter p(&sheet);
    for (int i = 0; i < kCommandImageCount; ++i)
        for (bool group : {false, true}) {
            // The bool adds 0 or 1 cell, which puts the group variant right of its plain one.
            // Index 12 with group true gives x = (2 * 2 + 1) * 80 + 4 = 404 and y = 1 * 80 + 4 =
            // 84.
            const int x = ((i % kCols) * 2 + group) * kCell + 4, y = (i / kCols) * kCell + 4;
            p.drawImage(QRect(x, y, 64, 64), Picture(i, group));
            p.setPen(Qt::darkGray);
            p.drawText(x, y + 76, QString::number(i));
        }
    p.end();
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(sheet.save(QDir(folder).filePath("command_images.png")));
}

}  // namespace
}  // namespace tw::toolbars
