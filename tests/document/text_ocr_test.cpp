// Lettering recognition through the OCR library, run by the text command
// against the fake library: the export window, the order of the library's
// calls, the work file of each run, the dialog's cancel and the placement
// of the lines as text entities.
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "document/doc_commands.h"
#include "document/doc_fixture.h"
#include "document/raster_commands.h"
#include "document/text_recognition.h"
#include "entities/elem_text.h"
#include "entities/font_table.h"
#include "platform/text/cp932.h"
#include "recognition/ocr/ocr_engine.h"
#include "support/fake_ocrsys.h"

namespace tw::document::testing {
namespace {

using tw::testing::FakeOcrsys;
using tw::testing::Rec;

constexpr double kPi = 3.14159265358979323846;

// Takes the place of the result dialog and the font enumeration: it counts both and gives the
// answers a test has set, so a run goes through the whole command without waiting for a user.
class FakeDialogs : public RecognitionDialogs {
public:
    int RunOcrResult(ocr::COcrEngine& engine) override {
        ++shown;
        // The hook runs before the answer is returned, at the moment a user would be working in
        // the dialog. Whatever it changes in the engine's lines is what OK then places.
        if (act) act(engine);
        return answer;
    }
    std::vector<std::string> JapaneseFontNames() override {
        ++enumerations;
        return fonts;
    }
    int answer = kDialogOk;
    // Empty means the dialog just answers. The tests' hooks capture locals by reference, so a hook
    // must be cleared or replaced before those locals go out of scope.
    std::function<void(ocr::COcrEngine&)> act;
    std::vector<std::string> fonts;
    int shown = 0;
    int enumerations = 0;
};

// Face names reach the engine and the font table as CP932 bytes, so a literal written here in
// UTF-8 has to be converted before it can be compared with them.
std::string Sjis(const char* utf8) { return text::Utf8ToCp932Lossy(utf8); }

class TextOcrTest : public DocTest {
public:
    // The engine, the settings and the font table are reached through global accessors and keep
    // their values from one test to the next. Fixed size, skew and mode are therefore put back to
    // 0 here, because the placement tests change them or rely on them.
    void SetUp() override {
        DocTest::SetUp();
        ResetDocFontTable();
        settings::SetOcrAvailable(true);
        engine().SetLibraryPath(FakeOcrsys::Path());
        engine().SetUseFixedSize(0);
        engine().SetSkewAngle(0);
        engine().SetMode(0);
        fake_.Reset();
        InstallTextRecognition(&TheLayerTextRecognition());
        InstallRecognitionDialogs(&dialogs_);
    }
    // The installed dialogs are a member of this fixture, so the pointer to them is withdrawn
    // before the member is destroyed.
    void TearDown() override {
        InstallRecognitionDialogs(nullptr);
        InstallTextRecognition(nullptr);
        settings::SetOcrAvailable(false);
        engine().SetLibraryPath({});
        DocTest::TearDown();
    }
    static ocr::COcrEngine& engine() { return ocr::TheOcrEngine(); }
    CRasterLayer& Layer() { return *doc_->GetActiveLayer(); }
    // Lettering at (x1, y1)-(x2, y2) picked in raster mode.
    void Pick(int x1, int y1, int x2, int y2) {
        doc_->m_bVectorMode = 0;
        // The pixels are written straight into the current picture, so the layer's empty flag is
        // cleared by hand afterwards. ASSERT_TRUE also requires this helper to return void.
        ASSERT_TRUE(FillRectangleTPicture(Layer().m_hCurrent, x1, y1, x2, y2, 1));
        Layer().m_bEmpty = 0;
        Layer().PickWindow({0, 0}, {38, 18}, 0);
    }
    // The window the run exports, from the pick's bounds as the kit gives them.
    OcrWindow Window(bool region = false) {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        // EXPECT instead of ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(Layer().GetPickImageBounds(&x1, &y1, &x2, &y2));
        // The expected window comes from the same function that OcrWindowTest checks by number, so
        // the placement tests are about the offset added to the lines and not about the margins.
        // It needs a pick that is still there: called after a run, it relies on the erase setting
        // being on.
        return ComputeOcrWindow(x1, y1, x2, y2, region, rastGetImageWidth(Layer().m_hCurrent),
                                rastGetImageHeight(Layer().m_hCurrent));
    }
    // Keeps the text entities of the document's list in list order, which is the order the lines
    // were placed in. The pointers are the list's own entries, so they are to be read before doc_
    // is reset.
    std::vector<CElemText*> Texts() {
        std::vector<CElemText*> out;
        for (int i = 0; i < List().GetCount(); ++i)
            if (auto* t = dynamic_cast<CElemText*>(List().GetAt(i))) out.push_back(t);
        return out;
    }
    // "AB" over (2, 3)-(11, 9) of the work file, and "C" on a second line.
    void TwoLines() {
        // A record gives a character code and its box as left, top, right, bottom; 0x0D0A ends a
        // line and 0 ends the result. The first line spans x 2 to 11 and y 3 to 9, so it is 9 wide
        // and 6 high; the second spans 2 to 6 and 12 to 20, so 4 wide and 8 high. The placement
        // tests expect these numbers.
        fake_.SetResult({Rec('A', 2, 3, 6, 9), Rec('B', 7, 3, 11, 9), Rec(0x0D0A), Rec('C', 2, 12, 6, 20), Rec(0)});
    }
    // The names of the library's calls; the dictionary's check or creation
    // (the first run creates it) both as "dictionary".
    std::vector<std::string> Names() {
        std::vector<std::string> out;
        for (const std::string& e : fake_.Log()) {
            // A log entry is the call's name, then its arguments after a blank. With no blank,
            // find gives npos and substr keeps the whole entry.
            std::string name = e.substr(0, e.find(' '));
            if (name == "dictionary" || name == "YndCreateUsrDic") name = "dictionary";
            out.push_back(name);
        }
        return out;
    }
    // The result 1 says that the command was handled, not that lettering was read: cancelled and
    // failed runs expect it too.
    void Run() { EXPECT_EQ(doc_->OnCmdMsg(33753, kCmdExecute), 1); }

