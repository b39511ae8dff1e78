// Dictionaries and cost tables: REDIT_TEXT_WORD_INIT and REDIT_TEXT_WORD_SAVE.
#include "recognition/icr/word_dictionary.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "platform/fileio/atomic_file.h"
#include "platform/fileio/file.h"
#include "recognition/icr/icr_state.h"
#include "recognition/icr/recognizer.h"

namespace icr {

namespace {

// Above 127 on purpose: ApplySimilarityLine ignores a line whose character field holds such a
// code.
constexpr int kBlankCode = 128;  // "\ " in a similarity file

// Sets both directions, because sub is indexed [recognised][dictionary] and a confusion counts the
// same either way. The unsigned casts keep bytes from 128 on from turning into negative indexes.
void SetPair(IcrCostTables* t, char a, char b, int cost) {
    t->sub[static_cast<unsigned char>(a)][static_cast<unsigned char>(b)] = static_cast<std::int8_t>(cost);
    t->sub[static_cast<unsigned char>(b)][static_cast<unsigned char>(a)] = static_cast<std::int8_t>(cost);
}

// The strict comparison keeps the first of equal costs, so a row without a cheaper letter gives
// 'A' and one without a cheaper digit gives '0'. With the default costs '5' gets the letter 'S',
// at 20 against 80 for 'F' and 'K', and 'S' gets the digit '5', at 20 against 70 for '6'. It has
// to run again after a change to sub.
void SetNearest(IcrCostTables* t) {
    for (int c = 0; c < 256; ++c) {
        char letter = 'A', digit = '0';
        for (char l = 'A'; l <= 'Z'; ++l)
            if (t->sub[c][static_cast<unsigned char>(l)] < t->sub[c][static_cast<unsigned char>(letter)]) letter = l;
        for (char d = '0'; d <= '9'; ++d)
            if (t->sub[c][static_cast<unsigned char>(d)] < t->sub[c][static_cast<unsigned char>(digit)]) digit = d;
        t->nearestLetter[c] = letter;
        t->nearestDigit[c] = digit;
    }
}

// Depends on the final pair costs, so it runs after the last similarity line and overwrites
// whatever the lines put into the diagonal and the class columns. Class codes stand on the
// dictionary side, hence columns and not rows. With the default pairs '8' costs 20 against "\a",
// through 'B'.
void SetDerived(IcrCostTables* t) {
    // The zero diagonal comes first because the minimum below reads it: it makes 'Q' cost 0
    // against "\a" and '7' cost 0 against "\d".
    for (int c = 0; c < 256; ++c) t->sub[c][c] = 0;
    for (int c = 0; c < 256; ++c) {
        auto& row = t->sub[c];
        row[static_cast<unsigned char>(kAnyCharacter)] = 0;
        std::int8_t letter = 100, digit = 100;
        for (char l = 'A'; l <= 'Z'; ++l) letter = std::min(letter, row[static_cast<unsigned char>(l)]);
        for (char d = '0'; d <= '9'; ++d) digit = std::min(digit, row[static_cast<unsigned char>(d)]);
        row[static_cast<unsigned char>(kAnyLetter)] = letter;
        row[static_cast<unsigned char>(kAnyDigit)] = digit;
    }
    SetNearest(t);
}

// Characters of a similarity line: "\ " is code 128, blanks, tabs and line
// ends go, then "\a", "\d" and "\c" become class codes.
std::vector<int> SimilarityCodes(const std::string& line) {
    // Two passes: an escaped blank has to be recognised before the blanks are dropped, and what is
    // left then has fixed positions, however the line was spaced.
    std::vector<int> kept;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c == '\\' && i + 1 < line.size() && line[i + 1] == ' ') {
            kept.push_back(kBlankCode);
            ++i;
        } else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            kept.push_back(c);
        }
    }
    std::vector<int> out;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (kept[i] == '\\' && i + 1 < kept.size()) {
            const int next = kept[i + 1];
            // -1 marks an unknown escape; its backslash stays as a character and the next one is
            // handled by itself.
            const int code = next == 'a' ? kAnyLetter : next == 'd' ? kAnyDigit : next == 'c' ? kAnyCharacter : -1;
            if (code >= 0) {
                out.push_back(code);
                ++i;
                continue;
            }
        }
        out.push_back(kept[i]);
    }
    return out;
}

