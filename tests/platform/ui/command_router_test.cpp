#include "platform/ui/command_router.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QTest>
#include <string>
#include <vector>

#include "platform/ui/action_registry.h"
#include "platform/ui/string_table.h"

namespace tw::ui {
namespace {

// A target that logs what runs in it.
struct Logged : CommandMap {
    Logged(std::string name, std::vector<std::string>& log) : name(std::move(name)), log(log) {}
    void Handle(int id) {
        On(id, [this, id] { log.push_back(name + ":" + std::to_string(id)); });
    }
    std::string name;
    std::vector<std::string>& log;
};

struct RouterFixture : ::testing::Test {
    std::vector<std::string> log;
    Logged doc{"doc", log}, view{"view", log}, frame{"frame", log}, app{"app", log};
    CommandRouter router;
    void SetUp() override {
        router.SetChain([this] { return std::vector<CommandTarget*>{&doc, &view, &frame, &app}; });
    }
};

TEST_F(RouterFixture, ACommandRunsInTheFirstTargetOfTheChainThatHasIt) {
    struct Case {
        std::vector<Logged*> handlers;
        const char* ranIn;
    };
    const Case cases[] = {
        {{&doc, &view, &frame, &app}, "doc"},
        {{&frame, &app}, "frame"},
        {{&app, &view}, "view"},
        {{&app}, "app"},
        {{}, nullptr},
    };
    int id = 40000;
    for (const Case& c : cases) {
        ++id;
        for (Logged* t : c.handlers) t->Handle(id);
        log.clear();
        const bool ran = router.Send(id);
        EXPECT_EQ(ran, c.ranIn != nullptr) << id;
        EXPECT_EQ(router.Update(id).Enabled(), c.ranIn != nullptr) << "a command no target has is disabled";
        if (c.ranIn) EXPECT_EQ(log, std::vector<std::string>{std::string(c.ranIn) + ":" + std::to_string(id)});
        else EXPECT_TRUE(log.empty());
    }
}

TEST_F(RouterFixture, RangesServeTheirIdsAndAnOwnEntryWinsOverARange) {
    frame.OnRange(100, 110, [this](int id) { log.push_back("range:" + std::to_string(id)); });
    frame.Handle(105);
    frame.OnUpdateRange(100, 110, [](CmdUI& ui) { ui.SetCheck(ui.Id() == 103); });
    EXPECT_TRUE(router.Send(100));
    EXPECT_TRUE(router.Send(105));
    EXPECT_FALSE(router.Send(111));
    EXPECT_EQ(log, (std::vector<std::string>{"range:100", "frame:105"}));
    EXPECT_EQ(router.Update(103).Check(), 1);
    EXPECT_EQ(router.Update(104).Check(), 0);
}

TEST_F(RouterFixture, TheFirstUpdateHandlerDecidesEvenWhenTheHandlerSitsLater) {
    // The document enables a command that the view runs (the view-area pick).
    view.Handle(33480);
    doc.OnUpdate(33480, [](CmdUI& ui) { ui.Enable(false); });
    frame.OnUpdate(33480, [](CmdUI& ui) { ui.Enable(true); });
    EXPECT_FALSE(router.Update(33480).Enabled());
    EXPECT_FALSE(router.Send(33480));
    EXPECT_TRUE(log.empty());
}

TEST_F(RouterFixture, ADisabledCommandRunsNeitherFromTheMenuNorTheKeyNorADirectTrigger) {
    bool enabled = true;
    app.Handle(57603);
    app.OnUpdate(57603, [&enabled](CmdUI& ui) { ui.Enable(enabled); });
    ActionRegistry actions(router, StringTable::Program());
    QMainWindow window;
    auto* menu = new QMenu(&window);
    actions.SetMenuText(57603, "上書き保存(&S)\tCtrl+S");
    menu->addAction(actions.Action(57603));
    actions.WatchMenu(menu);
    actions.AddShortcutsTo(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QApplication::setActiveWindow(&window);

    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(log.size(), 1u) << "enabled, the key runs it";

    enabled = false;
    emit menu->aboutToShow();  // the menu updates as it opens
    EXPECT_FALSE(actions.Action(57603)->isEnabled());
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    actions.Action(57603)->activate(QAction::Trigger);
    // The action still says enabled while its state is stale: the router checks again.
    actions.Action(57603)->setEnabled(true);
    actions.Action(57603)->trigger();
    EXPECT_FALSE(router.Send(57603));
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(RouterFixture, CheckMarksAndTextsFollowTheUpdateHandlers) {
    int state = 0;
    frame.Handle(59393);
    frame.OnUpdate(59393, [&state](CmdUI& ui) {
        if (state == 1) ui.SetCheck(1);
        if (state == 2) ui.SetText("&1 /tmp/a.rvx");
    });
    ActionRegistry actions(router, StringTable::Program());
    actions.SetMenuText(59393, "ｽﾃｰﾀｽ ﾊﾞｰ(&B)");
    QAction* a = actions.Action(59393);
    QAction* copy = actions.TextCopy(59393, "別名", &actions);
    struct Step {
        int state;
        bool checkable, checked;
        const char* text;
    };
    const Step steps[] = {{1, true, true, "ｽﾃｰﾀｽ ﾊﾞｰ(&B)"}, {0, false, false, "ｽﾃｰﾀｽ ﾊﾞｰ(&B)"}, {2, false, false, "&1 /tmp/a.rvx"}};
    for (const Step& s : steps) {
        state = s.state;
        actions.UpdateAll();
        EXPECT_EQ(a->isCheckable(), s.checkable) << s.state;
        EXPECT_EQ(a->isChecked(), s.checked) << s.state;
        EXPECT_EQ(copy->isChecked(), s.checked) << s.state;
        EXPECT_EQ(a->text().toStdString(), s.text);
    }
}

TEST_F(RouterFixture, APostedCommandRunsAfterTheHandlerThatPostedItReturns) {
    // Like the selection-mode switch posting the rectangle pick, or Select All sending it.
    doc.On(33487, [this] {
        log.push_back("switch begins");
        router.Post(33458);
        log.push_back("switch ends");
    });
    doc.On(33481, [this] {
        log.push_back("select all begins");
        router.Send(33458);
        log.push_back("select all ends");
    });
    view.Handle(33458);
    router.Send(33487);
    EXPECT_EQ(log, (std::vector<std::string>{"switch begins", "switch ends"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(log.back(), "view:33458");
    log.clear();
    router.Send(33481);
    EXPECT_EQ(log, (std::vector<std::string>{"select all begins", "view:33458", "select all ends"}));
}

TEST_F(RouterFixture, APostedCommandIsCheckedWhenItRuns) {
    bool enabled = true;
    view.Handle(33813);
    view.OnUpdate(33813, [&enabled](CmdUI& ui) { ui.Enable(enabled); });
    router.Post(33813);
    enabled = false;
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace tw::ui
