// Sequential thinning: marks in a pass are negative values, made final one
// row behind so that they still count as black for the row below.
#include "vectorizer/stages/thinning.h"

#include <new>

#include "vectorizer/stages/internal/frame_rows.h"
#include "vectorizer/store/context.h"
#include "vectorizer/store/error_report.h"
#include "vectorizer/store/store.h"

namespace tw::vr {

namespace {

using frame_rows::RowIndex;

constexpr const char* kSource = "SOURCE\\vrthin";

[[noreturn]] void NoMemory(int line) {
    vrReportError(kSource, line, 6, VR_ERR_NO_MEMORY, "VrThinning - Insufficient memory");
    throw VrFatalError(6, VR_ERR_NO_MEMORY, "VrThinning - Insufficient memory");  // not reached
}

enum { kE, kNE, kN, kNW, kW, kSW, kS, kSE };

bool DeletablePixel(const std::int32_t n[8]) {
    bool black[8];
    int black_count = 0;
    bool any_present = false;
    for (int k = 0; k < 8; ++k) {
        black[k] = n[k] != 0;
        black_count += black[k];
        any_present = any_present || n[k] > 0;
    }
    if (black[kE] && black[kN] && black[kW] && black[kS]) return false;
    if (black_count < 2) return false;
    if (!any_present) return false;
    if (vrConnectivityNumber(black) != 1) return false;
    if (n[kN] <= 0 && black[kN]) {
        bool b[8];
        for (int k = 0; k < 8; ++k) b[k] = black[k];
        b[kN] = false;
        if (vrConnectivityNumber(b) != 1) return false;
    }
    if (n[kW] <= 0 && black[kW]) {
        bool b[8];
        for (int k = 0; k < 8; ++k) b[k] = black[k];
        b[kW] = false;
        if (vrConnectivityNumber(b) != 1) return false;
    }
    return true;
}

// One pass; true when it deleted something.
bool ThinningPass(VrFrame* frame) {
    bool deleted = false;
    RowIndex up, mid, down;
    for (VrFrameRow* row = frame->first_row; row; row = row->next) {
        up.clear();
        down.clear();
        if (row->prev) up.build(row->prev, true);
        mid.build(row, true);
        if (row->next) down.build(row->next, true);
        for (const frame_rows::Span& s : mid.spans()) {
            std::int16_t* v = s.run->values;
            for (std::int32_t x = s.start; x <= s.end; ++x) {
                const int i = x - s.start;
                if (v[i] == 0) continue;
                const std::int32_t n[8] = {
                    x < s.end ? v[i + 1] : 0, up.value(x + 1), up.value(x),       up.value(x - 1),
                    i > 0 ? v[i - 1] : 0,     down.value(x - 1), down.value(x), down.value(x + 1),
                };
                if (DeletablePixel(n)) v[i] = static_cast<std::int16_t>(-v[i]);
            }
        }
        if (row->prev) deleted = vrFinishThinningRow(row->prev) || deleted;
    }
    if (frame->last_row) deleted = vrFinishThinningRow(frame->last_row) || deleted;
    return deleted;
}

}  // namespace

int vrConnectivityNumber(const bool black[8]) {
    int n = 0;
    for (int k = 0; k < 8; k += 2)
        if (!black[k] && (black[(k + 1) & 7] || black[(k + 2) & 7])) ++n;
    return n;
}

bool vrFinishThinningRow(VrFrameRow* row) {
    bool marks = false;
    frame_rows::ForEachRun(row, [&](VrFrameRun& r) {
        if (!r.length || !r.values) return;
        bool positive = false;
        for (int i = 0; i < r.length; ++i) {
            if (r.values[i] < 0) {
                r.values[i] = 0;
                marks = true;
            } else if (r.values[i] > 0) {
                positive = true;
            }
        }
        if (!positive) {
            vrFree(r.values);
            r.values = nullptr;
        }
    });
    return marks;
}

VrFramePtr VrThinning(VrFramePtr frame) {
    if (!frame) return frame;
    try {
        if (!frame_rows::Admit()) NoMemory(__LINE__);
        while (ThinningPass(frame.get())) {
        }
    } catch (const std::bad_alloc&) {
        NoMemory(__LINE__);
    }
    return frame;
}

}  // namespace tw::vr
