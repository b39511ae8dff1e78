// The application's own commands beside opening and the recent files: page
// set-up, close all, the backup set, scanning, batch conversion, the raster
// batch program, the web pages, help and the about box.
#pragma once

#include <string>

namespace tw::ui {
class CommandMap;
}
namespace tw::document {
class CSdrDoc;
}

namespace tw::app {

class CSdrApp;
class DocManager;

// Adds the commands' handlers and update handlers to the application's map.
void AddApplicationCommands(CSdrApp& app, ui::CommandMap& map);

// Page set-up (33300) with dialog 371.
void OnFilePageSetup(CSdrApp& app);
// Close all (33301): false when a save question was cancelled (the drawings
// before it are closed).
bool OnFileCloseAll(CSdrApp& app);

// The backup set (33302, 33303).
void OnFileBackupSave(CSdrApp& app);
void OnFileBackupRestore(CSdrApp& app);
// Whether some open drawing holds entities, raster or rectangle pairs.
bool BackupSaveEnabled(CSdrApp& app);
std::string BackupIndexPath();
// Why a restore cannot make its drawings: "先頭が見つかりません" without a
// document template, "NextDocが見つかりません" when the template's strings
// are missing; null when it can.
const char* BackupTemplateRefusal(const DocManager* docs);

// Scanning (33304, 33305).
void OnFileScanNew(CSdrApp& app);
void OnFileSelectScanner(CSdrApp& app);
// The standard sheet that holds a scan of heightMm x widthMm: paper index
// 0-11, or 12 past B0; orientation 0 portrait, 1 landscape.
struct ScanSheet {
    int paperIndex = 12;
    int orientation = 1;
};
ScanSheet ChooseScanSheet(int heightMm, int widthMm);
// A reported resolution outside 30-2000 dpi (or none) gives the fallback.
double ScanResolutionOrFallback(double reported, double fallback);

// The raster batch program (33425): its path and the command.
std::string RasterBatchProgram(const CSdrApp& app);
void OnRunRasterBatch(CSdrApp& app);

// The two web pages (34004, 34005), addresses from "install.ini" of the
// program folder; an empty address does nothing.
std::string WebAddress(const char* key);
// Help contents (57666): the help page handed to the desktop's browser
// (xdg-open); when that cannot start or fails, the page in a window of the
// program's own, or a message naming it when it cannot be read.
void OnHelpContents(CSdrApp& app);
void OnAppAbout(CSdrApp& app);

}  // namespace tw::app
