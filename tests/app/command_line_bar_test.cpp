/*
 * Checks the command line bar in a real window: parsing typed input, prompts, option controls,
 * focus and the error popup. A fake document names the active tool, and the fixture's Use sets it
 * and lets the bar read its name, caption and option ids. Enter travels from the input field
 * through the router to a command map, which calls the tool; the tool reads the text back from the
 * bar through the installed tool host. Changed options reach the tool as posted commands, so tests
 * run the event loop before looking at what it heard. Settings and remembered selections outlive a
 * bar and are reset around each test.
 */
#include "app/command_line_bar.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>

#include "platform/ui/command_router.h"
#include "settings/active_document.h"
#include "settings/settings.h"
#include "support/qt_print.h"
#include "tools/operate.h"
#include "tools/tool_services.h"

namespace tw::app {
namespace {

// A tool with a chosen name, caption and option ids that reads a typed
// value on Enter and shows the error the bar reports.
class TestTool : public tools::VCZOperate {
public:
    TestTool(std::string name, std::string caption, std::vector<int> fields = {101})
        : name_(std::move(name)), caption_(std::move(caption)), fields_(std::move(fields)) {}
    std::string GetToolName() const override { return name_; }
    std::string GetStepCaption() const override { return caption_; }
    // The pointer leads into the tool's own vector and is valid only as long as the tool lives.
    const int* GetInputFields(int* count) const override {
        *count = static_cast<int>(fields_.size());
        return fields_.data();
    }
    // Every code but 0 is reported to the bar, also 1 for an empty field, so the bar itself has to
    // decide which codes stay silent. The result is 1 only for a value that was read.
    int OnValueEntered() override {
        double v = 0;
        lastCode = ReadValueInput(&v, 1);
        if (lastCode) ShowInputError(lastCode);
        return lastCode == 0;
    }
    int OnOptionChanged(int id) override {
        heard.push_back(id);
        return 1;
    }
    std::string GetStepPrompt() const override { return prompt; }
    // -1 is none of the codes the tests expect from the bar, so a tool that never got Enter
    // differs from one that read a value.
    int lastCode = -1;
    // The option ids in the order they arrived, repeats included, so a test sees one change
    // reported twice as well as one not reported.
    std::vector<int> heard;
    std::string prompt;

private:
    std::string name_, caption_;
    std::vector<int> fields_;
};

// Stands for the active drawing of the settings. It holds only the tool's address, and the tools
// are locals of the tests, so a test clears it before its tool goes out of scope.
class FakeDocument : public settings::ActiveDocument {
public:
    tools::VCZOperate* ActiveOperation() const override { return tool; }
    tools::VCZOperate* tool = nullptr;
};
FakeDocument g_document;

// The way from a tool back to the bar: tools reach the input field through GetCommandLineBar, and
// the last status text is kept for comparison.
class BarHost : public tools::ToolHost {
public:
    tools::CommandLine* GetCommandLineBar() const override { return bar; }
    bool ShowStatusText(const std::string& text) override {
        status = text;
        return true;
    }
    CCommandLineBar* bar = nullptr;
    std::string status;
};

// Where the pictures of the bar go when TW_SHOTS names a folder.
void Shoot(QWidget& w, const char* name) {
    const QString folder = qEnvironmentVariable("TW_SHOTS");
    // Without the variable no picture is made, and the checks do not depend on it.
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    w.grab().save(folder + "/" + name + ".png");
}

// Each test gets a new window, bar and router. The document, the settings, the remembered
// selections and the tool host are shared by the process and are set up and taken back here.
class CommandBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings::ResetSettings();
        CCommandLineBar::ForgetSelections();
        g_document.tool = nullptr;
        settings::SetActiveDocumentSource([] { return static_cast<settings::ActiveDocument*>(&g_document); });
        // The handler counts the command before it calls the tool, so enters_ also counts an Enter
        // given while no tool is active.
        commands_.On(kCmdEnter, [this] {
            ++enters_;
            if (g_document.tool) g_document.tool->OnEnter(nullptr);
        });
        // The chain is built anew for every command, so a tool changed by Use is found without
        // telling the router. The tool stands before the map and gets the first chance at a
        // command.
        router_.SetChain([this] {
            std::vector<ui::CommandTarget*> chain;
            if (g_document.tool) chain.push_back(g_document.tool);
            chain.push_back(&commands_);
            return chain;
        });
        window_.resize(900, 200);
        // The window is the parent and deletes the bar; bar_ only points to it.
        bar_ = new CCommandLineBar(router_, &window_);
        window_.addToolBar(Qt::TopToolBarArea, bar_);
        host_.bar = bar_;
        tools::InstallToolHost(&host_);
        window_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    }
    void TearDown() override {
        // The host is a member of the fixture and must be uninstalled before it is destroyed, or
        // the tools would keep a dangling pointer.
        tools::InstallToolHost(nullptr);
        settings::SetActiveDocumentSource(nullptr);
        g_document.tool = nullptr;
        CCommandLineBar::ForgetSelections();
        settings::ResetSettings();
    }
    // The tool is set first because the bar asks the document for it while updating. A null tool
    // brings the idle prompt.
    void Use(tools::VCZOperate* tool) {
        g_document.tool = tool;
        bar_->UpdatePrompt(1);
    }
    // Controls carry their numeric id as object name. The result is null when no child has both
    // the id and the type W, which tests use to see that a control is gone.
    template <class W>
    W* Find(const char* id) {
        return bar_->findChild<W*>(QString::fromUtf8(id));
    }
    QString Prompt() { return Find<QLabel>("3513")->text(); }
    QString Mode() { return Find<QLabel>("3514")->text(); }
    QLineEdit* Input() { return bar_->InputField(); }

