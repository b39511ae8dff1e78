// The palette's schemes from the "Colors" setting and the pen cache.
#include "entities/pen_palette.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/gdi/recording_dc.h"
#include "settings/settings_test_support.h"

namespace tw {
namespace {

class PenPaletteTest : public settings::testing::AppFolderTest {
protected:
    void TearDown() override {
        // The palette and the pen cache outlive a test. They go back to the light scheme and an
        // empty cache so that later tests do not inherit a dark palette or a pen tied to a
        // destroyed device context.
        GetPenPalette().Fill(false);
        GetPenCache() = PenCache{};
        settings::testing::AppFolderTest::TearDown();
    }
    // Only calls that begin with the prefix count, so a name inside another call's arguments is
    // ignored.
    static long Count(const gdi::RecordingDc& dc, const std::string& prefix) {
        return std::count_if(dc.Calls().begin(), dc.Calls().end(),
                             [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    }
};

TEST_F(PenPaletteTest, TheColorsSettingChoosesTheScheme) {
    struct Case {
        const char* what;
        const char* file;
        bool dark;
    } cases[] = {
        {"missing", "", false},
        {"four numbers", "[TracewrightSettings]\nColors=0,0,4,12\n", false},
        {"fifth value 0", "[TracewrightSettings]\nColors=0,0,4,12,0\n", false},
        {"fifth value 1", "[TracewrightSettings]\nColors=0,0,4,12,1\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetSettingsText(c.file);
        // The palette reads the setting only here, so the text has to be in place first. Only a
        // fifth value of 1 turns the dark scheme on; a missing or short list falls back to light.
        InitColorPalette();
        const CPenPalette& p = GetPenPalette();
        EXPECT_EQ(p.IsDark(), c.dark);
        EXPECT_EQ(p.Color(0), c.dark ? gdi::RGB(255, 255, 255) : gdi::RGB(0, 0, 0));
        EXPECT_EQ(p.m_backgroundBrush, gdi::Brush::Solid(c.dark ? gdi::RGB(0, 0, 0) : gdi::RGB(255, 255, 255)));
        // Index 25 still has a colour of its own, which makes 26 the first index outside.
        EXPECT_EQ(p.Color(25), c.dark ? gdi::RGB(80, 80, 80) : gdi::RGB(192, 192, 192));
        EXPECT_EQ(p.Color(21), c.dark ? gdi::RGB(0, 51, 102) : gdi::RGB(204, 236, 255));
        // From here to the end of the loop the values are the same in both schemes.
        EXPECT_EQ(p.m_xorPen, (gdi::Pen{gdi::PS_DOT, 0, gdi::RGB(255, 0, 0)}));
        EXPECT_EQ(p.GetPen(2), (gdi::Pen{gdi::PS_SOLID, 1, gdi::RGB(255, 0, 0)}));
        EXPECT_EQ(p.m_nSelectionIndex, 4);
        EXPECT_EQ(p.m_nVectorIndex, 10);
    }
    // An index outside the palette takes the vector colour.
    EXPECT_EQ(GetPenPalette().Color(26), GetPenPalette().Color(10));
    EXPECT_EQ(GetPenPalette().Color(-1), GetPenPalette().Color(10));
}

TEST_F(PenPaletteTest, PensAreMadeOnlyWhenColourStyleOrWidthChange) {
    gdi::RecordingDc dc;
    ResetPenCache(dc, gdi::RGB(1, 2, 3), 1, gdi::PS_SOLID);
    // Drops the calls made by the reset itself, so the comparison below sees only the new pen.
    dc.ClearCalls();
    // A dashed line type at width 5: one dashed pen of width 0.
    SetPenStyle(dc, 1, 5);
    EXPECT_EQ(dc.Calls(), (std::vector<std::string>{"SelectPen(style=1,width=0,color=0x030201)"}));
    // Dashed pens have width 0 whatever is asked for, so going from 5 to 9 changes nothing and no
    // second pen is made.
    SetPenStyle(dc, 1, 9);
    EXPECT_EQ(Count(dc, "SelectPen"), 1);
    // Solid: width 1 is 0, a repeat makes nothing.
    SetPenStyle(dc, 0, 1);
    SetPenStyle(dc, 0, 1);
    EXPECT_EQ(dc.Calls().back(), "SelectPen(style=0,width=0,color=0x030201)");
    EXPECT_EQ(Count(dc, "SelectPen"), 2);
    // The same colour again is answered from the cache. A new one makes a pen and also sets the
    // text colour.
    SetPenColor(dc, gdi::RGB(1, 2, 3));
    EXPECT_EQ(Count(dc, "SelectPen"), 2);
    SetPenColor(dc, gdi::RGB(9, 9, 9));
    EXPECT_EQ(dc.GetTextColor(), gdi::RGB(9, 9, 9));
    EXPECT_EQ(dc.GetCurrentPen(), (gdi::Pen{gdi::PS_SOLID, 0, gdi::RGB(9, 9, 9)}));
    // Another device context does not hold the cached pen: it gets one.
    gdi::RecordingDc other;
    SetPenColor(other, gdi::RGB(9, 9, 9));
    EXPECT_EQ(other.GetCurrentPen(), (gdi::Pen{gdi::PS_SOLID, 0, gdi::RGB(9, 9, 9)}));
}

}  // namespace
}  // namespace tw
