// Routes a command id along the chain of command targets in force (for a
// drawing: bar-holder notice, tool manager, document, view, child frame,
// main frame, application) for running it and for its update.
#pragma once

#include <QObject>
#include <functional>
#include <vector>

#include "platform/ui/command.h"

namespace tw::ui {

class CommandRouter : public QObject {
    Q_OBJECT
public:
    using Chain = std::function<std::vector<CommandTarget*>()>;

    explicit CommandRouter(QObject* parent = nullptr) : QObject(parent) {}

    // The chain is asked anew for every command, so it follows the active drawing.
    void SetChain(Chain chain) { chain_ = std::move(chain); }

    // The state the first update handler of the chain gives; without one, the
    // command is enabled exactly when some target has it.
    CmdUI Update(int id) const;
    // Runs the command now, in the first target that has it, unless its update
    // disables it. True when a handler ran.
    bool Send(int id);
    // Queues the command: it runs once the caller has returned to the event
    // loop, with the update checked then.
    void Post(int id);

signals:
    // Before the handler of an enabled command runs.
    void commandStarting(int id);
    // After a handler ran (the idle update then follows the new state sooner).
    void commandRan(int id);

private:
    Chain chain_;
};

}  // namespace tw::ui
