// The word check of the assembled strings: each word is compared with the
// dictionaries by a weighted edit distance, corrected silently when it is
// close enough, and otherwise shown to the caller's word callback.
#pragma once

#include <string>
#include <vector>

#include "raster/edit_records.h"
#include "recognition/icr/string_assembly.h"
#include "recognition/icr/word_dictionary.h"

namespace icr {

inline constexpr float kNoMatch = 32767;

struct IcrEdit {
    float distance = kNoMatch;  // kNoMatch when every cell of a row reached the limit
    std::string corrected;      // the dictionary word fitted to the recognised one
};

// Weighted edit distance of recognised word r and dictionary word d; stops
// with kNoMatch once no cell of a row is below limit. Equal costs prefer
// insertion, then deletion, then substitution.
IcrEdit EditDistance(const std::string& r, const std::string& d, float limit, const IcrCostTables& costs);
// The same, also trying r without a final ".", "," or "-" at 0.1 more; when
// that is smaller the character is appended to its corrected word.
IcrEdit EditDistanceWithPunctuation(const std::string& r, const std::string& d, float limit,
                                    const IcrCostTables& costs);

struct IcrCandidate {
    float distance = kNoMatch;
    std::string text;    // the recognised word when nothing came closer
    int similarity = 0;  // 0-100
};

// The closest dictionary word of the general dictionary and the word lists.
IcrCandidate FindCandidate(const std::string& word, const IcrWordState& words);

struct IcrWordCheckOptions {
    int lowSim = 0;     // below: the proposal is the recognised word
    int highSim = 100;  // above: the proposal is taken without asking
    IcrWordVerifyFunction verify = nullptr;
};

// Rebuilds the strings of one orientation word by word. Raises
// std::bad_alloc.
void CheckWords(std::vector<IcrString>& strings, int orientation, const IcrWordCheckOptions& options);

}  // namespace icr
