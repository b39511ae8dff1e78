// What opening and saving ask of the GUI: the page choice of a multi-page
// TIFF file, the save dialog, the recent-file list and the title shown for a
// document. The program installs its implementation; without one the
// defaults below serve (every choice cancelled, nothing remembered).
#pragma once

#include <string>
#include <vector>

namespace tw::document {

class CSdrDoc;

enum class TiffPagePurpose { Open, Replace };

struct SaveAsChoice {
    std::string fileName;  // in: the proposed name; out: the chosen path
    int filterIndex = 0;   // 1-18 of the file types; in: 0 for the dialog's default
};

// The single-file conversion dialog's choice: the chosen path as typed and
// the 1-based file type (1 R14 DXF, 2 R14 DWG, 3 R12J DXF, 4 R12J DWG,
// 5 ".qvd", 6 ".txt"). On OK the dialog has set CnvParams().
struct ConvertChoice {
    std::string fileName;  // in: the proposed name; out: the chosen path
    int filterIndex = 1;
};

// How an outside program run ended.
struct ProgramRun {
    enum Status { NotStarted, TimedOut, Exited };
    Status status = NotStarted;
    int exitCode = -1;  // for Exited; -1 when it crashed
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
    // The single-file conversion dialog (command 33306) for doc; true on OK.
    virtual bool RunConvertDialog(CSdrDoc& doc, ConvertChoice& choice) {
        (void)doc;
        (void)choice;
        return false;
    }
    // Runs program with args (no shell) and waits at most timeoutMs, the
    // user's input held back meanwhile; Esc or the bound ends the program
    // (TimedOut).
    virtual ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                                  int timeoutMs) {
        (void)program;
        (void)args;
        (void)timeoutMs;
        return {};
    }
    // A long save or export to path: Begin before it, Step as it goes
    // (percent 0-100, never falling), End after it, once each however the
    // save nests. The program shows a progress bar once the work has run
    // half a second and keeps its windows painted meanwhile.
    virtual void BeginProgress(const std::string& path) { (void)path; }
    virtual void StepProgress(int percent) { (void)percent; }
    virtual void EndProgress() {}
    virtual void AddToRecentFileList(const std::string& path) { (void)path; }
    // The document's path name, and with it its title, changed.
    virtual void PathNameChanged(CSdrDoc& doc) { (void)doc; }
};

// Installs services (null: the defaults); the caller keeps ownership.
void InstallFileServices(DocumentFileServices* services);
DocumentFileServices& FileServices();

}  // namespace tw::document
