// Weighted edit distance, the search of the dictionaries and the word check
// of the strings of one orientation.
#include "recognition/icr/word_check.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "recognition/icr/icr_internal.h"
#include "recognition/icr/icr_state.h"

namespace icr {

namespace {

// The step that led to a cell of the EditDistance table: an insertion uses up a dictionary
// character, a deletion a recognised one, a substitution one of each.
enum Op : std::uint8_t { kInsert, kDelete, kSubstitute };

// Plain char may be signed, and a character above 127 would then be a negative index into the cost
// tables.
unsigned char U(char c) { return static_cast<unsigned char>(c); }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsClassCode(char c) { return c == kAnyLetter || c == kAnyDigit || c == kAnyCharacter; }

// What a substitution of recognised r by dictionary d writes.
char Substituted(char r, char d, const IcrCostTables& costs) {
    // Equality comes first, then the class codes: a recognised character of the right kind is
    // kept, and one of the wrong kind is replaced by the nearest letter or digit from the tables.
    if (r == d) return r;
    if (d == kAnyLetter) return IsLetter(r) ? r : costs.nearestLetter[U(r)];
    if (d == kAnyDigit) return IsDigit(r) ? r : costs.nearestDigit[U(r)];
    if (d == kAnyCharacter) return r;
    return d;
}

int Similarity(float distance, std::size_t n) {
    // The distance per recognised character, truncated, is taken from 100: 250 over 4 characters
    // is 62.5, so 62, giving 38. Anything above 100 per character gives 0, tested before the
    // conversion to int so that a huge distance cannot overflow. n must not be 0.
    const double per = std::trunc(static_cast<double>(distance) / static_cast<double>(n));
    return per <= 100 ? 100 - static_cast<int>(per) : 0;
}

// Lengths n, n + 1, ..., 79, 1, ..., n - 1, those within 3 of n.
std::vector<std::size_t> NearLengths(std::size_t n) {
    std::vector<std::size_t> out;
    for (std::size_t k = 0; k < kMaxDictionaryWord; ++k) {
        // Wraps from 79 back to 1. For n = 5 the order is 5, 6, 7, 8, 2, 3, 4; starting with the
        // same length tends to find a small distance early, which lets EditDistance give up sooner
        // on the rest.
        const std::size_t length = (n - 1 + k) % kMaxDictionaryWord + 1;
        const std::size_t diff = length > n ? length - n : n - length;
        if (diff <= 3) out.push_back(length);
    }
    return out;
}

// The frame around the word, two pixels wide, along the box of its
// characters' corners enlarged by 8 pixels; the word's centre and preview
// size go with it.
void PrepareWordPreview(const IcrString& str, std::size_t first, std::size_t last) {
    IcrPreview& p = Icr().preview;
    p = {};
    const std::size_t length = last - first + 1;
    // Up to 10 characters the size is 1.2 times the string's height, beyond that it grows with the
    // length: height 30 gives 36 for 10 characters and 66 for 20.
    const double size = length <= 10 ? str.height * 1.2 : str.height * static_cast<double>(length) / 9;
    p.size = std::max(1, TruncInt(size));
    // Character positions in the text serve as indices into items. When there are fewer items than
    // that, only the size is set.
    if (last >= str.items.size()) return;
    const IcrItem& a = str.items[first];
    const IcrItem& b = str.items[last];
    p.cx = TruncInt((a.corner1.x + b.corner2.x) / 2);
    p.cy = TruncInt((a.corner1.y + b.corner2.y) / 2);
    double minX = a.corner1.x, maxX = minX, minY = a.corner1.y, maxY = minY;
    // Both corners of every character are looked at, because corner1 need not be the smaller one
    // in x or y.
    for (std::size_t i = first; i <= last; ++i)
        for (const gPoint& c : {str.items[i].corner1, str.items[i].corner2}) {
            minX = std::min(minX, c.x);
            maxX = std::max(maxX, c.x);
            minY = std::min(minY, c.y);
            maxY = std::max(maxY, c.y);
        }
    const int x0 = TruncInt(std::floor(minX)) - 8, x1 = TruncInt(std::ceil(maxX)) + 8;
    const int y0 = TruncInt(std::floor(minY)) - 8, y1 = TruncInt(std::ceil(maxY)) + 8;
    // Bounds the number of points for absurd coordinates. The centre and size set above remain in
    // use.
    if (x1 - x0 > 100000 || y1 - y0 > 100000) return;
    for (int y = y0; y <= y1; ++y) {
        // The two top and two bottom rows are filled across; the rows between get two pixels at
        // either side.
        if (y < y0 + 2 || y > y1 - 2) {
            for (int x = x0; x <= x1; ++x) p.points.push_back({double(x), double(y)});
        } else {
            for (int x : {x0, x0 + 1, x1 - 1, x1}) p.points.push_back({double(x), double(y)});
        }
    }
}

// The accepted text goes to the trained dictionary without a final
// punctuation character, unless a word there matches it already. A text
// with blanks would not read back as one word, and one longer than a
// dictionary word would not load again, so neither is kept.
void Learn(IcrWordState& words, std::string text) {
    IcrWordList* list = TrainedList(words);
    if (!list) return;
    if (!text.empty() && IsWordPunctuation(text.back())) text.pop_back();
    if (text.empty() || text.size() > kMaxDictionaryWord || text.find_first_of(" \t") != std::string::npos) return;
    // Uses MatchesExactly rather than ==, so a text already covered by an entry with class codes
    // is not added.
    for (const std::string& entry : list->words)
        if (MatchesExactly(text, entry)) return;
    list->words.push_back(std::move(text));
}

}  // namespace

IcrEdit EditDistance(const std::string& r, const std::string& d, float limit, const IcrCostTables& costs) {
    const std::size_t m = r.size(), k = d.size(), w = k + 1;
    // D[i * w + j] is the lowest cost of turning the first i characters of r into the first j of
    // d. The rows lie one after another, each w = k + 1 cells long, and op holds the step that
    // gave each cell.
    std::vector<float> D((m + 1) * w);
    std::vector<Op> op((m + 1) * w, kSubstitute);
    D[0] = 0;
    for (std::size_t j = 1; j <= k; ++j) {
        D[j] = D[j - 1] + costs.ins[U(d[j - 1])];
        op[j] = kInsert;
    }
    for (std::size_t i = 1; i <= m; ++i) {
        const unsigned char ri = U(r[i - 1]);
        float* row = &D[i * w];
        const float* up = &D[(i - 1) * w];
        row[0] = up[0] + costs.del[ri];
        op[i * w] = kDelete;
        // Notes whether any cell of this row stays under the limit, column 0 included.
        bool below = row[0] < limit;
        for (std::size_t j = 1; j <= k; ++j) {
            const unsigned char dj = U(d[j - 1]);
            float best = row[j - 1] + costs.ins[dj];
            Op how = kInsert;
            const float del = up[j] + costs.del[ri];
            // The strict comparisons settle ties: insertion wins over deletion, and both win over
            // substitution. This decides which corrected text comes out at equal cost.
            if (del < best) {
                best = del;
                how = kDelete;
            }
            const float sub = up[j - 1] + costs.sub[ri][dj];
            if (sub < best) {
                best = sub;
                how = kSubstitute;
            }
            row[j] = best;
            op[i * w + j] = how;
            below = below || best < limit;
        }
        // Every path to the last cell crosses this row, and with costs that are not negative it
        // cannot get cheaper later. The search therefore stops with a default IcrEdit. A finished
        // search can still end at or above the limit, so callers compare the distance again.
        if (!below) return {};
    }

    std::vector<Op> path;
    // Walks from the last cell back to the first. Row 0 holds only insertions and column 0 only
    // deletions, so neither index drops below 0. The steps come out last first and are replayed in
    // reverse below.
    for (std::size_t i = m, j = k; i > 0 || j > 0;) {
        const Op how = op[i * w + j];
        path.push_back(how);
        if (how != kInsert) --i;
        if (how != kDelete) --j;
    }
    IcrEdit out;
    out.distance = D[m * w + k];
    std::size_t i = 0, j = 0;
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        if (*it == kSubstitute) {
            out.corrected += Substituted(r[i], d[j], costs);
            ++i;
            ++j;
        } else if (*it == kInsert) {
            // An inserted class code has no recognised character to take, so a question mark marks
            // the gap.
            out.corrected += IsClassCode(d[j]) ? '?' : d[j];
            ++j;
        } else {
            ++i;
        }
    }
    return out;
}

