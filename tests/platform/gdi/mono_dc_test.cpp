/*
 * Draws on small 1-bit bitmaps through a MonoDc and compares the bits left set with pixel
 * coordinates worked out by hand. Mono gives the empty bitmap, SetBits reads it back after
 * drawing, and Span names an expected run within one row. The last test instead swaps the surface
 * factory, which is shared state, and puts the default back before it ends.
 */
#include "platform/gdi/mono_dc.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "platform/gdi/bitmap_surface.h"

namespace tw::gdi {
namespace {

using Bits = std::set<std::pair<int, int>>;

// A white-first (or black-first) 1-bit bitmap, all bits 0.
Dib Mono(int w, int h, bool blackFirst = false) {
    Dib d = Dib::Make(w, h, 1);
    const RGBQUAD white{255, 255, 255, 0}, black{0, 0, 0, 0};
    d.palette = {blackFirst ? black : white, blackFirst ? white : black};
    return d;
}

// The leftmost pixel is a byte's highest bit: x = 10 looks in byte 1 with mask 0x80 >> 2 = 0x20.
// Columns from the width on are not read, so row padding does not count.
Bits SetBits(const Dib& d) {
    Bits out;
    for (int y = 0; y < d.Rows(); ++y)
        for (int x = 0; x < d.width; ++x)
            if (d.Row(y)[x >> 3] & (0x80 >> (x & 7))) out.insert({x, y});
    return out;
}

Bits Span(int x0, int x1, int y) {
    Bits out;
    for (int x = x0; x < x1; ++x) out.insert({x, y});
    return out;
}

TEST(MonoDc, HorizontalRunsSetExactlyTheirBitsEitherWay) {
    // The runs meet byte edges in different ways: 7..9 straddles two bytes, 3..5 stays within one,
    // 8..16 fills exactly one, and 5..37 has a part byte at each end with three whole ones
    // between.
    const std::pair<int, int> runs[] = {{0, 1}, {7, 9}, {3, 5}, {8, 16}, {0, 40}, {39, 40}, {5, 37}};
    for (auto [x0, x1] : runs) {
        SCOPED_TRACE(std::to_string(x0) + ".." + std::to_string(x1));
        for (bool backwards : {false, true}) {
            Dib d = Mono(40, 3);
            MonoDc dc(d);
            dc.SelectPen({PS_SOLID, 1, RGB(0, 0, 0)});
            // LineTo leaves its end out: backwards the run ends at x0.
            if (backwards) {
                dc.MoveTo(x1 - 1, 1);
                dc.LineTo(x0 - 1, 1);
            } else {
                dc.MoveTo(x0, 1);
                dc.LineTo(x1, 1);
            }
            EXPECT_EQ(SetBits(d), Span(x0, x1, 1));
            EXPECT_EQ(dc.GetCurrentPosition(), (backwards ? Point{x0 - 1, 1} : Point{x1, 1}));
        }
    }
}

TEST(MonoDc, ColoursBecomeTheNearerPaletteEntry) {
    struct Case {
        COLORREF pen;
        bool blackFirst;
        bool set;
    };
    // The set flag means the bit becomes 1, not that the pixel turns dark: black is index 1 when
    // white comes first, index 0 otherwise. Red differs from black in one channel and from white
    // in two, so it counts as black.
    const Case cases[] = {
        {RGB(0, 0, 0), false, true},       {RGB(255, 0, 0), false, true},  {RGB(0, 0, 255), false, true},
        {RGB(255, 255, 0), false, false},  {RGB(255, 255, 255), false, false},
        {RGB(0, 0, 0), true, false},       {RGB(255, 255, 255), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pen);
        Dib d = Mono(8, 1, c.blackFirst);
        MonoDc dc(d);
        dc.SelectPen({PS_SOLID, 1, c.pen});
        dc.MoveTo(0, 0);
        dc.LineTo(8, 0);
        EXPECT_EQ(SetBits(d).size(), c.set ? 8u : 0u);
    }
}

TEST(MonoDc, RasterOperationsWorkOnTheBits) {
    Dib d = Mono(16, 1);
    MonoDc dc(d);
    dc.SelectPen({PS_SOLID, 1, RGB(0, 0, 0)});
    dc.MoveTo(0, 0);
    dc.LineTo(8, 0);
    struct Step {
        int rop2;
        int from, to;
        Bits after;
    };
    Bits firstHalf = Span(0, 8, 0);
    // Each step starts from the bits the one before left. XOR over 4..12 turns 0..8 into 0..4 and
    // 8..12, and the same again undoes it. The black pen is a 1 bit here, so R2_NOTCOPYPEN writes
    // 0, while R2_WHITE sets bits although index 1 is black.
    const Step steps[] = {
        {R2_XORPEN, 4, 12, []{ Bits b = Span(0, 4, 0); auto r = Span(8, 12, 0); b.insert(r.begin(), r.end()); return b; }()},
        {R2_XORPEN, 4, 12, firstHalf},
        {R2_NOP, 0, 16, firstHalf},
        {R2_NOT, 0, 16, Span(8, 16, 0)},
        {R2_NOTCOPYPEN, 0, 4, Span(8, 16, 0)},
        {R2_MERGEPEN, 0, 2, []{ Bits b = Span(8, 16, 0); auto r = Span(0, 2, 0); b.insert(r.begin(), r.end()); return b; }()},
        {R2_WHITE, 0, 16, Span(0, 16, 0)},
        {R2_BLACK, 0, 16, {}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.rop2);
        dc.SetROP2(s.rop2);
        dc.MoveTo(s.from, 0);
        dc.LineTo(s.to, 0);
        EXPECT_EQ(SetBits(d), s.after);
    }
}

TEST(MonoDc, ClipOriginAndFarLinesStayInsideTheBitmap) {
    Dib d = Mono(20, 20);
    MonoDc dc(d);
    dc.SelectPen({PS_SOLID, 1, RGB(0, 0, 0)});
    dc.SetViewportOrg(2, 3);
    dc.IntersectClipRect(0, 0, 10, 10);  // device 2..12 x 3..13
    dc.MoveTo(-1000000000, 0);
    dc.LineTo(1000000000, 0);
    EXPECT_EQ(SetBits(d), Span(2, 12, 3));
    d.bits.assign(d.bits.size(), 0);
    // A diagonal from far outside: cut to the bitmap, never walked pixel by pixel.
    dc.SelectClipRect(nullptr);
    dc.SetViewportOrg(0, 0);
    // The ends lie 4,000,000,000 apart, more than a 32-bit int holds, so cutting the line needs
    // wider arithmetic.
    dc.MoveTo(-2000000000, -2000000000);
    dc.LineTo(2000000000, 2000000000);
    Bits diagonal;
    for (int i = 0; i < 20; ++i) diagonal.insert({i, i});
    EXPECT_EQ(SetBits(d), diagonal);
}

TEST(MonoDc, RectanglesFillsAndBlits) {
    Dib d = Mono(10, 6);
    MonoDc dc(d);
    dc.SelectPen({PS_SOLID, 1, RGB(0, 0, 0)});
    dc.SelectBrush(Brush::Null());
    // Right and bottom are left out: columns 1 to 4, rows 1 to 3. The null brush keeps (2,2) and
    // (3,2) clear.
    ASSERT_TRUE(dc.Rectangle(1, 1, 5, 4));
    EXPECT_EQ(SetBits(d), (Bits{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {1, 2}, {4, 2}, {1, 3}, {2, 3}, {3, 3}, {4, 3}}));
    ASSERT_TRUE(dc.FillRect({0, 0, 10, 6}, Brush::Solid(RGB(255, 255, 255))));
    EXPECT_TRUE(SetBits(d).empty());
    ASSERT_TRUE(dc.PatBlt(2, 2, 3, 2, DSTINVERT));
    EXPECT_EQ(SetBits(d), (Bits{{2, 2}, {3, 2}, {4, 2}, {2, 3}, {3, 3}, {4, 3}}));
    ASSERT_TRUE(dc.PatBlt(0, 0, 10, 6, BLACKNESS));  // palette index 0
    EXPECT_TRUE(SetBits(d).empty());
    EXPECT_FALSE(dc.TextOut(0, 0, "A"));  // left to the installed back end
}

std::unique_ptr<BitmapSurface> Installed(Dib&) { return nullptr; }

TEST(BitmapSurface, OursUnlessTheProgramInstallsOne) {
    Dib mono = Mono(4, 4), colour = Dib::Make(4, 4, 32);
    EXPECT_NE(CreateBitmapSurface(mono), nullptr);
    EXPECT_EQ(MakeMonoSurface(colour), nullptr);
    InstallBitmapSurfaceFactory(Installed);
    EXPECT_EQ(CreateBitmapSurface(mono), nullptr);
    // Null brings the built-in surface back; otherwise later tests in this process would still get
    // Installed's null.
    InstallBitmapSurfaceFactory(nullptr);
    EXPECT_NE(CreateBitmapSurface(mono), nullptr);
}

}  // namespace
}  // namespace tw::gdi
