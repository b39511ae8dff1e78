// What opening and saving ask of the GUI: the page choice of a multi-page
// TIFF file, the save dialog, the recent-file list and the title shown for a
// document. The program installs its implementation; without one the
// defaults below serve (every choice cancelled, nothing remembered).
#pragma once

#include <string>

namespace tw::document {

class CSdrDoc;

enum class TiffPagePurpose { Open, Replace };

struct SaveAsChoice {
    std::string fileName;  // in: the proposed name; out: the chosen path
    int filterIndex = 0;   // 1-18 of the file types; in: 0 for the dialog's default
};

class DocumentFileServices {
public:
    virtual ~DocumentFileServices() = default;
    // The page (0 the first) of the multi-page TIFF file at path to open or
    // to replace; -1 when the user cancelled. preselect: the page shown first.
    virtual int ChooseTiffPage(const std::string& path, TiffPagePurpose purpose, int preselect) {
        (void)path;
        (void)purpose;
        (void)preselect;
        return -1;
    }
    // The save dialog for doc; true on OK with the choice filled in.
    virtual bool RunSaveAsDialog(CSdrDoc& doc, SaveAsChoice& choice) {
        (void)doc;
        (void)choice;
        return false;
    }
    virtual void AddToRecentFileList(const std::string& path) { (void)path; }
    // The document's path name, and with it its title, changed.
    virtual void PathNameChanged(CSdrDoc& doc) { (void)doc; }
};

// Installs services (null: the defaults); the caller keeps ownership.
void InstallFileServices(DocumentFileServices* services);
DocumentFileServices& FileServices();

}  // namespace tw::document