// The integer at position at, clamped to 0..100; none without a digit.
std::optional<int> Percent(const std::vector<int>& codes, std::size_t at) {
    bool negative = false;
    if (at < codes.size() && (codes[at] == '-' || codes[at] == '+')) negative = codes[at++] == '-';
    long value = 0;
    bool digits = false;
    for (; at < codes.size() && codes[at] >= '0' && codes[at] <= '9'; ++at) {
        digits = true;
        // The cap in each round keeps a long run of digits from overflowing and still ends as 100.
        // "250" gives 100, "-5" gives 0, and characters after the digits are ignored.
        value = std::min(value * 10 + (codes[at] - '0'), 1000L);
    }
    if (!digits) return std::nullopt;
    return negative ? 0 : static_cast<int>(std::min(value, 100L));
}

std::string ReadAll(int fd, const char* path) {
    tw::PosixFile f = tw::PosixFile::Adopt(fd, path);
    std::string bytes;
    char buffer[8192];
    for (;;) {
        const std::size_t n = f.Read(buffer, sizeof buffer);
        if (n == 0) break;
        bytes.append(buffer, n);
    }
    return bytes;
}

// A last line without a line end still counts, and a final line end adds no empty line: "A\nB" and
// "A\nB\n" both give two lines. A '\r' stays on its line until DictionaryToken or SimilarityCodes
// drops it.
std::vector<std::string> Lines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        lines.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The words of a dictionary file, opened for reading and appending so that a
// missing file is created empty. None when it cannot be opened. Raises
// std::bad_alloc.
std::optional<std::vector<std::string>> ReadDictionary(const char* path) {
    const int fd = ::open(path, O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    try {
        bytes = ReadAll(fd, path);
    } catch (const tw::FileError&) {
        return std::nullopt;
    }
    std::vector<std::string> words;
    for (const std::string& line : Lines(bytes)) {
        std::string word = DictionaryToken(line);
        // The length limit also protects the index into IcrWordState::general, whose last slot is
        // kMaxDictionaryWord. It counts decoded bytes, so "\d" takes one and a two-byte character
        // two.
        if (!word.empty() && word.size() <= kMaxDictionaryWord) words.push_back(std::move(word));
    }
    return words;
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

IcrCostTables::IcrCostTables() {
    del.fill(100);
    ins.fill(100);
    // A blank costs 10 to drop or insert where other characters cost 100, so a word with a stray
    // blank stays close.
    del[' '] = ins[' '] = 10;
    // A substitution at 90 is far cheaper than a deletion plus an insertion at 200. The pairs
    // below lower it further for characters that look alike, down to 0 for '0' and 'O'.
    for (auto& row : sub) row.fill(90);
    const struct {
        char a, b;
        int cost;
    } pairs[] = {{'4', 'A', 50}, {'8', 'B', 20}, {'6', 'C', 50}, {'0', 'D', 30}, {'5', 'F', 80}, {'6', 'G', 60},
                 {'1', 'I', 10}, {'5', 'K', 80}, {'0', 'O', 0},  {'9', 'P', 60}, {'5', 'S', 20}, {'6', 'S', 70},
                 {'7', 'T', 50}, {'4', 'X', 80}, {'7', 'Y', 80}, {'2', 'Z', 20}, {'Y', 'V', 80}, {'.', '-', 10}};
    for (const auto& p : pairs) SetPair(this, p.a, p.b, p.cost);
    // One direction only: a recognised '|' passes for '1' or 'I' at no cost, while a '|' in a
    // dictionary word still costs 90 against them.
    sub['|']['1'] = 0;
    sub['|']['I'] = 0;
    SetNearest(this);
}

void ApplySimilarityLine(const std::string& line, IcrCostTables* t) {
    const std::vector<int> c = SimilarityCodes(line);
    if (c.empty()) return;
    if (c[0] == 'S') {
        if (c.size() <= 4 || c[2] > 127 || c[4] > 127) return;
        const std::optional<int> percent = Percent(c, 7);
        if (!percent) return;
        const auto cost = static_cast<std::int8_t>(100 - *percent);
        const int x = c[2], y = c[4];
        // With "\c" on both sides all pairs of different codes below 128 get the cost; the
        // diagonal is left out.
        if (x == kAnyCharacter && y == kAnyCharacter) {
            for (int a = 0; a < 128; ++a)
                for (int b = 0; b < 128; ++b)
                    if (a != b) t->sub[a][b] = cost;
        } else if (x == kAnyCharacter || y == kAnyCharacter) {
            // The one named character: its row and column below 128 change, except its cost
            // against itself.
            const int fixed = x == kAnyCharacter ? y : x;
            for (int a = 0; a < 128; ++a)
                if (a != fixed) t->sub[a][fixed] = t->sub[fixed][a] = cost;
        } else {
            t->sub[x][y] = t->sub[y][x] = cost;
        }
    } else if (c[0] == 'D' || c[0] == 'I') {
        if (c.size() <= 2 || c[2] > 127) return;
        const std::optional<int> percent = Percent(c, 5);
        if (!percent) return;
        auto& table = c[0] == 'D' ? t->del : t->ins;
        const auto cost = static_cast<std::int8_t>(100 - *percent);
        if (c[2] == kAnyCharacter)
            std::fill(table.begin(), table.begin() + 128, cost);
        else
            table[c[2]] = cost;
    }
}

bool ReadSimilarityFile(const std::string& path, IcrCostTables* tables) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string bytes;
    try {
        bytes = ReadAll(fd, path.c_str());
    } catch (const tw::FileError&) {
        return false;
    }
    // Lines are applied only after the whole file has been read, so a failed read leaves the
    // tables as they were.
    for (const std::string& line : Lines(bytes)) ApplySimilarityLine(line, tables);
    SetDerived(tables);
    return true;
}

// The pointer leads into words.lists and holds only until that vector changes, as it can in
// icrWordInit.
IcrWordList* TrainedList(IcrWordState& words) {
    if (!words.trainedName) return nullptr;
    for (IcrWordList& list : words.lists)
        if (list.name == *words.trainedName) return &list;
    return nullptr;
}

// "  AB\d9 note" gives four characters: 'A', 'B', kAnyDigit and '9'. An unknown escape keeps its
// backslash.
std::string DictionaryToken(const std::string& line) {
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::string word;
    for (; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') break;
        if (c == '\\' && i + 1 < line.size()) {
            const char next = line[i + 1];
            const char code = next == 'a' ? kAnyLetter : next == 'd' ? kAnyDigit : next == 'c' ? kAnyCharacter : 0;
            if (code) {
                word += code;
                ++i;
                continue;
            }
        }
        word += c;
    }
    return word;
}

// Undoes the decoding of DictionaryToken, so a word that is loaded and saved keeps its spelling in
// the file.
std::string EncodeClassCodes(const std::string& word) {
    std::string out;
    for (char c : word) {
        if (c == kAnyLetter)
            out += "\\a";
        else if (c == kAnyDigit)
            out += "\\d";
        else if (c == kAnyCharacter)
            out += "\\c";
        else
            out += c;
    }
    return out;
}

// Class codes count only on the entry side, and "\a" takes lowercase letters too. "A7" matches
// "\a\d". The comparison goes byte by byte, so a two-byte character needs "\c" twice.
bool MatchesExactly(const std::string& word, const std::string& entry) {
    if (word.size() != entry.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const char w = word[i], e = entry[i];
        if (w == e || e == kAnyCharacter) continue;
        const bool letter = (w >= 'A' && w <= 'Z') || (w >= 'a' && w <= 'z');
        if (e == kAnyDigit && w >= '0' && w <= '9') continue;
        if (e == kAnyLetter && letter) continue;
        return false;
    }
    return true;
}

}  // namespace icr

