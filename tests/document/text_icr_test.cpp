// Lettering recognition with the built-in recognizer: the string and verify
// callbacks with fake dialogs, and the text command over a fake recognizer
// that hands canned strings to the callbacks.
#include <cmath>
#include <string>
#include <vector>

#include "document/doc_commands.h"
#include "document/doc_fixture.h"
#include "document/raster_commands.h"
#include "document/region_recognition.h"
#include "document/text_recognition.h"
#include "document/vectorize.h"
#include "entities/elem_text.h"
#include "entities/font_table.h"
#include "settings/text_style.h"

namespace tw::document::testing {
namespace {

// Checks what becomes of recognized lettering: the string callbacks place text entities in the
// document, and the verify callbacks settle single characters. Scripted dialogs stand in for the
// user, taking their answers and edits from vectors and recording what they were shown. Most tests
// call the callbacks directly after Target has set up the conversion state; the last one runs the
// text command, whose REDIT_CONVERT_TEXT reaches RecognizerEntry, which feeds canned strings to
// the callback. The document path opens one dialog per string, the tool path one dialog for all of
// them.
class FakeDialogs : public RecognitionDialogs {
public:
    int RunRecogString(RecogStringPage& page) override {
        // The copy is taken before any edit, so seen holds the page as it was offered. Its size
        // also numbers the call: the first page uses answers[0] and edits[0].
        seen.push_back(page);
        const std::size_t i = seen.size() - 1;
        // An empty edit means "leave the text alone" here, unlike in RunRecogImage, which writes
        // empty strings through as well.
        if (i < edits.size() && !edits[i].empty()) page.text = edits[i];
        return i < answers.size() ? answers[i] : kDialogOk;
    }
    int RunRecogImage(RecogImagePage& page) override {
        ++images;
        imageItems = page.items;
        for (std::size_t i = 0; i < page.items.size() && i < edits.size(); ++i) page.items[i].text = edits[i];
        return imageAnswer;
    }
    int ConfirmChar(IcrDrawFunction, IcrDrawFunction, std::string& ch, double& angle, int confidence) override {
        ++confirms;
        confidences.push_back(confidence);
        // Both values differ from what the tests pass in, so a caller that takes over the reply
        // can be told from one that ignores it.
        ch = "X";
        angle = 12.0;
        return confirmAnswer;
    }
    std::vector<RecogStringPage> seen;
    std::vector<int> answers;
    std::vector<std::string> edits;
    int images = 0;
    std::vector<RecogImageItem> imageItems;
    int imageAnswer = kDialogOk;
    int confirms = 0;
    std::vector<int> confidences;
    int confirmAnswer = 1;
};

// The recognizer behind REDIT_CONVERT_TEXT: the canned strings go to the
// string callback once, with every other command to the real engine.
struct FakeRecognizer {
    std::vector<std::string> strings;
    std::vector<double> heights;
    std::vector<gPoint> points;
    int orientation = 0;
    int status = 0;
    int runs = 0;
    // Stays -1 until the callback has run, which keeps "not called" apart from the results 0 and
    // 1.
    int callbackResult = -1;
    reditConvertText last{};
};
FakeRecognizer g_recognizer;

int RecognizerEntry(std::uint32_t command, void* handle) {
    // Everything but the text conversion is passed on, so selecting and other raster work still
    // take effect during a run.
    if (command != REDIT_CONVERT_TEXT) return SpyEntry(command, handle);
    auto* r = static_cast<reditConvertText*>(handle);
    FakeRecognizer& f = g_recognizer;
    ++f.runs;
    f.last = *r;
    std::vector<char*> strings;
    // The pointers lead into f.strings itself, so that vector must not change until the callback
    // returns.
    for (std::string& s : f.strings) strings.push_back(s.data());
    f.callbackResult = r->callback(static_cast<int>(strings.size()), strings.data(), f.heights.data(),
                                   f.points.data(), f.orientation, 1);
    // The status is returned whatever the callback answered; a stop is visible only in
    // callbackResult.
    return f.status;
}

class TextIcrTest : public DocTest {
public:
    void SetUp() override {
        DocTest::SetUp();
        ResetDocFontTable();
        ResetConvertState();
        settings::ResetTextStyle();
        CurrentRegion().Reset();
        // The recognizer is a global and would otherwise carry strings and results over from the
        // previous test.
        g_recognizer = {};
        g_bRecognitionCancelled = 0;
        InstallRecognitionDialogs(&dialogs_);
        InstallTextRecognition(&TheLayerTextRecognition());
        // Set after DocTest::SetUp, so that this entry is the one in force whatever the base class
        // installs.
        raster_layer_testing::SetEngineEntry(RecognizerEntry);
        // A square sheet: the aspect factor is 1.
        settings::CurrentSettings().paper.width = 10;
        settings::CurrentSettings().paper.height = 10;
    }
    void TearDown() override {
        InstallTextRecognition(nullptr);
        InstallRecognitionDialogs(nullptr);
        settings::ResetTextStyle();
        CurrentRegion().Reset();
        ResetConvertState();
        DocTest::TearDown();
    }
    // The run's state as the convert step leaves it for the callbacks.
    void Target(double dotsPerMm = 2.0) {
        ConvertState& s = CurrentConvertState();
        s.convertTarget = &List();
        s.dotsPerMmX = s.dotsPerMmY = dotsPerMm;
        // Starts at 1 so that a test can see the callback clear it.
        s.nothingRecognised = 1;
    }
    // n strings "S1" ... of mean height 10 at (20 i, 40).
    void Strings(int n) {
        g_recognizer.strings.clear();
        g_recognizer.heights.clear();
        g_recognizer.points.clear();
        for (int i = 0; i < n; ++i) {
            g_recognizer.strings.push_back("S" + std::to_string(i + 1));
            g_recognizer.heights.push_back(10);
            g_recognizer.points.push_back({20.0 * i, 40.0});
        }
    }
    // Calls a callback without going through the recognizer; region selects the tool's version
    // instead of the document's. The arrays all come from g_recognizer, so Strings must have
    // filled them to the same length.
    int CallStrings(bool region) {
        std::vector<char*> strings;
        for (std::string& s : g_recognizer.strings) strings.push_back(s.data());
        return (region ? OnRegionTextString : OnTextString)(static_cast<int>(strings.size()), strings.data(),
                                                             g_recognizer.heights.data(), g_recognizer.points.data(),
                                                             g_recognizer.orientation, 1);
    }
    FakeDialogs dialogs_;
};

TEST_F(TextIcrTest, StringCallbacks) {
    // In answers, 1 confirms a string and 2 cancels it. The cancelled flag is raised when every
    // string is cancelled or on a stop, but not when at least one of them was confirmed: {2, 1, 2}
    // places one entity and leaves the flag at 0. A stop returns 0 yet keeps what was already
    // placed, so {1, kRecogStop} shows two dialogs and leaves one entity.
    struct Case {
        const char* what;
        bool region;
        int strings;
        std::vector<int> answers;
        int imageAnswer;
        int result;
        int cancelled;
        int placed;
        int shown;
    } const cases[] = {
        {"no strings: no dialog", false, 0, {}, kDialogOk, 1, 0, 0, 0},
        {"every string cancelled", false, 3, {2, 2, 2}, kDialogOk, 1, 1, 0, 3},
        {"some cancelled", false, 3, {2, 1, 2}, kDialogOk, 1, 0, 1, 3},
        {"stop on the first", false, 3, {kRecogStop}, kDialogOk, 0, 1, 0, 1},
        {"stop on a later one", false, 3, {1, kRecogStop}, kDialogOk, 0, 1, 1, 2},
        {"all confirmed", false, 2, {1, 1}, kDialogOk, 1, 0, 2, 2},
        {"tool: no strings", true, 0, {}, kDialogOk, 0, 0, 0, 0},
        {"tool: image dialog cancelled", true, 2, {}, kDialogCancel, 1, 1, 0, 1},
        {"tool: all placed", true, 2, {}, kDialogOk, 1, 0, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open();
        // Must follow Open, because Target stores the address of the list the callbacks will add
        // to.
        Target();
        g_bRecognitionCancelled = 0;
        // Assigned in place, since the installed pointer is the address of dialogs_ and has to
        // stay valid.
        dialogs_ = FakeDialogs{};
        dialogs_.answers = c.answers;
        dialogs_.imageAnswer = c.imageAnswer;
        Strings(c.strings);
        EXPECT_EQ(CallStrings(c.region), c.result);
        EXPECT_EQ(g_bRecognitionCancelled, c.cancelled);
        EXPECT_EQ(List().GetCount(), c.placed);
        EXPECT_EQ(c.region ? dialogs_.images : static_cast<int>(dialogs_.seen.size()), c.shown);
        // Any string at all clears the flag, even if the user then cancels every one.
        EXPECT_EQ(CurrentConvertState().nothingRecognised, c.strings ? 0 : 1);
        for (std::size_t i = 0; i < dialogs_.seen.size(); ++i) {
            EXPECT_EQ(dialogs_.seen[i].count, c.strings);
            // The page counts from 1, so the first of three strings is shown as 1 of 3.
            EXPECT_EQ(dialogs_.seen[i].current, static_cast<int>(i) + 1);
        }
        doc_.reset();
    }
}

TEST_F(TextIcrTest, EmptyConfirmedStringOnTheToolPathIsNotPlaced) {
    Open();
    Target();
    Strings(3);
    // The image dialog writes all three edits, the empty one included, so the second string is
    // confirmed but blank. It is skipped without ending the run, and "C" still lands right after
    // "A" in the list.
    dialogs_.edits = {"A", "", "C"};
    EXPECT_EQ(CallStrings(true), 1);
    ASSERT_EQ(List().GetCount(), 2);
    EXPECT_EQ(static_cast<CElemText*>(List().GetAt(0))->m_text, "A");
    EXPECT_EQ(static_cast<CElemText*>(List().GetAt(1))->m_text, "C");
    // Each learn flag starts as the training setting; heights are not rounded.
    ASSERT_EQ(dialogs_.imageItems.size(), 3u);
    EXPECT_EQ(dialogs_.imageItems[0].learn, 1);
    EXPECT_DOUBLE_EQ(dialogs_.imageItems[0].height, -13.5);
}

TEST_F(TextIcrTest, FontsSizesAndDirections) {
    // The escapement is in tenths of a degree, so 90 becomes 900. Directions are compared exactly:
    // a cosine left at about 6e-17 would not pass for 0.
    struct Case {
        const char* what;
        double height;
        int orientation;
        int fixed;
        int wantDialogHeight;
        int wantEscapement;
        CDPoint wantDir;
    } const cases[] = {
        {"mean height 0 with r = 1", 0, 0, 0, -3, 0, {1, 0}},
        {"orientation 90", 10, 90, 0, -13, 900, {0, -1}},
        {"fixed text size", 10, 0, 1, -13, 0, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open();
        Target();
        dialogs_ = FakeDialogs{};
        settings::CurrentTextStyle().bFixedTextSize = c.fixed;
        settings::CurrentTextStyle().dFixedTextSize = 4.25;
        Strings(1);
        // Overrides the height of 10 that Strings has just set, so it has to come after that call.
        g_recognizer.heights[0] = c.height;
        g_recognizer.orientation = c.orientation;
        ASSERT_EQ(CallStrings(false), 1);
        ASSERT_EQ(dialogs_.seen.size(), 1u);
        EXPECT_EQ(dialogs_.seen[0].lf.lfHeight, c.wantDialogHeight);
        const gdi::LOGFONT lf = ConfirmedFont(dialogs_.seen[0].lf, c.orientation);
        EXPECT_EQ(lf.lfEscapement, c.wantEscapement);
        ASSERT_EQ(List().GetCount(), 1);
        const auto& t = *static_cast<CElemText*>(List().GetAt(0));
        EXPECT_EQ(t.m_dir.x, c.wantDir.x);
        EXPECT_EQ(t.m_dir.y, c.wantDir.y);
        // A fixed size leaves the dialog's font at -13 and applies only to the result: the entity
        // takes 4.25 as it is, and the confirmed font gets a positive height in dots. At 200 dpi,
        // 4.25 / 25.4 * 200 is 33.46; adding 0.5 and truncating gives 33.
        if (c.fixed) {
            EXPECT_EQ(t.m_height, 4.25);
            EXPECT_GT(lf.lfHeight, 0);
            EXPECT_EQ(lf.lfHeight, static_cast<int>(std::trunc(4.25 / 25.4 * settings::CurrentSettings().dpi + 0.5)));
        }
        settings::ResetTextStyle();
        doc_.reset();
    }
}

TEST_F(TextIcrTest, VerifyCallbacks) {
    // The tool path accepts unasked from the threshold up, so 90 passes and 89 asks, but an empty
    // character is asked about even at 100. The document path asks even at 99 with acceptance on.
    // Without drawings neither path asks: the character becomes "?" and train 0. Otherwise the
    // tool reports train 1 though the setting is 0, while the document path hands back the
    // setting.
    struct Case {
        const char* what;
        bool region;
        const char* ch;
        int autoAccept;
        int confidence;
        bool draws;
        int train;  // the setting
        int result;
        const char* wantCh;
        int wantTrain;
        int asked;
        double wantAngle;
    } const cases[] = {
        {"tool: at the threshold, accepted unasked", true, "A", 1, 90, true, 0, 1, "A", 1, 0, 5},
        {"tool: below the threshold, asked", true, "A", 1, 89, true, 0, 1, "X", 1, 1, 12},
        {"tool: empty character always asked", true, "", 1, 100, true, 0, 1, "X", 1, 1, 12},
        {"tool: without drawings, '?'", true, "A", 0, 90, false, 1, 1, "?", 0, 0, 5},
        {"document: asked, train as set", false, "A", 1, 99, true, 1, 1, "X", 1, 1, 5},
        {"document: train off", false, "A", 0, 99, true, 0, 1, "X", 0, 1, 5},
        {"document: without drawings, '?'", false, "A", 0, 50, false, 1, 1, "?", 0, 0, 5},
    };
    auto draw = [](int, int, IcrSpanFunction) {};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs_ = FakeDialogs{};
        settings::TextConvertSettings& o = settings::CurrentSettings().textConvert;
        o.confirm = c.autoAccept;
        o.threshold = 90;
        o.train = c.train;
        char id[8] = {};
        std::snprintf(id, sizeof id, "%s", c.ch);
        double angle = 5;
        // Neither 0 nor 1, so a callback that forgot to write the flag would be noticed.
        int train = -1;
        // The plus sign turns the captureless lambda into a plain function pointer.
        IcrDrawFunction d = c.draws ? +draw : nullptr;
        const int result =
            (c.region ? OnRegionVerifyChar : OnVerifyChar)(0, id, 8, nullptr, &angle, c.confidence, d, d, &train);
        EXPECT_EQ(result, c.result);
        EXPECT_STREQ(id, c.wantCh);
        EXPECT_EQ(train, c.wantTrain);
        EXPECT_EQ(dialogs_.confirms, c.asked);
        // Only the tool path takes over the dialog's angle of 12; the document path leaves the
        // caller's 5 even after asking.
        EXPECT_EQ(angle, c.wantAngle);
    }
}

TEST_F(TextIcrTest, TextCommandThroughTheRecognizer) {
    // Count 0: nothing recognised, the command leaves nothing.
    Open();
    doc_->m_bVectorMode = 0;
    ASSERT_TRUE(FillRectangleTPicture(doc_->GetActiveLayer()->m_hCurrent, 5, 5, 30, 7, 1));
    doc_->GetActiveLayer()->m_bEmpty = 0;
    doc_->GetActiveLayer()->PickWindow({0, 0}, {38, 18}, 0);
    Strings(0);
    EXPECT_EQ(doc_->GetActiveLayer()->VectorizeText(&List()), 0);
    // A result of 1 for no strings is the document callback's answer; the tool's returns 0 in that
    // case.
    EXPECT_EQ(g_recognizer.callbackResult, 1);
    EXPECT_TRUE(dialogs_.seen.empty());
    // The run clears its target when it ends, so no pointer to the list is left behind in the
    // shared state.
    EXPECT_EQ(CurrentConvertState().convertTarget, nullptr);
    // The record handed to the recognizer.
    const reditConvertText& r = g_recognizer.last;
    EXPECT_EQ(r.recogThresh, 100.0);
    EXPECT_EQ(r.maxSpaces, 1);
    EXPECT_EQ(r.wordhighsim, 100);
    EXPECT_EQ(r.icrflag, 1);
    EXPECT_EQ(r.delraster, 1);

    // Stop on the second of five strings: the first one's entity goes with the run.
    Strings(5);
    // No dialog has been shown so far, so these answers apply to the first and second strings.
    dialogs_.answers = {kDialogOk, kRecogStop};
    const int before = List().GetCount();
    // The command reports 1 even though the user stopped the run; only the callback's 0 and the
    // unchanged count show it.
    EXPECT_EQ(doc_->OnCmdMsg(33753, kCmdExecute), 1);
    EXPECT_EQ(g_recognizer.callbackResult, 0);
    EXPECT_EQ(dialogs_.seen.size(), 2u);
    // The callback alone would leave the first entity in the list, as StringCallbacks shows;
    // taking it out again is the work of the command around it.
    EXPECT_EQ(List().GetCount(), before);

    // Confirmed strings stay.
    dialogs_ = FakeDialogs{};
    // With no answers scripted, each dialog returns kDialogOk, so both strings are placed.
    Strings(2);
    EXPECT_EQ(doc_->OnCmdMsg(33753, kCmdExecute), 1);
    EXPECT_EQ(List().GetCount(), before + 2);
}

}  // namespace
}  // namespace tw::document::testing
