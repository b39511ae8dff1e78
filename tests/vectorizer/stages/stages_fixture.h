// Shared helpers of the raster-stage tests: a context per test, pixel sets
// turned into row sources, grabbed objects and frames, and frames read back.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "vectorizer/stages/frame.h"
#include "vectorizer/stages/grabber.h"
#include "vectorizer/stages/internal/frame_rows.h"
#include "vectorizer/store/context.h"

namespace tw::vr::stages_testing {

using Pixel = std::pair<int, int>;  // (x, row)
using Pixels = std::set<Pixel>;
using Values = std::map<Pixel, int>;

class StageTest : public ::testing::Test {
protected:
    StageTest() : ctx_(Config()), scope_(ctx_) {}
    static VrConfig Config() {
        VrConfig c;
        c.log_folder = ::testing::TempDir();
        return c;
    }
    VrContext ctx_;
    VrContextScope scope_;
};

// Pixels from a picture drawn with '#' (any other character is white);
// row r of the picture is row r + y0, column c is column c + x0.
inline Pixels FromArt(const std::vector<std::string>& art, int x0 = 0, int y0 = 0) {
    Pixels p;
    for (std::size_t r = 0; r < art.size(); ++r)
        for (std::size_t c = 0; c < art[r].size(); ++c)
            if (art[r][c] == '#') p.insert({static_cast<int>(c) + x0, static_cast<int>(r) + y0});
    return p;
}

// Rows 0 .. last row of the pixels in the row-source format.
inline std::vector<std::vector<std::int32_t>> RowsOf(const Pixels& pixels) {
    int last = -1;
    for (const Pixel& p : pixels) last = std::max(last, p.second);
    std::vector<std::vector<std::int32_t>> rows(static_cast<std::size_t>(last + 1));
    std::map<int, std::vector<int>> by_row;
    for (const Pixel& p : pixels) by_row[p.second].push_back(p.first);
    for (auto& [row, xs] : by_row) {
        std::sort(xs.begin(), xs.end());
        for (std::size_t i = 0; i < xs.size();) {
            std::size_t j = i;
            while (j + 1 < xs.size() && xs[j + 1] == xs[j] + 1) ++j;
            rows[row].push_back(xs[i]);
            rows[row].push_back(xs[j] + 1);
            i = j + 1;
        }
    }
    for (auto& r : rows) {
        r.push_back(-1);
        r.push_back(-1);
    }
    return rows;
}

inline VrRowSource SourceOf(const std::vector<std::vector<std::int32_t>>& rows) {
    auto next = std::make_shared<std::size_t>(0);
    return [&rows, next]() -> const std::int32_t* {
        if (*next >= rows.size()) return nullptr;
        return rows[(*next)++].data();
    };
}

inline VrGrabbedListPtr Grab(const Pixels& pixels) {
    auto rows = RowsOf(pixels);
    return VrObjectGrabber(SourceOf(rows), 0, 0, 1000, static_cast<std::int32_t>(rows.size()), 200.0);
}

// The frame of a connected pixel set.
inline VrFramePtr FrameOf(const Pixels& pixels) {
    VrGrabbedListPtr list = Grab(pixels);
    EXPECT_TRUE(list);
    if (!list) return nullptr;
    EXPECT_EQ(list->object_count, 1);
    return VrFrameCreator(*list->first);
}

// The frame of a pixel set with given values; pixels the grabber adds when
// it closes one-pixel gaps get 10.
inline VrFramePtr FrameWithValues(const Values& values) {
    Pixels p;
    for (const auto& [px, v] : values) p.insert(px);
    VrFramePtr frame = FrameOf(p);
    if (!frame) return frame;
    int row = frame->min_row;
    for (VrFrameRow* r = frame->first_row; r; r = r->next, ++row)
        frame_rows::ForEachRun(r, [&](VrFrameRun& run) {
            run.values = vrAllocZeroed<std::int16_t>(run.length);
            for (int i = 0; i < run.length; ++i) {
                auto it = values.find({run.start + i, row});
                run.values[i] = static_cast<std::int16_t>(it == values.end() ? 10 : it->second);
            }
        });
    return frame;
}

inline Values FrameWithValuesOf(const Pixels& p, int value) {
    Values v;
    for (const Pixel& px : p) v[px] = value;
    return v;
}

// Every pixel that has a value array, with its value (raw 16 bits).
inline Values ValuesOf(VrFrame* frame) {
    Values out;
    int row = frame->min_row;
    for (VrFrameRow* r = frame->first_row; r; r = r->next, ++row)
        frame_rows::ForEachRun(r, [&](VrFrameRun& run) {
            if (!run.values) return;
            for (int i = 0; i < run.length; ++i)
                out[{run.start + i, row}] = static_cast<std::uint16_t>(run.values[i]);
        });
    return out;
}

// Pixels whose value is not 0.
inline Pixels NonZero(const Values& v) {
    Pixels p;
    for (const auto& [px, val] : v)
        if (val != 0) p.insert(px);
    return p;
}

inline std::string Art(const Pixels& p) {
    if (p.empty()) return "(none)\n";
    int x0 = 1 << 30, x1 = -1, y0 = 1 << 30, y1 = -1;
    for (auto [x, y] : p) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
    std::string s;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) s += p.count({x, y}) ? '#' : '.';
        s += '\n';
    }
    return s;
}

}  // namespace tw::vr::stages_testing
