#include "app/shell_hooks.h"

#include <QWidget>

#include "platform/message/message_sink.h"

namespace tw::app {

namespace {

ShellHooks Defaults() {
    ShellHooks h;
    h.openDocument = [](document::CSdrDoc&, const std::string&) {
        message::MessageBoxId(50015, message::MB_OK | message::MB_ICONERROR);
        return false;
    };
    h.saveModified = [](document::CSdrDoc&) { return true; };
    h.createView = [](document::CSdrDoc&, QWidget* parent) {
        auto* view = new QWidget(parent);
        view->setAutoFillBackground(true);
        return view;
    };
    h.restartPickFilter = [](document::CSdrDoc&) {};
    return h;
}

}  // namespace

ShellHooks& Hooks() {
    static ShellHooks hooks = Defaults();
    return hooks;
}

void ResetHooks() { Hooks() = Defaults(); }

}  // namespace tw::app
