// A view for draw contexts in tests, and helpers over the recorded calls.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "entities/draw_context.h"
#include "platform/gdi/recording_dc.h"

namespace tw::testing {

// The overrides only read or write the public fields, so a test can prepare the view before a draw
// and read back afterwards what was stored in it.
class FakeView : public CDrawView {
public:
    // Independent of `visible`: changing one does not adjust the other, so a test that needs them
    // to agree has to set both.
    int whole = 1;
    CDRect visible{0, 0, 1000, 1000};
    gdi::Point scroll;
    gdi::Size client{1024, 768};
    double zoom = 1.0, centerX = 0.5, centerY = 0.5;
    int fit = 0;
    double extentX = 0, extentY = 0;

    int IsWholeSheetVisible() const override { return whole; }
    CDRect GetVisibleRect() const override { return visible; }
    gdi::Point GetScrollPosition() const override { return scroll; }
    gdi::Size GetClientSize() const override { return client; }
    double GetZoom() const override { return zoom; }
    void SetZoom(double z) override { zoom = z; }
    void GetCenter(double& x, double& y) const override { x = centerX, y = centerY; }
    void SetCenter(double x, double y) override { centerX = x, centerY = y; }
    int GetFitFlag() const override { return fit; }
    void SetFitFlag(int f) override { fit = f; }
    void GetExtent(double& x, double& y) const override { x = extentX, y = extentY; }
    void SetExtent(double x, double y) override { extentX = x, extentY = y; }
};

// The recorded calls that start with one of the prefixes, in order.
inline std::vector<std::string> Only(const gdi::RecordingDc& dc, std::initializer_list<const char*> prefixes) {
    // The outer loop runs over the calls, so the result keeps the recorded order whatever the
    // order of the prefixes.
    std::vector<std::string> out;
    for (const std::string& c : dc.Calls())
        for (const char* p : prefixes)
            if (c.rfind(p, 0) == 0) {
                out.push_back(c);
                // One match is enough. Without the break, a call starting with "ab" would be
                // listed twice for the prefixes "a" and "ab".
                break;
            }
    return out;
}

// Only the beginning of a call is compared, so a prefix that also begins a longer call name counts
// those calls too.
inline long Count(const gdi::RecordingDc& dc, const char* prefix) {
    return std::count_if(dc.Calls().begin(), dc.Calls().end(),
                         [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
}

}  // namespace tw::testing
