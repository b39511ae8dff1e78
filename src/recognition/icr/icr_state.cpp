// The recognizer's state and the tables built from the orientation list.
#include "recognition/icr/icr_state.h"

#include <cmath>

#include "recognition/icr/testing.h"

namespace icr {

IcrState& Icr() {
    static IcrState state;
    return state;
}

// W and P survive the reset, as they depend on no setting. Seeding with 1 restores the generator's
// initial state.
void ResetIcr() {
    IcrState& s = Icr();
    s.files.clear();
    s.largestFileID = 0;
    s.orientations.clear();
    s.rotTables.clear();
    s.reservedWords.seed(1);
    s.preview = {};
    s.words = IcrWordState{};
    s.touch = CrsegState{};
}

void EnsureTables() {
    IcrState& s = Icr();
    if (s.tablesBuilt) return;
    // Offsets 0 to 5 match the reach of Smooth; for example W[0][0] is 255 and W[1][1] is 170.
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) s.W[i][j] = static_cast<int>(255.0 / std::exp((i * i + j * j) / 5.0));
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) s.P[a * 256 + b] = a * b;
    s.tablesBuilt = true;
}

RotatedCell TurnCell(std::int16_t degrees, int j, int k) {
    // Single precision as the stored tables were made: the values must match
    // cell for cell, truncated toward zero.
    const float radians = static_cast<float>(degrees) / 180.0f * 3.141592654f;
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    // The turn is about the grid centre 9.5, and adding 10 makes truncation round to the nearest
    // cell. At 90 degrees cell [0][0] gives 0.5 and 19.5, so it maps to (0, 19).
    return {static_cast<int>((j - 9.5) * c + (k - 9.5) * s + 10), static_cast<int>((k - 9.5) * c - (j - 9.5) * s + 10)};
}

IcrRotTable MakeRotTable(std::int16_t degrees) {
    IcrRotTable t;
    t.orientation = degrees;
    for (int j = 0; j < kGrid; ++j)
        for (int k = 0; k < kGrid; ++k) {
            const RotatedCell r = TurnCell(degrees, j, k);
            const bool valid = r.x >= 0 && r.x < kGrid && r.y >= 0 && r.y < kGrid;
            // The index follows the grid[x][y] layout, so (0, 19) is stored as 19.
            t.cell[j * kGrid + k] = valid ? static_cast<std::int16_t>(r.x * kGrid + r.y) : std::int16_t{-1};
        }
    return t;
}

// The first match in list order wins if several files are trainable.
IcrFileEntry* TrainableFile() {
    for (IcrFileEntry& f : Icr().files)
        if (f.trainable) return &f;
    return nullptr;
}

}  // namespace icr

void icr_testing::SeedReservedWords(unsigned seed) { icr::Icr().reservedWords.seed(seed); }