    // Members are destroyed in reverse order, so the router and the commands, declared before the
    // window, outlive the bar that refers to them.
    ui::CommandRouter router_;
    ui::CommandMap commands_;
    int enters_ = 0;
    QMainWindow window_;
    CCommandLineBar* bar_ = nullptr;
    BarHost host_;
};

// Code 0 is a good input, 1 an empty field, 2 a malformed one and 3 a point without a comma. For a
// point, "5," lacks its y and gives 2, while the third number of "1,2,3" is ignored.
TEST_F(CommandBarTest, ParsesTheFieldAsPointsAndValues) {
    // Blanks separate degrees, minutes and seconds, and the sign covers the group: "-10 30" is
    // -10.5, and adding 20.25 gives 9.75. A group is rounded to seven significant digits, so
    // 35.5041667 becomes 35.50417. A ratio a:b is the angle whose tangent is b / a, so "1:2" gives
    // 63.43 degrees.
    const struct {
        const char* typed;
        bool point;
        int code;
        double first, second;
    } cases[] = {
        {"10", true, 3, 0, 0},
        {"5,", true, 2, 0, 0},
        {"1,2,3", true, 0, 1, 2},
        {"-10 30", false, 0, -10.5, 0},
        {"-10 30 + 20 15", false, 0, 9.75, 0},
        {"35 30 15", false, 0, 35.50417, 0},
        {"3 + 4", false, 0, 7, 0},
        {"1:1", false, 0, 45, 0},
        {"1:2", false, 0, 63.434948822922, 0},
        {"1 2 3 4", false, 2, 0, 0},
        {"", true, 1, 0, 0},
        {"", false, 1, 0, 0},
    };
    for (const auto& c : cases) {
        Input()->setText(QString::fromUtf8(c.typed));
        // Both places start at 0, so the expected 0 for a value's second number also shows that
        // the value parser writes just one.
        double out[2] = {0, 0};
        const int code = c.point ? bar_->ParsePointInput(out) : bar_->ParseValueInput(out);
        EXPECT_EQ(code, c.code) << c.typed;
        // After an error the numbers are not specified, so only the code is compared.
        if (code != 0) continue;
        EXPECT_NEAR(out[0], c.first, 1e-9) << c.typed;
        EXPECT_NEAR(out[1], c.second, 1e-9) << c.typed;
    }

    // The field keeps 255 characters; 63 groups "1 2" joined by "+" fit.
    Input()->setText(QString(300, '1'));
    EXPECT_EQ(Input()->text().size(), 255);
    // The text has 3 + 62 * 4 = 251 characters and stays under the limit. Each group is 1 + 2 /
    // 60, rounded to 1.033333, and 63 of them give 65.099979 instead of 65.1.
    QString groups = "1 2";
    for (int i = 1; i < 63; ++i) groups += "+1 2";
    Input()->setText(groups);
    double v = 0;
    EXPECT_EQ(bar_->ParseValueInput(&v), 0);
    EXPECT_NEAR(v, 65.099979, 1e-9);
}