IcrEdit EditDistanceWithPunctuation(const std::string& r, const std::string& d, float limit,
                                    const IcrCostTables& costs) {
    IcrEdit whole = EditDistance(r, d, limit, costs);
    if (r.empty() || !IsWordPunctuation(r.back())) return whole;
    IcrEdit cut = EditDistance(r.substr(0, r.size() - 1), d, limit, costs);
    // Dropping the final punctuation costs a flat 0.1: if the rest equals d, the result is 0.1
    // with the punctuation put back, unless the whole word is at least as cheap.
    if (cut.distance + 0.1f < whole.distance) {
        cut.distance += 0.1f;
        cut.corrected += r.back();
        return cut;
    }
    return whole;
}

IcrCandidate FindCandidate(const std::string& word, const IcrWordState& words) {
    const std::size_t n = word.size();
    IcrCandidate best;
    best.text = word;
    if (n == 0) return best;
    auto done = [&](IcrCandidate c) {
        c.similarity = Similarity(c.distance, n);
        return c;
    };
    const IcrCostTables& costs = words.costs;

    // The general words are grouped by length, and each group must be sorted for the binary
    // search. The length test keeps n inside the groups.
    if (n <= kMaxDictionaryWord && std::binary_search(words.general[n].begin(), words.general[n].end(), word))
        return done({0, word, 0});

    IcrCandidate general = best;
    for (std::size_t length : NearLengths(n)) {
        for (const std::string& entry : words.general[length]) {
            // The best distance so far is the limit, so each improvement makes the following
            // comparisons cheaper.
            IcrEdit e = EditDistanceWithPunctuation(word, entry, general.distance, costs);
            if (e.distance < general.distance) {
                general.distance = e.distance;
                general.text = std::move(e.corrected);
            }
            // Nothing noticeably better can follow, so the search ends here and the word lists are
            // not consulted.
            if (general.distance < 0.001f) return done(general);
        }
    }

    // Word lists: an exact match first (class codes match their kind), or
    // one without a final punctuation character at 0.1.
    IcrCandidate listed = best;
    const bool punctuated = IsWordPunctuation(word.back());
    const std::string rest = word.substr(0, n - 1);
    for (const IcrWordList& list : words.lists)
        for (const std::string& entry : list.words) {
            if (MatchesExactly(word, entry)) return done({0, word, 0});
            // The loop goes on after such a hit, because a later entry may still match the whole
            // word at distance 0.
            if (punctuated && listed.distance > 0.1f && MatchesExactly(rest, entry)) listed = {0.1f, word, 0};
        }
    for (const IcrWordList& list : words.lists)
        for (const std::string& entry : list.words) {
            const std::size_t diff = entry.size() > n ? entry.size() - n : n - entry.size();
            // Until the lists have given a match, entries of any length are tried; after that only
            // those within 3 characters of the word.
            if (listed.distance < kNoMatch && diff > 3) continue;
            IcrEdit e = EditDistanceWithPunctuation(word, entry, listed.distance, costs);
            if (e.distance < listed.distance) {
                listed.distance = e.distance;
                listed.text = std::move(e.corrected);
            }
        }
    // At equal distance the general dictionary wins.
    return done(listed.distance < general.distance ? listed : general);
}

