// The one place that installs the services the lower layers own and call
// upwards: the message sink, the active document, the raster layer's view
// services, the abort poll of long loops, the built-in
// recognizer's entries of the raster engine, and the command-line bar and
// status pane as the document and the tools reach them. Tests install
// fakes through the same functions of the layers.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/file_services.h"

class QWidget;

namespace tw::document {
class CSdrDoc;
}

namespace tw::app {

// Installs every service for the life of the object and puts the defaults
// back when it ends. One at a time, made after the main window.
class Wiring {
public:
    explicit Wiring(QWidget* mainWindow);
    ~Wiring();

    // Once the main window exists: message boxes belong to it, and the
    // document's layer-picker refill reaches it.
    void SetMainWindow(QWidget* mainWindow, std::function<void()> refillLayerPicker);
    // What opening and saving tell the application: a path for the
    // recent-file list, and a drawing saved under another name.
    void SetFileCallbacks(std::function<void(const std::string&)> addRecentFile,
                          std::function<void(document::CSdrDoc&)> pathNameChanged);
    // What the application does when a drawing switches its selection filter.
    // Closes the single-file conversion's temporary document.
    void SetCloseDocument(std::function<void(document::CSdrDoc&)> close);
    void SetClearOtherSelections(std::function<void(document::CSdrDoc&)> clear);
    Wiring(const Wiring&) = delete;
    Wiring& operator=(const Wiring&) = delete;

private:
    struct Installed;
    std::unique_ptr<Installed> installed_;
};

// Runs an outside program with an argument vector, the user's input held
// back and the wait cursor shown, for at most timeoutMs; Esc or the bound
// kills it (TimedOut).
document::ProgramRun RunOutsideProgram(const std::string& program, const std::vector<std::string>& args,
                                       int timeoutMs);

}  // namespace tw::app
