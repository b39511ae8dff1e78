// The flat button look, read back from the pixels of real toolbar buttons.
#include "toolbars/button_look.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include "toolbars/button_look_paint.h"
#include "toolbars/command_images.h"

namespace tw::toolbars {
namespace {

// A black 8 x 8 square in the middle of a 16 x 16 image: on a 24 x 23 button
// it covers 7..14 both ways, 8..15 when shifted.
QIcon SquareIcon() {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter(&pm).fillRect(4, 4, 8, 8, Qt::black);
    return QIcon(pm);
}

enum class Frame { None, Raised, Sunken, Other };

Frame FrameOf(const QImage& img, const ButtonColors& c) {
    const QRgb top = img.pixel(5, 0), left = img.pixel(0, 5);
    const QRgb bottom = img.pixel(5, img.height() - 1), right = img.pixel(img.width() - 1, 5);
    auto is = [](QRgb px, const QColor& col) { return px == col.rgb(); };
    if (is(top, c.face) && is(left, c.face) && is(bottom, c.face) && is(right, c.face)) return Frame::None;
    if (is(top, c.highlight) && is(left, c.highlight) && is(bottom, c.shadow) && is(right, c.shadow))
        return Frame::Raised;
    if (is(top, c.shadow) && is(left, c.shadow) && is(bottom, c.highlight) && is(right, c.highlight))
        return Frame::Sunken;
    return Frame::Other;
}

bool InSquare(int x, int y, int origin) {
    return x >= origin && x < origin + 8 && y >= origin && y < origin + 8;
}

// Counts the interior pixels outside the image square that differ from
// `expected` (a colour per pixel).
template <class F>
int InteriorMismatches(const QImage& img, int origin, F expected) {
    int bad = 0;
    for (int y = 2; y < img.height() - 2; ++y)
        for (int x = 2; x < img.width() - 2; ++x)
            if (!InSquare(x, y, origin) && img.pixel(x, y) != expected(x, y).rgb()) ++bad;
    return bad;
}

int CountOf(const QImage& img, const QColor& col) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += img.pixel(x, y) == col.rgb();
    return n;
}

class ButtonLook : public ::testing::Test {
protected:
    void SetUp() override {
        bar.setIconSize(QSize(16, 16));
        plain = bar.addAction(SquareIcon(), "plain");
        bar.addSeparator();
        toggle = bar.addAction(SquareIcon(), "toggle");
        toggle->setCheckable(true);
        ApplyFlatButtonLook(&bar);
        bar.move(0, 0);
        bar.show();
        away.setGeometry(400, 400, 40, 40);  // the cursor rests here, off the bar
        away.show();
        QTest::mouseMove(&away, away.rect().center());
        QApplication::processEvents();
    }
    QToolButton* Button(QAction* a) { return qobject_cast<QToolButton*>(bar.widgetForAction(a)); }
    QImage Shot(QWidget* w) {
        QApplication::processEvents();
        return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    void Hover(QWidget* w) {
        QTest::mouseMove(w, w->rect().center());
        QApplication::processEvents();
        ASSERT_TRUE(w->underMouse());
    }
    ButtonColors Colors() { return ButtonColorsOf(Button(plain)->palette()); }

    QWidget away;
    QToolBar bar;
    QAction* plain = nullptr;
    QAction* toggle = nullptr;
};

TEST_F(ButtonLook, ButtonsAreTwentyFourByTwentyThree) {
    EXPECT_EQ(Button(plain)->size(), QSize(24, 23));
}

TEST_F(ButtonLook, CheckedButtonShowsCheckerAroundItsShiftedImage) {
    toggle->setChecked(true);
    const QImage img = Shot(Button(toggle));
    const ButtonColors c = Colors();
    EXPECT_EQ(FrameOf(img, c), Frame::Sunken);
    EXPECT_EQ(img.pixel(8, 8), QColor(Qt::black).rgb());
    EXPECT_EQ(img.pixel(15, 15), QColor(Qt::black).rgb());
    EXPECT_NE(img.pixel(7, 7), QColor(Qt::black).rgb());
    EXPECT_EQ(InteriorMismatches(img, 8, [&](int x, int y) { return CheckerColor(c, x, y); }), 0);
    EXPECT_GT(CountOf(img, c.highlight), 100);
    if (const char* dir = std::getenv("TW_SHOTS")) bar.grab().save(QDir(dir).filePath("toolbar_checked.png"));
}

TEST_F(ButtonLook, CheckedButtonUnderTheCursorIsSunkenWithoutChecker) {
    toggle->setChecked(true);
    Hover(Button(toggle));
    const QImage img = Shot(Button(toggle));
    const ButtonColors c = Colors();
    EXPECT_EQ(FrameOf(img, c), Frame::Sunken);
    EXPECT_EQ(img.pixel(8, 8), QColor(Qt::black).rgb());
    EXPECT_EQ(InteriorMismatches(img, 8, [&](int, int) { return c.face; }), 0);
}

TEST_F(ButtonLook, HotButtonIsRaisedAndPressedOneIsSunken) {
    Hover(Button(plain));
    QImage img = Shot(Button(plain));
    EXPECT_EQ(FrameOf(img, Colors()), Frame::Raised);
    EXPECT_EQ(img.pixel(7, 7), QColor(Qt::black).rgb());
    EXPECT_EQ(InteriorMismatches(img, 7, [&](int, int) { return Colors().face; }), 0);

    Button(plain)->setDown(true);
    img = Shot(Button(plain));
    EXPECT_EQ(FrameOf(img, Colors()), Frame::Sunken);
    EXPECT_EQ(img.pixel(8, 8), QColor(Qt::black).rgb());
    EXPECT_NE(img.pixel(7, 7), QColor(Qt::black).rgb());
    Button(plain)->setDown(false);

    Hover(Button(toggle));  // leaving drops the raised frame
    EXPECT_EQ(FrameOf(Shot(Button(plain)), Colors()), Frame::None);
}

TEST_F(ButtonLook, DisabledButtonIsEmbossedOnAPlainFaceWithoutFrame) {
    plain->setEnabled(false);
    for (bool hovered : {false, true}) {
        SCOPED_TRACE(hovered);
        if (hovered) {
            QTest::mouseMove(Button(plain), Button(plain)->rect().center());
            QApplication::processEvents();
        }
        const QImage img = Shot(Button(plain));
        const ButtonColors c = Colors();
        EXPECT_EQ(FrameOf(img, c), Frame::None);
        EXPECT_EQ(CountOf(img, QColor(Qt::black)), 0);
        EXPECT_EQ(img.pixel(7, 7), c.shadow.rgb());
        EXPECT_EQ(img.pixel(14, 14), c.shadow.rgb());
        EXPECT_EQ(img.pixel(15, 15), c.highlight.rgb());
        EXPECT_EQ(img.pixel(15, 8), c.highlight.rgb());
        EXPECT_EQ(img.pixel(8, 15), c.highlight.rgb());
        EXPECT_EQ(CountOf(img, c.shadow), 64);
        EXPECT_EQ(CountOf(img, c.highlight), 15);
    }
}

TEST_F(ButtonLook, IndeterminateButtonShowsItsImageInShadowOnTheChecker) {
    SetIndeterminate(plain, true);
    const QImage img = Shot(Button(plain));
    const ButtonColors c = Colors();
    EXPECT_EQ(FrameOf(img, c), Frame::Sunken);
    EXPECT_EQ(img.pixel(8, 8), c.shadow.rgb());
    EXPECT_EQ(img.pixel(15, 15), c.shadow.rgb());
    EXPECT_EQ(InteriorMismatches(img, 8, [&](int x, int y) { return CheckerColor(c, x, y); }), 0);
    SetIndeterminate(plain, false);
    EXPECT_EQ(FrameOf(Shot(Button(plain)), c), Frame::None);
}

TEST_F(ButtonLook, ButtonsAddedLaterGetTheLook) {
    QAction* late = bar.addAction(SquareIcon(), "late");
    late->setCheckable(true);
    late->setChecked(true);
    bar.adjustSize();  // a top-level bar keeps its size and would hide the new button
    const QImage img = Shot(Button(late));
    EXPECT_EQ(Button(late)->size(), QSize(24, 23));
    EXPECT_EQ(InteriorMismatches(img, 8, [&](int x, int y) { return CheckerColor(Colors(), x, y); }), 0);
}

TEST_F(ButtonLook, SeparatorsAreEtchedAcrossTheBar) {
    for (Qt::Orientation o : {Qt::Horizontal, Qt::Vertical}) {
        bar.setOrientation(o);
        QApplication::processEvents();
        QWidget* sep = bar.widgetForAction(bar.actions().at(1));
        ASSERT_TRUE(sep);
        const QImage img = Shot(sep);
        const ButtonColors c = Colors();
        if (o == Qt::Horizontal) {
            const int x = img.width() / 2;
            EXPECT_EQ(img.pixel(x, img.height() / 2), c.shadow.rgb());
            EXPECT_EQ(img.pixel(x + 1, img.height() / 2), c.highlight.rgb());
            EXPECT_EQ(img.pixel(x - 1, img.height() / 2), c.face.rgb());
        } else {
            const int y = img.height() / 2;
            EXPECT_EQ(img.pixel(img.width() / 2, y), c.shadow.rgb());
            EXPECT_EQ(img.pixel(img.width() / 2, y + 1), c.highlight.rgb());
        }
    }
}

// Rows are laid out by whoever hosts the bar (pop-up bars wrap after five
// buttons); the geometry is set by hand here on a bar that is not shown.
TEST(ButtonLookWrap, SeparatorBeforeANewRowHasNoLine) {
    QToolBar bar;
    ApplyFlatButtonLook(&bar);
    bar.addAction(SquareIcon(), "first");
    QAction* sep = bar.addSeparator();
    QAction* next = bar.addAction(SquareIcon(), "next");
    QWidget* s = bar.widgetForAction(sep);
    for (QAction* a : bar.actions()) bar.widgetForAction(a)->setVisible(true);
    s->grab();  // lets the bar lay its items out once
    const QRect at = s->geometry();
    const ButtonColors c = ButtonColorsOf(s->palette());
    struct Case {
        QRect next;
        bool line;
    } cases[] = {{{at.right() + 1, at.top(), 24, 23}, true}, {{0, at.bottom() + 1, 24, 23}, false}};
    for (const Case& k : cases) {
        bar.widgetForAction(next)->setGeometry(k.next);
        const QImage img = s->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(img.pixel(img.width() / 2, 10) == c.shadow.rgb(), k.line) << k.next.y();
        EXPECT_EQ(CountOf(img, c.face) == img.width() * img.height(), !k.line) << k.next.y();
    }
}

TEST(ButtonPicture, SeparatorEndingARowHasNoLine) {
    const ButtonColors c{Qt::lightGray, Qt::darkGray, Qt::white, Qt::black};
    for (bool horizontal : {true, false}) {
        QImage img(8, 22, QImage::Format_RGB32);
        img.fill(Qt::red);
        QPainter p(&img);
        DrawFlatSeparator(p, img.rect(), horizontal, true, c);
        p.end();
        EXPECT_EQ(CountOf(img, c.face), 8 * 22);
    }
}

TEST(ButtonPicture, ImageLargerThanTheInteriorIsClipped) {
    const ButtonColors c{Qt::lightGray, Qt::darkGray, Qt::white, Qt::black};
    QPixmap big(40, 40);
    big.fill(Qt::black);
    const QImage img = ComposeButton(QSize(24, 23), big, kButtonEnabled | kButtonHot, c);
    EXPECT_EQ(FrameOf(img, c), Frame::Raised);
    for (int x = 1; x < 23; ++x) EXPECT_EQ(img.pixel(x, 1), c.face.rgb()) << x;
    EXPECT_EQ(img.pixel(2, 2), QColor(Qt::black).rgb());
    EXPECT_EQ(img.pixel(21, 20), QColor(Qt::black).rgb());
    EXPECT_EQ(img.pixel(22, 20), c.face.rgb());
}

TEST(ButtonPicture, DisabledCheckedButtonKeepsTheCheckerClearOfTheEmbossing) {
    const ButtonColors c{Qt::lightGray, Qt::darkGray, Qt::white, Qt::black};
    QPixmap square(16, 16);
    square.fill(Qt::transparent);
    QPainter(&square).fillRect(4, 4, 8, 8, Qt::black);
    const QImage img = ComposeButton(QSize(24, 23), square, kButtonChecked, c);
    // checked keeps its sunken frame; the image moves with it to 8..15
    EXPECT_EQ(FrameOf(img, c), Frame::Sunken);
    EXPECT_EQ(img.pixel(8, 8), c.shadow.rgb());
    EXPECT_EQ(img.pixel(16, 16), c.highlight.rgb());
    EXPECT_EQ(img.pixel(16, 9), c.highlight.rgb());  // x + y odd would be highlight anyway
    EXPECT_EQ(img.pixel(16, 10), c.highlight.rgb());  // even: the embossing, not the pattern
    EXPECT_EQ(img.pixel(3, 3), c.face.rgb());
    EXPECT_EQ(img.pixel(4, 3), c.highlight.rgb());
}

// A bar of real pictures in every look, for looking at: group, plain,
// checked, disabled, disabled and checked, indeterminate, then a hot and a
// pressed button. Not in the test list; scripts/take-pictures runs it.
TEST(ButtonLookShot, TakePictures) {
    const char* folder = std::getenv("TW_SHOTS");
    if (!folder) GTEST_SKIP() << "TW_SHOTS not set (scripts/take-pictures sets it)";
    QWidget away;
    away.setGeometry(400, 400, 40, 40);
    away.show();
    QToolBar bar;
    ApplyFlatButtonLook(&bar);
    bar.setIconSize(QSize(16, 16));
    QList<QAction*> acts;
    for (int i : {50, 51, 58, 70, 104, 111}) acts << bar.addAction(QIcon(CommandImage(i, i == 50)), QString::number(i));
    bar.addSeparator();
    for (int i : {20, 123}) acts << bar.addAction(QIcon(CommandImage(i, false)), QString::number(i));
    for (int i : {2, 3, 4}) acts[i]->setCheckable(true);
    acts[2]->setChecked(true);
    acts[3]->setEnabled(false);
    acts[4]->setEnabled(false);
    acts[4]->setChecked(true);
    SetIndeterminate(acts[5], true);
    bar.show();
    QTest::mouseMove(&away, away.rect().center());
    QWidget* hot = bar.widgetForAction(acts[6]);
    QTest::mouseMove(hot, hot->rect().center());
    qobject_cast<QToolButton*>(bar.widgetForAction(acts[7]))->setDown(true);
    QApplication::processEvents();
    const QImage shot = bar.grab().toImage();
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(shot.scaled(shot.size() * 4).save(QDir(folder).filePath("toolbar_looks.png")));
}

}  // namespace
}  // namespace tw::toolbars
