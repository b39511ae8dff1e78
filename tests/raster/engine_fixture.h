// A small engine set-up for the command tests: a blank image, the whole
// image as viewport, a display that draws nothing, and pixel helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "raster/convert_hooks.h"
#include "raster/engine_state.h"
#include "raster/raster_edit.h"

namespace engine_test {

using Pixels = std::set<std::pair<int, int>>;  // (x, y)

inline void NoDraw(int, int, int) {}

class EngineTest : public testing::Test {
protected:
    void SetUp() override {
        tw::raster::ResetEngine();
        SetRasterConvertHooks({});
        SetRasterRecognizerHooks({});
    }
    void TearDown() override {
        tw::raster::ResetEngine();
        SetRasterConvertHooks({});
        SetRasterRecognizerHooks({});
    }

    // A blank image of w x h at 200 dpi with the whole image in view.
    void Create(int w, int h) {
        reditCreate c{double(w), double(h), 200, 200};
        ASSERT_EQ(RasterEdit(REDIT_CREATE, &c), 0);
        reditFunction f{};
        f.zoom = NoDraw;
        RasterEdit(REDIT_FUNCTION, &f);
        reditZoom z{{0, 0, double(w), double(h)}, h, w, 0, 0};
        RasterEdit(REDIT_ZOOM, &z);
    }

    static TPicture* Cur() { return tw::raster::Engine().current(); }
    static TPicture* Sel() { return tw::raster::Engine().selection(); }

    static void Fill(TPicture* p, int x1, int y1, int x2, int y2) {
        ASSERT_TRUE(FillRectangleTPicture(p, x1, y1, x2, y2, 1));
    }

    static Pixels Black(const TPicture* p) {
        Pixels out;
        for (int y = 0; y < p->rows; ++y)
            for (int x = 0; x < p->columns; ++x)
                if (TPicturePixelIsBlack(p, x, y)) out.insert({x, y});
        return out;
    }

    static Pixels Shifted(const Pixels& s, int dx, int dy) {
        Pixels out;
        for (auto [x, y] : s) out.insert({x + dx, y + dy});
        return out;
    }

    static Pixels Rect(int x1, int y1, int x2, int y2) {
        Pixels out;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) out.insert({x, y});
        return out;
    }

    static Pixels Union(Pixels a, const Pixels& b) {
        a.insert(b.begin(), b.end());
        return a;
    }

    static int Cmd(std::uint32_t command, void* record = nullptr) { return RasterEdit(command, record); }

    static int PickWindow(double x1, double y1, double x2, double y2) {
        gExtents w{x1, y1, x2, y2};
        return RasterEdit(REDIT_WINDOW, &w);
    }

    // A new selection in add mode.
    static void StartPick(std::uint32_t kind = REDIT_PICK_SELECT) {
        ASSERT_EQ(RasterEdit(kind, nullptr), 0);
        ASSERT_EQ(RasterEdit(REDIT_ADD, nullptr), 0);
    }
};

}  // namespace engine_test
