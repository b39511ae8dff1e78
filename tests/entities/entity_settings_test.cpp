/*
 * Checks how user settings reach the entity layer: HatchBlocksFromList cuts a flat list into
 * blocks, and InstallEntitySettings carries the current settings into EntitySettings, the pen
 * palette and the angle snap. These targets are global, so the second test puts them back at its
 * end.
 */
#include "entities/entity_settings.h"

#include <gtest/gtest.h>

#include "entities/pen_palette.h"
#include "entities/services.h"
#include "geometry/angle_snap.h"
#include "settings/settings.h"

namespace tw {
namespace {

TEST(EntitySettings, HatchBlocksTakeTheirSlicesOfTheList) {
    // The default list gives the entity model's own default blocks.
    EXPECT_EQ(HatchBlocksFromList(settings::kHatchDefaults), EntitySettings::DefaultHatchBlocks());
    // Each value equals its index, so the expected numbers name the list position that a block
    // entry was taken from.
    double list[28];
    for (int i = 0; i < 28; ++i) list[i] = i;
    const auto b = HatchBlocksFromList(list);
    EXPECT_EQ(b[3][0], 6);  // "ダブル" takes values 6, 8, 7 in this order
    EXPECT_EQ(b[3][1], 8);
    EXPECT_EQ(b[3][2], 7);
    EXPECT_EQ(b[10][1], 13);
    EXPECT_EQ(b[14][1], 26);
    EXPECT_EQ(b[15][0], 27);
    EXPECT_EQ(b[0][0], 0);
}

TEST(EntitySettings, InstalledFromTheSettings) {
    settings::ResetSettings();
    ResetEntitySettings();
    settings::Settings& s = settings::CurrentSettings();
    s.colors[2] = 6;
    s.colors[4] = 1;
    s.hatch[0] = 30;
    s.speckleWidth = 2.5;
    s.pointMode.searchSize = 2;
    s.lineDeg = 30.0;
    InstallEntitySettings();
    const EntitySettings& e = GetEntitySettings();
    EXPECT_EQ(GetPenPalette().m_nSelectionIndex, 6);
    EXPECT_EQ(e.colors.darkBackground, 1);
    // The scheme is chosen once, at start-up: installing keeps the colours.
    EXPECT_FALSE(GetPenPalette().IsDark());
    EXPECT_EQ(GetPenPalette().Color(0), gdi::RGB(0, 0, 0));
    EXPECT_EQ(e.hatchDefaults[1][0], 30);
    EXPECT_EQ(e.smallWidth, 2.5);
    EXPECT_EQ(e.smallHeight, 5.0);
    EXPECT_EQ(e.pointSearchArea, 2);
    EXPECT_EQ(GetLineDeg(), 30.0) << "the angle snap's step";
    // Search size 2 went through unchanged, whereas 7 is replaced by 1. e is a reference, so it
    // shows the second installation without being fetched again.
    s.pointMode.searchSize = 7;
    InstallEntitySettings();
    EXPECT_EQ(e.pointSearchArea, 1);
    settings::ResetSettings();
    ResetEntitySettings();
    ResetLineDeg();
    GetPenPalette().Fill(false);
}

}  // namespace
}  // namespace tw