TEST_F(CommandBarTest, ErrorPopupUnderTheInputFieldForFourSeconds) {
    TestTool tool("線分", "1点目指定");
    Use(&tool);
    Input()->setText("10");
    double pt[2];
    const int code = bar_->ParsePointInput(pt);
    ASSERT_EQ(code, 3);
    EXPECT_EQ(bar_->ShowInputError(code), 1);
    CInputErrorPopup* popup = bar_->Popup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->objectName(), "309");
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(popup->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(popup->FirstLine(), "点入力フォーマットエラー");
    EXPECT_EQ(popup->SecondLine(), "点入力 x,y");
    // The popup is a window of its own, so its position is in screen coordinates and the field's
    // lower left corner has to be mapped before comparing.
    EXPECT_EQ(popup->pos(), Input()->mapToGlobal(QPoint(0, Input()->height())));
    EXPECT_TRUE(popup->Timer().isActive());
    EXPECT_EQ(popup->Timer().interval(), 4000);
    EXPECT_EQ(popup->Timer().objectName(), "100");
    EXPECT_TRUE(Input()->text().isEmpty()) << "the field is emptied for the next try";
    EXPECT_EQ(QApplication::focusWidget(), Input());
    Shoot(*popup, "input_error_popup");

    // Codes 4 and 5 name the allowed range in the second line. An unknown code such as 99 still
    // gets a general message, with the second line emptied so that nothing of the code before it
    // remains.
    const struct {
        int code;
        const char* first;
        const char* second;
    } texts[] = {
        {2, "数式エラー", ""},
        {4, "半径入力エラー", "1e-06≦Ｒ≦1e+15"},
        {5, "角度入力エラー", "-360≦Ａ≦360"},
        {99, "入力エラー", ""},
    };
    for (const auto& t : texts) {
        bar_->ShowInputError(t.code);
        EXPECT_EQ(popup->FirstLine(), QString::fromUtf8(t.first)) << t.code;
        EXPECT_EQ(popup->SecondLine(), QString::fromUtf8(t.second)) << t.code;
        // One second of slack lets a slow machine pass, while a timer that was not started again
        // after the earlier codes is still likely to be noticed.
        EXPECT_EQ(popup->Timer().remainingTime() > 3000, true) << "a new code starts the 4 seconds again";
    }

    // Hidden by the timer, a click or Enter.
    const_cast<QTimer&>(popup->Timer()).start(0);
    // The timer was started again with 0 ms, so it fires in the next pass of the event loop and
    // the test need not wait four seconds.
    QTest::qWait(20);
    EXPECT_FALSE(popup->isVisible());
    // The timer must be stopped as well, or it would go on firing and could close a later message
    // too early.
    EXPECT_FALSE(popup->Timer().isActive());
    bar_->ShowInputError(2);
    QTest::mouseClick(popup, Qt::LeftButton);
    EXPECT_FALSE(popup->isVisible());
    bar_->ShowInputError(2);
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_FALSE(popup->isVisible());

    // Codes 0 and 1 show nothing.
    for (int quiet : {0, 1}) {
        // The popup is hidden at this point, so the check shows that the quiet codes do not bring
        // it up.
        bar_->ShowInputError(quiet);
        EXPECT_FALSE(popup->isVisible()) << quiet;
    }
}

