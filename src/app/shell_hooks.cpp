#include "app/shell_hooks.h"

#include <QWidget>

#include "document/sdr_doc.h"

namespace tw::app {

namespace {

ShellHooks Defaults() {
    ShellHooks h;
    h.openDocument = [](document::CSdrDoc& doc, const std::string& path) {
        return doc.OnOpenDocument(path.c_str()) != 0;
    };
    h.saveModified = [](document::CSdrDoc& doc) { return doc.SaveModified() != 0; };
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