using namespace icr;

int icrWordInit(int dictCount, const char** dictNames, std::int32_t* errorFlags, int trainIndex,
                const char* simFileName) {
    IcrWordState& w = Icr().words;
    // A count of zero or less unloads the dictionaries but keeps the costs. Only here does this
    // function empty the general words: they carry no file name, so one dictionary's words cannot
    // be picked out again.
    if (dictCount <= 0) {
        for (auto& words : w.general) words.clear();
        w.lists.clear();
        w.trainedName.reset();
        w.loadedNames.clear();
        return 0;
    }
    if (errorFlags) std::fill(errorFlags, errorFlags + dictCount, 0);

    // loadedNow collects the names whose words are in memory after this call; listed takes the
    // non-null names given, even one that fails to open, and decides which word lists survive.
    std::vector<std::string> loadedNow, listed;
    try {
        // The costs start from the defaults in each call, so nothing of an earlier similarity file
        // remains, and a file that cannot be read leaves the defaults.
        IcrCostTables costs;
        if (simFileName && *simFileName) ReadSimilarityFile(simFileName, &costs);
        w.costs = costs;

        int status = 0;
        std::vector<std::size_t> grown;
        for (int i = 0; i < dictCount; ++i) {
            const char* name = dictNames ? dictNames[i] : nullptr;
            const bool train = i == trainIndex;
            if (name) listed.push_back(name);
            if (name && *name && (Contains(w.loadedNames, name) || Contains(loadedNow, name))) {
                // Kept as loaded, unless it is to be trained now and was not:
                // then its word list is read afresh.
                if (!train || w.trainedName == name) {
                    if (!Contains(loadedNow, name)) loadedNow.push_back(name);
                    continue;
                }
            }
            std::optional<std::vector<std::string>> words;
            if (name && *name) words = ReadDictionary(name);
            if (!words) {
                // A null, empty or unreadable name is flagged at its own index, and the remaining
                // dictionaries are still loaded.
                if (errorFlags) errorFlags[i] = 1;
                status = 1;
                continue;
            }
            if (train) {
                // A list kept under this name from an earlier call has to go first, or TrainedList
                // would find the outdated one.
                std::erase_if(w.lists, [&](const IcrWordList& l) { return l.name == name; });
                w.lists.push_back({name, std::move(*words)});
                w.trainedName = name;
            } else {
                for (std::string& word : *words) {
                    // The length is noted before the word is moved away; only the lengths noted
                    // here are sorted after the loop.
                    grown.push_back(word.size());
                    w.general[word.size()].push_back(std::move(word));
                }
            }
            if (!Contains(loadedNow, name)) loadedNow.push_back(name);
        }
        std::sort(grown.begin(), grown.end());
        grown.erase(std::unique(grown.begin(), grown.end()), grown.end());
        for (std::size_t length : grown) std::sort(w.general[length].begin(), w.general[length].end());

        // Word lists of names no longer listed go, the trained one with them.
        std::erase_if(w.lists, [&](const IcrWordList& l) { return !Contains(listed, l.name); });
        if (w.trainedName && !Contains(listed, *w.trainedName)) w.trainedName.reset();
        // A name left out of this call is forgotten here, so its file is read again when it is
        // listed later.
        w.loadedNames = std::move(loadedNow);
        return status;
    } catch (const std::bad_alloc&) {
        // What was loaded so far stays loaded.
        for (std::string& name : loadedNow)
            if (!Contains(w.loadedNames, name)) w.loadedNames.push_back(std::move(name));
        // All lengths are sorted, because memory may have run out before the sorting above and the
        // list of grown lengths is out of scope here.
        for (auto& words : w.general) std::sort(words.begin(), words.end());
        return 2;
    }
}

// Returns 0 after a save, but also when there is no trained dictionary or its file cannot be
// created; 6 means that building or writing the text failed.
int icrWordSave(reditWordSave* record) {
    if (record) record->numOfWords = 0;
    const IcrWordList* list = TrainedList(Icr().words);
    if (!list) return 0;
    std::unique_ptr<tw::AtomicFile> out;
    try {
        out = std::make_unique<tw::AtomicFile>(list->name);
    } catch (const tw::FileError&) {
        return 0;  // cannot be created: nothing written
    } catch (const std::bad_alloc&) {
        return 0;
    }
    try {
        std::string text;
        for (const std::string& word : list->words) text += EncodeClassCodes(word) + '\n';
        out->File().Write(text.data(), text.size());
        out->Commit();
    } catch (const tw::FileError&) {
        return 6;  // the old file stays as it was
    } catch (const std::bad_alloc&) {
        return 6;
    }
    return 0;
}
