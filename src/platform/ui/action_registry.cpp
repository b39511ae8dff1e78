/*
 * Makes one QAction per command id on demand and keeps its look in step with the router. A trigger
 * goes to the router's Send; the commandRan signal that follows, like the idle timer, leads to
 * UpdateAll, which asks the router for each command's state and applies it to the actions and
 * their copies. The router and the string table are held by reference, so both must outlive the
 * registry.
 */
#include "platform/ui/action_registry.h"

#include <QAction>
#include <QMenu>
#include <QRegularExpression>
#include <QWidget>

#include "platform/ui/accelerators.h"
#include "platform/ui/command_router.h"
#include "platform/ui/string_table.h"

namespace tw::ui {

namespace {

QString Plain(QString text) {
    // Cuts the key text off first: "Open(&O)\tCtrl+O" becomes "Open(&O)", and the steps below
    // leave "Open".
    text = text.left(text.indexOf('\t') < 0 ? text.size() : text.indexOf('\t'));
    // "名前(&A)..." reads "名前..." as a tooltip, "&Open" reads "Open".
    static const QRegularExpression mnemonic(QStringLiteral("\\(&.\\)"));
    // Must come before the bare '&' goes, or the pattern would no longer match and "(O)" would
    // stay in the tooltip.
    text.remove(mnemonic);
    return text.remove('&');
}

}  // namespace

ActionRegistry::ActionRegistry(CommandRouter& router, const StringTable& strings, QObject* parent)
    : QObject(parent), router_(router), strings_(strings) {
    connect(&idle_, &QTimer::timeout, this, &ActionRegistry::UpdateAll);
    connect(&router_, &CommandRouter::commandRan, this, [this] { UpdateAll(); });
}

QAction* ActionRegistry::Find(int id) const {
    const auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

QAction* ActionRegistry::Action(int id) {
    if (QAction* a = Find(id)) return a;
    auto* a = new QAction(this);
    // WatchMenu reads the id back from this name.
    a->setObjectName(QString::number(id));
    const std::string s = strings_.Get(static_cast<unsigned>(id));
    a->setStatusTip(QString::fromStdString(PromptOf(s)));
    const QString tip = QString::fromStdString(TooltipOf(s));
    if (!tip.isEmpty()) {
        a->setToolTip(tip);
        a->setText(tip);
    }
    for (const Accelerator& acc : ProgramAccelerators())
        if (acc.id == id) a->setShortcuts(acc.keys);
    // Keys reach the window's actions only, whatever widget has the focus there.
    a->setShortcutContext(Qt::WindowShortcut);
    connect(a, &QAction::triggered, this, [this, id] { router_.Send(id); });
    actions_[id] = a;
    Apply(a, id);
    return a;
}

std::vector<int> ActionRegistry::Ids() const {
    std::vector<int> ids;
    for (const auto& [id, a] : actions_) ids.push_back(id);
    return ids;
}

void ActionRegistry::SetMenuText(int id, const QString& text) {
    QAction* a = Action(id);
    // A property marks that a menu text was given; the text itself cannot, because Action may
    // already have set it from the tooltip.
    if (a->property("twMenuText").isValid()) return;
    a->setProperty("twMenuText", text);
    a->setText(text);
    // QAction::toolTip falls back to the action's text when none was set, so it is rarely empty
    // after setText; the string table tells whether the command has a tooltip of its own.
    if (a->toolTip().isEmpty() || TooltipOf(strings_.Get(static_cast<unsigned>(id))).empty()) a->setToolTip(Plain(text));
}

QAction* ActionRegistry::TextCopy(int id, const QString& text, QObject* parent) {
    QAction* original = Action(id);
    auto* copy = new QAction(text, parent);
    copy->setObjectName(QString::number(id));
    copy->setStatusTip(original->statusTip());
    copy->setToolTip(original->toolTip());
    connect(copy, &QAction::triggered, this, [this, id] { router_.Send(id); });
    // The copy belongs to parent. When it is deleted the QPointer turns null, and UpdateAll drops
    // the entry.
    copies_.emplace(id, copy);
    Apply(copy, id);
    return copy;
}

void ActionRegistry::Apply(QAction* a, int id) {
    const CmdUI ui = router_.Update(id);
    a->setEnabled(ui.Enabled());
    // A checkable action toggles itself when triggered, so the router's value is written back on
    // each update. Values 1 and 2 both show as ticked.
    if (ui.Check()) {
        a->setCheckable(true);
        a->setChecked(*ui.Check() != 0);
    } else if (a->isCheckable()) {
        a->setChecked(false);
        a->setCheckable(false);
    }
    // Applies to copies too and replaces their own menu text. Without a text from the handler the
    // current one stays.
    if (ui.Text()) a->setText(QString::fromStdString(*ui.Text()));
}

void ActionRegistry::UpdateAction(int id) {
    if (QAction* a = Find(id)) Apply(a, id);
    const auto [first, last] = copies_.equal_range(id);
    for (auto it = first; it != last; ++it)
        if (it->second) Apply(it->second, id);
}

void ActionRegistry::UpdateAll() {
    for (const auto& [id, a] : actions_) Apply(a, id);
    for (auto it = copies_.begin(); it != copies_.end();) {
        if (!it->second) {
            // erase returns the next entry, so the loop must not advance as well.
            it = copies_.erase(it);
            continue;
        }
        Apply(it->second, it->first);
        ++it;
    }
}

void ActionRegistry::WatchMenu(QMenu* menu) {
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        for (QAction* a : menu->actions()) {
            bool ok = false;
            const int id = a->objectName().toInt(&ok);
            // Skips submenus and entries whose name is not a number, such as unnamed separators.
            if (ok && !a->menu()) UpdateAction(id);
        }
    });
}

void ActionRegistry::StartIdleUpdates(int intervalMs) { idle_.start(intervalMs); }

void ActionRegistry::AddShortcutsTo(QWidget* window) {
    for (const Accelerator& acc : ProgramAccelerators()) window->addAction(Action(acc.id));
}

}  // namespace tw::ui
