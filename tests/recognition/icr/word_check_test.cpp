/*
 * Tests the correction of recognised words by dictionaries, from the cost tables and the edit
 * distance up to the text conversion. WordInit loads dictionaries and a similarity file into the
 * state behind Icr(), CheckWords compares the words of a line with them, and OnWord stands in for
 * the user: it logs what it is offered in the global g and plays back prepared answers. g and the
 * loaded state outlive a single check, so loops over cases clear them first. The command tests
 * watch the files on disk to see what is read again and what is written.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "conversion_fixture.h"
#include "platform/fileio/file.h"
#include "recognition/icr/word_check.h"

namespace {

using namespace icr;
using icr_test::IcrTest;
using Strings = std::vector<std::string>;

// Binary mode keeps "\r\n" and bytes above 127 as they stand, which some of the cases need.
void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Lines(const Strings& words) {
    std::string s;
    for (const std::string& w : words) s += w + "\n";
    return s;
}

// REDIT_TEXT_WORD_INIT with these names; the error flags come back in flags.
int WordInit(const Strings& names, int trainIndex, const std::string& sim, std::vector<int>* flags = nullptr) {
    // The pointers refer to the strings in names, which must not change before the command
    // returns.
    std::vector<const char*> pointers;
    for (const std::string& n : names) pointers.push_back(n.c_str());
    // Starts at -1, so both 0 and 1 are recognisably set by the command.
    std::vector<std::int32_t> f(names.size(), -1);
    reditWordInit r{static_cast<std::int32_t>(names.size()), pointers.data(), f.data(), trainIndex, sim.c_str()};
    const int status = RasterEdit(REDIT_TEXT_WORD_INIT, &r);
    if (flags) flags->assign(f.begin(), f.end());
    return status;
}

int WordSave() {
    reditWordSave r{-1};
    const int status = RasterEdit(REDIT_TEXT_WORD_SAVE, &r);
    // The count comes back as 0 in the tests here, the failed write included.
    EXPECT_EQ(r.numOfWords, 0);
    return status;
}

// Flattens the general words in stored order and turns class codes back into their text form such
// as \d.
Strings General() {
    Strings out;
    for (const auto& words : Icr().words.general)
        for (const std::string& w : words) out.push_back(EncodeClassCodes(w));
    return out;
}

// Empty both when there is no trained list and when the list has no words.
Strings Trained() {
    Strings out;
    if (const IcrWordList* list = TrainedList(Icr().words))
        for (const std::string& w : list->words) out.push_back(EncodeClassCodes(w));
    return out;
}

// One string of one line: characters 10 pixels wide and high, 2 apart, from
// x = 10; a blank keeps its place.
IcrString Line(const std::string& text) {
    IcrString s;
    s.text = text;
    s.height = 10;
    for (std::size_t i = 0; i < text.size(); ++i) {
        IcrItem item;
        item.ch = text[i];
        item.space = text[i] == ' ';
        // The step is 12, ten pixels and a gap of two: the third character covers x 34 to 43.
        item.corner1 = {10.0 + 12 * i, 0};
        item.corner2 = {19.0 + 12 * i, 10};
        s.items.push_back(item);
    }
    return s;
}

// What the word callback was shown and answers.
struct Answer {
    int result = 1;
    const char* text = nullptr;  // null: the text as offered
    int train = -1;              // -1: left as it was
};
struct Asked {
    Strings calls;  // "word|candidate|proposal|similarity|train flag"
    // By call; calls beyond the end get a default Answer, which accepts the text as offered.
    std::vector<Answer> answers;
    std::vector<double> orientations;
    std::vector<std::tuple<int, int, int>> frame;  // spans of the word drawer
    int contextSpans = 0;
} g;

void ContextSpan(int, int, int) { ++g.contextSpans; }
void FrameSpan(int x1, int x2, int y) { g.frame.push_back({x1, x2, y}); }

int OnWord(const char* word, const char* candidate, const char* proposal, char* text, int size, double* orientation,
           int similarity, IcrDrawFunction context, IcrDrawFunction drawWord, int* train) {
    EXPECT_EQ(size, 80);
    // The buffer already holds the proposal, so a callback that leaves it alone accepts the
    // proposal.
    EXPECT_STREQ(text, proposal);
    const std::size_t k = g.calls.size();
    g.calls.push_back(std::string(word) + "|" + candidate + "|" + proposal + "|" + std::to_string(similarity) + "|" +
                      std::to_string(*train));
    g.orientations.push_back(*orientation);
    // Holds the spans of the latest word, while contextSpans adds up over the calls.
    g.frame.clear();
    context(120, 120, ContextSpan);
    drawWord(120, 120, FrameSpan);
    const Answer a = k < g.answers.size() ? g.answers[k] : Answer{};
    if (a.text) {
        // At most 80 characters, without a terminating zero when 80 long.
        const std::size_t n = std::min<std::size_t>(std::strlen(a.text), 80);
        std::memcpy(text, a.text, n);
        if (n < 80) text[n] = 0;
    }
    if (a.train >= 0) *train = a.train;
    return a.result;
}

class WordCheck : public IcrTest {
protected:
    tool_test::ScratchDir dir;
    void SetUp() override {
        IcrTest::SetUp();
        // g is global and would carry the calls of the test before into this one.
        g = {};
    }
};

TEST_F(WordCheck, CostTables) {
    struct Entry {
        char table;  // 'D', 'I' or 'S'
        // r is the character read, d the one in the dictionary; deletions and insertions use r
        // alone.
        char r, d;
        int cost;
    };
    struct Case {
        const char* name;
        std::optional<std::string> file;  // none: the defaults
        std::vector<Entry> want;
    };
    const char anyLetter = kAnyLetter, anyDigit = kAnyDigit, anyChar = kAnyCharacter;
    // A cost is 100 minus the similarity in the file, held between 0 and 100: S(0,Q)=70 gives 30
    // both ways. Reading a file, even an empty one, also makes equal characters cost 0 and gives a
    // class code the cost of its cheapest member: '8' against any letter costs 20 by way of 'B'.
    // Without a file 'A' against 'A' costs 90 like any ordinary pair.
    const std::vector<Case> cases{
        {"defaults",
         std::nullopt,
         {{'D', 'A', 0, 100}, {'I', 'A', 0, 100}, {'D', ' ', 0, 10}, {'I', ' ', 0, 10}, {'S', 'A', 'B', 90},
          {'S', 'A', 'A', 90}, {'S', '0', 'O', 0}, {'S', 'O', '0', 0}, {'S', '1', 'I', 10}, {'S', 'I', '1', 10},
          {'S', '8', 'B', 20}, {'S', 'B', '8', 20}, {'S', '|', '1', 0}, {'S', '|', 'I', 0}, {'S', '1', '|', 90},
          {'S', 'I', '|', 90}, {'S', '.', '-', 10}, {'S', '-', '.', 10}, {'S', 'A', anyLetter, 90}}},
        {"an empty file sets the derived entries",
         "",
         {{'S', 'A', 'A', 0}, {'S', 'q', 'q', 0}, {'S', '#', anyChar, 0}, {'S', 'A', anyLetter, 0},
          {'S', '0', anyLetter, 0}, {'S', '8', anyLetter, 20}, {'S', 'a', anyLetter, 90}, {'S', '5', anyDigit, 0},
          {'S', 'A', anyDigit, 50}, {'S', 'Z', anyDigit, 20}, {'S', 'A', 'B', 90}, {'D', 'A', 0, 100}}},
        {"a pair both ways", "S(0,Q)=70\n", {{'S', '0', 'Q', 30}, {'S', 'Q', '0', 30}, {'S', 'Q', anyDigit, 30}}},
        {"blanks and tabs removed", "S ( 5 ,\tZ ) = 40\r\n", {{'S', '5', 'Z', 60}, {'S', 'Z', '5', 60}}},
        {"every deletion", "D(\\c)=80\n", {{'D', 'A', 0, 20}, {'D', ' ', 0, 20}, {'D', anyDigit, 0, 20}}},
        {"one insertion, above 100 counts as 100", "I(A)=150\n", {{'I', 'A', 0, 0}, {'I', 'B', 0, 100}}},
        {"below 0 counts as 0", "I(A)=-5\n", {{'I', 'A', 0, 100}}},
        {"a row and a column", "S(\\c,Q)=55\n", {{'S', 'A', 'Q', 45}, {'S', 'Q', 'A', 45}, {'S', 'Q', 'Q', 0}}},
        {"every pair", "S(\\c,\\c)=30\n", {{'S', 'A', 'B', 70}, {'S', '1', 'I', 70}, {'S', 'B', 'B', 0}}},
        {"ignored lines",
         "X(A,B)=0\nS(\\ ,A)=100\nS(\xe9,A)=100\nS(A,B)=\nS(A\nD(\xe9)=100\n",
         {{'S', 'A', 'B', 90}, {'S', ' ', 'A', 90}, {'D', 'A', 0, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IcrCostTables t;
        if (c.file) {
            Write(dir.File("sim.txt"), *c.file);
            ASSERT_TRUE(ReadSimilarityFile(dir.File("sim.txt"), &t));
        }
        for (const Entry& e : c.want) {
            SCOPED_TRACE((std::string{e.table, ' ', e.r, ' ', e.d}));
            // Plain char may be signed, and a code above 127 would then be a negative index.
            const unsigned char r = static_cast<unsigned char>(e.r), d = static_cast<unsigned char>(e.d);
            EXPECT_EQ(e.table == 'D' ? t.del[r] : e.table == 'I' ? t.ins[r] : t.sub[r][d], e.cost);
        }
    }
    IcrCostTables untouched;
    EXPECT_FALSE(ReadSimilarityFile(dir.File("none.txt"), &untouched));
    // Still 90, where a file that was read would have set 0: a failed read changes nothing.
    EXPECT_EQ(untouched.sub['A']['A'], 90);
    // The nearest member of a class is the cheapest one, here 'O' at cost 0; it replaces the
    // character when a class code matches.
    EXPECT_EQ(untouched.nearestLetter['0'], 'O');
    EXPECT_EQ(untouched.nearestDigit['Z'], '2');
    EXPECT_EQ(untouched.nearestLetter['a'], 'A');  // all 90: the first
}

TEST_F(WordCheck, EditDistance) {
    // derived has the same costs as defaults plus the entries that reading a file adds, above all
    // 0 for equal characters.
    IcrCostTables defaults, derived;
    Write(dir.File("empty.txt"), "");
    ASSERT_TRUE(ReadSimilarityFile(dir.File("empty.txt"), &derived));
    const std::string digits2{kAnyDigit, kAnyDigit}, letters3{kAnyLetter, kAnyLetter, kAnyLetter};
    struct Case {
        const char* name;
        std::string r, d;
        bool derivedCosts;
        float limit;
        float distance;
        std::string corrected;
    };
    // BOXES against BOX drops two characters at 100 each, hence 200. In the last case reaching the
    // limit is enough to give up: the result is kNoMatch with an empty text.
    const std::vector<Case> cases{
        // Insertion and substitution cost 190 at the last cell: insertion
        // wins, so the class code's "?" comes last.
        {"insertion before substitution", "5", digits2, false, kNoMatch, 190, "5?"},
        {"nearest letter", "B0X", letters3, true, kNoMatch, 0, "BOX"},
        {"nearest digit", "O1", digits2, true, kNoMatch, 0, "01"},
        {"zero for O", "B0X", "BOX", true, kNoMatch, 0, "BOX"},
        {"deletions and insertions", "BOXES", "BOX", true, kNoMatch, 200, "BOX"},
        {"a row at the limit", "XYZ", "BOX", true, 90, kNoMatch, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IcrEdit e = EditDistance(c.r, c.d, c.limit, c.derivedCosts ? derived : defaults);
        EXPECT_FLOAT_EQ(e.distance, c.distance);
        EXPECT_EQ(e.corrected, c.corrected);
    }
    const IcrEdit stop = EditDistanceWithPunctuation("BOX.", "BOX", kNoMatch, derived);
    // The stop is kept at a cost of 0.1, so an entry that matches without help still ranks first,
    // yet the word is later reported with similarity 100.
    EXPECT_FLOAT_EQ(stop.distance, 0.1f);
    EXPECT_EQ(stop.corrected, "BOX.");
    const IcrEdit plain = EditDistanceWithPunctuation("BOX", "BOX", kNoMatch, derived);
    EXPECT_FLOAT_EQ(plain.distance, 0);
}

TEST_F(WordCheck, CheckOfStrings) {
    // Declared before the cases, because one answer holds a pointer into z80.
    const std::string long81(81, 'B'), z80(80, 'Z');
    struct Case {
        const char* name;
        Strings general = {"BOX"};
        Strings trained = {};  // empty: no trained dictionary
        // An empty file is not the same as none. With it B0X matches BOX at cost 0; without it B
        // and X cost 90 each, and the similarity is 100 - 180 / 3 = 40.
        std::optional<std::string> sim = "";  // none: no similarity file
        Strings in;
        // A similarity above high is corrected without a question, and 100 is not above 100, so
        // the default asks even for exact matches. A word under low is offered as it was read,
        // with the nearest entry shown as candidate.
        int low = 0, high = 100;
        bool ask = true;
        // 0 empties the current string and those after it. A negative result removes the word
        // together with the text before it in its string, so "BOX B0X BOX" keeps " BOX".
        std::vector<Answer> answers = {};
        Strings out;
        // A single character brings a call if it is "?", but not if it is "X". The train flag is
        // offered as 1 once a trained dictionary is loaded.
        Strings calls;
        // The whole trained list afterwards. "CRATES." is learned without its stop and already
        // matches the next word at 100. Words that a dictionary covers, as BOX or 123 by \d\d\d,
        // are not added, nor is a word whose train flag was cleared.
        Strings learned = {};
    };
    const std::vector<Case> cases{
        {.name = "0 for O, no question", .in = {"B0X"}, .high = 90, .out = {"BOX"}, .calls = {}},
        {.name = "without a similarity file",
         .sim = std::nullopt,
         .in = {"B0X"},
         .high = 90,
         .out = {"BOX"},
         .calls = {"B0X|BOX|BOX|40|0"}},
        {.name = "final full stop", .in = {"BOX."}, .out = {"BOX."}, .calls = {"BOX.|BOX.|BOX.|100|0"}},
        {.name = "three digits",
         .general = {},
         .trained = {"\\d\\d\\d"},
         .in = {"123"},
         .out = {"123"},
         .calls = {"123|123|123|100|1"},
         .learned = {"\\d\\d\\d"}},
        {.name = "every word asked, the low limit",
         .in = {"BOX AB"},
         .low = 50,
         .out = {"BOX AB"},
         .calls = {"BOX|BOX|BOX|100|0", "AB|BOX|AB|0|0"}},
        {.name = "single characters", .in = {"X", "?"}, .low = 50, .out = {"X", "?"}, .calls = {"?|BOX|?|0|0"}},
        {.name = "no callback", .in = {"B0X"}, .ask = false, .out = {"BOX"}, .calls = {}},
        {.name = "0 empties this string and the rest",
         .in = {"BOX", "B0X", "BOX"},
         .answers = {{1}, {0}},
         .out = {"BOX", "", ""},
         .calls = {"BOX|BOX|BOX|100|0", "B0X|BOX|BOX|100|0"}},
        {.name = "negative drops the word and the text before it",
         .in = {"B0X", "BOX B0X BOX"},
         .answers = {{-1}, {1}, {-1}, {1}},
         .out = {"", " BOX"},
         .calls = {"B0X|BOX|BOX|100|0", "BOX|BOX|BOX|100|0", "B0X|BOX|BOX|100|0", "BOX|BOX|BOX|100|0"}},
        {.name = "learning",
         .trained = {"\\d\\d\\d"},
         .in = {"B0X BOXES. CRATES CRATES,"},
         .answers = {{1, "BOX"}, {1, "CRATES."}, {1, "CRATE", 0}, {1, "CRATES-"}},
         .out = {"BOX CRATES. CRATE CRATES-"},
         .calls = {"B0X|BOX|BOX|100|1", "BOXES.|BOX.|BOX.|67|1", "CRATES|CRATES|CRATES|100|1",
                   "CRATES,|CRATES,|CRATES,|100|1"},
         .learned = {"\\d\\d\\d", "CRATES"}},
        {.name = "words longer than 80 stay, answers of 80",
         .in = {long81 + " B0X"},
         .answers = {{1, z80.c_str()}},
         .out = {long81 + " " + z80},
         .calls = {"B0X|BOX|BOX|100|0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        icr_test::ResetAll();
        g = {};
        g.answers = c.answers;
        Strings names;
        if (!c.general.empty()) {
            names.push_back(dir.File("general.dic"));
            Write(names.back(), Lines(c.general));
        }
        int trainIndex = -1;
        if (!c.trained.empty()) {
            // Taken before the name is added, so it is the index the name will get: 0 without a
            // general dictionary, otherwise 1.
            trainIndex = static_cast<int>(names.size());
            names.push_back(dir.File("trained.dic"));
            Write(names.back(), Lines(c.trained));
        }
        Write(dir.File("sim.txt"), c.sim.value_or(""));
        // A missing similarity file does not fail the command; the default costs then apply.
        ASSERT_EQ(WordInit(names, trainIndex, c.sim ? dir.File("sim.txt") : dir.File("none.txt")), 0);

        std::vector<IcrString> strings;
        for (const std::string& s : c.in) strings.push_back(Line(s));
        CheckWords(strings, 0, {c.low, c.high, c.ask ? OnWord : nullptr});
        Strings out;
        for (const IcrString& s : strings) out.push_back(s.text);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(g.calls, c.calls);
        EXPECT_EQ(Trained(), c.learned);
    }
}

// The word drawer frames the box of the word's characters, enlarged by 8 and
// two pixels wide, at the scale of the context: a side of 10 x (int)(height
// x 1.2) about the middle of the first and last corners.
TEST_F(WordCheck, WordPreview) {
    std::vector<IcrString> strings{Line("B0X")};
    // The orientation has to reach the callback unchanged, as checked below.
    CheckWords(strings, 90, {0, 100, OnWord});
    ASSERT_EQ(g.calls.size(), 1u);
    EXPECT_EQ(g.orientations, std::vector<double>{90});
    EXPECT_EQ(g.contextSpans, 0);  // no conversion running: no raster
    // Box x 2..51, y -8..18; centre (26, 5); side 120 into 120: X = x + 34,
    // Y = y + 55. Two full rows at each end, two runs on each row between.
    ASSERT_EQ(g.frame.size(), 2u + 2 + 2 * 23);
    EXPECT_EQ(g.frame.front(), std::make_tuple(35, 85, 47));
    // The first x lies one before the span: 35 to 37 are the pixels 36 and 37, the left side of
    // the frame, and 83 to 85 are the two on the right.
    EXPECT_EQ(g.frame[2], std::make_tuple(35, 37, 49));
    EXPECT_EQ(g.frame[3], std::make_tuple(83, 85, 49));
    EXPECT_EQ(g.frame.back(), std::make_tuple(35, 85, 73));
    // The preview data is gone once the check is over.
    EXPECT_TRUE(Icr().preview.points.empty());
}

TEST_F(WordCheck, Commands) {
    const std::string a = dir.File("a.dic"), b = dir.File("b.dic"), sim = dir.File("sim.txt");
    Write(sim, "");
    struct Case {
        const char* name;
        // Captures the names by reference and runs within the test, after the loop has cleaned the
        // state and the folder.
        std::function<void()> run;
    };
    const std::vector<Case> cases{
        {"dictCount 0 unloads everything",
         [&] {
             Write(a, "BOX\n");
             Write(b, "\\d\\d\n");
             ASSERT_EQ(WordInit({a, b}, 1, sim), 0);
             EXPECT_EQ(General(), Strings{"BOX"});
             EXPECT_EQ(Trained(), Strings{"\\d\\d"});
             EXPECT_EQ(WordInit({}, -1, sim), 0);
             EXPECT_EQ(General(), Strings{});
             EXPECT_TRUE(Icr().words.lists.empty());
             EXPECT_FALSE(Icr().words.trainedName);
             // The new content shows whether the save still writes to a dictionary that was
             // unloaded.
             Write(b, "changed\n");
             EXPECT_EQ(WordSave(), 0);
             EXPECT_EQ(Read(b), "changed\n");
         }},
        {"a missing dictionary that cannot be created",
         [&] {
             Write(a, "BOX\n");
             Write(b, "CAT\n");
             std::vector<int> flags;
             // One path lacks its folder and the other runs through a regular file, so neither can
             // be created. The flags mark just these two, and the remaining dictionaries are
             // loaded in spite of status 19.
             EXPECT_EQ(WordInit({a, dir.File("none/x.dic"), b, a + "/x.dic"}, -1, sim, &flags), 19);
             EXPECT_EQ(flags, (std::vector<int>{0, 1, 0, 1}));
             EXPECT_EQ(General(), (Strings{"BOX", "CAT"}));
         }},
        {"a missing dictionary is created empty",
         [&] {
             const std::string fresh = dir.File("fresh.dic");
             std::vector<int> flags;
             EXPECT_EQ(WordInit({fresh}, 0, sim, &flags), 0);
             EXPECT_EQ(flags, std::vector<int>{0});
             EXPECT_TRUE(std::filesystem::exists(fresh));
             EXPECT_EQ(Read(fresh), "");
             EXPECT_EQ(Icr().words.trainedName, fresh);
         }},
        {"a name loaded before is skipped unless it is now the one to train",
         [&] {
             Write(a, "BOX\n");
             ASSERT_EQ(WordInit({a}, -1, sim), 0);
             // The file grows between the inits, so the loaded words tell whether it was read
             // again.
             Write(a, "BOX\nCAT\n");
             ASSERT_EQ(WordInit({a}, -1, sim), 0);
             EXPECT_EQ(General(), Strings{"BOX"});
             ASSERT_EQ(WordInit({a}, 0, sim), 0);
             // Becoming the one to train forces a fresh read into a list of its own, while the
             // general words keep the older state.
             EXPECT_EQ(Trained(), (Strings{"BOX", "CAT"}));
             EXPECT_EQ(General(), Strings{"BOX"});  // stays until dictCount 0
             Write(a, "BOX\nCAT\nDOG\n");
             ASSERT_EQ(WordInit({a}, 0, sim), 0);
             // Already loaded as the one to train, so DOG is not picked up.
             EXPECT_EQ(Trained(), (Strings{"BOX", "CAT"}));
             // No longer listed: its word list goes, and it is no longer
             // trained.
             Write(b, "EEL\n");
             ASSERT_EQ(WordInit({b}, -1, sim), 0);
             EXPECT_TRUE(Icr().words.lists.empty());
             EXPECT_FALSE(Icr().words.trainedName);
             EXPECT_EQ(General(), (Strings{"BOX", "EEL"}));
         }},
        {"words longer than 79 are not loaded",
         [&] {
             // The first word of a line counts, after leading blanks, and empty lines give none.
             // 79 characters are the longest that fit.
             Write(a, std::string(79, 'A') + "\n" + std::string(80, 'B') + "\n  \t first second\n\n\\x\\d\r\n");
             ASSERT_EQ(WordInit({a}, -1, sim), 0);
             // Shorter words come first: \x\d is two characters in stored form, "first" has five.
             EXPECT_EQ(General(), (Strings{"\\x\\d", "first", std::string(79, 'A')}));
         }},
        {"the trained list is written back",
         [&] {
             Write(a, "BOX\n");
             Write(b, "  \\d\\d\\d\nA\\xB\n");
             ASSERT_EQ(WordInit({a, b}, 1, sim), 0);
             // Added straight to the list, so the save is tested without the word callback.
             TrainedList(Icr().words)->words.push_back("NEW");
             EXPECT_EQ(WordSave(), 0);
             // One word a line, leading blanks gone, class codes in text form again and the new
             // word at the end.
             EXPECT_EQ(Read(b), "\\d\\d\\d\nA\\xB\nNEW\n");
             EXPECT_EQ(Read(a), "BOX\n");
         }},
        {"without a trained dictionary nothing is written",
         [&] {
             Write(a, "BOX\n");
             // Index 5 points past the single name, so no dictionary is trained.
             ASSERT_EQ(WordInit({a}, 5, sim), 0);
             Write(a, "changed\n");
             EXPECT_EQ(WordSave(), 0);
             EXPECT_EQ(Read(a), "changed\n");
         }},
        {"a trained dictionary whose folder has gone is not written",
         [&] {
             const std::string folder = dir.File("sub"), c = folder + "/c.dic";
             std::filesystem::create_directory(folder);
             Write(c, "OLD\n");
             ASSERT_EQ(WordInit({c}, 0, sim), 0);
             std::filesystem::remove_all(folder);
             // Success although nothing could be written; the folder is not made again either.
             EXPECT_EQ(WordSave(), 0);
             EXPECT_FALSE(std::filesystem::exists(folder));
         }},
        {"a failed write leaves the old file",
         [&] {
             Write(b, "OLD\n");
             ASSERT_EQ(WordInit({b}, 0, sim), 0);
             TrainedList(Icr().words)->words.push_back("NEW");
             // Fails from the first byte on; -1 below switches the failure off again.
             tw::fileio_testing::FailWritesAfter(0);
             EXPECT_EQ(WordSave(), 6);
             tw::fileio_testing::FailWritesAfter(-1);
             EXPECT_EQ(Read(b), "OLD\n");
             std::size_t files = 0;
             for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
             EXPECT_EQ(files, 2u);  // b and the similarity file
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Unloads the dictionaries of the case before, so that none is skipped as already loaded.
        icr_test::ResetAll();
        // The similarity file was written once for the whole test, so it has to survive the
        // cleaning.
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            if (e.path() != sim) std::filesystem::remove_all(e.path());
        c.run();
    }
}

// Word checks of the rendered "AB 23" through REDIT_CONVERT_TEXT.
struct Converted {
    std::vector<Strings> texts;
} g_converted;

int OnText(int count, char** strings, double*, gPoint*, int, int) {
    Strings s;
    for (int i = 0; i < count; ++i) s.push_back(strings[i]);
    g_converted.texts.push_back(s);
    return 1;
}

class WordConversion : public icr_test::ConversionTest {};

TEST_F(WordConversion, ChecksTheRecognisedWords) {
    LearnAb23(OnText);
    const std::string general = dir.File("general.dic"), sim = dir.File("sim.txt");
    // "23" is left out on purpose: its nearest entry is 28, one digit away.
    Write(general, "AB\n28\n");
    Write(sim, "");
    ASSERT_EQ(WordInit({general}, -1, sim), 0);
    struct Case {
        const char* name;
        // 55 is above 50, so 23 becomes 28 without a question; with 100 both words are asked, and
        // the second answer puts 23 back.
        int high;
        bool ask;
        std::vector<Answer> answers;
        std::vector<Strings> texts;
        Strings calls;
    };
    // "23" against "28": one substitution at 90, similarity 100 - 45.
    const std::vector<Case> cases{
        {"corrected without asking", 50, true, {}, {{"AB 28"}}, {}},
        {"asked", 100, true, {{1}, {1, "23"}}, {{"AB 23"}}, {"AB|AB|AB|100|0", "23|28|28|55|0"}},
        {"0 from the callback", 100, true, {{0}}, {{""}}, {"AB|AB|AB|100|0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared before the answers are set, since the assignment would wipe them as well.
        g = {};
        g.answers = c.answers;
        g_converted = {};
        PickPicture("ab23.tif");
        reditConvertText t = Record(OnText);
        t.wordflag = 1;
        t.wordhighsim = c.high;
        t.ptrWordVerifyFunction = c.ask ? OnWord : nullptr;
        t.ptrVerifyFunction = icr_test::SupplyId;  // not used with wordflag
        icr_test::SuppliedIds() = {};
        ASSERT_EQ(Cmd(REDIT_CONVERT_TEXT, &t), 0);
        EXPECT_EQ(icr_test::SuppliedIds().calls, 0);
        // After a 0 from the word callback the text callback is still called once, with an empty
        // string.
        EXPECT_EQ(g_converted.texts, c.texts);
        EXPECT_EQ(g.calls, c.calls);
        if (!c.calls.empty()) {
            EXPECT_GT(g.contextSpans, 0);  // the raster about the word
        }
    }
}

}  // namespace