TEST_F(CommandBarTest, PromptOfNameAndCaption) {
    TestTool drawing("線分", "1点目指定");
    Use(&drawing);
    EXPECT_EQ(Prompt(), "線分 : 1点目指定");
    EXPECT_EQ(Mode(), "A>");
    EXPECT_TRUE(Input()->isEnabled());
    EXPECT_TRUE(Find<QComboBox>("101")->isEnabled());
    Shoot(window_, "command_bar_tool");

    // The mode label follows option 101.
    const char* labels[] = {"A>", "D>", "S>"};
    // Index 2 exists only while the survey mode is on, so this loop also relies on the reset
    // settings having it on. Without the third entry the list would fall to -1 and the mode to 0.
    for (int mode = 0; mode < 3; ++mode) {
        Find<QComboBox>("101")->setCurrentIndex(mode);
        bar_->UpdatePrompt(0);
        EXPECT_EQ(bar_->GetCoordMode(), mode);
        EXPECT_EQ(Mode(), labels[mode]);
    }

    // An empty caption: the name alone, the field disabled and empty, and
    // Enter gives code 1 without a popup.
    TestTool waiting("線分", "");
    // An empty caption means the tool expects no input now. The option controls stay in place but
    // are disabled along with the field.
    Use(&waiting);
    EXPECT_EQ(Prompt(), "線分 :");
    EXPECT_FALSE(Input()->isEnabled());
    EXPECT_FALSE(Find<QComboBox>("101")->isEnabled());
    EXPECT_TRUE(Input()->text().isEmpty());
    // The command is sent through the router because the disabled field takes no key. The tool
    // still reads the field, gets 1 for empty and reports it, and the bar shows nothing for that
    // code.
    EXPECT_TRUE(router_.Send(kCmdEnter));
    EXPECT_EQ(waiting.lastCode, 1);
    EXPECT_TRUE(bar_->Popup() == nullptr || !bar_->Popup()->isVisible());

    // An empty name: the neutral prompt, mode "D>", nothing to type into.
    TestTool nameless("", "1点目指定", {101, 107});
    Use(&nameless);
    EXPECT_EQ(Prompt(), "ｺﾏﾝﾄﾞﾗｲﾝ");
    EXPECT_EQ(Mode(), "D>");
    EXPECT_FALSE(Input()->isEnabled());
    EXPECT_FALSE(Find<QComboBox>("101")->isVisible());
    EXPECT_FALSE(Find<QPushButton>("107")->isVisible());
    Use(nullptr);
    EXPECT_EQ(Prompt(), "ｺﾏﾝﾄﾞﾗｲﾝ");
    EXPECT_TRUE(bar_->OptionIds().empty());
    // With no options the coordinate mode falls back to 0, while asking for a selection gives -1,
    // so a missing list differs from its first entry.
    EXPECT_EQ(bar_->GetCoordMode(), 0);
    EXPECT_EQ(bar_->GetOptionSel(101), -1);
    Shoot(window_, "command_bar_idle");
}

