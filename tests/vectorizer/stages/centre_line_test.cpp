#include "vectorizer/stages/centre_line.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "vectorizer/stages/stages_fixture.h"
#include "vectorizer/store/error_report.h"

namespace tw::vr {
namespace {

using namespace stages_testing;

constexpr int kLower = 0, kEqual = 1, kHigher = 2;

std::array<int, 8> Digits(int code) {
    std::array<int, 8> d{};
    for (int k = 0; k < 8; ++k, code /= 3) d[k] = code % 3;
    return d;
}

int Higher(int code) {
    int h = 0;
    for (int t : Digits(code)) h += t == kHigher;
    return h;
}

std::vector<std::uint16_t> Table() {
    std::vector<std::uint16_t> t(kVrCentreTableEntries, 0xABCD);
    vrInitCentreTable(t.data());
    return t;
}

bool Bit(const std::vector<std::uint16_t>& t, int code) { return (t[code / 8] >> (7 - code % 8)) & 1; }

// The rule the table is built from, written out independently.
int Arcs(const std::array<int, 8>& d, int what) {
    int n = 0, total = 0;
    for (int k = 0; k < 8; ++k) {
        total += d[k] == what;
        n += d[k] == what && d[(k + 7) % 8] != what;
    }
    return total == 8 ? 1 : n;
}

bool Rule(int code) {
    const auto d = Digits(code);
    int lower = 0, equal = 0, h = 0;
    for (int t : d) {
        lower += t == kLower;
        equal += t == kEqual;
        h += t == kHigher;
    }
    if (lower && Arcs(d, kLower) >= 2) return true;
    if (h == 0) {
        if ((equal == 4 || equal == 5) && Arcs(d, kEqual) == 1) {
            if (equal == 4) return false;
            int first = 0;
            while (!(d[first] == kEqual && d[(first + 7) % 8] != kEqual)) ++first;
            const int middle = (first + 2) % 8;
            return middle == 6 || middle == 0;  // S or E
        }
        return true;
    }
    if (h == 1) {
        if (lower == 0) return false;
        if (lower > 5) return true;
        int j = 0;
        while (d[j] != kHigher) ++j;
        int ccw = 0, cw = 0;
        while (d[(j + 1 + ccw) % 8] == kEqual) ++ccw;
        while (d[(j + 7 - cw) % 8] == kEqual) ++cw;
        return std::abs(ccw - cw) > 1;
    }
    int slope = 0;
    for (int k = 0; k < 4; ++k) {
        slope += (d[k] == kHigher && d[k + 4] == kLower) || (d[k] == kLower && d[k + 4] == kHigher);
    }
    if (h == 2) {
        if (lower == 0) return false;
        int a = 0;  // the first of two adjacent higher neighbours, going counter-clockwise
        while (!(d[a] == kHigher && d[(a + 1) % 8] == kHigher)) {
            if (++a == 8) return true;
        }
        return !(d[(a + 7) % 8] == kEqual && d[(a + 2) % 8] == kEqual && lower >= 3);
    }
    if (h == 3) return slope < 2;
    if (h == 4) {
        bool even_high = true, odd_high = true;
        for (int k = 0; k < 8; ++k) {
            even_high = even_high && d[k] == (k % 2 == 0 ? kHigher : kEqual);
            odd_high = odd_high && d[k] == (k % 2 == 1 ? kHigher : kEqual);
        }
        return even_high || odd_high;
    }
    return false;
}

TEST(VrCentreTable, LayoutAndTail) {
    auto t = Table();
    for (std::uint16_t e : t) EXPECT_LE(e, 0xFF);
    for (int code = 6561; code < 6568; ++code) EXPECT_FALSE(Bit(t, code)) << code;
    for (int code = 0; code < 6561; ++code) EXPECT_EQ(Bit(t, code), vrIsCentreCode(code)) << code;
}

TEST(VrCentreTable, SetCodesInAll) {
    auto t = Table();
    int set = 0;
    for (int code = 0; code < 6561; ++code) set += Bit(t, code);
    EXPECT_EQ(set, 5398);
}

TEST(VrCentreTable, CountsByNumberOfHigherNeighbours) {
    auto t = Table();
    std::array<int, 9> set{}, all{};
    for (int code = 0; code < 6561; ++code) {
        ++all[Higher(code)];
        set[Higher(code)] += Bit(t, code);
    }
    EXPECT_EQ(set, (std::array<int, 9>{242, 960, 1740, 1664, 604, 168, 20, 0, 0}));
    EXPECT_EQ(all, (std::array<int, 9>{256, 1024, 1792, 1792, 1120, 448, 112, 16, 1}));
}

TEST(VrCentreTable, TellingCodes) {
    auto t = Table();
    const std::vector<std::pair<int, bool>> telling = {
        {0, true},     {3280, true},  {82, true},   {738, true},  {246, true},  {2214, true}, {81, true},
        {18, true},    {1476, true},  {164, true},  {160, false}, {6400, false}, {1440, false}, {5120, false},
        {121, false},  {3241, true},  {1089, false}, {2929, true}, {6560, false},
    };
    for (auto [code, centre] : telling) EXPECT_EQ(Bit(t, code), centre) << code;
}

TEST(VrCentreTable, UnsetCodesWithoutAHigherNeighbour) {
    auto t = Table();
    std::vector<int> unset;
    for (int code = 0; code < 6561; ++code)
        if (Higher(code) == 0 && !Bit(t, code)) unset.push_back(code);
    EXPECT_EQ(unset, (std::vector<int>{40, 120, 121, 360, 363, 1080, 1089, 2200, 2227, 2920, 3160, 3163, 3240, 3267}));
}

TEST(VrCentreTable, FollowsItsRule) {
    auto t = Table();
    for (int code = 0; code < 6561; ++code) EXPECT_EQ(Bit(t, code), Rule(code)) << code;
}

TEST(VrCentreTable, CodeOfANeighbourhood) {
    // Order E, NE, N, NW, W, SW, S, SE; u = 20.
    const std::int32_t ridge[8] = {20, 10, 10, 10, 20, 10, 10, 10};
    EXPECT_EQ(vrCentreCode(20, ridge), 82);
    const std::int32_t valley[8] = {30, 30, 30, 30, 30, 30, 30, 30};
    EXPECT_EQ(vrCentreCode(20, valley), 6560);
}

class VrCentreTest : public StageTest {
protected:
    Pixels Centre(const Pixels& p) {
        VrFramePtr f = vrConnect(vrCenterLocate(VrDistTransform(FrameOf(p))));
        return NonZero(ValuesOf(f.get()));
    }
};

Pixels Rect(int x0, int y0, int w, int h) {
    Pixels p;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) p.insert({x, y});
    return p;
}

Pixels Row(int y, int x0, int x1) { return Rect(x0, y, x1 - x0 + 1, 1); }

TEST_F(VrCentreTest, BarsKeepTheirCentreLine) {
    // Three high (rows 4-6, columns 2-31): only the middle row, whose end
    // pixels have one equal neighbour and fall away on all other sides.
    EXPECT_EQ(Centre(Rect(2, 4, 30, 3)), Row(5, 3, 30)) << Art(Centre(Rect(2, 4, 30, 3)));
    EXPECT_EQ(Centre(Rect(4, 2, 3, 30)), Rect(5, 3, 1, 28)) << Art(Centre(Rect(4, 2, 3, 30)));
    // Two high: the upper row, and at each end the pixel below it. Those
    // corners have no higher neighbour and three equal ones in a row, and the
    // codes without a higher neighbour that are not centre codes are the
    // fourteen plateau edges, which they are not.
    Pixels two_high = Row(4, 2, 31);
    two_high.insert({2, 5});
    two_high.insert({31, 5});
    EXPECT_EQ(Centre(Rect(2, 4, 30, 2)), two_high) << Art(Centre(Rect(2, 4, 30, 2)));
    // Two wide: the left column, and the right pixel at each end.
    Pixels two_wide = Rect(7, 1, 1, 30);
    two_wide.insert({8, 1});
    two_wide.insert({8, 30});
    EXPECT_EQ(Centre(Rect(7, 1, 2, 30)), two_wide) << Art(Centre(Rect(7, 1, 2, 30)));
    Pixels one = Centre(Rect(0, 0, 25, 1));  // one thick: all of it
    for (int x = 1; x < 24; ++x) EXPECT_TRUE(one.count({x, 0})) << x;
    Pixels diagonal;
    for (int i = 0; i < 20; ++i) diagonal.insert({i, i});
    Pixels one_diagonal = Centre(diagonal);
    for (int i = 1; i < 19; ++i) EXPECT_TRUE(one_diagonal.count({i, i})) << i;
}

// A filled disc's distances form a cone: only its top is a centre pixel, so
// no ring of marks can close around a hole.
TEST_F(VrCentreTest, FilledDiscKeepsItsCentre) {
    for (int r : {3, 5, 8, 12, 20}) {
        Pixels disc;
        for (int y = -r; y <= r; ++y)
            for (int x = -r; x <= r; ++x)
                if (x * x + y * y <= r * r) disc.insert({x + 30, y + 30});
        EXPECT_EQ(Centre(disc), (Pixels{{30, 30}})) << r << "\n" << Art(Centre(disc));
    }
}

TEST_F(VrCentreTest, CentreValuesAreTheDistances) {
    VrFramePtr f = vrConnect(vrCenterLocate(VrDistTransform(FrameOf(Rect(0, 0, 40, 5)))));
    Values v = ValuesOf(f.get());
    EXPECT_EQ(v.at({20, 2}), 30);
    EXPECT_EQ(v.count({20, 0}), 0u);  // the border row keeps no centre pixel and loses its array
    for (const auto& [p, value] : v) EXPECT_LT(value, 0x8000);
}

TEST_F(VrCentreTest, LoneRimMarkIsCleared) {
    // A plus sign of value-10 pixels with only the centre marked.
    Values values = {{{5, 4}, 10}, {{4, 5}, 10}, {{5, 5}, 10 | 0x8000}, {{6, 5}, 10}, {{5, 6}, 10}};
    VrFramePtr f = FrameWithValues(values);
    vrConnectForward(f.get());
    EXPECT_EQ(ValuesOf(f.get()).at({5, 5}), 10);
}

TEST_F(VrCentreTest, RunsWithoutCentrePixelsLoseTheirArrays) {
    // Two rows of 20 under a single pixel: row 0's run keeps nothing marked.
    Values values;
    values[{10, 0}] = 10;
    for (int x = 0; x < 20; ++x) values[{x, 1}] = 10 | (x == 5 ? 0x8000 : 0);
    VrFramePtr f = FrameWithValues(values);
    for (VrFrameRow* r = f->first_row; r; r = r->next) vrKeepCentrePixels(r);
    EXPECT_EQ(f->first_row->runs[0].values, nullptr);
    ASSERT_NE(f->last_row->runs[0].values, nullptr);
    EXPECT_EQ(f->last_row->runs[0].values[5], 10);
    EXPECT_EQ(f->last_row->runs[0].values[6], 0);
}

TEST_F(VrCentreTest, OutOfMemoryFreesTheFrame) {
    VrGrabbedListPtr list = Grab(Rect(0, 0, 30, 9));
    const std::size_t held = ctx_.heap.live_blocks();
    bool completed = false;
    for (long n = 1; !completed && n < 200; ++n) {
        ctx_.heap.fail_allocation(n);
        try {
            VrFramePtr f = vrConnect(vrCenterLocate(VrDistTransform(VrFrameCreator(*list->first))));
            completed = true;
        } catch (const VrFatalError& e) {
            EXPECT_EQ(e.code(), VR_ERR_NO_MEMORY);
        }
        ctx_.heap.fail_allocation(0);
        EXPECT_EQ(ctx_.heap.live_blocks(), held);
    }
    EXPECT_TRUE(completed);
}

}  // namespace
}  // namespace tw::vr
