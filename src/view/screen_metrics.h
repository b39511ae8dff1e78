// The screen's width in millimetres and in pixels, behind the document's
// pick size on the screen (m_dScreenFactor). Taken from the screen; tests
// and virtual displays (whose millimetres are invented) set them.
#pragma once

namespace tw::view {

struct ScreenMetrics {
    double widthMm = 0;
    double widthPixels = 0;
};

// The set metrics, else the primary screen's: its physical width when the
// screen reports a plausible pixel density (50 to 600 per inch), else its
// width at the logical density.
ScreenMetrics GetScreenMetrics();
// Zero values: the screen's again.
void SetScreenMetrics(const ScreenMetrics& metrics);

}  // namespace tw::view
