// Centre-pixel marking through the pattern table and the two connection passes.
#include "vectorizer/stages/centre_line.h"

#include <algorithm>
#include <new>
#include <vector>

#include "vectorizer/stages/internal/frame_rows.h"
#include "vectorizer/store/context.h"
#include "vectorizer/store/error_report.h"
#include "vectorizer/store/store.h"

namespace tw::vr {

extern const std::uint8_t kVrCentreTable[821];

namespace {

using frame_rows::RowIndex;

constexpr const char* kSource = "SOURCE\\vrctrloc";
constexpr std::uint16_t kValueMask = 0x7FFF;

[[noreturn]] void NoMemory(int line, const char* message) {
    vrReportError(kSource, line, 6, VR_ERR_NO_MEMORY, message);
    throw VrFatalError(6, VR_ERR_NO_MEMORY, message);  // not reached
}

inline std::uint16_t U(std::int16_t v) { return static_cast<std::uint16_t>(v); }
inline std::int32_t Val(const std::int16_t* c) { return c ? U(*c) & kValueMask : 0; }
inline bool Marked(const std::int16_t* c) { return c && (U(*c) & kVrCentreMark); }
inline void Mark(std::int16_t* c) { *c = static_cast<std::int16_t>(U(*c) | kVrCentreMark); }

enum { kE, kNE, kN, kNW, kW, kSW, kS, kSE };

// The three rows around the one in hand.
struct Window {
    RowIndex up, mid, down;
    std::int16_t* at(int k, std::int32_t x) {
        switch (k) {
            case kE: return mid.cell(x + 1);
            case kNE: return up.cell(x + 1);
            case kN: return up.cell(x);
            case kNW: return up.cell(x - 1);
            case kW: return mid.cell(x - 1);
            case kSW: return down.cell(x - 1);
            case kS: return down.cell(x);
            default: return down.cell(x + 1);
        }
    }
};

void BuildWindow(Window& w, VrFrameRow* row) {
    w.up.clear();
    w.down.clear();
    if (row->prev) w.up.build(row->prev, true);
    w.mid.build(row, true);
    if (row->next) w.down.build(row->next, true);
}

// One marked pixel of the forward pass, with the leftward repeats kept on a
// stack instead of the call stack (a run can be thousands of pixels long).
void ForwardPixel(Window& w, std::int32_t x0, std::vector<std::int32_t>& stack) {
    stack.assign(1, x0);
    while (!stack.empty()) {
        const std::int32_t x = stack.back();
        std::int16_t* p = w.mid.cell(x);
        const std::int32_t v = Val(p);
        int m = 0;
        std::int32_t e = 0;
        for (int k = 0; k < 8; ++k) {
            const std::int16_t* c = w.at(k, x);
            if (Marked(c)) ++m;
            e = std::max(e, Val(c));
        }
        if (m == 0 && v == 10) {
            *p = static_cast<std::int16_t>(v);
            stack.pop_back();
            continue;
        }
        if (v < e) {
            std::int16_t* west = w.at(kW, x);
            const bool w_eq = west && Val(west) == e;
            if (w_eq && !Marked(west)) {
                Mark(west);
                stack.push_back(x - 1);
                continue;  // x comes round again after its west neighbour
            }
            std::int16_t* south = w.at(kS, x);
            std::int16_t* east = w.at(kE, x);
            const bool s_eq = south && Val(south) == e;
            const bool e_eq = east && Val(east) == e;
            if (s_eq) Mark(south);
            if (e_eq) Mark(east);
            if (!w_eq && !s_eq && !e_eq) {
                for (int k : {kSW, kSE}) {
                    std::int16_t* c = w.at(k, x);
                    if (c && Val(c) == e) Mark(c);
                }
            }
        }
        stack.pop_back();
    }
}

void BackwardPixel(Window& w, std::int32_t x0, std::vector<std::int32_t>& stack) {
    stack.assign(1, x0);
    while (!stack.empty()) {
        const std::int32_t x = stack.back();
        const std::int32_t v = Val(w.mid.cell(x));
        std::int32_t e = 0;
        for (int k = 0; k < 8; ++k) e = std::max(e, Val(w.at(k, x)));
        if (v < e) {
            std::int16_t* east = w.at(kE, x);
            const bool e_eq = east && Val(east) == e;
            if (e_eq && !Marked(east)) {
                Mark(east);
                stack.push_back(x + 1);
                continue;
            }
            std::int16_t* north = w.at(kN, x);
            std::int16_t* west = w.at(kW, x);
            const bool n_eq = north && Val(north) == e;
            const bool w_eq = west && Val(west) == e;
            if (n_eq) Mark(north);
            if (w_eq) Mark(west);
            if (!e_eq && !n_eq && !w_eq) {
                for (int k : {kNE, kNW}) {
                    std::int16_t* c = w.at(k, x);
                    if (c && Val(c) == e) Mark(c);
                }
            }
        }
        stack.pop_back();
    }
}

}  // namespace

void vrInitCentreTable(std::uint16_t* table) {
    for (int i = 0; i < kVrCentreTableEntries; ++i) table[i] = kVrCentreTable[i];
}

int vrCentreCode(std::int32_t u, const std::int32_t neighbours[8]) {
    int code = 0;
    for (int k = 7; k >= 0; --k) code = code * 3 + (u > neighbours[k] ? 0 : u == neighbours[k] ? 1 : 2);
    return code;
}

bool vrIsCentreCode(int code) {
    if (code < 0 || code >= kVrCentreTableEntries * 8) return false;
    return (kVrCentreTable[code >> 3] >> (7 - (code & 7))) & 1;
}

VrFramePtr vrCenterLocate(VrFramePtr frame) {
    if (!frame) return frame;
    std::vector<std::uint16_t> table;
    try {
        if (!frame_rows::Admit()) NoMemory(__LINE__, "VrCenterLocate - Insufficient memory");
        table.resize(kVrCentreTableEntries);
    } catch (const std::bad_alloc&) {
        NoMemory(__LINE__, "VrCenterLocate - Insufficient memory");
    }
    vrInitCentreTable(table.data());
    try {
        if (!frame_rows::Admit()) NoMemory(__LINE__, "vrCenterLocate - Insufficient memory");
        RowIndex up, down;
        for (VrFrameRow* row = frame->first_row; row; row = row->next) {
            down.clear();
            if (row->next) down.build(row->next, true);
            frame_rows::ForEachRun(row, [&](VrFrameRun& r) {
                if (!r.length || !r.values) return;
                for (int i = 0; i < r.length; ++i) {
                    const std::int32_t x = r.start + i;
                    const std::int32_t u = r.values[i];
                    const std::int32_t n[8] = {
                        i + 1 < r.length ? r.values[i + 1] : 0,  // E, not yet marked
                        Val(up.cell(x + 1)),
                        Val(up.cell(x)),
                        Val(up.cell(x - 1)),
                        i > 0 ? Val(&r.values[i - 1]) : 0,
                        down.value(x - 1),
                        down.value(x),
                        down.value(x + 1),
                    };
                    const int code = vrCentreCode(u, n);
                    if ((table[code >> 3] >> (7 - (code & 7))) & 1) Mark(&r.values[i]);
                }
            });
            up.build(row, true);
        }
    } catch (const std::bad_alloc&) {
        NoMemory(__LINE__, "vrCenterLocate - Insufficient memory");
    }
    return frame;
}

void vrConnectForward(VrFrame* frame) {
    Window w;
    std::vector<std::int32_t> stack;
    for (VrFrameRow* row = frame->first_row; row; row = row->next) {
        BuildWindow(w, row);
        for (const frame_rows::Span& s : w.mid.spans())
            for (std::int32_t x = s.start; x <= s.end; ++x)
                if (Marked(s.run->values + (x - s.start))) ForwardPixel(w, x, stack);
    }
}

void vrConnectBackward(VrFrame* frame) {
    Window w;
    std::vector<std::int32_t> stack;
    for (VrFrameRow* row = frame->last_row; row; row = row->prev) {
        BuildWindow(w, row);
        const auto& spans = w.mid.spans();
        for (auto it = spans.rbegin(); it != spans.rend(); ++it)
            for (std::int32_t x = it->end; x >= it->start; --x)
                if (Marked(it->run->values + (x - it->start))) BackwardPixel(w, x, stack);
    }
}

void vrKeepCentrePixels(VrFrameRow* row) {
    frame_rows::ForEachRun(row, [](VrFrameRun& r) {
        if (!r.length || !r.values) return;
        bool any = false;
        for (int i = 0; i < r.length; ++i) {
            if (Marked(&r.values[i])) {
                r.values[i] = static_cast<std::int16_t>(U(r.values[i]) & kValueMask);
                any = true;
            } else {
                r.values[i] = 0;
            }
        }
        if (!any) {
            vrFree(r.values);
            r.values = nullptr;
        }
    });
}

VrFramePtr vrConnect(VrFramePtr frame) {
    if (!frame) return frame;
    try {
        if (!frame_rows::Admit()) NoMemory(__LINE__, "vrConnect - Insufficient memory");
        vrConnectForward(frame.get());
        vrConnectBackward(frame.get());
    } catch (const std::bad_alloc&) {
        NoMemory(__LINE__, "vrConnect - Insufficient memory");
    }
    for (VrFrameRow* row = frame->first_row; row; row = row->next) vrKeepCentrePixels(row);
    return frame;
}

}  // namespace tw::vr
