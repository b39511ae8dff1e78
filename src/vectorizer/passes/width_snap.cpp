// Allowed-width table, width snap and the width break of MAP polylines.
#include "vectorizer/passes/width_snap.h"

#include "vectorizer/store/context.h"
#include "vectorizer/store/error_report.h"

namespace tw::vr {

namespace {

struct VrWidthTable {
    std::uint8_t widths[8] = {};
    std::uint16_t count = 0;
};

VrWidthTable& Table() { return vrCtx().state<VrWidthTable>(); }

std::uint16_t WholePixels(const VrRecord* r) { return static_cast<std::uint16_t>(r->width / 5); }

}  // namespace

void Set_allowed_widths(const std::uint8_t* bytes, std::size_t count) {
    VrWidthTable& t = Table();
    std::uint16_t n = 0;
    for (std::size_t i = 0; i < count && n < 8 && bytes[i] != 255; ++i) t.widths[n++] = bytes[i];
    t.count = n;
}

std::uint16_t snap_val(std::uint16_t w) {
    const VrWidthTable& t = Table();
    const int n = t.count;
    if (n == 0) return w;
    if (w <= t.widths[0]) return t.widths[0];
    if (w >= t.widths[n - 1]) return t.widths[n - 1];
    int i = 1;
    while (i < n && w >= t.widths[i]) ++i;
    const int below = t.widths[i - 1];
    const int above = t.widths[i];
    return static_cast<std::uint16_t>(w - below < above - w ? below : above);
}

int Adjacent_snap_values(std::uint16_t a, std::uint16_t b) {
    const VrWidthTable& t = Table();
    for (int i = 0; i + 1 < t.count; ++i)
        if (t.widths[i] == a) return t.widths[i + 1] == b ? 1 : 0;
    Err_Rtn57("Adjacent_snap_values()");
}

int Width_break(const VrRecord* a, const VrRecord* b, int /*gap*/) {
    const std::uint16_t wA = WholePixels(a);
    const std::uint16_t wB = WholePixels(b);
    const std::uint16_t sA = snap_val(wA);
    const std::uint16_t sB = snap_val(wB);
    if (sA == sB) return 0;
    // Different snaps mean different widths, so the wider is at least 1 pixel.
    const VrRecord* wider = wA < wB ? b : a;
    const std::uint16_t wW = wA < wB ? wB : wA;
    const std::uint16_t wN = wA < wB ? wA : wB;
    const std::uint16_t sW = wA < wB ? sB : sA;
    const std::uint16_t sN = wA < wB ? sA : sB;
    // A wide piece shorter than ten times its width never cuts a chain.
    if (wider->pntlength / wW < 10) return 0;
    // Both measures lie between two neighbouring classes, each leaning toward the other.
    if (wW < sW && sN < wN && Adjacent_snap_values(sN, sW))
        return static_cast<double>(wW - wN) <= static_cast<double>(sW - sN) / 2 ? 0 : 1;
    return 1;
}

}  // namespace tw::vr
