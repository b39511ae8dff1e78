#include "app/splash.h"

#include <gtest/gtest.h>

#include <QImage>

#include "support/qt_print.h"

namespace tw::app {
namespace {

// The colour of the picture at a point of a window of the given size, as a
// stretch of the whole picture onto it shows it.
QColor Expected(const QImage& picture, QSize window, QPoint at) {
    return picture.pixelColor(at.x() * picture.width() / window.width(), at.y() * picture.height() / window.height());
}

bool Near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 60;
}

TEST(Splash, ThePictureFillsTheWindowAtAnySize) {
    CSplashDlg splash;
    auto* button = splash.findChild<SplashPicture*>("3279");
    ASSERT_NE(button, nullptr);
    ASSERT_FALSE(button->Picture().isNull());
    const QImage picture = button->Picture().toImage();
    for (QSize size : {splash.size(), QSize(500, 300), QSize(200, 120)}) {
        splash.setFixedSize(size);
        const QImage shot = splash.grab().toImage();
        EXPECT_EQ(button->geometry(), splash.rect());
        for (QPoint p : {QPoint(3, 3), QPoint(size.width() - 4, size.height() - 4), QPoint(size.width() * 3 / 4, size.height() / 2),
                         QPoint(size.width() / 8, size.height() / 3)})
            EXPECT_TRUE(Near(shot.pixelColor(p), Expected(picture, size, p))) << size.width() << " " << p.x() << "," << p.y();
    }
}

TEST(Splash, IsACaptionlessWindowOnTop) {
    CSplashDlg splash;
    EXPECT_EQ(splash.objectName(), "382");
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(splash.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_GT(splash.width(), splash.height());
}

}  // namespace
}  // namespace tw::app
