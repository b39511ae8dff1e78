// The OCR result dialog (347) and the line editor (350) headless, on an
// engine whose lines come from canned records and whose library is the
// fake: the page text and learn boxes, the recognition again with the
// alphanumeric selection, the fonts the layout gives the lines, and the
// fixed size's check.
#include "dialogs/ocr_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>

#include "dialogs/font_dialog.h"
#include "entities/pen_palette.h"
#include "platform/message/message_sink.h"
#include "recognition/ocr/ocr_engine.h"
#include "platform/text/cp932.h"
#include "settings/app_folders.h"
#include "settings/registry_values.h"
#include "settings/settings_test_support.h"
#include "settings/text_style.h"
#include "support/fake_ocrsys.h"
#include "support/lettering.h"
#include "support/modal_runner.h"

namespace tw::dialogs {
namespace {

using tw::testing::ScopedModalRunner;

// A record with this code ends a line, and a record of code 0 ends the whole list. Neither has a
// box of its own.
constexpr std::uint16_t kEnd = 0x0D0A;

// The box is in pixels of the captured picture, with right and bottom one past the last pixel, as
// the tests that measure real glyphs pass them.
ocr::OcrCharRecord R(std::uint16_t code, int l, int t, int r, int b) {
    ocr::OcrCharRecord rec;
    rec.code = code;
    rec.left = l, rec.top = t, rec.right = r, rec.bottom = b;
    return rec;
}

// Controls carry their id as object name, and the search goes through nested children too. A
// missing control is reported with its id, and the answer is then null.
template <typename W>
W* Find(QWidget& d, int id) {
    W* w = d.findChild<W*>(QString::number(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
}

// The dialogs work straight on engine_, so a test fills it with Lines, acts on the dialog in Run
// and then reads the outcome back from the engine. The library is the fake, so what a new
// recognition reads is whatever SetResult was given.
class OcrDialogTest : public settings::testing::AppFolderTest {
protected:
    void SetUp() override {
        // The base comes first because the work image's path is built from its root_.
        AppFolderTest::SetUp();
        settings::ResetTextStyle();
        fake_.Reset();
        engine_.SetLibraryPath(tw::testing::FakeOcrsys::Path());
        engine_.SetWorkImagePath(root_ + "/work.tif");
        // The painter draws nothing: most tests need a region of a known size, 200 x 80, but no
        // picture in it. Those that look at pixels capture again.
        engine_.CaptureRegion([](gdi::Dc&, int, int, int, int) {}, 0, 0, 200, 80);
    }
    void TearDown() override {
        // The text style is reset on the way out as well, so a font chosen in one test does not
        // become the start of the next.
        settings::ResetTextStyle();
        AppFolderTest::TearDown();
    }
    // Lines from records, each line's font face set to face (code page 932).
    void Lines(std::vector<ocr::OcrCharRecord> records, const char* face = nullptr) {
        records_ = std::move(records);
        // The engine's lines are built from the records directly, without a recognition, so the
        // fake sees no call until a test presses 4049.
        engine_.GetLines().Build(records_, 0, 0, 0);
        // With no face given the loop does not run, and the lines keep the fonts that Build left
        // them.
        for (int i = 0; face && i < engine_.GetLines().GetLineCount(); ++i) {
            gdi::LOGFONT lf = settings::InitialTextFont();
            gdi::SetFaceName(lf, face);
            engine_.GetLines().SetLineFont(i, lf);
        }
    }
    // 347 run with act inside its modal run.
    void Run(const std::function<void(CDlgOcrImage&)>& act) {
        CDlgOcrImage d(engine_);
        // The runner hands over the base dialog, but act gets d itself and so can call
        // CDlgOcrImage's own methods. The run ends with Cancel, so whatever a test finds in the
        // engine was stored by the controls and not by an OK.
        ScopedModalRunner runner([&](ui::Dialog&) {
            act(d);
            return ui::Dialog::kCancel;
        });
        d.DoModal();
    }
    gdi::LOGFONT Font(int line) { return engine_.GetLines().GetLine(line)->font; }

    tw::testing::FakeOcrsys fake_;
    ocr::COcrEngine engine_;
    std::vector<ocr::OcrCharRecord> records_;
    // The sink is declared before the scope that refers to it, so it is built first and destroyed
    // last. Messages the dialogs give land in it instead of on the screen.
    message::RecordingSink sink_;
    message::ScopedSink scoped_{sink_};
};

// The three boxes are one choice in parts: clearing 3125 also clears 3126 and sets the line's
// learn value to 0, and ticking 3126 sets it to 1 and clears 3127.
TEST_F(OcrDialogTest, OneLineShowsItsPageAndTheLearnBoxesFollowEachOther) {
    Lines({R('A', 10, 10, 30, 40), R('B', 30, 10, 50, 40), R(kEnd, 0, 0, 0, 0), R(0, 0, 0, 0, 0)});
    Run([&](CDlgOcrImage& d) {
        EXPECT_EQ(Find<QLabel>(d, 3089)->text(), QStringLiteral("1/1"));
        EXPECT_EQ(Find<QComboBox>(d, 3124)->currentText(), QStringLiteral("AB"));
        EXPECT_EQ(Find<QLineEdit>(d, 4045)->text(), QStringLiteral("AB"));
        EXPECT_TRUE(Find<QCheckBox>(d, 3125)->isChecked());
        EXPECT_TRUE(Find<QCheckBox>(d, 3126)->isChecked());
        EXPECT_TRUE(Find<QRadioButton>(d, 4057)->isChecked());
        // setChecked does not emit clicked, so a handler tied to clicks does not see this as a
        // user's choice. The box is only brought into a known state for the checks after it.
        Find<QCheckBox>(d, 3127)->setChecked(true);  // as it was: left alone below
        Find<QCheckBox>(d, 3125)->click();
        EXPECT_FALSE(Find<QCheckBox>(d, 3126)->isChecked());
        EXPECT_TRUE(Find<QCheckBox>(d, 3127)->isChecked());
        EXPECT_EQ(engine_.GetLines().GetLearn(0), 0);
        Find<QCheckBox>(d, 3126)->click();
        EXPECT_EQ(engine_.GetLines().GetLearn(0), 1);
        EXPECT_FALSE(Find<QCheckBox>(d, 3127)->isChecked());
    });
}

TEST_F(OcrDialogTest, AlphanumericThenUpdateRecognisesAgainWithThatSelection) {
    Lines({R('A', 10, 10, 30, 40), R(kEnd, 0, 0, 0, 0), R(0, 0, 0, 0, 0)});
    // The canned result differs from the line already there, A against X, so the combo's text
    // tells whether a recognition really took place.
    fake_.SetResult({tw::testing::Rec('X', 5, 5, 25, 35), tw::testing::Rec(kEnd), tw::testing::Rec(0)});
    Run([&](CDlgOcrImage& d) {
        // The radio button changes the engine's mode at once, but the library must not be called
        // before the button 4049 is pressed.
        Find<QRadioButton>(d, 4048)->click();
        EXPECT_EQ(engine_.GetMode(), 2);
        EXPECT_TRUE(fake_.Calls("YndRecog").empty()) << "nothing until 更新";
        Find<QPushButton>(d, 4049)->click();
        EXPECT_EQ(Find<QComboBox>(d, 3124)->currentText(), QStringLiteral("X"));
    });
    const std::vector<std::uint8_t> params = fake_.LastParams();
    // The block is 48 bytes, of which the part read below starts at byte 16. The size is asserted
    // first because the reads after it are not checked.
    ASSERT_EQ(params.size(), 48u);
    // Sixteen-bit words, low byte first, counted from byte 16: word(1) is bytes 18 and 19, and
    // word(15) would be the last, at 46 and 47.
    auto word = [&](int i) { return params[16 + 2 * i] | (params[17 + 2 * i] << 8); };
    EXPECT_EQ(word(1), 2) << "PRM_MODE";
    EXPECT_EQ(word(6), 2) << "PRM_CHAR_KIND";
    EXPECT_EQ(word(7), 7) << "the classes";
}

// A run that read nothing opens the dialog too, saying so beside the empty
// list; 更新 in another mode reads again, and the words go once it has.
TEST_F(OcrDialogTest, NothingReadIsSaidInTheDialogUntilUpdateReadsALine) {
    Lines({R(0, 0, 0, 0, 0)});
    fake_.SetResult({tw::testing::Rec('X', 5, 5, 25, 35), tw::testing::Rec(kEnd), tw::testing::Rec(0)});
    Run([&](CDlgOcrImage& d) {
        // The note has a name instead of a number, so Find cannot be used for it.
        auto* note = d.findChild<QLabel*>(QStringLiteral("nothingRead"));
        // A failed ASSERT inside the lambda leaves only the lambda. The runner still cancels the
        // dialog, and the rest of the test goes on.
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->text(), QStringLiteral("文字が認識できませんでした。"));
        EXPECT_EQ(Find<QComboBox>(d, 3124)->count(), 0);
        const QString dir = qEnvironmentVariable("TW_SHOTS");
        if (!dir.isEmpty()) {
            d.show();
            QApplication::processEvents();
            d.grab().save(dir + "/347_nothing_read.png");
        }
        Find<QRadioButton>(d, 4048)->click();
        Find<QPushButton>(d, 4049)->click();
        EXPECT_EQ(Find<QComboBox>(d, 3124)->currentText(), QStringLiteral("X"));
        EXPECT_EQ(Find<QLabel>(d, 3089)->text(), QStringLiteral("1/1"));
        // The note must empty itself once a line has been read, and it is the same label
        // throughout, not one made anew.
        EXPECT_EQ(note->text(), QString());
        // The next reading finds nothing again, and the words must return although the dialog was
        // showing a line just before.
        fake_.SetResult({tw::testing::Rec(0)});
        Find<QPushButton>(d, 4049)->click();
        EXPECT_EQ(note->text(), QStringLiteral("文字が認識できませんでした。"));
    });
    // The failure is told in the dialog alone; no message may appear beside it.
    EXPECT_TRUE(sink_.Messages().empty());
}

TEST_F(OcrDialogTest, TheLayoutGivesTheLinesTheirFaceAndCharacterSet) {
    // The name is given as bytes in code page 932, the form in which Lines sets a face. Both
    // strings must outlive the table, which keeps only pointers to them.
    const std::string gothic = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";
    // On Windows an @ before a face's name asks for its vertical form.
    const std::string vertical = "@" + gothic;
    struct Case {
        const char* what;
        const char* face;
        int button;  // the character set
        std::string expectedFace;
        int charset;
    } cases[] = {
        {"@ face, Japanese", vertical.c_str(), 4047, vertical, 128},
        {"@ face, both", vertical.c_str(), 4054, vertical, 128},
        {"@ face, alphanumeric", vertical.c_str(), 4048, gothic, 0},
        {"Latin face, Japanese", "Arial", 4047, gothic, 128},
        {"Latin face, both", "Arial", 4054, gothic, 128},
        {"Latin face, alphanumeric", "Arial", 4048, "Arial", 1},
    };
    // The table holds two rules. An @ face keeps its @ unless the set is alphanumeric, where it
    // falls back to the upright name with charset 0. A Latin face is kept for alphanumeric only,
    // and gives way to the Japanese face in the other two sets.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two lines, so the layout is checked beyond the current one. The second has no end
        // record: the closing record of code 0 ends it too.
        Lines({R('A', 10, 10, 30, 40), R(kEnd, 0, 0, 0, 0), R('B', 10, 50, 30, 78), R(0, 0, 0, 0, 0)}, c.face);
        // The dialog opens in that set: its first layout is done in it.
        engine_.SelectAllCharKinds();
        // The mode that belongs to the button: 4047 is 1, 4048 is 2, and the remaining one, 4054,
        // is 3.
        engine_.SetMode(c.button == 4047 ? 1 : c.button == 4048 ? 2 : 3);
        Run([&](CDlgOcrImage& d) {
            EXPECT_TRUE(Find<QRadioButton>(d, c.button)->isChecked());
            Find<QRadioButton>(d, c.button)->click();
            // The layout runs again whenever something changes, so repeating it must not alter the
            // result, for instance by adding or dropping an @ each time.
            for (int k = 0; k < 3; ++k) d.Layout();
        });
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(gdi::FaceName(Font(i)), c.expectedFace);
            EXPECT_EQ(Font(i).lfCharSet, c.charset);
            // In a GDI font a negative height is the height of the characters, and a positive one
            // that of the cell with its leading.
            EXPECT_LT(Font(i).lfHeight, 0);
        }
    }
}

TEST_F(OcrDialogTest, AFixedSizeBelow08IsRefusedAndTheSizeKept) {
    Lines({R('A', 10, 10, 30, 40), R(kEnd, 0, 0, 0, 0), R(0, 0, 0, 0, 0)});
    // The size is set while its use is still off, so the field must show 3.0 and yet be disabled
    // until 4055 is clicked.
    engine_.SetFixedSize(3.0);
    Run([&](CDlgOcrImage& d) {
        EXPECT_FALSE(Find<QLineEdit>(d, 4056)->isEnabled());
        EXPECT_EQ(Find<QLineEdit>(d, 4056)->text(), QStringLiteral("3.0"));
        Find<QCheckBox>(d, 4055)->click();
        EXPECT_EQ(engine_.GetUseFixedSize(), 1);
        // The text is changed together with the bad size, so that one press of 4046 has something
        // to store and something to refuse.
        Find<QLineEdit>(d, 4045)->setText(QStringLiteral("AZ"));
        Find<QLineEdit>(d, 4056)->setText(QStringLiteral("0.5"));
        Find<QPushButton>(d, 4046)->click();
        // A valid size after the refused one: the second press must go through without another
        // message and store 5.
        Find<QLineEdit>(d, 4056)->setText(QStringLiteral("5"));
        Find<QPushButton>(d, 4046)->click();
    });
    // One message for two presses, so only 0.5 was refused.
    ASSERT_EQ(sink_.Messages().size(), 1u);
    EXPECT_EQ(sink_.Messages()[0].text, "入力した文字サイズが不正です。");
    EXPECT_STREQ(engine_.GetLines().GetLineText(0), "AZ") << "the text was stored before the check";
    EXPECT_EQ(engine_.GetFixedSize(), 5.0);
}

TEST_F(OcrDialogTest, TheLineEditorStoresTextAndFont) {
    Lines({R('A', 10, 10, 30, 40), R(kEnd, 0, 0, 0, 0), R(0, 0, 0, 0, 0)}, "Arial");
    CDlgOcrCharEdit d(engine_.GetLines());
    // The line to edit is chosen by its index before DoModal, as the dialog fills its field from
    // it.
    d.m_nLine = 0;
    // One runner serves two nested dialogs. It is first called for the editor, and pressing 3031
    // there opens the font dialog, which calls it again; the object name tells which of them is
    // running.
    ScopedModalRunner runner([&](ui::Dialog& dialog) {
        if (dialog.objectName() == QStringLiteral("font")) {
            EXPECT_FALSE(Find<QWidget>(dialog, 1138)->isEnabled()) << "the size box is off";
            // Row 2 of the style list is the one that must give the weight 700 checked at the end.
            Find<QListWidget>(dialog, 1137)->setCurrentRow(2);
            return ScopedModalRunner::PressOk(dialog);
        }
        EXPECT_EQ(Find<QLineEdit>(d, 3128)->text(), QStringLiteral("A"));
        // The field holds Unicode, while the line keeps its text in code page 932: the two
        // characters come back as four bytes.
        Find<QLineEdit>(d, 3128)->setText(QStringLiteral("図面"));
        Find<QPushButton>(d, 3031)->click();
        return ScopedModalRunner::PressOk(d);
    });
    EXPECT_EQ(d.DoModal(), ui::Dialog::kOk);
    EXPECT_STREQ(engine_.GetLines().GetLineText(0), "\x90\x7D\x96\xCA");
    // The font chosen in the inner dialog reaches the line only by way of the editor's OK.
    EXPECT_EQ(Font(0).lfWeight, 700);
    EXPECT_EQ(Font(0).lfQuality, 1);
}

// The picture after conversion: the lettering of two lines (black glyphs
// made here, their boxes the records), each recognised line drawn over its
// own lettering at its size, the current one in the highlight colour, the
// other in colour 10. The captured region is as large as the frame shows
// it, so the frame's pixels are the picture's.
TEST_F(OcrDialogTest, EachLineIsDrawnOverItsLetteringTheCurrentOneHighlighted) {
    // White paper with dark glyphs: throughout the test a value below 128 counts as ink. Its size
    // is also that of the region captured later, so a pixel has the same coordinates in both.
    QImage lettering(260, 160, QImage::Format_Grayscale8);
    lettering.fill(255);
    tw::testing::DrawLettering(lettering, QStringLiteral("ABCD"), QStringLiteral("DejaVu Sans"), 36, 20, 60);
    tw::testing::DrawLettering(lettering, QStringLiteral("1234"), QStringLiteral("DejaVu Sans"), 36, 30, 130);
    // Each glyph's box from its columns of ink, by line (rows above 90, below).
    std::vector<ocr::OcrCharRecord> records;
    QRect boxes[2];
    for (int line = 0; line < 2; ++line) {
        const int y0 = line ? 90 : 0, y1 = line ? 160 : 90;
        const char* codes = line ? "1234" : "ABCD";
        int k = 0;
        // The loop has no step of its own: a blank column moves x by one, and a glyph moves it
        // past its last inked column.
        for (int x = 0; x < 260;) {
            auto inked = [&](int col) {
                for (int y = y0; y < y1; ++y)
                    if (lettering.pixelColor(col, y).value() < 128) return true;
                return false;
            };
            if (!inked(x)) {
                ++x;
                continue;
            }
            // An empty QRect united with a pixel gives that pixel, so the box grows from nothing
            // to the exact bounds of the ink.
            QRect box;
            // A glyph ends at the first column without ink, so glyphs that touched would be read
            // as one. The count of four below guards against that.
            for (; x < 260 && inked(x); ++x)
                for (int y = y0; y < y1; ++y)
                    if (lettering.pixelColor(x, y).value() < 128) box |= QRect(x, y, 1, 1);
            // QRect's right and bottom are the last pixels inside, so one is added to get the
            // record's outer edges.
            records.push_back(R(static_cast<std::uint16_t>(codes[k++]), box.left(), box.top(), box.right() + 1,
                                box.bottom() + 1));
            boxes[line] |= box;
        }
        ASSERT_EQ(k, 4) << line;
        records.push_back(R(kEnd, 0, 0, 0, 0));
    }
    records.push_back(R(0, 0, 0, 0, 0));
    // The capture's painter copies the lettering pixel by pixel in black, so that the engine's
    // picture and the records' boxes come from the same image.
    engine_.CaptureRegion(
        [&](gdi::Dc& dc, int, int, int, int) {
            for (int y = 0; y < lettering.height(); ++y)
                for (int x = 0; x < lettering.width(); ++x)
                    if (lettering.pixelColor(x, y).value() < 128) dc.PatBlt(x, y, 1, 1, gdi::BLACKNESS);
        },
        0, 0, 260, 160);
    Lines(records);

    const CPenPalette& palette = GetPenPalette();
    // A COLORREF holds red in its lowest byte, then green and blue, which is the reverse of Qt's
    // packed colours. The bytes are therefore taken apart one by one.
    const QColor highlight = QColor::fromRgb(palette.Color(palette.m_nSelectionIndex) & 0xFF,
                                             (palette.Color(palette.m_nSelectionIndex) >> 8) & 0xFF,
                                             (palette.Color(palette.m_nSelectionIndex) >> 16) & 0xFF);
    const QColor other = QColor::fromRgb(palette.Color(10) & 0xFF, (palette.Color(10) >> 8) & 0xFF,
                                         (palette.Color(10) >> 16) & 0xFF);
    Run([&](CDlgOcrImage& d) {
        d.show();
        QApplication::processEvents();
        QWidget* frame = Find<QWidget>(d, 3123);
        // The region of 260 x 160 plus a border of one pixel on each side. This is why the
        // picture's pixel (x, y) is read at (x + 1, y + 1) below.
        ASSERT_EQ(frame->size(), QSize(262, 162));
        const QImage shown = frame->grab().toImage();
        const QString dir = qEnvironmentVariable("TW_SHOT_DIR");
        if (!dir.isEmpty()) d.grab().save(dir + "/i102_347_two_lines.png");
        // Pixels of a colour (to within the blending of the glyphs' edges)
        // inside the box grown by 2 and outside it.
        auto count = [&](const QColor& want, const QRect& box, int& inside, int& outside) {
            inside = outside = 0;
            const QRect near = box.adjusted(-2, -2, 2, 2);
            for (int y = 0; y < 160; ++y)
                for (int x = 0; x < 260; ++x) {
                    const QColor c = shown.pixelColor(x + 1, y + 1);
                    const bool match = std::abs(c.red() - want.red()) < 40 && std::abs(c.green() - want.green()) < 40 &&
                                       std::abs(c.blue() - want.blue()) < 40;
                    // The conditional picks one of the two counters, and the increment applies to
                    // the one picked.
                    if (match) ++(near.contains(x, y) ? inside : outside);
                }
        };
        int in = 0, out = 0;
        count(highlight, boxes[0], in, out);
        // At least a tenth of the box must be in the colour, which a few stray pixels of blending
        // would not reach.
        EXPECT_GT(in, boxes[0].width() * boxes[0].height() / 10) << "the current line in the highlight colour";
        // With 400 matching pixels inside, at most 20 may lie outside. The added 1 allows none
        // outside when there are very few inside.
        EXPECT_LT(out, in / 20 + 1) << "and over its lettering";
        count(other, boxes[1], in, out);
        EXPECT_GT(in, boxes[1].width() * boxes[1].height() / 10) << "the other line in colour 10";
        EXPECT_LT(out, in / 20 + 1) << "and over its lettering";
        // The glyphs reach the lettering's top and bottom: its size.
        for (int line = 0; line < 2; ++line) {
            const QColor want = line ? other : highlight;
            // Both start beyond the picture's edges, so a line that was not drawn at all fails the
            // comparison instead of passing by chance.
            int top = 160, bottom = -1;
            for (int y = 0; y < 160; ++y)
                for (int x = boxes[line].left(); x <= boxes[line].right(); ++x) {
                    const QColor c = shown.pixelColor(x + 1, y + 1);
                    if (std::abs(c.red() - want.red()) < 40 && std::abs(c.green() - want.green()) < 40 &&
                        std::abs(c.blue() - want.blue()) < 40) {
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
                }
            // Count and place alone would also suit glyphs of the wrong height; the first and last
            // coloured rows tie them to the lettering's size.
            EXPECT_NEAR(top, boxes[line].top(), 2) << line;
            EXPECT_NEAR(bottom, boxes[line].bottom(), 2) << line;
        }
    });
}

// A vertical line (日本語, 縦書き) is drawn one character below the other
// from the first, each over its own lettering, at the lettering's size.
TEST_F(OcrDialogTest, AVerticalLineIsDrawnDownItsLettering) {
    const QString text = QString::fromUtf8("給水管");
    const int size = 40;
    QImage lettering(260, 160, QImage::Format_Grayscale8);
    lettering.fill(255);
    std::vector<ocr::OcrCharRecord> records;
    std::vector<QRect> boxes;
    for (int i = 0; i < text.size(); ++i) {
        // Each character is drawn twice: alone on an empty sheet, where its bounds can be measured
        // without its neighbours, and into the common picture that is captured.
        QImage one(lettering.size(), QImage::Format_Grayscale8);
        one.fill(255);
        for (QImage* image : {&one, &lettering})
            tw::testing::DrawLettering(*image, text.mid(i, 1), QStringLiteral("Noto Sans CJK JP"), size, 100,
                                       10 + (i + 1) * size);
        QRect box;
        for (int y = 0; y < one.height(); ++y)
            for (int x = 0; x < one.width(); ++x)
                if (one.pixelColor(x, y).value() < 128) box |= QRect(x, y, 1, 1);
        boxes.push_back(box);
        // The record wants the character's two bytes in code page 932 as one number, the first
        // byte high. The casts to unsigned char keep bytes above 0x7F from becoming negative, and
        // both bytes exist because these characters take two.
        const std::string code = text::Utf8ToCp932Lossy(text.mid(i, 1).toStdString());
        records.push_back(R(static_cast<std::uint16_t>(static_cast<unsigned char>(code[0]) << 8 |
                                                       static_cast<unsigned char>(code[1])),
                            box.left(), box.top(), box.right() + 1, box.bottom() + 1));
    }
    // One end record after all three characters makes them a single line, although their boxes lie
    // one below the other.
    records.push_back(R(kEnd, 0, 0, 0, 0));
    records.push_back(R(0, 0, 0, 0, 0));
    engine_.CaptureRegion(
        [&](gdi::Dc& dc, int, int, int, int) {
            for (int y = 0; y < lettering.height(); ++y)
                for (int x = 0; x < lettering.width(); ++x)
                    if (lettering.pixelColor(x, y).value() < 128) dc.PatBlt(x, y, 1, 1, gdi::BLACKNESS);
        },
        0, 0, 260, 160);
    ASSERT_TRUE(settings::CreateRegistryKey(ocr::kOcrKey));
    // The style must be in the registry before LoadSettings reads it, and the key before the
    // value. The radio button 4051 being checked later shows that it arrived.
    ASSERT_TRUE(settings::WriteRegistryInt(ocr::kOcrKey, "PRM_STYLE", 3));
    engine_.LoadSettings();
    // Mode 1 is the Japanese set, the one that goes with 4047 in the test of the faces.
    engine_.SetMode(1);
    Lines(records);

    const CPenPalette& palette = GetPenPalette();
    const gdi::COLORREF c = palette.Color(palette.m_nSelectionIndex);
    const QColor highlight = QColor::fromRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    Run([&](CDlgOcrImage& d) {
        ASSERT_TRUE(Find<QRadioButton>(d, 4051)->isChecked());
        d.show();
        QApplication::processEvents();
        const QImage shown = Find<QWidget>(d, 3123)->grab().toImage();
        const QString dir = qEnvironmentVariable("TW_SHOT_DIR");
        if (!dir.isEmpty()) d.grab().save(dir + "/347_vertical.png");
        // Tells whether the picture's pixel (x, y) has the highlight colour, to within 40 a
        // channel. The added 1 steps over the frame's border.
        auto lit = [&](int x, int y) {
            const QColor p = shown.pixelColor(x + 1, y + 1);
            return std::abs(p.red() - highlight.red()) < 40 && std::abs(p.green() - highlight.green()) < 40 &&
                   std::abs(p.blue() - highlight.blue()) < 40;
        };
        int outside = 0, all = 0;
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 260; ++x)
                if (lit(x, y)) {
                    ++all;
                    bool in = false;
                    // A pixel belongs to the lettering if it lies in one of the three boxes grown
                    // by 2. Line-wide bounds would not do, since they would hide a glyph that slid
                    // into the gap below its place.
                    for (const QRect& b : boxes) in = in || b.adjusted(-2, -2, 2, 2).contains(x, y);
                    outside += !in;
                }
        // Without enough coloured pixels the check on the strays would pass on an empty picture.
        EXPECT_GT(all, 100);
        EXPECT_LT(outside, all / 20 + 1) << "every glyph over its lettering";
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const QRect& b = boxes[i];
            int top = 160, bottom = -1, inside = 0;
            // The search stops 2 pixels outside the box, so the checks on top and bottom find a
            // glyph that is too small or missing. One that is too large shows in the count outside
            // instead.
            for (int y = b.top() - 2; y <= b.bottom() + 2; ++y)
                for (int x = b.left() - 2; x <= b.right() + 2; ++x)
                    if (lit(x, y)) {
                        ++inside;
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
            EXPECT_GT(inside, b.width() * b.height() / 10) << i;
            EXPECT_NEAR(top, b.top(), 3) << i;
            EXPECT_NEAR(bottom, b.bottom(), 3) << i;
        }
    });
}

// Pictures of 347 and 350 under $TW_SHOTS. Not in the test list;
// scripts/take-pictures runs it.
TEST_F(OcrDialogTest, TakePictures) {
    const QString dir = qEnvironmentVariable("TW_SHOTS");
    // The test is skipped rather than passed when no folder is given, so a run without pictures is
    // visible as such.
    if (dir.isEmpty()) GTEST_SKIP() << "TW_SHOTS not set (scripts/take-pictures sets it)";
    engine_.CaptureRegion(
        [](gdi::Dc& dc, int, int, int, int) {
            // Plain black rectangles stand where the glyphs would be; their corners are those of
            // the three character records below.
            dc.SelectBrush(gdi::Brush{gdi::BS_SOLID, 0});
            dc.Rectangle(10, 10, 30, 40);
            dc.Rectangle(40, 10, 60, 40);
            dc.Rectangle(10, 50, 60, 75);
        },
        0, 0, 200, 80);
    Lines({R('A', 10, 10, 30, 40), R('B', 40, 10, 60, 40), R(kEnd, 0, 0, 0, 0), R(0x889F, 10, 50, 60, 75),
           R(0, 0, 0, 0, 0)});
    // The dialog is shown and its events are handled before the grab, so that it is laid out and
    // painted. It is hidden again because the modal run goes on after the picture.
    auto shoot = [&](ui::Dialog& d, const char* name) {
        d.adjustSize();
        d.show();
        QApplication::processEvents();
        d.grab().save(dir + "/i79_" + name + ".png");
        d.hide();
    };
    Run([&](CDlgOcrImage& d) { shoot(d, "347_ocr_image"); });
    CDlgOcrCharEdit edit(engine_.GetLines());
    // Run's own runner ended with Run, so the editor gets one of its own here. It takes the
    // picture from inside the modal run, when the dialog has filled its fields.
    ScopedModalRunner runner([&](ui::Dialog&) {
        shoot(edit, "350_ocr_char_edit");
        return ui::Dialog::kCancel;
    });
    edit.DoModal();
}

}  // namespace
}  // namespace tw::dialogs
