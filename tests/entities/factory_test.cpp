/*
 * Checks CreateElement, the colour that GetDrawColor picks, and the installed draw bodies. The
 * colour test fills the pen palette with distinct numbers, so a result tells which entry was used;
 * its input comes from element fields, entity settings and a CDrawContext that points at a
 * RecordingDc. Palette, settings and draw bodies are global, so the tests restore them.
 */
#include "entities/factory.h"

#include <gtest/gtest.h>

#include "entities/draw_context.h"
#include "entities/pen_palette.h"
#include "entities/services.h"
#include "fixtures.h"

namespace tw {
namespace {

TEST(Factory, MakesEveryListedKind) {
    for (std::int32_t type : {1, 2, 3, 4, 5, 6, 7, 8, 9, 101, 199604}) {
        std::unique_ptr<CElement> e = CreateElement(type);
        ASSERT_TRUE(e) << type;
        EXPECT_EQ(e->GetType(), type);
        EXPECT_EQ(e->m_flags, 0);
        EXPECT_EQ(e->m_layer, 0);
        EXPECT_EQ(e->m_color, 0);
    }
    // An unknown kind gives null, not an exception, so callers have to check the pointer.
    for (std::int32_t type : {0, 10, 17, 100, -1}) EXPECT_EQ(CreateElement(type), nullptr) << type;
    auto poly = CreateElement(ELEM_POLY);
    EXPECT_EQ(static_cast<CElemPoly&>(*poly).IsOpen(), 1);
}

class DrawColorTest : public ::testing::Test {
protected:
    void SetUp() override { ResetEntitySettings(); }
    void TearDown() override {
        ResetEntitySettings();
        GetPenPalette().Fill(false);
    }
    gdi::COLORREF Entry(int i) const { return GetPenPalette().m_colors[static_cast<std::size_t>(i)]; }
    testing::RecordingDc dc;
};

TEST_F(DrawColorTest, Cases) {
    // Distinct entries so that every answer is recognisable.
    for (int i = 0; i < kPaletteSize; ++i) GetPenPalette().m_colors[static_cast<std::size_t>(i)] = 1000 + i;
    // entry is the palette index expected. Colour 5 gives 5 in vector mode; in raster mode it
    // gives 4 when selected and 17 when not, but 5 again when printing. Colours -1 and 17 fall
    // back to 10, while 16 is still valid. Dimming needs a layer other than currentLayer: layer 2
    // gives 20 with current layer 0, and 5 with current layer 2.
    struct Case {
        const char* what;
        int colour, layer, flags;
        int vectorMode, currentLayer;
        bool printing, bandPass, vectorsAfterBands;
        int dimming, dark;
        int entry;
    } cases[] = {
        {"plain", 5, 0, 0, 1, 0, false, false, false, 0, 0, 5},
        {"selected in raster mode", 5, 0, EF_SELECTED, 0, 0, false, false, false, 0, 0, 4},
        {"raster mode is grey", 5, 0, 0, 0, 0, false, false, false, 0, 0, 17},
        {"raster mode printing", 5, 0, 0, 0, 0, true, false, false, 0, 0, 5},
        {"colour 17", 17, 0, 0, 1, 0, false, false, false, 0, 0, 10},
        {"negative colour", -1, 0, 0, 1, 0, false, false, false, 0, 0, 10},
        {"other layer dimmed", 5, 2, 0, 1, 0, false, false, false, 1, 0, 20},
        {"same layer not dimmed", 5, 2, 0, 1, 2, false, false, false, 1, 0, 5},
        {"dimmed grey", 16, 2, 0, 1, 0, false, false, false, 1, 0, 16},
        {"vectors after bands", 5, 0, 0, 1, 0, false, true, true, 0, 0, 0},
        {"band pass alone", 5, 0, 0, 1, 0, false, true, false, 0, 0, 5},
        {"printed dark colour 0", 0, 0, 0, 1, 0, true, false, false, 0, 1, 14},
        {"printed dark colour 15", 15, 0, 0, 1, 0, true, false, false, 0, 1, 0},
        {"screen dark colour 0", 0, 0, 0, 1, 0, false, false, false, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CElemLine e;
        e.m_color = c.colour;
        e.m_layer = c.layer;
        e.m_flags = c.flags;
        GetEntitySettings().colors.vectorColorMode = c.dimming;
        GetEntitySettings().colors.darkBackground = c.dark;
        dc.printing = c.printing;
        CDrawContext ctx;
        ctx.m_pDC = &dc;
        ctx.m_bVectorMode = c.vectorMode;
        ctx.m_nCurLayer = c.currentLayer;
        ctx.m_bBandPass = c.bandPass;
        ctx.m_bVectorsAfterBands = c.vectorsAfterBands;
        EXPECT_EQ(e.GetDrawColor(&ctx), Entry(c.entry));
    }
}

TEST(DrawBodies, InstalledBodiesAreCalled) {
    int calls = 0;
    // The lambda refers to the local variable calls, so ResetDrawBodies has to run before the test
    // ends. Draw passes on the body's return value and answers 0 for a kind without one.
    InstallDrawBody(ELEM_FILL, [&](CElement& e, CDrawContext*) {
        ++calls;
        return e.GetType();
    });
    CElemFill fill;
    EXPECT_EQ(fill.Draw(nullptr), ELEM_FILL);
    EXPECT_EQ(CElemMeasure().Draw(nullptr), 0);
    ResetDrawBodies();
    EXPECT_EQ(fill.Draw(nullptr), 0);
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace tw