// The controls follow the order of the ids the tool gives. 999 stands between two known ids, so a
// gap left for it would shift the control of 108.
TEST_F(CommandBarTest, OptionControlsLeftToRightInPercentOfTheField) {
    TestTool tool("ハッチング", "領域指定", {101, 106, 107, 999, 108});
    Use(&tool);
    EXPECT_EQ(bar_->OptionIds(), (std::vector<int>{101, 106, 107, 108})) << "an unknown id is skipped";
    const QRect field = Input()->geometry();
    const struct {
        const char* id;
        int percent;
    } order[] = {{"101", 50}, {"106", 60}, {"107", 40}, {"108", 40}};
    // QRect::right() is the last pixel inside, left + width - 1, so 1 is added to get past the
    // field and then 8 for the gap.
    int x = field.right() + 1 + 8;
    for (const auto& o : order) {
        QWidget* w = Find<QWidget>(o.id);
        ASSERT_NE(w, nullptr) << o.id;
        // Widths are whole percents of the field's width with the fraction cut off: for a field
        // 205 wide, 50 percent is 102. Top and height are those of the field.
        EXPECT_EQ(w->geometry(), QRect(x, field.top(), field.width() * o.percent / 100, field.height())) << o.id;
        EXPECT_TRUE(w->isVisible()) << o.id;
        x = w->geometry().right() + 1 + 8;
    }
    auto* hatch = Find<QComboBox>("106");
    ASSERT_EQ(hatch->count(), 15);
    EXPECT_EQ(hatch->itemText(0), "塗りつぶし");
    EXPECT_EQ(hatch->itemText(14), "トリプル");
    EXPECT_EQ(Find<QPushButton>("107")->text(), "終了");
    EXPECT_EQ(Find<QPushButton>("108")->text(), "配置");
    // The window is widened to the end of the last control only for the picture; the geometry has
    // been checked before.
    window_.resize(x + 40, 200);
    Shoot(window_, "command_bar_options");

    const struct {
        std::vector<int> ids;
        std::vector<const char*> items;
    } lists[] = {
        {{102}, {"単一", "固定基準", "移動基準"}},
        {{103}, {"開", "閉"}},
        {{104}, {"自動閉ﾙｰﾌﾟ", "任意ﾄﾚｰｽ", "点ﾘｽﾄ", "ﾎﾟﾘﾗｲﾝと点ﾘｽﾄ"}},
        {{105}, {"自動ﾄﾚｰｽ", "任意ﾄﾚｰｽ"}},
    };
    for (const auto& l : lists) {
        TestTool other("輪郭", "点指定", l.ids);
        Use(&other);
        auto* list = Find<QComboBox>(std::to_string(l.ids[0]).c_str());
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->count(), static_cast<int>(l.items.size()));
        for (int i = 0; i < list->count(); ++i) EXPECT_EQ(list->itemText(i), QString::fromUtf8(l.items[i]));
        // The selections were forgotten in SetUp, so each list starts with its first entry.
        EXPECT_EQ(bar_->GetOptionSel(l.ids[0]), 0);
    }
    // The tools are locals and are gone before TearDown runs, so the document drops the pointer
    // here. The other tests end the same way.
    g_document.tool = nullptr;
}

TEST_F(CommandBarTest, TabGoesRoundTheInputAndTheOptions) {
    // A control made after the bar, as the frame's others are: before the options.
    auto* view = new QLineEdit(&window_);
    window_.setCentralWidget(view);
    view->show();
    window_.activateWindow();
    // Focus is given only in an active window, so the test must not press a key before the window
    // system has activated it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    TestTool tool("ハッチング", "領域指定", {101, 106, 107});
    Use(&tool);
    // Updating the prompt has already put the focus into the input field of a docked bar, which is
    // where the round starts.
    ASSERT_EQ(QApplication::focusWidget(), Input());
    auto focused = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); };
    // After the last option the focus returns to 3515, the input field, and then to 101 again. The
    // line edit made in this test never gets it, although it was created before the options.
    for (const char* id : {"101", "106", "107", "3515", "101"}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(focused(), id);
        if (focused() == "106") {
            window_.resize(1000, 200);
            Shoot(window_, "i101_16_command_bar_tab_on_106");
        }
    }
    // Going back from 101 reaches the input field and then the last option, so the round is closed
    // in both directions.
    for (const char* id : {"3515", "107"}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(focused(), id);
    }
    g_document.tool = nullptr;
}

TEST_F(CommandBarTest, TheSameIdsKeepTheControlsAndSelectionsSurviveThem) {
    // Both tools list the same ids in the same order, which lets the bar keep its controls;
    // comparing the pointers below tells kept controls from new ones with equal contents.
    TestTool first("線分", "1点目指定", {101, 103});
    Use(&first);
    QComboBox* open = Find<QComboBox>("103");
    open->setCurrentIndex(1);
    TestTool second("円弧", "中心指定", {101, 103});
    Use(&second);
    EXPECT_EQ(Find<QComboBox>("103"), open) << "the same ids: the same controls";
    EXPECT_EQ(bar_->GetOptionSel(103), 1);

    TestTool third("移動", "基点指定", {101});
    Use(&third);
    // The control must be gone as soon as the update returns, with no pass of the event loop in
    // between.
    EXPECT_EQ(Find<QComboBox>("103"), nullptr);
    EXPECT_EQ(CCommandLineBar::RememberedSelection(103), 1);
    // The list for 103 is built anew here, so its selection can only come from the remembered
    // value.
    Use(&first);
    EXPECT_EQ(bar_->GetOptionSel(103), 1) << "the last choice comes back";
    g_document.tool = nullptr;
}

