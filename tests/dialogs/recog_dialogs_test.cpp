// The dialogs of the built-in recognizer's runs headless: the confirmation
// of one character (351) with its glyph picture, the review of a region's
// strings (348, 349) and of one string (329).
#include "dialogs/recog_dialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "document/region_recognition.h"
#include "entities/pen_palette.h"
#include "platform/message/message_sink.h"
#include "settings/settings.h"
#include "settings/settings_test_support.h"
#include "settings/text_style.h"
#include "support/lettering.h"
#include "support/modal_runner.h"

namespace tw::dialogs {
namespace {

using tw::testing::ScopedModalRunner;

// Controls are looked up by object name, which is the control id in decimal, and by type. A wrong
// id or a wrong W gives null. EXPECT_NE only records that failure, so a caller that uses the
// pointer at once still dereferences null.
template <typename W>
W* Find(QWidget& d, int id) {
    W* w = d.findChild<W*>(QString::number(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
}

// Pictures are written only when TW_SHOTS names a folder. The result of save is not looked at, so
// a failed write does not fail a test.
void Shot(QWidget& d, const char* name) {
    if (const char* folder = std::getenv("TW_SHOTS")) d.grab().save(QDir(folder).filePath(name));
}

// The text style and the current region are shared between tests, so they are reset on both sides
// of each one. The base class is set up first and torn down last, which keeps its environment in
// force during the resets.
class RecogDialogTest : public settings::testing::AppFolderTest {
protected:
    void SetUp() override {
        AppFolderTest::SetUp();
        settings::ResetTextStyle();
        document::CurrentRegion().Reset();
    }
    void TearDown() override {
        settings::ResetTextStyle();
        document::CurrentRegion().Reset();
        AppFolderTest::TearDown();
    }
    // Must be declared before scoped_, which is built from it. Members are destroyed in reverse
    // order, so the redirection ends while the sink still exists.
    message::RecordingSink sink_;
    message::ScopedSink scoped_{sink_};
};

// --- 351

void Surroundings(int, int, IcrSpanFunction span) {
    // Arguments are xStart, xEnd and y, with xEnd left out: this paints x 10 to 19 of row 5.
    span(10, 20, 5);
    // An end of 200 equals the picture's width, so the last painted pixel is x 199 in row 199, the
    // far corner.
    span(0, 200, 199);
}
// Paints x 50 to 59 of row 7. Surroundings leaves that row alone, so the two colours cannot cover
// each other.
void Character(int, int, IcrSpanFunction span) { span(50, 60, 7); }

// Each case opens the dialog through ConfirmChar and lets its act function press the buttons. The
// return value, the character passed by reference and the region's angle are then checked. The
// glyph picture is examined once, after the loop, because every case passes the same two span
// functions.
TEST_F(RecogDialogTest, ConfirmCharAnswersAndPaintsTheGlyph) {
    struct Case {
        const char* what;
        std::function<int(CDlgCharVerify&)> act;
        // What ConfirmChar returns: 1 for OK, -1 for ignore, 0 for cancel. It is not compared when
        // stays is true.
        int result;
        std::string character;
        bool stays;  // OK left the dialog open
    };
    const std::vector<Case> cases = {
        {"OK with a corrected character",
         [](CDlgCharVerify& d) {
             Find<QLineEdit>(d, 3133)->setText("8");
             return ScopedModalRunner::PressOk(d);
         },
         1, "8", false},
        {"ignore keeps the character",
         [](CDlgCharVerify& d) {
             // The text is changed before ignoring, so the expected "B" shows that the typed "8"
             // is dropped.
             Find<QLineEdit>(d, 3133)->setText("8");
             Find<QPushButton>(d, 3137)->click();
             return d.result();
         },
         -1, "B", false},
        {"cancel", [](CDlgCharVerify& d) {
             Find<QPushButton>(d, 2)->click();
             return d.result();
         },
         0, "B", false},
        {"an empty character keeps the dialog open",
         [](CDlgCharVerify& d) {
             // PressOk returns 0 when the dialog refuses to close. Cancel gives 0 as well, which
             // is why this case needs the stays flag to be told apart.
             Find<QLineEdit>(d, 3133)->clear();
             return ScopedModalRunner::PressOk(d);
         },
         0, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This angle must come back unchanged, since lock flags 2 disable its field 3131. The
        // confidence set next is what field 3130 shows as "40".
        document::CurrentRegion().ConfirmAngle = 12.5;
        document::CurrentRegion().ConfirmConfidence = 40;
        std::string character = "B";
        // No case expects -5, so in the case that stays open the check of ended also fails if the
        // callback never ran.
        int ended = -5;
        ScopedModalRunner runner([&](ui::Dialog& d) {
            // The cast is unchecked and relies on ConfirmChar opening nothing but this dialog. The
            // object name 351 is compared right after it.
            auto& v = static_cast<CDlgCharVerify&>(d);
            EXPECT_EQ(d.objectName(), "351");
            EXPECT_EQ(d.windowTitle(), QStringLiteral("文字単位認識"));
            EXPECT_EQ(Find<QLineEdit>(d, 3130)->text(), "40");
            EXPECT_FALSE(Find<QLineEdit>(d, 3130)->isEnabled());
            EXPECT_FALSE(Find<QLineEdit>(d, 3131)->isEnabled()) << "lock flags 2";
            EXPECT_TRUE(Find<QLineEdit>(d, 3133)->isEnabled());
            ended = c.act(v);
            return ended;
        });
        const int result = ConfirmChar(Surroundings, Character, character, 2);
        // With OK refused the dialog gave no answer of its own, so neither the result nor the
        // character is compared.
        if (c.stays) {
            EXPECT_EQ(ended, 0);
            continue;
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(character, c.character);
        EXPECT_EQ(document::CurrentRegion().ConfirmAngle, 12.5);
    }

    // The spans: xStart to xEnd - 1 of row y.
    const QImage& glyph = LastGlyphPicture();
    // An assertion rather than an expectation, because the pixel reads below need a picture of the
    // full size.
    ASSERT_EQ(glyph.size(), QSize(200, 200));
    const CPenPalette& palette = GetPenPalette();
    // Palette entry 0 is expected for the spans of Surroundings, and the selection entry for those
    // of Character.
    const QRgb normal = qRgb(gdi::GetRValue(palette.Color(0)), gdi::GetGValue(palette.Color(0)),
                             gdi::GetBValue(palette.Color(0)));
    const gdi::COLORREF h = palette.Color(palette.m_nSelectionIndex);
    const QRgb highlight = qRgb(gdi::GetRValue(h), gdi::GetGValue(h), gdi::GetBValue(h));
    // The four reads in row 5 pin both ends of the span 10 to 20: x 9 and x 20 stay white, x 10
    // and x 19 are painted.
    EXPECT_EQ(glyph.pixel(9, 5), qRgb(255, 255, 255));
    EXPECT_EQ(glyph.pixel(10, 5), normal);
    EXPECT_EQ(glyph.pixel(19, 5), normal);
    EXPECT_EQ(glyph.pixel(20, 5), qRgb(255, 255, 255));
    EXPECT_EQ(glyph.pixel(199, 199), normal);
    EXPECT_EQ(glyph.pixel(50, 7), highlight);
    EXPECT_EQ(glyph.pixel(59, 7), highlight);
    EXPECT_EQ(glyph.pixel(60, 7), qRgb(255, 255, 255));
}

TEST_F(RecogDialogTest, AConfidenceOutOfRangeBringsTheRangeMessage) {
    // Put straight into the region, so the dialog starts with the bad value and only OK has to be
    // pressed. The refusal shows as a 0 from PressOk and one message in sink_.
    document::CurrentRegion().ConfirmConfidence = 101;
    std::string character = "A";
    ScopedModalRunner runner([&](ui::Dialog& d) {
        EXPECT_EQ(ScopedModalRunner::PressOk(d), 0);
        Shot(d, "i80-351-char-verify.png");
        return ui::Dialog::kCancel;
    });
    EXPECT_EQ(ConfirmChar(Surroundings, Character, character, 0), 0);
    ASSERT_EQ(sink_.Messages().size(), 1u);
    EXPECT_EQ(sink_.Messages()[0].id, 61713u);
}

// ConfirmChar has no angle parameter. The edited value travels back through the region's
// ConfirmAngle, here from 0.0 to 90.0, once lock flags 0 leave field 3131 enabled.
TEST_F(RecogDialogTest, WithoutLocksTheAngleComesBackAsEdited) {
    document::CurrentRegion().ConfirmAngle = 0.0;
    std::string character = "A";
    ScopedModalRunner runner([&](ui::Dialog& d) {
        EXPECT_TRUE(Find<QLineEdit>(d, 3131)->isEnabled());
        Find<QLineEdit>(d, 3131)->setText("90");
        return ScopedModalRunner::PressOk(d);
    });
    EXPECT_EQ(ConfirmChar(Surroundings, Character, character, 0), 1);
    EXPECT_EQ(document::CurrentRegion().ConfirmAngle, 90.0);
}

// --- 348 and 349

class RecogImageTest : public RecogDialogTest {
protected:
    // One or more strings over a 120 x 40 grey picture.
    void Fill(CDlgRecogImage& d, std::vector<const char*> strings) {
        // The height is given as -40, yet the rows are still addressed from 0 to 39.
        before_ = gdi::Dib::Make(120, -40, 32);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 120; ++x) before_.SetPixel(x, y, gdi::RGB(230, 230, 230));
        base_ = before_;
        // The pictures go in by address. As fixture members they outlive the dialog, which is
        // local to the test body.
        d.SetImages(120, 40, &before_, &base_);
        const std::size_t n = strings.size();
        // Position, font and height are parallel arrays with one entry per string. Here all
        // strings share the same values, so only their text differs.
        positions_.assign(n, gdi::Point{4, 30});
        gdi::LOGFONT lf;
        lf.lfHeight = -20;
        fonts_.assign(n, lf);
        heights_.assign(n, -20.0);
        // An assertion in a helper leaves only Fill, not the calling test. It also requires Fill
        // to return void.
        ASSERT_EQ(d.SetItems(static_cast<int>(n), positions_.data(), fonts_.data(), strings.data(), heights_.data()),
                  1);
    }
    gdi::Dib before_, base_;
    std::vector<gdi::Point> positions_;
    std::vector<gdi::LOGFONT> fonts_;
    std::vector<double> heights_;
};

TEST_F(RecogImageTest, OneStringShowsItsPageAndLearnFlag) {
    for (int train : {1, 0}) {
        SCOPED_TRACE(train);
        // Set before the dialog is created and filled, because the starting learn flags follow
        // this setting. With 1, boxes 3125 and 3126 are ticked. With 0, only 3127 is, and all
        // three are disabled.
        settings::CurrentSettings().textConvert.train = train;
        CDlgRecogImage d;
        Fill(d, {"AB 23"});
        ScopedModalRunner runner([&](ui::Dialog&) {
            EXPECT_EQ(Find<QLabel>(d, 3089)->text(), "1/1");
            EXPECT_EQ(Find<QComboBox>(d, 3124)->currentText(), "AB 23");
            EXPECT_EQ(Find<QCheckBox>(d, 3125)->isChecked(), train == 1);
            EXPECT_EQ(Find<QCheckBox>(d, 3126)->isChecked(), train == 1);
            EXPECT_EQ(Find<QCheckBox>(d, 3127)->isChecked(), train == 0);
            for (int id : {3125, 3126, 3127}) EXPECT_EQ(Find<QCheckBox>(d, id)->isEnabled(), train == 1) << id;
            EXPECT_EQ(Find<QGroupBox>(d, 3135)->isEnabled(), train == 1);
            EXPECT_NE(d.AfterImage(), QImage()) << "the string drawn over the base";
            if (train) Shot(d, "i80-348-recog-image.png");
            return ui::Dialog::kOk;
        });
        EXPECT_EQ(d.DoModal(), ui::Dialog::kOk);
        EXPECT_EQ(d.m_learn, std::vector<int>{train});
    }
}

// Box 3125 is the flag of the string on show, 3126 turns all flags on and 3127 turns all off. The
// flags go from {1, 1, 1} to {0, 1, 1}, then to all 0 and back to all 1.
TEST_F(RecogImageTest, TheLearnBoxesAndThePages) {
    CDlgRecogImage d;
    Fill(d, {"AB", "12", "C3"});
    ScopedModalRunner runner([&](ui::Dialog&) {
        Find<QCheckBox>(d, 3125)->click();  // the first string's flag off
        EXPECT_EQ(d.m_learn, (std::vector<int>{0, 1, 1}));
        // With mixed flags neither the all-on nor the all-off box may be ticked.
        EXPECT_FALSE(Find<QCheckBox>(d, 3126)->isChecked());
        EXPECT_FALSE(Find<QCheckBox>(d, 3127)->isChecked());
        // The index counts from 0, so 2 is the page labelled "3/3". Box 3125 must now show that
        // string's own flag, which is still 1.
        d.OnSelect(2);
        EXPECT_EQ(Find<QLabel>(d, 3089)->text(), "3/3");
        EXPECT_TRUE(Find<QCheckBox>(d, 3125)->isChecked());
        // Clears the flags of the strings not on show too, and box 3125 of the current page has to
        // follow.
        Find<QCheckBox>(d, 3127)->click();
        EXPECT_EQ(d.m_learn, (std::vector<int>{0, 0, 0}));
        EXPECT_FALSE(Find<QCheckBox>(d, 3125)->isChecked());
        EXPECT_TRUE(Find<QCheckBox>(d, 3127)->isChecked());
        Find<QCheckBox>(d, 3126)->click();
        EXPECT_EQ(d.m_learn, (std::vector<int>{1, 1, 1}));
        EXPECT_TRUE(Find<QCheckBox>(d, 3126)->isChecked());
        return ui::Dialog::kOk;
    });
    d.DoModal();
}

TEST_F(RecogImageTest, EditingKeepsTheFontHeightAndCancelKeepsTheCallersStrings) {
    const char* input = "AB";
    CDlgRecogImage d;
    Fill(d, {input});
    int edits = 0;
    // This one callback serves two dialogs. The first call gets dialog 348 and clicks 3606, which
    // opens dialog 349 and enters the callback again. Comparing addresses tells the two apart.
    ScopedModalRunner runner([&](ui::Dialog& dialog) {
        if (&dialog == &d) {
            // The click returns only after the nested dialog has ended, so the next lines already
            // see what was edited.
            Find<QPushButton>(d, 3606)->click();
            EXPECT_EQ(d.m_strings[0], "A8");
            EXPECT_EQ(Find<QComboBox>(d, 3124)->currentText(), "A8");
            EXPECT_EQ(d.m_fonts[0].lfHeight, -20) << "the stored height stays";
            EXPECT_EQ(d.m_fonts[0].lfWeight, 700) << "the chosen style is taken";
            return ui::Dialog::kCancel;
        }
        ++edits;
        auto& edit = static_cast<CDlgRecogCharEdit&>(dialog);
        EXPECT_EQ(dialog.objectName(), "349");
        EXPECT_EQ(Find<QLineEdit>(dialog, 3128)->text(), "AB");
        EXPECT_EQ(edit.m_lf.lfHeight, -20);
        Find<QLineEdit>(dialog, 3128)->clear();
        // The refused OK leaves the editor open, so the same run can go on and type a valid text.
        EXPECT_EQ(ScopedModalRunner::PressOk(dialog), 0) << "an empty text stays";
        Find<QLineEdit>(dialog, 3128)->setText("A8");
        edit.m_lf.lfHeight = -72;  // a larger size chosen
        edit.m_lf.lfWeight = 700;
        Shot(dialog, "i80-349-char-edit.png");
        return ScopedModalRunner::PressOk(dialog);
    });
    EXPECT_EQ(d.DoModal(), ui::Dialog::kCancel);
    EXPECT_EQ(edits, 1);
    // The dialog's own string became "A8" above, while the text behind the caller's pointer must
    // still read "AB".
    EXPECT_STREQ(input, "AB");
}

// Each string is drawn over its lettering at the lettering's height, from
// the lettering's lower-left corner as its position: the current one in the
// highlight colour, the others in colour 10 from the start.
TEST_F(RecogImageTest, EachStringIsDrawnOverItsLettering) {
    QImage lettering(240, 80, QImage::Format_RGB32);
    lettering.fill(Qt::white);
    tw::testing::DrawLettering(lettering, QStringLiteral("AB"), QStringLiteral("Noto Sans CJK JP"), 30, 10, 50);
    tw::testing::DrawLettering(lettering, QStringLiteral("23"), QStringLiteral("Noto Sans CJK JP"), 30, 130, 60);
    // Both start as null rectangles. Uniting a null rectangle with a pixel gives that pixel, so
    // each grows into the bounding box of the dark pixels in its half: x below 120 for "AB", the
    // rest for "23".
    QRect boxes[2];
    for (int y = 0; y < lettering.height(); ++y)
        for (int x = 0; x < lettering.width(); ++x)
            if (qGray(lettering.pixel(x, y)) < 128) boxes[x < 120 ? 0 : 1] |= QRect(x, y, 1, 1);
    before_ = gdi::Dib::Make(240, -80, 32);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 240; ++x) {
            const QRgb c = lettering.pixel(x, y);
            // The channels are passed one by one because QRgb and COLORREF keep red and blue at
            // opposite ends.
            before_.SetPixel(x, y, gdi::RGB(qRed(c), qGreen(c), qBlue(c)));
        }
    base_ = before_;
    CDlgRecogImage d;
    d.SetImages(240, 80, &before_, &base_);
    const char* strings[2] = {"AB", "23"};
    for (const QRect& b : boxes) {
        // QRect::bottom() is the last row inside the box, so one is added to reach its lower edge.
        // Ink in rows 20 to 49 gives a position of y 50.
        positions_.push_back({b.left(), b.bottom() + 1});
        gdi::LOGFONT lf;
        lf.lfHeight = -b.height();
        fonts_.push_back(lf);
        // The separate height is larger than the font's: a box 30 rows high gives lfHeight -30 and
        // a height of -42.
        heights_.push_back(-b.height() * 1.4);
    }
    ASSERT_EQ(d.SetItems(2, positions_.data(), fonts_.data(), strings, heights_.data()), 1);
    const CPenPalette& palette = GetPenPalette();
    // A COLORREF holds red in its lowest byte, so 0x0000FF unpacks to red 255.
    auto colour = [](gdi::COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); };
    const QColor want[2] = {colour(palette.Color(palette.m_nSelectionIndex)), colour(palette.Color(10))};
    ScopedModalRunner runner([&](ui::Dialog&) {
        const QImage after = d.AfterImage();
        Shot(d, "348-over-lettering.png");
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(k);
            // Two pixels of margin let soft glyph edges fall just beside the lettering without
            // counting as outside.
            const QRect near = boxes[k].adjusted(-2, -2, 2, 2);
            // top and bottom start past the opposite edges, so the first matching pixel sets both.
            int inside = 0, outside = 0, top = 80, bottom = -1;
            for (int y = 0; y < 80; ++y)
                for (int x = 0; x < 240; ++x) {
                    const QColor c = after.pixelColor(x, y);
                    // A pixel counts as the wanted colour when each channel is within 40 of it,
                    // which takes in slightly blended edge pixels.
                    if (std::abs(c.red() - want[k].red()) > 40 || std::abs(c.green() - want[k].green()) > 40 ||
                        std::abs(c.blue() - want[k].blue()) > 40)
                        continue;
                    if (!near.contains(x, y)) {
                        ++outside;
                        continue;
                    }
                    ++inside;
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            // More than a tenth of the box must be in the string's colour: over 120 pixels for a
            // box of 40 x 30.
            EXPECT_GT(inside, boxes[k].width() * boxes[k].height() / 10);
            // Strays are limited to about a twentieth. With 200 pixels inside, at most 10 may lie
            // outside.
            EXPECT_LT(outside, inside / 20 + 1);
            EXPECT_NEAR(top, boxes[k].top(), 2);
            EXPECT_NEAR(bottom, boxes[k].bottom(), 2);
        }
        return ui::Dialog::kCancel;
    });
    d.DoModal();
}

// The two pictures keep the region's aspect: a square of ink in a wide strip
// stays square in both frames (stretched to the frames' shape it stood
// about three times as tall as wide).
TEST_F(RecogImageTest, ThePicturesKeepTheirAspect) {
    // The black columns 20 to 59 run through all 40 rows, so the ink is a 40 x 40 square in a
    // strip six times as wide as high.
    before_ = gdi::Dib::Make(240, -40, 32);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 240; ++x)
            before_.SetPixel(x, y, x >= 20 && x < 60 ? gdi::RGB(0, 0, 0) : gdi::RGB(255, 255, 255));
    base_ = before_;
    CDlgRecogImage d;
    d.SetImages(240, 40, &before_, &base_);
    const char* strings[1] = {""};
    positions_.assign(1, gdi::Point{0, 40});
    fonts_.assign(1, gdi::LOGFONT{});
    heights_.assign(1, 0.0);
    ASSERT_EQ(d.SetItems(1, positions_.data(), fonts_.data(), strings, heights_.data()), 1);
    ScopedModalRunner runner([&](ui::Dialog&) {
        Shot(d, "348-aspect.png");
        for (int id : {3122, 3123}) {
            SCOPED_TRACE(id);
            QWidget* frame = Find<QWidget>(d, id);
            const QImage shot = frame->grab().toImage();
            QRect ink;
            // The outermost pixels are skipped so that a dark frame border cannot count as ink.
            for (int y = 1; y < shot.height() - 1; ++y)
                for (int x = 1; x < shot.width() - 1; ++x)
                    if (qGray(shot.pixel(x, y)) < 64) ink |= QRect(x, y, 1, 1);
            // Guards the next check: without any ink, width and height would both be 0 and compare
            // as equal.
            EXPECT_GT(ink.width(), 30);
            EXPECT_NEAR(ink.height(), ink.width(), 2);
        }
        return ui::Dialog::kCancel;
    });
    d.DoModal();
}

// --- 329

TEST_F(RecogDialogTest, RecognisedStringDialog) {
    // The three blocks below depend on their order, since they pass the shared text style along:
    // 3.0 survives the first, the second makes it 4.5 with the box ticked, and the third starts
    // from that.
    settings::CurrentTextStyle().dFixedTextSize = 3.0;
    {
        // OK with an empty string only moves the focus.
        CDlgRecogString d;
        // The total comes first and the page second, so this reads "2/5".
        d.SetPageText(5, 2);
        ScopedModalRunner runner([&](ui::Dialog&) {
            EXPECT_EQ(Find<QLabel>(d, 3089)->text(), "2/5");
            EXPECT_FALSE(Find<QLineEdit>(d, 3025)->isEnabled());
            // Typed into a disabled field. The style must still hold 3.0 after the dialog has
            // ended.
            Find<QLineEdit>(d, 3025)->setText("7");
            EXPECT_EQ(ScopedModalRunner::PressOk(d), 0);
            EXPECT_EQ(d.focusWidget(), Find<QLineEdit>(d, 3087));
            EXPECT_TRUE(sink_.Messages().empty());
            return ui::Dialog::kCancel;
        });
        EXPECT_EQ(d.DoModal(), ui::Dialog::kCancel);
        EXPECT_EQ(settings::CurrentTextStyle().dFixedTextSize, 3.0);
    }
    {
        // Ticking the box enables the size at once and is kept for the next
        // string; a size out of range is refused and not shared.
        CDlgRecogString d;
        d.SetString("AB1", -30);
        EXPECT_EQ(d.m_lf.lfHeight, -30);
        ScopedModalRunner runner([&](ui::Dialog&) {
            EXPECT_EQ(Find<QLineEdit>(d, 3087)->text(), "AB1");
            // The tick reaches the shared style at once, before OK is pressed, while the size is
            // shared only after an accepted OK.
            Find<QCheckBox>(d, 3229)->click();
            EXPECT_TRUE(Find<QLineEdit>(d, 3025)->isEnabled());
            EXPECT_EQ(settings::CurrentTextStyle().bFixedTextSize, 1);
            Find<QLineEdit>(d, 3025)->setText("10001");
            EXPECT_EQ(ScopedModalRunner::PressOk(d), 0);
            // Exactly one message, because the block before left the sink empty.
            EXPECT_EQ(sink_.Messages().size(), 1u);
            EXPECT_EQ(settings::CurrentTextStyle().dFixedTextSize, 3.0);
            Find<QLineEdit>(d, 3025)->setText("4.5");
            Shot(d, "i80-329-recog-string.png");
            return ScopedModalRunner::PressOk(d);
        });
        EXPECT_EQ(d.DoModal(), ui::Dialog::kOk);
        EXPECT_EQ(d.m_strText, "AB1");
        EXPECT_EQ(settings::CurrentTextStyle().dFixedTextSize, 4.5);
    }
    {
        // "中止(&S)" on the second of five strings.
        CDlgRecogString d;
        d.SetPageText(5, 2);
        ScopedModalRunner runner([&](ui::Dialog&) {
            EXPECT_EQ(Find<QLabel>(d, 3089)->text(), "2/5");
            EXPECT_TRUE(Find<QCheckBox>(d, 3229)->isChecked());
            EXPECT_TRUE(Find<QLineEdit>(d, 3025)->isEnabled());
            EXPECT_EQ(Find<QLineEdit>(d, 3025)->text(), "4.5");
            // Button 3129 ends the dialog with a code of its own, so a caller can tell stopping
            // from cancelling one string.
            Find<QPushButton>(d, 3129)->click();
            return d.result();
        });
        EXPECT_EQ(d.DoModal(), CDlgRecogString::kStop);
    }
}

}  // namespace
}  // namespace tw::dialogs
