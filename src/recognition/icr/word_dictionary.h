// Word dictionaries of the word check and the cost tables of its weighted
// edit distance: the general dictionary, the word lists (one of them the
// trained dictionary), the similarity file, and the dictionary files read and
// written as bytes (code page 932 stays as it is).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace icr {

// Class codes inside dictionary words, written "\a", "\c" and "\d" in the
// files.
inline constexpr char kAnyLetter = 1;
inline constexpr char kAnyCharacter = 3;
inline constexpr char kAnyDigit = 4;

// A recognised word ending with one of these also matches the dictionary
// word without it, at 0.1 more.
inline bool IsWordPunctuation(char c) { return c == '.' || c == ',' || c == '-'; }

inline constexpr std::size_t kMaxDictionaryWord = 79;  // longer lines are not loaded
inline constexpr std::size_t kMaxCheckedWord = 80;     // longer words are left as they are

// Costs 0-100 by byte value. The similarity file sets codes 0-127; bytes from
// 128 on (code page 932 text) keep the defaults and take part in the derived
// entries.
struct IcrCostTables {
    std::array<std::int8_t, 256> del{};  // deleting a character of the recognised word
    std::array<std::int8_t, 256> ins{};  // inserting a character of the dictionary word
    std::array<std::array<std::int8_t, 256>, 256> sub{};  // [recognised][dictionary]
    // The uppercase letter and the digit with the least substitution cost
    // from each character, the first on ties.
    std::array<char, 256> nearestLetter{};
    std::array<char, 256> nearestDigit{};

    IcrCostTables();  // the defaults
};

// Reads a similarity file into tables holding the defaults and then sets the
// derived entries (diagonal, "\c", "\a" and "\d" columns). false when the
// file cannot be opened; the tables are then untouched.
bool ReadSimilarityFile(const std::string& path, IcrCostTables* tables);
// One line of a similarity file, as read (tests).
void ApplySimilarityLine(const std::string& line, IcrCostTables* tables);

struct IcrWordList {
    std::string name;                // the file it was loaded from
    std::vector<std::string> words;  // file order, learned words appended
};

struct IcrWordState {
    // Words of every dictionary loaded other than as the trained one, by
    // length 1..79, in byte order within a length.
    std::array<std::vector<std::string>, kMaxDictionaryWord + 1> general;
    std::vector<IcrWordList> lists;
    std::optional<std::string> trainedName;
    std::vector<std::string> loadedNames;  // loaded as of the last call
    IcrCostTables costs;
};

// The trained dictionary's word list, or null.
IcrWordList* TrainedList(IcrWordState& words);

// A word of a dictionary file line: the first token after leading blanks and
// tabs, class codes decoded; empty for a line without one.
std::string DictionaryToken(const std::string& line);
// The word with its class codes written back as "\a", "\c", "\d".
std::string EncodeClassCodes(const std::string& word);

// word equals entry, every class code of entry matching its character ("\c"
// any, "\d" a digit, "\a" a letter).
bool MatchesExactly(const std::string& word, const std::string& entry);

}  // namespace icr
