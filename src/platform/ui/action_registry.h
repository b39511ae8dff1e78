// One QAction per command id. Its status tip and tooltip come from the
// command's string ("prompt\ntooltip"), its shortcuts from the accelerator
// table; triggering it sends the command through the router, and the
// router's update decides whether it is enabled, checked and how it reads.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <map>
#include <vector>

class QAction;
class QMenu;
class QWidget;

namespace tw::ui {

class CommandRouter;
class StringTable;

class ActionRegistry : public QObject {
    Q_OBJECT
public:
    ActionRegistry(CommandRouter& router, const StringTable& strings, QObject* parent = nullptr);

    // The command's action, made on first use. Its objectName is the id.
    QAction* Action(int id);
    QAction* Find(int id) const;
    std::vector<int> Ids() const;

    // Gives the action its menu text (the first text wins; "\t" starts the
    // key text a menu shows).
    void SetMenuText(int id, const QString& text);

    // Applies the router's update to the action; copies made for other
    // menu texts follow it.
    void UpdateAction(int id);
    void UpdateAll();
    // Updates a menu's actions each time it is about to show.
    void WatchMenu(QMenu* menu);
    // Runs UpdateAll every interval while the program is idle.
    void StartIdleUpdates(int intervalMs);
    // Adds every action that has a shortcut to the window, so that its keys
    // work whether or not a menu shows the action.
    void AddShortcutsTo(QWidget* window);

    // A copy of the action under another menu text (the same command in two
    // menus that name it differently); it triggers the command and follows
    // the action's state.
    QAction* TextCopy(int id, const QString& text, QObject* parent);

private:
    void Apply(QAction* action, int id);

    CommandRouter& router_;
    const StringTable& strings_;
    std::map<int, QAction*> actions_;
    std::multimap<int, QPointer<QAction>> copies_;
    QTimer idle_;
};

}  // namespace tw::ui
