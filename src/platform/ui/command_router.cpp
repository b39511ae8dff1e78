/*
 * Asks the chain's targets in order for a command's state or to run it. Send depends on Update to
 * refuse disabled commands, and Post is a Send delayed through the event loop.
 */
#include "platform/ui/command_router.h"

#include <QMetaObject>

namespace tw::ui {

CmdUI CommandRouter::Update(int id) const {
    CmdUI ui(id);
    if (!chain_) {
        ui.Enable(false);
        return ui;
    }
    const std::vector<CommandTarget*> chain = chain_();
    for (CommandTarget* t : chain)
        if (t && t->OnUpdateCommand(ui)) return ui;
    bool handled = false;
    for (CommandTarget* t : chain) handled = handled || (t && t->HasCommand(id));
    ui.Enable(handled);
    return ui;
}

bool CommandRouter::Send(int id) {
    if (!chain_ || !Update(id).Enabled()) return false;
    emit commandStarting(id);
    // The chain is asked again here, after commandStarting, because a slot of that signal may have
    // changed it.
    for (CommandTarget* t : chain_()) {
        if (t && t->OnCommand(id)) {
            emit commandRan(id);
            return true;
        }
    }
    return false;
}

void CommandRouter::Post(int id) {
    QMetaObject::invokeMethod(this, [this, id] { Send(id); }, Qt::QueuedConnection);
}

}  // namespace tw::ui
