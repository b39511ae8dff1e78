// docs/menus.md and the menus the program builds list the same menus; the
// commands it names as issued by nothing are in no menu and on no toolbar;
// only toggles show an empty check box.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QToolBar>
#include <QToolButton>
#include <set>
#include <vector>

#include "app_fixture.h"
#include "platform/ui/action_registry.h"
#include "platform/ui/menu_resource.h"

namespace tw::app {
namespace {

using testing::AppTest;

// One line per menu entry, "depth|text" for a pop-up, "depth|id|text" for an
// item and "depth|---" for a separator; the bars under "## " headings.
std::map<std::string, std::vector<std::string>> ReadDocument() {
    QFile file(QStringLiteral(TW_SOURCE_DIR "/docs/menus.md"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    std::map<std::string, std::vector<std::string>> bars;
    std::vector<std::string>* current = nullptr;
    static const QRegularExpression entry(QStringLiteral("^( *)- (?:(\\d+) )?`([^`]*)`"));
    static const QRegularExpression separator(QStringLiteral("^( *)- ---$"));
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line.startsWith("## ")) {
            current = line.contains("(menu 100)")   ? &bars["100"]
                      : line.contains("(menu 101)") ? &bars["101"]
                      : line.contains("(menu 109)") ? &bars["109"]
                                                    : nullptr;
            continue;
        }
        if (!current) continue;
        if (const auto m = separator.match(line); m.hasMatch()) {
            current->push_back(std::to_string(m.captured(1).size() / 2) + "|---");
        } else if (const auto m = entry.match(line); m.hasMatch()) {
            const std::string depth = std::to_string(m.captured(1).size() / 2);
            const std::string text = m.captured(3).replace("\\t", "\t").toStdString();
            current->push_back(m.captured(2).isEmpty() ? depth + "|" + text
                                                       : depth + "|" + m.captured(2).toStdString() + "|" + text);
        }
    }
    return bars;
}

void Walk(const QList<QAction*>& actions, int depth, std::vector<std::string>& out) {
    for (QAction* a : actions) {
        const std::string d = std::to_string(depth);
        if (a->isSeparator()) {
            out.push_back(d + "|---");
        } else if (a->menu()) {
            out.push_back(d + "|" + a->menu()->title().toStdString());
            Walk(a->menu()->actions(), depth + 1, out);
        } else {
            out.push_back(d + "|" + a->objectName().toStdString() + "|" + a->text().toStdString());
        }
    }
}

TEST_F(AppTest, TheDocumentedMenusAreTheBuiltMenus) {
    ASSERT_TRUE(Start());
    const auto documented = ReadDocument();
    ASSERT_EQ(documented.size(), 3u);
    std::vector<std::string> built;
    Walk(Frame().menuBar()->actions(), 0, built);
    EXPECT_EQ(built, documented.at("100"));
    Frame().ShowDrawingMenu(true);
    built.clear();
    Walk(Frame().menuBar()->actions(), 0, built);
    EXPECT_EQ(built, documented.at("101"));
    // The polyline editor's pop-up menu.
    const ui::MenuResource* polyEdit = ui::FindMenu(109);
    ASSERT_NE(polyEdit, nullptr);
    ASSERT_FALSE(polyEdit->popups.empty());
    QMenu* popup = ui::BuildPopup(polyEdit->popups.front(), app_->Actions(), &Frame());
    built = {"0|" + popup->title().toStdString()};
    Walk(popup->actions(), 1, built);
    EXPECT_EQ(built, documented.at("109"));
}

// The ids of the page's list of commands that nothing issues ("- 33790-33793 ...").
std::set<int> DocumentedUnissued() {
    QFile file(QStringLiteral(TW_SOURCE_DIR "/docs/menus.md"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    const qsizetype from = text.indexOf(QStringLiteral("Nothing in the menus"));
    EXPECT_GE(from, 0);
    std::set<int> ids;
    static const QRegularExpression item(QStringLiteral("^- (\\d+)(?:-(\\d+))?((?:, \\d+)*)"),
                                         QRegularExpression::MultilineOption);
    for (auto it = item.globalMatch(text.mid(from)); it.hasNext();) {
        const auto m = it.next();
        const int first = m.captured(1).toInt();
        const int last = m.captured(2).isEmpty() ? first : m.captured(2).toInt();
        for (int id = first; id <= last; ++id) ids.insert(id);
        for (const QString& more : m.captured(3).split(QStringLiteral(", "), Qt::SkipEmptyParts))
            ids.insert(more.toInt());
    }
    return ids;
}

void CollectIds(const QList<QAction*>& actions, std::set<int>& out) {
    for (QAction* a : actions) {
        if (a->menu()) CollectIds(a->menu()->actions(), out);
        else if (!a->isSeparator()) out.insert(a->objectName().toInt());
    }
}

TEST_F(AppTest, CommandsTheMenusPageCallsUnissuedAreInNoMenuAndOnNoToolbar) {
    ASSERT_TRUE(Start());
    const std::set<int> unissued = DocumentedUnissued();
    EXPECT_EQ(unissued.size(), 19u);
    std::set<int> reached;
    CollectIds(Frame().menuBar()->actions(), reached);
    Frame().ShowDrawingMenu(true);
    CollectIds(Frame().menuBar()->actions(), reached);
    for (int id : {103, 104, 105, 106, 107, 109}) {
        const ui::MenuResource* menu = ui::FindMenu(id);
        ASSERT_NE(menu, nullptr) << id;
        for (const ui::MenuNode& popup : menu->popups)
            CollectIds(ui::BuildPopup(popup, app_->Actions(), &Frame())->actions(), reached);
    }
    for (QToolBar* bar : Frame().findChildren<QToolBar*>()) {
        CollectIds(bar->actions(), reached);
        for (QToolButton* b : bar->findChildren<QToolButton*>())
            if (b->defaultAction()) reached.insert(b->defaultAction()->objectName().toInt());
    }
    EXPECT_GT(reached.size(), 200u);
    for (int id : unissued) EXPECT_EQ(reached.count(id), 0u) << id;
}

TEST_F(AppTest, ItemsStandGreyedOnlyForWhatTheDrawingOrTheMachineLacks) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Send(57600));  // a drawing, so that its commands are routed too
    app_->Actions().UpdateAll();
    struct Case {
        int id;
        bool enabled;
    };
    const Case cases[] = {
        {57600, true},  {57665, true},  {59393, true},  {33812, true},  {33030, true},  {57602, true},
        {33851, true},  // the view's
        {57601, true},  {57603, true},  {57604, true},
        {33302, false},  // backup: the drawing holds nothing to keep
        {33808, true},  {59392, true},
        {33521, true},   // the tool manager's: always enabled
        {57643, false},  // undo: there is nothing to undo yet
        {33838, false},  // guidelines: there is none
        {33425, false},  // the raster batch program is not in the program's folder
    };
    for (const Case& c : cases) {
        ASSERT_NE(app_->Actions().Find(c.id), nullptr) << c.id;
        EXPECT_EQ(app_->Actions().Find(c.id)->isEnabled(), c.enabled) << c.id;
    }
}

// The ids of the items that show an empty check box, each menu updated as it opens.
void CollectEmptyBoxes(const QList<QAction*>& actions, std::vector<int>& out) {
    for (QAction* a : actions) {
        if (a->menu()) {
            emit a->menu()->aboutToShow();
            CollectEmptyBoxes(a->menu()->actions(), out);
        } else if (a->isCheckable() && !a->isChecked()) {
            out.push_back(a->objectName().toInt());
        }
    }
}

// Only a command with a check state shows a check box: 回転・反転's turns
// and flips, 配列 and the other one-shot commands show none.
TEST_F(AppTest, OnlyTogglesShowAnEmptyCheckBox) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Send(57600));
    std::vector<int> boxes;
    CollectEmptyBoxes(Frame().menuBar()->actions(), boxes);
    // The toggles that are off in a new drawing: 選択時ベクタ化, ガイドラインの表示, ポイントモード オン, 実寸印刷.
    EXPECT_EQ(boxes, (std::vector<int>{33490, 33838, 33800, 33812}));
}

TEST_F(AppTest, MenuItemsCarryTheirPromptsAndKeys) {
    ASSERT_TRUE(Start());
    QAction* line = app_->Actions().Find(33521);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->statusTip(), "単直線入力ツールを選択します");
    EXPECT_EQ(line->toolTip(), "単直線入力");
    // Commands without a menu item show their names on the status bar.
    for (const auto& [id, prompt] : {std::pair<int, const char*>{33734, "スケーリング"},
                                     {33885, "テスト用"},
                                     {33480, "ビューア領域選択"}})
        EXPECT_EQ(app_->Actions().Action(id)->statusTip(), QString::fromUtf8(prompt)) << id;
    QAction* fit = app_->Actions().Find(33851);
    ASSERT_NE(fit, nullptr);
    EXPECT_EQ(fit->shortcuts(), (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::Key_Home)}));
}

}  // namespace
}  // namespace tw::app
