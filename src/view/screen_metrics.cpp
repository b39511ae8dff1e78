/*
 * Answers the metrics set for the whole process, or else works them out from the primary screen at
 * each call.
 */
#include "view/screen_metrics.h"

#include <QGuiApplication>
#include <QScreen>

namespace tw::view {

namespace {
ScreenMetrics& Set() {
    static ScreenMetrics set;
    return set;
}
}  // namespace

ScreenMetrics GetScreenMetrics() {
    if (Set().widthMm > 0 && Set().widthPixels > 0) return Set();
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a usable screen, 508 mm is 20 inches, and 1920 / 20 gives 96 pixels per inch.
    if (!screen || screen->geometry().width() <= 0) return {508.0, 1920.0};
    // Widget pixels, the unit the views draw in.
    const double pixels = screen->geometry().width();
    const double mm = screen->physicalSize().width();
    // Zero when no physical width is reported, which fails the range test below.
    const double density = mm > 0 ? pixels / (mm / 25.4) : 0;
    if (density >= 50 && density <= 600) return {mm, pixels};
    const double logical = screen->logicalDotsPerInchX() > 0 ? screen->logicalDotsPerInchX() : 96.0;
    return {pixels / logical * 25.4, pixels};
}

void SetScreenMetrics(const ScreenMetrics& metrics) { Set() = metrics; }

}  // namespace tw::view