    FakeOcrsys fake_;
    FakeDialogs dialogs_;
};

// Without the region flag a side grows by a tenth of its own length: x 100 to 200 becomes 90 to
// 210, y 100 to 120 becomes 98 to 122. With the flag the short side gets far more room: the same y
// range becomes 55 to 165, a margin of 45 instead of 2, and a tall pick gives the same numbers
// with x and y exchanged.
TEST(OcrWindowTest, MarginsAndClamping) {
    // The result is clamped to 0 and to the size less one. In the last case x2 would be 35 + 2.5 =
    // 37.5, past the width 37, so it becomes 36; y2 would be 15 + 0.5 = 15.5, exactly the height,
    // and that already counts as outside, giving 14.5.
    struct Case {
        const char* what;
        double x1, y1, x2, y2;
        bool region;
        double width, height;
        OcrWindow want;
    } const cases[] = {
        {"document path: a tenth on each side", 100, 100, 200, 120, false, 1000, 1000, {90, 98, 210, 122}},
        {"tool path, wide", 100, 100, 200, 120, true, 1000, 1000, {90, 55, 210, 165}},
        {"tool path, tall", 100, 100, 120, 200, true, 1000, 1000, {55, 90, 165, 210}},
        {"touching every border", 0, 0, 38, 18, false, 39, 19, {0, 0, 38, 18}},
        {"far edge exactly the size", 10, 10, 35, 15, false, 37, 15.5, {7.5, 9.5, 36, 14.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const OcrWindow w = ComputeOcrWindow(c.x1, c.y1, c.x2, c.y2, c.region, c.width, c.height);
        EXPECT_DOUBLE_EQ(w.x1, c.want.x1);
        EXPECT_DOUBLE_EQ(w.y1, c.want.y1);
        EXPECT_DOUBLE_EQ(w.x2, c.want.x2);
        EXPECT_DOUBLE_EQ(w.y2, c.want.y2);
    }
}

TEST_F(TextOcrTest, LibraryCallsInOrderAndLinesPlacedAlongTheSkew) {
    Open();
    Pick(5, 5, 30, 7);
    TwoLines();
    Run();
    // The dictionary is loaded before the image and unloaded before the image is freed, and the
    // result is freed last, after YndEnd. The two YndAppendUsrWord calls match the two accepted
    // lines and fall while the dictionary is still loaded.
    const std::vector<std::string> want = {
        "YndInit",          "dictionary", "YndLoadUsrWrdDic", "YndLoadImage",       "YndSkewImage",
        "YndRecog",         "YndGetResult",   "YndAppendUsrWord", "YndAppendUsrWord",   "YndUnloadUsrWrdDic",
        "YndFreeImage",     "YndEnd",         "YndFreeResult"};
    EXPECT_EQ(Names(), want);
    EXPECT_EQ(fake_.Calls("YndSkewImage"), std::vector<std::string>{"YndSkewImage 0 0"});
    EXPECT_EQ(fake_.Calls("YndLoadUsrWrdDic"),
              std::vector<std::string>{"YndLoadUsrWrdDic " + settings::Folders().userFolder + "Ocrsys/DIC/UserWord.dic"});
    const std::vector<std::uint8_t> p = fake_.LastParams();
    // Fatal, because the next check takes the first 16 bytes and would read past the end of a
    // shorter block.
    ASSERT_EQ(p.size(), 48u);
    EXPECT_EQ(std::vector<std::uint8_t>(p.begin(), p.begin() + 16),
              (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0}));
    EXPECT_EQ(dialogs_.shown, 1);

    // Skew 0: along x, at the lower-left corner of each line's first character.
    const OcrWindow w = Window();
    // The boxes in the result count from the exported picture's first pixel, which is the window's
    // corner cut to a whole number: a corner at 7.5 gives 7, and a box at x 2 then lies at x 9 of
    // the layer's image. Dividing by the dots per millimetre turns that into sheet units.
    const double ox = std::trunc(w.x1), oy = std::trunc(w.y1);
    double dx = 0, dy = 0;
    Layer().GetDotsPerMm(&dx, &dy);
    const std::vector<CElemText*> texts = Texts();
    // Fatal, because the loop below uses the same index for the entities and for the two expected
    // rows.
    ASSERT_EQ(texts.size(), 2u);
    struct Want {
        const char* text;
        double x, y, width, height;
    } const wants[] = {{"AB", 2, 9, 9, 6}, {"C", 2, 20, 4, 8}};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(wants[i].text);
        const CElemText& t = *texts[i];
        EXPECT_EQ(t.m_text, wants[i].text);
        EXPECT_DOUBLE_EQ(t.m_pos.x, (wants[i].x + ox) / dx);
        EXPECT_DOUBLE_EQ(t.m_pos.y, (wants[i].y + oy) / dy);
        // Exact comparison is possible here: the cosine of 0 is exactly 1 and its sine exactly 0.
        EXPECT_EQ(t.m_dir.x, 1.0);
        EXPECT_EQ(t.m_dir.y, 0.0);
        EXPECT_DOUBLE_EQ(t.m_textWidth, wants[i].width / dx);
        EXPECT_DOUBLE_EQ(t.m_height, wants[i].height / dy);
        EXPECT_EQ(t.m_origin, 1);
        // The text goes to the document's current layer but takes its colour from the raster layer
        // that was read.
        EXPECT_EQ(t.m_layer, doc_->GetCurLayer());
        EXPECT_EQ(t.m_color, Layer().m_nColor);
    }
    EXPECT_TRUE(doc_->m_undo.CanUndo());
}

TEST_F(TextOcrTest, CancelledDialogUnloadsTheDictionaryAndLeavesNothing) {
    Open();
    Pick(5, 5, 30, 7);
    TwoLines();
    dialogs_.answer = kDialogCancel;
    Run();
    // Compared with an accepted run, the two YndAppendUsrWord calls are missing and nothing else:
    // cancelling teaches the dictionary no words but still unloads it and frees image and result.
    const std::vector<std::string> want = {"YndInit",      "dictionary", "YndLoadUsrWrdDic", "YndLoadImage",
                                           "YndSkewImage", "YndRecog",       "YndGetResult",     "YndUnloadUsrWrdDic",
                                           "YndFreeImage", "YndEnd",         "YndFreeResult"};
    EXPECT_EQ(Names(), want);
    EXPECT_EQ(List().GetCount(), 0);
    // The cancel of the result dialog must not stay behind in this global flag, or it would still
    // be set after the command has returned.
    EXPECT_EQ(g_bRecognitionCancelled, 0);
}

TEST_F(TextOcrTest, FailedStepsEndTheLibraryWithoutADialog) {
    // One pass for each call that can answer 0 after the library has started, with a fresh
    // document and a reset fake, so that neither the previous refusal nor its log carries over.
    for (const char* step : {"YndLoadUsrWrdDic", "YndLoadImage", "YndSkewImage", "YndRecog"}) {
        SCOPED_TRACE(step);
        Open();
        Pick(5, 5, 30, 7);
        fake_.Reset();
        TwoLines();
        fake_.SetAnswer(step, 0);
        dialogs_.shown = 0;
        Run();
        EXPECT_EQ(dialogs_.shown, 0);
        EXPECT_EQ(List().GetCount(), 0);
        const std::vector<std::string> names = Names();
        // Guards the index arithmetic below: with fewer than three names, size() - 3 would wrap
        // round to a huge unsigned value.
        ASSERT_GE(names.size(), 3u);
        // The clean-up is the same whichever step failed, so it is checked from the end of the
        // log. The very last name is left open; the two before it must be YndFreeImage and YndEnd.
        EXPECT_EQ(names[names.size() - 3], "YndFreeImage");
        EXPECT_EQ(names[names.size() - 2], "YndEnd");
        EXPECT_TRUE(messages_.Messages().empty());
        doc_.reset();
    }
}

// A run that cannot start says why in one box, keeps the pick for another
// try and leaves no step to undo; a run that starts and fails stays silent
// and takes the pick away.
TEST_F(TextOcrTest, ARunThatCannotStartSaysWhyOnceAndKeepsThePick) {
    // Kept as a named string because the cases hold its c_str(), which has to stay valid until the
    // loop is done.
    const std::string why = "Tesseract の言語データ「jpn」を読み込めません。";
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* reason;  // null: no box
    } const cases[] = {
        {"language data missing",
         [&] {
             // YndRecog answers 0 here and in the last case alike. What makes this one a run that
             // could not start is the start error set beside it; without that text the same answer
             // counts as a failed recognition and no box is shown.
             fake_.SetAnswer("YndRecog", 0);
             fake_.SetStartError(why.c_str());
         },
         why.c_str()},
        {"start refused", [&] {
             fake_.SetAnswer("YndInit", 0);
             fake_.SetStartError(why.c_str());
         },
         why.c_str()},
        {"library cannot be loaded", [&] { engine().SetLibraryPath(root_ + "/none/libocrsys.so"); },
         "OCRライブラリ libocrsys.so を読み込めません。"},
        {"recognition failed", [&] { fake_.SetAnswer("YndRecog", 0); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        Pick(5, 5, 30, 7);
        double before[4] = {};
        // The bounds are taken before the run, so that a kept pick can be shown to be the same one
        // and not just some pick.
        ASSERT_TRUE(Layer().GetPickImageBounds(&before[0], &before[1], &before[2], &before[3]));
        fake_.Reset();
        // One case points the engine at a path that does not exist, so the path is put back on
        // each pass, and before arrange, which may change it again.
        engine().SetLibraryPath(FakeOcrsys::Path());
        TwoLines();
        c.arrange();
        messages_.Clear();
        Run();
        EXPECT_EQ(dialogs_.shown, 0);
        EXPECT_EQ(List().GetCount(), 0);
        Layer().UpdateSelectionFlag();
        if (c.reason) {
            ASSERT_EQ(messages_.Messages().size(), 1u);
            const std::string& text = messages_.Messages()[0].text;
            // rfind with position 0 can match at the very start and nowhere else, so a result of 0
            // means that the text begins with this heading. The reason is looked for separately,
            // anywhere in the text.
            EXPECT_EQ(text.rfind("文字認識を開始できませんでした。\n", 0), 0u) << text;
            EXPECT_NE(text.find(c.reason), std::string::npos) << text;
            double after[4] = {};
            ASSERT_TRUE(Layer().GetPickImageBounds(&after[0], &after[1], &after[2], &after[3]));
            // Copied into vectors because two plain arrays would be compared by address. The
            // bounds must be equal to the bit: a kept pick is not rebuilt.
            EXPECT_EQ(std::vector<double>(after, after + 4), std::vector<double>(before, before + 4));
            EXPECT_FALSE(doc_->m_undo.CanUndo());
        } else {
            EXPECT_TRUE(messages_.Messages().empty());
            EXPECT_FALSE(Layer().HasSelection());
        }
        // Whatever was started is ended.
        if (!fake_.Calls("YndRecog").empty()) {
            EXPECT_EQ(fake_.Calls("YndEnd").size(), 1u);
        }
        doc_.reset();
    }
    engine().SetLibraryPath(FakeOcrsys::Path());
}

// A run whose lines were placed releases the pick when the erase setting is
// off; with it on (the default) the lettering that was read stays picked,
// and 削除 takes it away in one step.
TEST_F(TextOcrTest, APlacedRunKeepsThePickForDeleteWhenTheEraseSettingIsOn) {
    // Counts the black pixels of a picture and takes a null one as holding none, since a layer
    // without a pick may have no selection picture.
    auto black = [this](const TPicture* p) {
        int n = 0;
        for (int y = 0; p && y < p->rows; ++y)
            for (int x = 0; x < p->columns; ++x) n += TPicturePixelIsBlack(p, x, y) ? 1 : 0;
        return n;
    };
    for (int erase : {0, 1}) {
        SCOPED_TRACE(erase);
        // This setting outlives the document and the fixture, so the test has to put the default 1
        // back at its end.
        settings::CurrentSettings().textConvert.erase = erase;
        Open();
        Pick(5, 5, 30, 7);
        // Picked lettering is held in m_hSelection, apart from the layer's current picture. This
        // count is the amount to be found again later, in one picture or the other.
        const int lettering = black(Layer().m_hSelection);
        ASSERT_GT(lettering, 0);
        fake_.Reset();
        TwoLines();
        Run();
        ASSERT_EQ(Texts().size(), 2u);
        Layer().UpdateSelectionFlag();
        if (!erase) {
            EXPECT_FALSE(Layer().HasSelection());
            // Releasing the pick puts its pixels back into the current picture: the same count
            // shows that nothing was lost and nothing was doubled.
            EXPECT_EQ(black(Layer().m_hCurrent), lettering);
        } else {
            ASSERT_TRUE(Layer().HasSelection());
            EXPECT_EQ(black(Layer().m_hSelection), lettering);
            EXPECT_EQ(doc_->OnCmdMsg(33351, kCmdExecute), 1);  // 削除
            Layer().UpdateSelectionFlag();
            EXPECT_FALSE(Layer().HasSelection());
            // Both pictures are added up, so that lettering dropped back into the image instead of
            // being deleted would show as well. The placed texts are vector entities and survive
            // the deletion.
            EXPECT_EQ(black(Layer().m_hCurrent) + black(Layer().m_hSelection), 0);
            EXPECT_EQ(Texts().size(), 2u);
        }
        doc_.reset();
    }
    settings::CurrentSettings().textConvert.erase = 1;
}

// A run that never started leaves the undo store as it was: the step before
// it (an inversion here) is still there to undo, with its snapshots.
TEST_F(TextOcrTest, ARunThatCannotStartKeepsTheStepBefore) {
    Open();
    doc_->m_bVectorMode = 0;
    // Filled as in Pick but without picking, because the inversion has to be done and recorded
    // before there is a pick.
    ASSERT_TRUE(FillRectangleTPicture(Layer().m_hCurrent, 5, 5, 30, 7, 1));
    Layer().m_bEmpty = 0;
    auto black = [this] {
        int n = 0;
        const TPicture* p = Layer().m_hCurrent;
        for (int y = 0; y < p->rows; ++y)
            for (int x = 0; x < p->columns; ++x) n += TPicturePixelIsBlack(p, x, y) ? 1 : 0;
        return n;
    };
    const int before = black();
    EXPECT_EQ(doc_->OnCmdMsg(33764, kCmdExecute), 1);  // 反転
    ASSERT_TRUE(doc_->m_undo.CanUndo());
    const int inverted = black();
    // If the inversion left the count unchanged, the comparison after the undo would pass without
    // proving anything.
    ASSERT_NE(inverted, before);
    Layer().PickWindow({0, 0}, {38, 18}, 0);
    fake_.Reset();
    TwoLines();
    fake_.SetAnswer("YndRecog", 0);
    fake_.SetStartError("Tesseract の言語データ「jpn」を読み込めません。");
    Run();
    EXPECT_EQ(List().GetCount(), 0);
    ASSERT_TRUE(doc_->m_undo.CanUndo());
    ASSERT_NE(doc_->m_undo.GetRecord(), nullptr);
    // The store holds one record, so a run that opened its own would have pushed the inversion
    // out. The kind shows that it is still the old record, and the pixel count after the undo
    // shows that its snapshots are still usable.
    EXPECT_EQ(doc_->m_undo.GetRecord()->GetKind(), UNDO_INVERT_IMAGE);
    Layer().SelectAll(1, 1);
    EXPECT_EQ(doc_->OnCmdMsg(57643, kCmdExecute), 1);  // アンドゥ
    EXPECT_EQ(black(), before);
}

// A result without a line (a line end alone, or nothing) still opens the
// result dialog, which says so itself: no box, and its 更新 can read the
// work file again in another mode, whose lines OK places.
TEST_F(TextOcrTest, AResultWithoutALineOpensTheDialogToReadAgain) {
    // The first result is empty. The second has a line end and then 0x8140, the full-width blank
    // of CP932; both must reach the dialog as 0 lines.
    const std::vector<std::vector<ocrsys::OcrRecord>> results = {{Rec(0)}, {Rec(0x0D0A), Rec(0x8140), Rec(0)}};
    for (const std::vector<ocrsys::OcrRecord>& result : results) {
        for (bool again : {false, true}) {
            SCOPED_TRACE(::testing::Message() << result.size() << (again ? " read again" : " cancelled"));
            Open();
            Pick(5, 5, 30, 7);
            fake_.Reset();
            fake_.SetResult(result);
            messages_.Clear();
            dialogs_.shown = 0;
            // Starts at -1 so that a hook that was not called cannot be mistaken for a dialog that
            // saw 0 lines.
            int linesShown = -1;
            dialogs_.answer = again ? kDialogOk : kDialogCancel;
            dialogs_.act = [&](ocr::COcrEngine& e) {
                linesShown = e.GetLines().GetLineCount();
                if (!again) return;
                // The fake's result is exchanged while the dialog is up, so the second reading of
                // the same work file finds two lines where the first found none.
                TwoLines();
                ASSERT_EQ(e.Rerecognize(0, 1, 0, 1, 0), 1);
            };
            Run();
            EXPECT_EQ(dialogs_.shown, 1);
            EXPECT_EQ(linesShown, 0);
            EXPECT_TRUE(messages_.Messages().empty());
            EXPECT_EQ(Texts().size(), again ? 2u : 0u);
            EXPECT_EQ(fake_.Calls("YndUnloadUsrWrdDic").size(), 1u);
            // Reading again is a start and end of the library of its own, hence two YndEnd calls,
            // while the user dictionary is unloaded once for the whole command.
            EXPECT_EQ(fake_.Calls("YndEnd").size(), again ? 2u : 1u);
            doc_.reset();
        }
    }
    // The hook refers to variables of the loop that no longer exist here.
    dialogs_.act = nullptr;
    dialogs_.answer = kDialogOk;
}

// A line the dialog left holding blanks alone, or nothing, places no text.
TEST_F(TextOcrTest, ALineOfBlanksAloneIsNotPlaced) {
    // Nothing, a plain blank, the full-width blank as its two CP932 bytes, and a mixture: a test
    // for plain blanks alone would let the last two through.
    for (const char* blanks : {"", " ", "\x81\x40", " \x81\x40 "}) {
        SCOPED_TRACE(blanks);
        Open();
        Pick(5, 5, 30, 7);
        fake_.Reset();
        TwoLines();
        dialogs_.act = [&](ocr::COcrEngine& e) {
            int length = 0;
            // Empties the first line in the way an edit in the dialog would. The line itself stays
            // in the engine, so it is the placing that has to skip it, leaving "C" as the one
            // text.
            ASSERT_EQ(e.GetLines().SetLineText(0, &length, blanks, nullptr), 1);
        };
        Run();
        const std::vector<CElemText*> texts = Texts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0]->m_text, "C");
        doc_.reset();
    }
    dialogs_.act = nullptr;
}

TEST_F(TextOcrTest, AWorkFileThatCannotBeWrittenStopsBeforeTheLibrary) {
    Open();
    Pick(5, 5, 30, 7);
    TwoLines();
    // With the folder gone the work file cannot be created. The empty log below shows that the
    // export comes before the first library call, so there is nothing to end.
    std::filesystem::remove_all(settings::TempFolder());
    Run();
    EXPECT_TRUE(fake_.Log().empty());
    ASSERT_EQ(messages_.Messages().size(), 1u);
    EXPECT_EQ(messages_.Messages()[0].id, 50016u);
    EXPECT_EQ(List().GetCount(), 0);
    EXPECT_EQ(dialogs_.shown, 0);
}

TEST_F(TextOcrTest, EachRunReadsItsOwnWorkFile) {
    Open();
    // Set once, and the fake is not reset between the two runs, so the log and the images of both
    // can be compared at the end.
    TwoLines();
    Pick(5, 5, 30, 7);
    Run();
    doc_->m_bVectorMode = 0;
    Layer().SelectAll(1, 0);
    ASSERT_TRUE(FillRectangleTPicture(Layer().m_hCurrent, 2, 12, 8, 16, 1));
    // A different part of the image is picked, so the second file must differ in content as well
    // as in name.
    Layer().PickWindow({0, 10}, {10, 18}, 0);
    Run();
    const std::vector<std::string> loads = fake_.Calls("YndLoadImage");
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_NE(loads[0], loads[1]);
    const std::vector<std::string> images = fake_.Images();
    ASSERT_EQ(images.size(), 2u);
    // The four bytes are the start of a little-endian TIFF. The length has to be given because the
    // last one is a zero, at which a plain C string would end.
    for (const std::string& image : images) EXPECT_EQ(image.substr(0, 4), std::string("II*\0", 4));
    EXPECT_NE(images[0], images[1]);
    // Both work files are gone.
    for (const std::string& call : loads) {
        // Cuts the path out of the log entry: 13 is the length of "YndLoadImage " with its blank,
        // and the last 4 characters are the arguments behind the path. Both numbers depend on how
        // the fake writes its log.
        const std::string path = call.substr(13, call.size() - 13 - 4);
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
    }
}

TEST_F(TextOcrTest, VerticalAndFixedSizePlacement) {
    const std::string fallback = Sjis("@ＭＳ ゴシック");
    const std::string mincho = Sjis("ＭＳ 明朝");
    // Vertical placement needs Japanese and vertical together; alphanumeric or mixed text with the
    // vertical flag still lies along the skew and keeps its face. For vertical lines a face that
    // begins with "@" is kept, otherwise "@" plus the face is used if the system lists it, and
    // otherwise the fallback.
    struct Case {
        const char* what;
        int japanese, alnum, both, vertical;
        std::string face;  // the lines' font face
        std::vector<std::string> fonts;
        int fixed;
        bool verticalPlacement;
        std::string wantFace;
    } const cases[] = {
        {"Japanese vertical, no such vertical face", 1, 0, 0, 1, "", {}, 0, true, fallback},
        {"Japanese vertical, the face is listed", 1, 0, 0, 1, mincho, {fallback, "@" + mincho}, 0, true, "@" + mincho},
        {"Japanese vertical, a vertical face already", 1, 0, 0, 1, "@Face", {}, 0, true, "@Face"},
        {"alphanumeric vertical lies along the skew", 0, 1, 0, 1, "", {}, 0, false, ""},
        {"mixed vertical lies along the skew", 0, 0, 1, 1, "", {}, 0, false, ""},
        {"fixed size", 0, 0, 1, 0, "", {}, 1, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open();
        ResetDocFontTable();
        Pick(5, 5, 30, 7);
        TwoLines();
        engine().SetUseFixedSize(c.fixed);
        // Set for all cases, but it counts just where the fixed size is switched on; the others
        // must still take their height from the box, 6 / dy for the first line.
        engine().SetFixedSize(4.5);
        dialogs_.fonts = c.fonts;
        dialogs_.enumerations = 0;
        dialogs_.act = [&](ocr::COcrEngine& e) {
            // The mode is chosen in the dialog and not before the run, so the file is read again
            // with the case's flags. The fonts are set afterwards, on the lines which that reading
            // produced.
            ASSERT_EQ(e.Rerecognize(c.japanese, c.alnum, c.both, !c.vertical, c.vertical), 1);
            for (int i = 0; i < e.GetLines().GetLineCount(); ++i) {
                gdi::LOGFONT lf{};
                gdi::SetFaceName(lf, c.face);
                e.GetLines().SetLineFont(i, lf);
            }
        };
        Run();
        double dx = 0, dy = 0;
        Layer().GetDotsPerMm(&dx, &dy);
        const OcrWindow w = Window();
        const std::vector<CElemText*> texts = Texts();
        ASSERT_EQ(texts.size(), 2u);
        const CElemText& t = *texts[0];
        const double height = c.fixed ? 4.5 : 6 / dy;
        EXPECT_DOUBLE_EQ(t.m_height, height);
        EXPECT_DOUBLE_EQ(texts[1]->m_height, c.fixed ? 4.5 : 8 / dy);
        EXPECT_EQ(t.m_textWidth, 9 / dx);  // no view measures here
        EXPECT_EQ(std::string(gdi::FaceName(GetDocFontTable().GetAt(t.m_font))), c.wantFace);
        const double x = (2 + std::trunc(w.x1)) / dx, y = (9 + std::trunc(w.y1)) / dy;
        if (c.verticalPlacement) {
            EXPECT_DOUBLE_EQ(t.m_pos.x, x);
            // A vertical line starts at the top of its first character, not at the bottom. Without
            // a fixed size this is (9 - 6 + top of window) / dy, which is y 3, the top edge of
            // "A".
            EXPECT_DOUBLE_EQ(t.m_pos.y, y - height);
            // The cosine of 270 degrees comes out in floating point as a tiny number and not as 0,
            // so the expectation is computed in the same way. Since y grows downwards, the
            // direction's y of 1 points down the sheet.
            EXPECT_DOUBLE_EQ(t.m_dir.x, std::cos(270 * kPi / 180));
            EXPECT_DOUBLE_EQ(t.m_dir.y, 1.0);
            // The font list is asked for once per line, so twice here, and not at all if the face
            // already begins with "@". An empty face has a terminating zero at index 0 and so
            // counts as having no "@".
            EXPECT_EQ(dialogs_.enumerations, c.face[0] == '@' ? 0 : 2);
        } else {
            EXPECT_DOUBLE_EQ(t.m_pos.x, x);
            EXPECT_DOUBLE_EQ(t.m_pos.y, y);
            EXPECT_EQ(t.m_dir.x, 1.0);
            EXPECT_EQ(t.m_dir.y, 0.0);
            EXPECT_EQ(dialogs_.enumerations, 0);
        }
        doc_.reset();
    }
}

}  // namespace
}  // namespace tw::document::testing
