// The text dialogs headless: the byte limit of 354, the text stack of 388
// in the settings file, symbol insertion, when 354's OK acts, and what 356
// reports to its owner, with the font chooser it runs.
#include "dialogs/text_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <utility>

#include "dialogs/font_dialog.h"
#include "platform/message/message_sink.h"
#include "platform/text/cp932.h"
#include "settings/settings.h"
#include "settings/settings_test_support.h"
#include "settings/text_style.h"
#include "support/modal_runner.h"

namespace tw::dialogs {
namespace {

using tw::testing::ScopedModalRunner;

// The message ids of the text checks: the first for a text over the byte limit, the second for a
// size out of its range.
constexpr unsigned kTooLong = 61717;
constexpr unsigned kNeedRealRange = 61716;

// Takes the bytes of the code page through UTF-8 to a QString, so that an expected text can be
// written as the bytes a button inserts.
QString U(const std::string& cp932) { return QString::fromStdString(text::Cp932ToUtf8Lossy(cp932)); }

// Looks a control up by its number and its class together, so a number used by another kind of
// control fails as well. The failure names the number, and the caller gets null.
template <typename W>
W* Find(QWidget& d, int id) {
    W* w = d.findChild<W*>(QString::number(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
}

// The click handler runs before this returns. Pressing a button that opens a dialog therefore runs
// that whole dialog inside the call, and its runner has to be in place beforehand. A disabled
// button ignores the click.
void Press(QWidget& d, int id) { Find<QPushButton>(d, id)->click(); }

// The text style is global state that the dialogs change directly, some of it even on Cancel. It
// is reset on both sides of a test so that no test sees the style of another.
class TextDialogTest : public settings::testing::AppFolderTest {
protected:
    void SetUp() override {
        AppFolderTest::SetUp();
        settings::ResetTextStyle();
    }
    void TearDown() override {
        settings::ResetTextStyle();
        AppFolderTest::TearDown();
    }
    std::vector<unsigned> Ids() const {
        std::vector<unsigned> ids;
        for (const auto& m : sink_.Messages()) ids.push_back(m.id);
        return ids;
    }
    message::RecordingSink sink_;
    message::ScopedSink scoped_{sink_};
};

// --- 388

class TextSymbolTest : public TextDialogTest {
protected:
    // Runs 388 on text; act works on it and answers the result.
    std::string Run(const std::string& text, const std::function<int(CDlgTextSymbol&)>& act, int* result = nullptr) {
        // A new dialog for each run, so that what one run leaves to the next goes through the
        // settings file alone. m_strText carries the text in and out in the code page's bytes.
        CDlgTextSymbol d;
        d.m_strText = text;
        ScopedModalRunner runner([&](ui::Dialog&) { return act(d); });
        const int r = d.DoModal();
        if (result) *result = r;
        return d.m_strText;
    }
    static QPlainTextEdit* Editor(CDlgTextSymbol& d) { return Find<QPlainTextEdit>(d, 3128); }
    static QListWidget* Stack(CDlgTextSymbol& d) { return Find<QListWidget>(d, 3601); }
    // The result is cleared first. After a refused OK it then reads 0 and not the code of an
    // earlier press.
    static int Ok(CDlgTextSymbol& d) {
        d.setResult(0);
        Press(d, 1);
        return d.result();
    }
    // Reads the stack back through the settings in UTF-8, independent of the dialog's list.
    static std::vector<std::string> Stored() {
        std::vector<std::string> items;
        settings::ReadTextStack(items);
        return items;
    }
};

TEST_F(TextSymbolTest, OkAppendsATextNoEntryBeginsWith) {
    ASSERT_TRUE(settings::WriteTextStack({"ABC"}));
    Run("", [](CDlgTextSymbol& d) {
        // "ab" matches the start of "ABC" without regard to case, so OK adds nothing.
        Editor(d)->setPlainText(QStringLiteral("ab"));
        return Ok(d);
    });
    EXPECT_EQ(Stored(), std::vector<std::string>{"ABC"}) << "ABC begins with ab when case is ignored";
    const std::string out = Run("", [](CDlgTextSymbol& d) {
        EXPECT_EQ(Stack(d)->count(), 1);
        // The comparison runs one way: "ABC" does not begin with "ABCD", so the longer text is
        // appended behind it.
        Editor(d)->setPlainText(QStringLiteral("ABCD"));
        return Ok(d);
    });
    EXPECT_EQ(out, "ABCD");
    EXPECT_EQ(Stored(), (std::vector<std::string>{"ABC", "ABCD"}));

    // Cancel saves nothing, not even a cleared stack.
    int result = 0;
    Run("", [](CDlgTextSymbol& d) {
        // 3541 empties the list on the screen. The file keeps its two entries because the dialog
        // is then left by Cancel.
        Press(d, 3541);
        EXPECT_EQ(Stack(d)->count(), 0);
        Press(d, 2);
        return d.result();
    }, &result);
    EXPECT_EQ(result, ui::Dialog::kCancel);
    EXPECT_EQ(Stored(), (std::vector<std::string>{"ABC", "ABCD"}));
}

TEST_F(TextSymbolTest, AnEmptyTextOnAnEmptyStackIsCountedButNotStored) {
    // On an empty stack there is no entry that could begin with the empty text, so it counts as a
    // new one. The count of 1 is written without an item line, and reading the file gives an empty
    // stack again.
    Run("", [](CDlgTextSymbol& d) { return Ok(d); });
    const std::string file = SettingsText();
    EXPECT_NE(file.find("TStackCount=1"), std::string::npos) << file;
    EXPECT_EQ(file.find("TStackItem"), std::string::npos) << file;
    EXPECT_TRUE(Stored().empty());
}

TEST_F(TextSymbolTest, TwoLinesAreStoredWithTheBreakCodeAndComeBackByDoubleClickOrEnter) {
    Run("", [](CDlgTextSymbol& d) {
        Editor(d)->setPlainText(QStringLiteral("A\nB"));
        return Ok(d);
    });
    // The file is UTF-8: F0 C5 is stored as its private-use character.
    ASSERT_EQ(Stored(), std::vector<std::string>{"A\uE084B"});
    EXPECT_EQ(LoadTextStack932(), std::vector<std::string>{"A\xF0\xC5" "B"});
    EXPECT_NE(SettingsText().find("TStackItem1=A\uE084B"), std::string::npos);

    // Both ways of taking an entry start from the text "x", so the result also shows that the
    // entry replaces the text and is not added to it.
    for (const bool enter : {false, true}) {
        std::string back;
        Run("x", [&](CDlgTextSymbol& d) {
            EXPECT_EQ(Editor(d)->toPlainText(), QStringLiteral("x"));
            QListWidget* stack = Stack(d);
            stack->setCurrentRow(0);
            if (enter) {
                // Sent straight to the list. If the list left the key unaccepted, Enter would pass
                // on to the dialog and could press its default button.
                QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(stack, &key);
                EXPECT_TRUE(key.isAccepted());
            } else {
                // Item views take mouse events on their viewport, and visualItemRect answers in
                // the viewport's coordinates.
                QTest::mouseDClick(stack->viewport(), Qt::LeftButton, {}, stack->visualItemRect(stack->item(0)).center());
            }
            back = Editor(d)->toPlainText().toStdString();
            Press(d, 2);
            return d.result();
        });
        EXPECT_EQ(back, "A\nB") << (enter ? "Enter" : "double click");
    }
    // What OK hands back breaks lines by CR LF.
    EXPECT_EQ(Run("A\xF0\xC5" "B", [](CDlgTextSymbol& d) { return Ok(d); }), "A\r\nB");
}

TEST_F(TextSymbolTest, ASymbolReplacesTheSelectionWithTheCaretAfterIt) {
    // start and end mark the selection in "abcd", and the caret is expected at start + 1, as each
    // symbol is one UTF-16 unit. Replacing "bc" (1 to 3) by φ leaves the caret at 2; inserting at
    // the end (4 to 4) leaves it at 5.
    struct Case {
        int start, end;
        int button;
        QString expected;
        int caret;
    } cases[] = {
        {1, 3, 3588, QStringLiteral("aφd"), 2},
        {2, 2, 3589, QStringLiteral("ab±cd"), 3},
        {4, 4, 3576, QStringLiteral("abcd") + U("\xF0\xC3"), 5},
        {0, 0, 3593, QStringLiteral("″abcd"), 1},
    };
    for (const Case& c : cases) {
        Run("abcd", [&](CDlgTextSymbol& d) {
            QTextCursor cursor = Editor(d)->textCursor();
            // The first call moves anchor and caret together, the second the caret alone, which
            // selects the range. textCursor() returns a copy, so the selection takes effect with
            // setTextCursor.
            cursor.setPosition(c.start);
            cursor.setPosition(c.end, QTextCursor::KeepAnchor);
            Editor(d)->setTextCursor(cursor);
            Press(d, c.button);
            EXPECT_EQ(Editor(d)->toPlainText(), c.expected);
            EXPECT_EQ(Editor(d)->textCursor().position(), c.caret);
            EXPECT_FALSE(Editor(d)->textCursor().hasSelection());
            Press(d, 2);
            return d.result();
        });
    }
    // The buttons insert the code page's bytes; 3586 and 3587 are there but hidden and off.
    const std::string out = Run("", [](CDlgTextSymbol& d) {
        // The order of the presses is the order of the bytes expected below, two for each button:
        // 3588 gives 83 D3, and 3581 and 3583 come last with F0 C8 and F0 C9. The symbols line up
        // because the caret stands behind the one just inserted.
        for (int id : {3588, 3589, 3590, 3591, 3592, 3593, 3576, 3577, 3578, 3579, 3580, 3582, 3584, 3581, 3583})
            Press(d, id);
        for (int id : {3586, 3587}) {
            // isHidden tells a button hidden on its own. isVisible would also be false for every
            // button of a dialog that is not on the screen.
            EXPECT_TRUE(Find<QPushButton>(d, id)->isHidden());
            EXPECT_FALSE(Find<QPushButton>(d, id)->isEnabled());
        }
        return Ok(d);
    });
    EXPECT_EQ(out,
              "\x83\xD3\x81\x7D\x81\x7E\x81\x8B\x81\x8C\x81\x8D"
              "\xF0\xC3\xF0\xC4\xF0\xC6\xF0\xC7\xF0\xCA\xF0\xCB\xF0\xCD\xF0\xC8\xF0\xC9");
}

// --- 354

class TextEditTest : public TextDialogTest {
protected:
    // Clears the result before the click, as the tests press OK twice on one dialog and the first
    // refusal must read as 0.
    static int PressOk(ui::Dialog& d) {
        d.setResult(0);
        Press(d, 1);
        return d.result();
    }
};

TEST_F(TextEditTest, TheTextHoldsAtMost128Bytes) {
    // 図 takes two bytes in the code page: 64 of them make exactly 128 and fit, 65 make 130 and are
    // refused. The limit thus counts bytes, not characters.
    for (int n : {64, 65}) {
        CDlgTextEdit d;
        d.SetTextAndFont("x", settings::InitialTextFont());
        sink_.Clear();
        int result = -1;
        ScopedModalRunner runner([&](ui::Dialog&) {
            QString text;
            for (int i = 0; i < n; ++i) text += QStringLiteral("図");
            Find<QPlainTextEdit>(d, 3032)->setPlainText(text);
            return result = PressOk(d);
        });
        d.DoModal();
        if (n == 64) {
            EXPECT_EQ(result, ui::Dialog::kOk);
            // m_strText holds the code page's bytes, so its size is 128 for 64 characters.
            EXPECT_EQ(d.m_strText.size(), 128u);
            EXPECT_TRUE(Ids().empty());
        } else {
            EXPECT_EQ(result, 0) << "65 two-byte characters are refused";
            EXPECT_EQ(Ids(), std::vector<unsigned>{kTooLong});
        }
    }
}

TEST_F(TextEditTest, OkForSeveralTextsWaitsUntilFontSwitchOrSizeIsTouched) {
    struct Case {
        const char* what;
        std::function<void(CDlgTextEdit&)> touch;
    } cases[] = {
        {"the switch", [](CDlgTextEdit& d) { Find<QCheckBox>(d, 3229)->click(); }},
        {"the size", [](CDlgTextEdit& d) { Find<QLineEdit>(d, 3025)->setText(QStringLiteral("4.5")); }},
        {"the font",
         [](CDlgTextEdit& d) {
             // This inner runner answers the font chooser that the press on 3031 opens while the
             // outer dialog is still running. It has to exist before the press and ends with this
             // function.
             ScopedModalRunner font([](ui::Dialog& f) { return ScopedModalRunner::PressOk(f); });
             Press(d, 3031);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings::ResetTextStyle();
        CDlgTextEdit d;
        gdi::LOGFONT lf = settings::InitialTextFont();
        // An escapement that differs from the initial font's, so that it can be seen to survive
        // the chooser.
        lf.lfEscapement = 900;
        // The empty text stands for several selected texts: the edit field is then disabled, and
        // OK waits for a change of font, switch or size.
        d.SetTextAndFont("", lf);
        ScopedModalRunner runner([&](ui::Dialog&) {
            EXPECT_FALSE(Find<QPlainTextEdit>(d, 3032)->isEnabled());
            EXPECT_EQ(PressOk(d), 0);
            // The flag is asked without a dialog, so it lives outside of it. A case ends with it
            // true, and the next must find it false again before its own first OK.
            EXPECT_FALSE(TextEditChanged());
            c.touch(d);
            EXPECT_TRUE(TextEditChanged());
            return PressOk(d);
        });
        EXPECT_EQ(d.DoModal(), ui::Dialog::kOk);
        EXPECT_EQ(d.m_lf.lfEscapement, 900) << "the chooser keeps the escapement";
    }
    // Read after the last case, which began with a reset and touched the font alone.
    EXPECT_EQ(settings::CurrentTextStyle().dFixedTextSize, 3.0);

    // An enabled, emptied text only takes the focus.
    CDlgTextEdit d;
    d.SetTextAndFont("abc", settings::InitialTextFont());
    ScopedModalRunner runner([&](ui::Dialog&) {
        Find<QPlainTextEdit>(d, 3032)->clear();
        EXPECT_EQ(PressOk(d), 0);
        // The same dialog goes on after the refusal: with a text again, OK ends it. The editor's
        // line feed comes back as CR LF.
        Find<QPlainTextEdit>(d, 3032)->setPlainText(QStringLiteral("a\nb"));
        return PressOk(d);
    });
    EXPECT_EQ(d.DoModal(), ui::Dialog::kOk);
    EXPECT_EQ(d.m_strText, "a\r\nb");
}

// --- 356

class TextReplaceDialogTest : public TextDialogTest {
protected:
    // 356 with a counter of the 33100 it sends; act runs inside its modal run.
    int Run(const std::function<int(CDlgTextReplace&)>& act) {
        CDlgTextReplace d;
        d.m_onChanged = [this] { ++notices_; };
        ScopedModalRunner runner([&](ui::Dialog&) { return act(d); });
        return d.DoModal();
    }
    // Kept in the fixture, so it outlives the dialog of a run. A test that runs the dialog more
    // than once sets it back to 0 in between.
    int notices_ = 0;
};

TEST_F(TextReplaceDialogTest, TheChooserNeverShowsASizeAndLeavesTheSwitchAsItWas) {
    // Started with the switch off and on, since the chooser runs with it at 1 in both cases and
    // the old value has to return afterwards.
    for (int fixed : {0, 1}) {
        settings::ResetTextStyle();
        settings::CurrentTextStyle().bFixedTextSize = fixed;
        notices_ = 0;
        // Filled inside the chooser and checked after the run. The starting values fail the
        // checks, so a chooser that did not open is noticed.
        bool sizeHidden = false;
        int fixedDuring = -1;
        Run([&](CDlgTextReplace& d) {
            ScopedModalRunner font([&](ui::Dialog& f) {
                sizeHidden = Find<QListWidget>(f, 1138)->isHidden() && Find<QLabel>(f, 1090)->isHidden();
                fixedDuring = settings::CurrentTextStyle().bFixedTextSize;
                auto* faces = Find<QListWidget>(f, 1136);
                faces->setCurrentRow(faces->count() - 1);
                Find<QListWidget>(f, 1137)->setCurrentRow(3);  // 太字 斜体
                return ScopedModalRunner::PressOk(f);
            });
            // Returns once the chooser has closed. The Cancel after it ends the outer dialog, yet
            // the chosen font stays in the style and the single notice has been sent.
            Press(d, 3031);
            Press(d, 2);
            return d.result();
        });
        EXPECT_TRUE(sizeHidden) << fixed;
        EXPECT_EQ(fixedDuring, 1);
        EXPECT_EQ(settings::CurrentTextStyle().bFixedTextSize, fixed);
        EXPECT_EQ(notices_, 1);
        // Row 3 of the style list becomes weight 700 with italic 1, and the face is the one the
        // chooser's own record now holds. The rotation still belongs to the text font.
        const settings::TextStyle& style = settings::CurrentTextStyle();
        EXPECT_EQ(style.lfText.lfWeight, 700);
        EXPECT_EQ(style.lfText.lfItalic, 1);
        EXPECT_EQ(gdi::FaceName(style.lfText), gdi::FaceName(style.lfFontDlg));
        EXPECT_EQ(style.lfText.lfEscapement, 450) << "only face and style come over";
    }

    // A cancelled chooser restores the text font.
    settings::ResetTextStyle();
    notices_ = 0;
    Run([&](CDlgTextReplace& d) {
        ScopedModalRunner font([&](ui::Dialog& f) {
            // The chooser has something to undo: a style is picked before the cancel. The whole
            // record is then compared with the initial font, and no notice may have been sent.
            Find<QListWidget>(f, 1137)->setCurrentRow(2);
            return ui::Dialog::kCancel;
        });
        Press(d, 3031);
        return ui::Dialog::kCancel;
    });
    EXPECT_EQ(notices_, 0);
    EXPECT_EQ(settings::CurrentTextStyle().lfText, settings::InitialTextFont());
}

TEST_F(TextReplaceDialogTest, TheSwitchActsAtOnceAndCancelKeepsIt) {
    const int result = Run([&](CDlgTextReplace& d) {
        // The size field follows the switch: disabled while it is off, enabled by the click
        // itself. The style changes in the same moment, before OK or Cancel, so Cancel has nothing
        // to hold back.
        EXPECT_FALSE(Find<QLineEdit>(d, 3025)->isEnabled());
        Find<QCheckBox>(d, 3229)->click();
        EXPECT_TRUE(Find<QLineEdit>(d, 3025)->isEnabled());
        EXPECT_EQ(settings::CurrentTextStyle().bFixedTextSize, 1);
        Press(d, 2);
        return d.result();
    });
    EXPECT_EQ(result, ui::Dialog::kCancel);
    EXPECT_EQ(settings::CurrentTextStyle().bFixedTextSize, 1);
    EXPECT_EQ(notices_, 1);
}

TEST_F(TextReplaceDialogTest, ASizeOutOfRangeIsRefusedWithoutANotice) {
    settings::CurrentTextStyle().bFixedTextSize = 1;
    const int result = Run([&](CDlgTextReplace& d) {
        // setText signals the change at once, so the size is checked here and not at a button. A
        // bad size sends a message in place of the notice.
        Find<QLineEdit>(d, 3025)->setText(QStringLiteral("10000.5"));
        EXPECT_EQ(notices_, 0);
        EXPECT_EQ(Ids(), std::vector<unsigned>{kNeedRealRange});
        // Cleared so that the 0 afterwards proves that the press on 3608 did not end the dialog.
        d.setResult(0);
        Press(d, 3608);
        EXPECT_EQ(d.result(), 0) << "入力 refused too";
        // A good size sends the first notice, the text below the second. Both values are stored as
        // they change, without an OK.
        Find<QLineEdit>(d, 3025)->setText(QStringLiteral("7.5"));
        EXPECT_EQ(notices_, 1);
        Find<QPlainTextEdit>(d, 3032)->setPlainText(QStringLiteral("図A"));
        EXPECT_EQ(notices_, 2);
        // The text is already in the code page here, 図 as 90 7D. The literal is split because A
        // would be read as a further hex digit.
        EXPECT_EQ(d.m_strText, "\x90\x7D" "A");
        d.setResult(0);
        Press(d, 3607);
        return d.result();
    });
    EXPECT_EQ(result, CDlgTextReplace::kReplace);
    EXPECT_EQ(settings::CurrentTextStyle().dFixedTextSize, 7.5);
}

TEST_F(TextReplaceDialogTest, TheSymbolEditorsTextComesBackWithItsLineBreaks) {
    Run([&](CDlgTextReplace& d) {
        Find<QPlainTextEdit>(d, 3032)->setPlainText(QStringLiteral("AB"));
        // Setting the text above has sent notices of its own, so the return from the symbol editor
        // is counted from here.
        const int before = notices_;
        ScopedModalRunner symbols([&](ui::Dialog& s) {
            EXPECT_EQ(s.objectName(), QStringLiteral("388"));
            Find<QPlainTextEdit>(s, 3128)->setPlainText(QStringLiteral("AB\nC"));
            return ScopedModalRunner::PressOk(s);
        });
        // Opens the symbol editor and comes back after its OK. One notice covers the new text; the
        // member gets CR LF for the break while the field on the screen shows a plain line feed.
        Press(d, 3540);
        EXPECT_EQ(notices_, before + 1);
        EXPECT_EQ(d.m_strText, "AB\r\nC");
        EXPECT_EQ(Find<QPlainTextEdit>(d, 3032)->toPlainText(), QStringLiteral("AB\nC"));
        return ui::Dialog::kCancel;
    });
}

// --- the font chooser

TEST_F(TextDialogTest, TheChooserWritesOnlyWhatChangedAndItsFlagsDisableBoxes) {
    gdi::LOGFONT lf = settings::InitialFontDialogFont();
    // 600 lies between the 400 and 700 that the style rows give. An OK that rewrote the style
    // without a change would lose it.
    lf.lfWeight = 600;
    {
        // The chooser gets a pointer to the caller's record and writes into it on OK, so lf has to
        // outlive the dialog.
        CDlgFont d(&lf);
        ScopedModalRunner runner([](ui::Dialog& f) { return ScopedModalRunner::PressOk(f); });
        EXPECT_EQ(d.DoModal(), ui::Dialog::kOk);
    }
    // The expected record is built anew, because lf itself is what the chooser may have changed.
    EXPECT_EQ(lf, [] {
        gdi::LOGFONT e = settings::InitialFontDialogFont();
        e.lfWeight = 600;
        return e;
    }()) << "an untouched OK keeps the record, the uninstalled face's bytes too";

    CDlgFont d(&lf);
    // Face and size are disabled and the style is left open. Size is not hidden here, which shows
    // that disabling and hiding are separate settings.
    d.m_nDisable = CDlgFont::kDisableFace | CDlgFont::kDisableSize;
    d.m_nHideSize = 0;
    ScopedModalRunner runner([&](ui::Dialog& f) {
        EXPECT_FALSE(Find<QListWidget>(f, 1136)->isEnabled());
        EXPECT_TRUE(Find<QListWidget>(f, 1137)->isEnabled());
        EXPECT_FALSE(Find<QListWidget>(f, 1138)->isEnabled());
        EXPECT_FALSE(Find<QListWidget>(f, 1138)->isHidden());
        EXPECT_EQ(Find<QListWidget>(f, 1136)->currentItem()->text(), QStringLiteral("ＭＳ ゴシック"));
        Find<QListWidget>(f, 1137)->setCurrentRow(1);  // 斜体
        return ScopedModalRunner::PressOk(f);
    });
    d.DoModal();
    // Picking a style row replaces the 600 by the row's own weight. The height is untouched, its
    // box being disabled.
    EXPECT_EQ(lf.lfWeight, 400);
    EXPECT_EQ(lf.lfItalic, 1);
    EXPECT_EQ(lf.lfHeight, 10);
}

// Tab moves on from each multi-line edit and leaves its text; Enter breaks a line.
TEST_F(TextDialogTest, TabLeavesEveryMultiLineEditAndEnterBreaksTheLine) {
    auto check = [](ui::Dialog& d, int id) {
        auto* edit = Find<QPlainTextEdit>(d, id);
        edit->setPlainText(QStringLiteral("AB"));
        // Focus exists in an active window, so the dialog is activated before the field takes it.
        d.activateWindow();
        edit->setFocus();
        // With the caret at the end, a Tab taken as text would give "AB" and a tab, and Enter
        // gives exactly "AB\n".
        edit->moveCursor(QTextCursor::End);
        QTest::keyClick(edit, Qt::Key_Tab);
        EXPECT_EQ(edit->toPlainText(), "AB") << d.objectName().toStdString();
        EXPECT_NE(QApplication::focusWidget(), edit) << d.objectName().toStdString();
        // The Tab has moved the focus away, so the field takes it back for Enter.
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(edit->toPlainText(), "AB\n") << d.objectName().toStdString();
        return ui::Dialog::kCancel;
    };
    CDlgTextReplace replace;
    CDlgTextEdit edit;
    // Needs a text: with an empty one the field would be disabled and could not take the focus.
    edit.SetTextAndFont("x", settings::InitialTextFont());
    CDlgTextSymbol symbol;
    // Pairs each dialog with the number of its multi-line field. The dialogs are held by pointer
    // and live until the end of the test, beyond the loop.
    for (auto [d, id] : {std::pair<ui::Dialog*, int>{&replace, 3032}, {&edit, 3032}, {&symbol, 3128}}) {
        ScopedModalRunner runner([&](ui::Dialog&) { return check(*d, id); });
        d->DoModal();
    }
}

// Pictures of the four dialogs under $TW_SHOTS. Not in the test list;
// scripts/take-pictures runs it.
TEST_F(TextDialogTest, TakePictures) {
    const QString dir = qEnvironmentVariable("TW_SHOTS");
    if (dir.isEmpty()) GTEST_SKIP() << "TW_SHOTS not set (scripts/take-pictures sets it)";
    // The dialog is shown and pending events are handled before the grab, so that layout and
    // painting are done. It is hidden again afterwards, and the runner then ends the modal run.
    auto shoot = [&](ui::Dialog& d, const char* name) {
        d.adjustSize();
        d.show();
        QApplication::processEvents();
        d.grab().save(dir + "/i70_" + name + ".png");
        d.hide();
    };
    // Entries for the picture of 388: a plain one, one with Japanese text and one with the line
    // break code.
    ASSERT_TRUE(settings::WriteTextStack({"ABC", "寸法 100", "A\uE084B"}));
    settings::CurrentTextStyle().bFixedTextSize = 1;
    {
        CDlgTextReplace d;
        ScopedModalRunner runner([&](ui::Dialog&) {
            Find<QPlainTextEdit>(d, 3032)->setPlainText(QStringLiteral("ABCφ\n図面番号"));
            shoot(d, "356_text_replace");
            return ui::Dialog::kCancel;
        });
        d.DoModal();
    }
    {
        CDlgTextEdit d;
        d.SetTextAndFont("\x90\x7D\x96\xCA", settings::InitialTextFont());
        ScopedModalRunner runner([&](ui::Dialog&) {
            shoot(d, "354_text_edit");
            return ui::Dialog::kCancel;
        });
        d.DoModal();
    }
    {
        CDlgTextSymbol d;
        // F0 C5 breaks the line before ABC. The literal is split there because A, B and C are hex
        // digits.
        d.m_strText = "\x90\x7D\x96\xCA\xF0\xC5" "ABC";
        ScopedModalRunner runner([&](ui::Dialog&) {
            shoot(d, "388_text_symbol");
            return ui::Dialog::kCancel;
        });
        d.DoModal();
    }
    for (int hide : {0, 1}) {
        gdi::LOGFONT lf = settings::InitialFontDialogFont();
        // A negative height asks for the height of the characters, not of the whole cell.
        lf.lfHeight = -16;
        CDlgFont d(&lf);
        d.m_nHideSize = hide;
        ScopedModalRunner runner([&](ui::Dialog&) {
            shoot(d, hide ? "font_without_size" : "font");
            return ui::Dialog::kCancel;
        });
        d.DoModal();
    }
}

}  // namespace
}  // namespace tw::dialogs
