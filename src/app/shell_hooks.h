// What the shell asks of parts that tests replace or that come with other
// issues: reading a document file, the save question before a drawing
// closes, the view of a child frame, the new-document dialog and the
// restart of the active drawing's pick filter. The defaults are the
// program's own, or keep it usable until their issue lands.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace tw::document {
class CSdrDoc;
struct NewDocumentValues;
}

namespace tw::app {

struct ShellHooks {
    // Reads the file into the new document; false when it could not (the
    // caller reports it). Default: the document's own open.
    std::function<bool(document::CSdrDoc& doc, const std::string& path)> openDocument;
    // Asks to save a modified drawing; false cancels the close. Default:
    // the document's own question.
    std::function<bool(document::CSdrDoc& doc)> saveModified;
    // The view widget of a new child frame. Default: the drawing's view.
    std::function<QWidget*(document::CSdrDoc& doc, QWidget* parent)> createView;
    // Dialog 366 on the values; true on OK. Default: the dialog, modal.
    std::function<bool(document::NewDocumentValues& values)> runNewDocumentDialog;
    // The filter size changed: the drawing's pick filter restarts. Default:
    // the document's own restart.
    std::function<void(document::CSdrDoc& doc)> restartPickFilter;
    // Another drawing switched its selection filter: this one's ends.
    // Default: the tool manager's end of the filter.
    std::function<void(document::CSdrDoc& doc)> endPickFilter;
    // The batch conversion dialog (317), which converts each chosen file
    // with convert (CSdrApp::ConvertFile). Default: CDlgCnvMulti.
    std::function<void(QWidget* parent, std::function<int(const std::string& source, const std::string& target)> convert)>
        runBatchConvertDialog;
    // The CAD export of a converted drawing to a path; 1 on success.
    // Default: CSdrDoc::ExportCad.
    std::function<int(document::CSdrDoc& doc, const std::string& path)> exportCad;
    // Opens a web address in the user's browser. Default: the desktop's.
    std::function<void(const std::string& url)> openUrl;
};

ShellHooks& Hooks();
// The defaults back (tests).
void ResetHooks();

}  // namespace tw::app