void CheckWords(std::vector<IcrString>& strings, int orientation, const IcrWordCheckOptions& options) {
    IcrState& s = Icr();
    for (std::size_t si = 0; si < strings.size(); ++si) {
        IcrString& str = strings[si];
        const std::string text = str.text;
        // Single characters are left alone, except a lone question mark. Skipped strings keep
        // their text and items.
        if (text.size() < 2 && text != "?") continue;
        std::string rebuilt;
        for (std::size_t pos = 0; pos < text.size();) {
            if (text[pos] == ' ') {
                rebuilt += ' ';
                ++pos;
                continue;
            }
            std::size_t end = text.find(' ', pos);
            if (end == std::string::npos) end = text.size();
            const std::string word = text.substr(pos, end - pos);
            // Positions in the unchanged copy of the text, which still line up with str.items
            // while rebuilt grows or shrinks.
            const std::size_t first = pos, last = end - 1;
            pos = end;
            if (word.size() > kMaxCheckedWord) {
                rebuilt += word;
                continue;
            }
            const IcrCandidate c = FindCandidate(word, s.words);
            // With lowSim 50 and highSim 90, a similarity of 40 proposes the word as recognised,
            // 70 proposes the correction and asks, and 95 takes the correction without asking.
            const std::string proposal = c.similarity < options.lowSim ? word : c.text;
            if (c.similarity > options.highSim || !options.verify) {
                rebuilt += proposal;
                continue;
            }
            char answer[kMaxCheckedWord + 1] = {};
            // Prefilled with the proposal, so a callback that leaves the buffer alone and returns
            // a positive value accepts it.
            std::memcpy(answer, proposal.data(), std::min(proposal.size(), kMaxCheckedWord));
            double angle = orientation;
            int train = TrainedList(s.words) ? 1 : 0;
            PrepareWordPreview(str, first, last);
            const int result = options.verify(word.c_str(), c.text.c_str(), proposal.c_str(), answer,
                                              static_cast<int>(kMaxCheckedWord), &angle, c.similarity,
                                              DrawPreviewContext, DrawPreviewCharacter, &train);
            s.preview = {};
            if (result == 0) {
                // A result of 0 cancels the check: this string, with its words already checked,
                // and all later ones are emptied, while earlier strings keep their new text.
                for (std::size_t k = si; k < strings.size(); ++k) {
                    strings[k].text.clear();
                    strings[k].items.clear();
                }
                return;
            }
            if (result < 0) {
                // A negative result drops this word and everything rebuilt before it in the
                // string; the text after it is still processed.
                rebuilt.clear();
                continue;
            }
            // The callback may have filled the whole buffer, so the end is set again before the
            // text is read.
            answer[kMaxCheckedWord] = 0;
            const std::string accepted(answer, strnlen(answer, kMaxCheckedWord));
            // Only a text that differs from the proposal is learned, and only if the callback left
            // train set.
            if (train && accepted != proposal) Learn(s.words, accepted);
            rebuilt += accepted;
        }
        // The character boxes no longer fit the rebuilt text.
        str.text = std::move(rebuilt);
        str.items.clear();
    }
}

}  // namespace icr