TEST_F(CommandBarTest, SurveyCoordinatesOnlyWithSurveyMode) {
    TestTool tool("線分", "1点目指定");
    // The setting is made before Use because the list is filled when the controls are made.
    settings::CurrentSettings().surveyMode = 1;
    Use(&tool);
    ASSERT_EQ(Find<QComboBox>("101")->count(), 3);
    EXPECT_EQ(Find<QComboBox>("101")->itemText(2), "測量座標");
    Find<QComboBox>("101")->setCurrentIndex(2);
    // Dropping the tool removes the controls. Going straight to the next update with the same id
    // would keep the old list with its three entries.
    Use(nullptr);

    settings::CurrentSettings().surveyMode = 0;
    Use(&tool);
    auto* coord = Find<QComboBox>("101");
    ASSERT_EQ(coord->count(), 2);
    EXPECT_EQ(coord->itemText(0), "絶対座標");
    EXPECT_EQ(coord->itemText(1), "相対座標");
    EXPECT_EQ(coord->currentIndex(), -1) << "the remembered survey choice is not there";
    // The list has no selection now, and the mode must come out as 0 and not as the -1 of the
    // list.
    EXPECT_EQ(bar_->GetCoordMode(), 0);
    g_document.tool = nullptr;
}

TEST_F(CommandBarTest, AChangedOptionReachesTheTool) {
    TestTool tool("線分", "1点目指定", {101, 103, 107});
    Use(&tool);
    Find<QComboBox>("103")->setCurrentIndex(1);
    // The changed id is known at once, but the command that tells the tool is only posted; it runs
    // in the wait below.
    EXPECT_EQ(bar_->GetChangedOption(), 103);
    EXPECT_TRUE(tool.heard.empty()) << "the command is posted";
    QTest::qWait(10);
    EXPECT_EQ(tool.heard, (std::vector<int>{103}));
    QTest::mouseClick(Find<QPushButton>("107"), Qt::LeftButton);
    QTest::qWait(10);
    EXPECT_EQ(bar_->GetChangedOption(), 107);
    EXPECT_EQ(tool.heard, (std::vector<int>{103, 107}));
    g_document.tool = nullptr;
}

// A focused option list steps through its choices with Up and Down, which
// the frame's accelerators would take otherwise, and keeps the focus for
// the next step; at either end the key does nothing else.
TEST_F(CommandBarTest, UpAndDownStepAFocusedOptionList) {
    // Counts the keys that reach the window's shortcuts. Qt tries shortcuts before the normal key
    // press unless the focused widget claims the key, so a list that does not claim Up and Down
    // would lose them here.
    int scrolls = 0;
    for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down}) {
        auto* scroll = new QAction(&window_);
        scroll->setShortcut(QKeySequence(key));
        window_.addAction(scroll);
        QObject::connect(scroll, &QAction::triggered, [&scrolls] { ++scrolls; });
    }
    window_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    TestTool tool("連続直線", "始点を指定", {101, 103});
    Use(&tool);
    QComboBox* open = Find<QComboBox>("103");
    QComboBox* coord = Find<QComboBox>("101");
    ASSERT_EQ(open->currentIndex(), 0);
    open->setFocus();
    QTest::keyClick(open, Qt::Key_Down);
    EXPECT_EQ(open->currentIndex(), 1);
    // The posted command runs in this wait and updates the prompt, so only now can the focus be
    // checked against being taken back by the input field.
    QTest::qWait(10);
    EXPECT_EQ(tool.heard, (std::vector<int>{103}));
    EXPECT_EQ(QApplication::focusWidget(), open) << "the tool's new prompt leaves the focus on the list";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(open->currentIndex(), 1) << "the last choice";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(open->currentIndex(), 0);
    QTest::qWait(10);
    // Two entries for three key presses: Down on the last choice changed nothing and so sent no
    // command.
    EXPECT_EQ(tool.heard, (std::vector<int>{103, 103}));

    coord->setFocus();
    QTest::keyClick(coord, Qt::Key_Down);
    EXPECT_EQ(coord->currentIndex(), 1);
    QTest::qWait(10);
    EXPECT_EQ(bar_->GetCoordMode(), 1);
    // The mode label has followed the new coordinate choice without an update call from the test.
    EXPECT_EQ(Mode(), "D>");
    EXPECT_EQ(scrolls, 0) << "no key reached the frame's accelerators";

    // A choice made otherwise gives the input field the focus, as before.
    open->setCurrentIndex(1);
    // Setting the index from code is not a key step on the list, so the update that follows moves
    // the focus to the input field.
    QTest::qWait(10);
    EXPECT_EQ(QApplication::focusWidget(), Input());
    QTest::keyClick(Input(), Qt::Key_Down);
    EXPECT_EQ(scrolls, 1) << "outside the lists the keys are the frame's";
    g_document.tool = nullptr;
}

