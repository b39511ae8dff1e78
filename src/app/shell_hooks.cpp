#include "app/shell_hooks.h"

#include <QDesktopServices>
#include <QUrl>
#include <QWidget>

#include "app/main_frame.h"
#include "dialogs/cnv_multi_dialog.h"
#include "dialogs/new_document_dialog.h"
#include "document/sdr_doc.h"
#include "tools/op_cmd_manager.h"
#include "view/sdr_view.h"

namespace tw::app {

namespace {

bool RunNewDocumentDialog(document::NewDocumentValues& v) {
    dialogs::CDlgNewDoc dialog(GetMainFrame());
    dialog.m_dResolution = v.dpi;
    dialog.m_nPaper = v.paperIndex;
    dialog.m_nOrientation = v.landscape;
    dialog.m_dFirstSize = v.userFirst;
    dialog.m_dSecondSize = v.userSecond;
    dialog.m_dLeftMargin = v.margins[0];
    dialog.m_dTopMargin = v.margins[1];
    dialog.m_dRightMargin = v.margins[2];
    dialog.m_dBottomMargin = v.margins[3];
    if (dialog.DoModal() != dialogs::CDlgNewDoc::kOk) return false;
    v.dpi = dialog.m_dResolution;
    v.paperIndex = dialog.m_nPaper;
    v.landscape = dialog.m_nOrientation;
    v.userFirst = dialog.m_dFirstSize;
    v.userSecond = dialog.m_dSecondSize;
    return true;
}

ShellHooks Defaults() {
    ShellHooks h;
    h.openDocument = [](document::CSdrDoc& doc, const std::string& path) {
        return doc.OnOpenDocument(path.c_str()) != 0;
    };
    h.saveModified = [](document::CSdrDoc& doc) { return doc.SaveModified() != 0; };
    h.createView = [](document::CSdrDoc& doc, QWidget* parent) { return new view::CSdrView(doc, parent); };
    h.runNewDocumentDialog = RunNewDocumentDialog;
    h.restartPickFilter = [](document::CSdrDoc& doc) { doc.RestartFilter(); };
    h.endPickFilter = [](document::CSdrDoc& doc) { doc.EndPickFilter(); };
    h.runBatchConvertDialog = [](QWidget* parent, std::function<int(const std::string&, const std::string&)> convert) {
        dialogs::CDlgCnvMulti dialog(std::move(convert), parent);
        dialog.DoModal();
    };
    h.exportCad = [](document::CSdrDoc& doc, const std::string& path) { return doc.ExportCad(path.c_str()); };
    h.openUrl = [](const std::string& url) { QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); };
    return h;
}

}  // namespace

ShellHooks& Hooks() {
    static ShellHooks hooks = Defaults();
    return hooks;
}

void ResetHooks() { Hooks() = Defaults(); }

}  // namespace tw::app
