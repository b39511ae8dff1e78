// What the shell asks of parts that come with other issues: reading a
// document file, the save question before a drawing closes, the view of a
// child frame and the restart of the active drawing's pick filter. Each
// has a default that keeps the program usable until its issue lands.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace tw::document {
class CSdrDoc;
}

namespace tw::app {

struct ShellHooks {
    // Reads the file into the new document; false when it could not (the
    // caller reports it). Default: the document's own open.
    std::function<bool(document::CSdrDoc& doc, const std::string& path)> openDocument;
    // Asks to save a modified drawing; false cancels the close. Default:
    // the document's own question.
    std::function<bool(document::CSdrDoc& doc)> saveModified;
    // The view widget of a new child frame. Default: an empty pane.
    std::function<QWidget*(document::CSdrDoc& doc, QWidget* parent)> createView;
    // The filter size changed: the drawing's pick filter restarts. Default: nothing.
    std::function<void(document::CSdrDoc& doc)> restartPickFilter;
};

ShellHooks& Hooks();
// The defaults back (tests).
void ResetHooks();

}  // namespace tw::app