// Return and the keypad's Enter are different keys in Qt, so both are tried, one with a good value
// and one with a bad one.
TEST_F(CommandBarTest, EnterInTheFieldIsTheEnterCommand) {
    TestTool tool("線分", "1点目指定");
    Use(&tool);
    QTest::keyClicks(Input(), "3 + 4");
    QTest::keyClick(Input(), Qt::Key_Return);
    EXPECT_EQ(enters_, 1);
    EXPECT_EQ(tool.lastCode, 0);
    QTest::keyClicks(Input(), "1 2 3 4");
    QTest::keyClick(Input(), Qt::Key_Enter);
    EXPECT_EQ(enters_, 2);
    // Four numbers in one group are more than degrees, minutes and seconds, which gives code 2 and
    // its message.
    EXPECT_EQ(tool.lastCode, 2);
    ASSERT_NE(bar_->Popup(), nullptr);
    EXPECT_TRUE(bar_->Popup()->isVisible());
    EXPECT_EQ(bar_->Popup()->FirstLine(), "数式エラー");
    bar_->Popup()->hide();
    g_document.tool = nullptr;
}

TEST_F(CommandBarTest, AFixedMessageHoldsTheBarUntilCleared) {
    TestTool tool("線分", "1点目指定", {101, 107});
    Use(&tool);
    bar_->SetMessage("点数、間隔を入力してください。");
    EXPECT_EQ(Prompt(), "点数、間隔を入力してください。");
    EXPECT_FALSE(Input()->isEnabled());
    EXPECT_FALSE(Find<QComboBox>("101")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>("107")->isEnabled());
    // A second tool becomes active while the message stands. Clearing the message must therefore
    // bring the prompt of the present tool and not the one of the time before.
    TestTool other("円", "中心指定");
    other.prompt = "中心を指定してください。";
    Use(&other);
    EXPECT_EQ(Prompt(), "点数、間隔を入力してください。") << "prompt updates wait";
    // Emptied first, so the text compared below can only have come from taking the message away.
    host_.status.clear();
    bar_->SetMessage(nullptr);
    EXPECT_EQ(Prompt(), "円 : 中心指定");
    EXPECT_TRUE(Input()->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), Input());
    // The status bar, which showed the message too, takes the tool's prompt back.
    EXPECT_EQ(host_.status, "中心を指定してください。");
    g_document.tool = nullptr;
}

TEST_F(CommandBarTest, AFloatingBarGivesTheFocusOnceItsFrameSettled) {
    TestTool tool("線分", "1点目指定");
    // The tool is set directly because Use would update the docked bar and not the floating one
    // made here.
    g_document.tool = &tool;
    CCommandLineBar floating(router_);
    floating.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&floating));
    floating.activateWindow();
    ASSERT_TRUE(floating.isFloating());
    // Lets the events left over from showing and activating run out before the focus is cleared,
    // so that none of them gives it back too early.
    QTest::qWait(20);
    floating.InputField()->clearFocus();
    floating.UpdatePrompt(1);
    // A docked bar takes the focus within the update. A floating one leaves it to the event loop,
    // so the field is still without it here and has it after the wait.
    EXPECT_FALSE(floating.InputField()->hasFocus());
    QTest::qWait(20);
    EXPECT_TRUE(floating.InputField()->hasFocus());
    g_document.tool = nullptr;
}

}  // namespace
}  // namespace tw::app
