// The recognizer's process-wide state (one owner, reset for tests): the open
// training files, the orientation list with its rotation tables, the weight
// and product tables, the generator of the training files' reserved words,
// what the preview drawers of the character, word or reference under
// verification read, the word dictionaries with their cost tables, and the
// touching-character patterns with their configuration and work bitmap.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <random>
#include <vector>

#include "recognition/icr/icr_records.h"
#include "recognition/icr/touch_split.h"
#include "recognition/icr/word_dictionary.h"

namespace icr {

struct IcrPreview {
    // The character under verification: normalisation centre and size; for
    // a word, its centre, preview size and the pixels of its frame.
    int cx = 0, cy = 0, size = 1;
    std::vector<gPoint> points;
    // The reference being walked by REDIT_TEXT_ICR_EDIT.
    const IcrRef* ref = nullptr;
};

struct IcrState {
    std::list<IcrFileEntry> files;  // most recently opened first
    int largestFileID = 0;          // largest id handed out while files were open

    std::vector<std::int16_t> orientations;
    std::vector<IcrRotTable> rotTables;  // in the order of the orientations

    bool tablesBuilt = false;
    int W[6][6] = {};                   // W[i][j] = (int)(255 / e^((i^2 + j^2) / 5))
    std::array<int, 256 * 256> P = {};  // P[a * 256 + b] = a * b

    std::minstd_rand reservedWords{1};
    IcrPreview preview;

    IcrWordState words;
    CrsegState touch;
};

IcrState& Icr();
// Closes every training file and forgets the orientations, tables and
// preview, unloads the dictionaries and the touching-character patterns and
// puts the default costs and configuration back (tests).
void ResetIcr();

// W and P, made once.
void EnsureTables();
// The cell (x', y') of the pattern that reference cell [j][k] is compared
// with under an orientation in degrees; either may lie outside 0..19.
struct RotatedCell {
    int x, y;
};
RotatedCell TurnCell(std::int16_t degrees, int j, int k);
IcrRotTable MakeRotTable(std::int16_t degrees);

// The trainable entry, or null.
IcrFileEntry* TrainableFile();

}  // namespace icr
