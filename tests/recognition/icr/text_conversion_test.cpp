/*
 * Runs the text conversion command end to end on a picture of the lettering "AB 23", with
 * callbacks that record what they receive in the shared record g and answer from scripts held
 * there. One test teaches four references to an empty training file, saves and reopens it, then
 * reads the same picture without help. The other walks a table of refusals, limits and odd
 * results. Each run needs the orientations set first, then any training file opened, then the
 * picture picked, and only then the conversion; g has to be cleared before each conversion that is
 * checked.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "icr_test_support.h"
#include "platform/fileio/file.h"
#include "platform/rasterkit/rast_file.h"
#include "platform/rasterkit/tool_runner.h"
#include "raster/engine_fixture.h"

namespace {

using icr_test::LastError;
using Strings = std::vector<std::string>;

// The rendered "AB 23" (tests/recognition/icr/glyphs) and its note.
struct Lettering {
    std::string order;  // ids in the order the extraction meets them
    gPoint originOfA{};
};

// A note that can't be opened leaves the order empty, which SetUp turns into a failure before a
// test body runs.
Lettering ReadNote() {
    Lettering l;
    std::ifstream in(std::string(ICR_GLYPH_DIR) + "/ab23.txt");
    std::string word;
    while (in >> word) {
        if (word == "order")
            for (int i = 0; i < 4 && in >> word; ++i) l.order += word;
        else if (word == "origin")
            in >> l.originOfA.x >> l.originOfA.y;
    }
    return l;
}

// What the callbacks saw and answer.
struct Seen {
    std::vector<std::pair<int, Strings>> texts;  // orientation, strings
    std::vector<gPoint> origins;
    std::vector<double> heights;
    std::vector<int> firsts;
    int verifies = 0;
    std::vector<int> modes;
    std::string ids;               // supplied in turn by the verify callback
    std::vector<int> answers;      // by call, else 1
    int train = 1;
    double newAngle = -1;          // when not negative, the angle returned
    int spans = 0, spansOutside = 0;
} g;

// The strings are copied so that they can be checked after the command returns. A call with no
// strings is recorded too, so an orientation without text shows up as, say, {90, {}}.
int OnText(int count, char** strings, double* heights, gPoint* origins, int orientation, int first) {
    Strings s;
    for (int i = 0; i < count; ++i) {
        s.push_back(strings[i]);
        g.origins.push_back(origins[i]);
        g.heights.push_back(heights[i]);
    }
    if (count == 0) {
        EXPECT_EQ(strings, nullptr);
    }
    g.texts.push_back({orientation, s});
    g.firsts.push_back(first);
    return 1;
}

// Bounds for the 200 by 200 area that OnVerify asks for. A span may run one pixel past either
// side, but not above or below: -1 to 200 on row 199 passes, while row 200 is counted as outside.
void Span(int x1, int x2, int y) {
    ++g.spans;
    if (x1 < -1 || x2 > 200 || y < 0 || y >= 200) ++g.spansOutside;
}

// Call k takes the k-th scripted id and answer. An answer of 1 accepts the character, -1 leaves it
// out of the text and 0 ends the whole conversion.
int OnVerify(int mode, char* id, int idSize, double*, double* angle, int, IcrDrawFunction context,
             IcrDrawFunction draw, int* train) {
    EXPECT_EQ(idSize, 8);
    EXPECT_EQ(*train, 0);
    const int k = g.verifies++;
    g.modes.push_back(mode);
    context(200, 200, Span);
    draw(200, 200, Span);
    // Once the scripted ids run out, the id is left as the recognizer passed it in.
    if (k < static_cast<int>(g.ids.size())) {
        std::memset(id, 0, 8);
        id[0] = g.ids[k];
    }
    *train = g.train;
    if (g.newAngle >= 0) *angle = g.newAngle;
    return k < static_cast<int>(g.answers.size()) ? g.answers[k] : 1;
}

class TextConversion : public engine_test::EngineTest {
protected:
    tool_test::ScratchDir dir;
    Lettering note = ReadNote();
    engine_test::Pixels loaded;  // the lettering before the pick

    void SetUp() override {
        engine_test::EngineTest::SetUp();
        icr_test::ResetAll();
        g = {};
        ASSERT_EQ(note.order.size(), 4u) << "the glyph fixture did not run";
    }
    // ResetAll installs the recording error hook again, so the hook is removed after it, not
    // before.
    void TearDown() override {
        icr_test::ResetAll();
        rastSetErrorHook(nullptr);
        engine_test::EngineTest::TearDown();
    }

    // The lettering as the current image, all of it picked (or only the
    // blank corner).
    void PickLettering(bool blankCorner = false) {
        tw::PosixFile f(std::string(ICR_GLYPH_DIR) + "/ab23.tif", tw::PosixFile::ReadOnly);
        TPicture* pic = rastImportImage(f, RAST_FMT_DETECT);
        ASSERT_NE(pic, nullptr);
        Create(pic->columns, pic->rows);
        ASSERT_TRUE(rastOrImage(Cur(), pic, 0));
        rastFreeImage(pic);
        // Taken after the lettering is merged in and before the pick, so a later comparison shows
        // whether the conversion changed the raster.
        loaded = Black(Cur());
        StartPick();
        if (blankCorner)
            ASSERT_EQ(PickWindow(0, 0, 10, 10), 0);
        else
            ASSERT_EQ(PickWindow(0, 0, Cur()->columns - 1, Cur()->rows - 1), 0);
    }
    // The list is taken by value because the request needs a pointer to writable elements.
    static void Orientations(std::vector<std::int16_t> list) {
        reditIcrInit r{list.data(), static_cast<std::int32_t>(list.size())};
        ASSERT_EQ(RasterEdit(REDIT_TEXT_ICR_INIT, &r), 0);
    }
    // The size limits 8 and 80 admit the lettering, whose capitals are about 40 pixels high. With
    // nothing learned, a threshold of 100 puts all four characters to the verify callback.
    static reditConvertText Record(int recogThresh, IcrVerifyFunction verify) {
        reditConvertText t{};
        t.charAlignment = 50;
        t.spaceSize = 1;
        t.recogThresh = recogThresh;
        t.callback = OnText;
        t.icrflag = 1;
        t.maxSpaces = 3;
        t.minCharSize = 8;
        t.maxCharSize = 80;
        t.ptrVerifyFunction = verify;
        return t;
    }
    // An empty training file, opened (loadAnyFile as given) and trainable.
    int OpenTrainable(const std::string& path, int loadAnyFile) {
        // EXPECT is used here because ASSERT returns without a value, and this method has to
        // return the file id.
        reditIcrOpen o{loadAnyFile, path.c_str(), 0, 0, 0};
        EXPECT_EQ(RasterEdit(REDIT_TEXT_ICR_OPEN, &o), 0);
        reditIcrTrain t{o.fileID, 1};
        EXPECT_EQ(RasterEdit(REDIT_TEXT_ICR_TRAIN, &t), 0);
        return o.fileID;
    }
};

TEST_F(TextConversion, LearnsThenReadsTheLettering) {
    const std::string file = dir.File("default.icr");
    std::ofstream(file).close();
    Orientations({0});
    int id = OpenTrainable(file, 0);

    PickLettering();
    // The ids follow extraction order, not reading order; otherwise a glyph could be learned under
    // another's id.
    g.ids = note.order;
    reditConvertText first = Record(100, OnVerify);
    ASSERT_EQ(Cmd(REDIT_CONVERT_TEXT, &first), 0);
    EXPECT_EQ(g.verifies, 4);
    EXPECT_EQ(g.modes, (std::vector<int>{1, 1, 1, 1}));
    EXPECT_GT(g.spans, 0);
    EXPECT_EQ(g.spansOutside, 0);
    EXPECT_EQ(Black(Cur()), loaded);  // the pick ends keeping the raster
    ASSERT_EQ(icr::Icr().files.front().refs.size(), 4u);
    std::string learned;
    // Each id is put in front because the newest reference stands first in the list. For the order
    // AB23 the list holds 3, 2, B, A, and the string grows from "3" to "23", "B23" and "AB23".
    for (const icr::IcrRef& r : icr::Icr().files.front().refs) learned = r.id[0] + learned;
    EXPECT_EQ(learned, note.order);

    reditIcrSave save{file.c_str(), id, 0};
    ASSERT_EQ(Cmd(REDIT_TEXT_ICR_SAVE, &save), 0);
    EXPECT_EQ(save.numOfChars, 4);
    reditIcrClose close{id};
    ASSERT_EQ(Cmd(REDIT_TEXT_ICR_CLOSE, &close), 0);
    // Opened only after the close, so the four references now come from the saved file.
    reditIcrOpen open{1, file.c_str(), 0, 0, 0};
    ASSERT_EQ(Cmd(REDIT_TEXT_ICR_OPEN, &open), 0);
    EXPECT_EQ(open.numOfChars, 4);

    // Also empties the scripted ids, so the second reading gets no help from them.
    g = {};
    StartPick();
    ASSERT_EQ(PickWindow(0, 0, Cur()->columns - 1, Cur()->rows - 1), 0);
    reditConvertText second = Record(0, OnVerify);
    ASSERT_EQ(Cmd(REDIT_CONVERT_TEXT, &second), 0);
    EXPECT_EQ(g.verifies, 0);  // every confidence is above 0
    ASSERT_EQ(g.texts.size(), 1u);
    EXPECT_EQ(g.texts[0], (std::pair<int, Strings>{0, {"AB 23"}}));
    EXPECT_EQ(g.firsts, std::vector<int>{1});
    // The origin of a string is the lower left corner of its first character: the least x and
    // greatest y of A.
    EXPECT_EQ(g.origins[0].x, note.originOfA.x);
    EXPECT_EQ(g.origins[0].y, note.originOfA.y);
    EXPECT_GT(g.heights[0], 30);
}

TEST_F(TextConversion, EdgeCases) {
    struct Case {
        const char* name;
        bool trainingFile;
        bool verify;
        std::vector<std::int16_t> orientations;
        std::vector<int> answers;
        int maxCharSize = 80;
        double newAngle = -1;
        bool emptyPick = false;
        int colour = -1;
        int result;
        // One entry per orientation, in the order they were set; empty when the command ends
        // before reporting text.
        std::vector<std::pair<int, Strings>> texts;
        int verifies = -1;  // -1: not checked
    };
    // A result of 24 goes with no text callback at all, whereas characters left out by size still
    // give one empty call per orientation. Characters accepted at 90 are read as lettering running
    // upward, so the four side by side fall on separate lines and give four strings.
    const std::vector<Case> cases{
        {"no black pixels", true, true, {0}, {}, 80, -1, true, -1, 24, {}},
        // Outside the size limits the user set a character is left out,
        // never put to the verify callback, with or without one.
        {"every character too large", true, true, {0, 90}, {}, 8, -1, false, -1, 0, {{0, {}}, {90, {}}}, 0},
        {"every character too large, no verify", true, false, {0, 90}, {}, 8, -1, false, -1, 0, {{0, {}}, {90, {}}}, 0},
        {"verify stops", true, true, {0}, {1, 0}, 80, -1, false, -1, 24, {}},
        {"verify drops B", true, true, {0}, {1, 1, 1, 1}, 80, -1, false, -1, 0, {{0, {"A 23"}}}},
        {"no file, no verify", false, false, {0}, {}, 80, -1, false, -1, 0, {{0, {"?? ??"}}}},
        {"accepted at 90", true, true, {0, 90}, {}, 80, 90, false, -1, 0, {{0, {}}, {90, {"A", "B", "2", "3"}}}},
        {"extraction colour 2", true, true, {0}, {}, 80, -1, false, 2, 24, {}},
    };
    // All cases share one fixture object, so the resets done in SetUp are repeated for each.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        icr_test::ResetAll();
        tw::raster::ResetEngine();
        g = {};
        Orientations(c.orientations);
        if (c.trainingFile) {
            const std::string file = dir.File("t.icr");
            // Opening the stream truncates the file left by the case before.
            std::ofstream(file).close();
            OpenTrainable(file, 0);
        }
        PickLettering(c.emptyPick);
        g.ids = note.order;
        g.answers = c.answers;
        g.newAngle = c.newAngle;
        // B's place is known only from the note, so the table can't hold it. For the order AB23
        // the answers become 1, -1, 1, 1.
        if (std::string(c.name) == "verify drops B") g.answers[note.order.find('B')] = -1;
        // Stays in force until ResetAll clears it at the start of the next case or in TearDown.
        if (c.colour >= 0) icr_testing::ForceExtractionColour(c.colour);
        reditConvertText t = Record(100, c.verify ? OnVerify : nullptr);
        t.maxCharSize = c.maxCharSize;
        EXPECT_EQ(Cmd(REDIT_CONVERT_TEXT, &t), c.result);
        EXPECT_EQ(g.texts, c.texts);
        if (c.verifies >= 0) {
            EXPECT_EQ(g.verifies, c.verifies);
        }
        // Cases that end with 24 never reach the text callback and have no first flag to check.
        if (!g.firsts.empty()) {
            EXPECT_EQ(g.firsts[0], 1);
        }
        // The raster must come through unchanged even when the command ends with 24.
        EXPECT_EQ(Black(Cur()), loaded);
        if (c.colour == 2) {
            EXPECT_EQ(LastError(), (std::pair<int, std::string>{5, "ERROR: GC color out of range"}));
        }
    }
}

}  // namespace
