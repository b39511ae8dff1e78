// The program's folders: the data folder it ships with, the per-user folder
// with the settings files, and the supply of missing files from the data folder.
#pragma once

#include <string>

namespace tw::settings {

// Every folder text ends with "/".
struct AppFolders {
    std::string programFolder;  // the data folder: seeds of the user files, "vdxffnt.ini"
    std::string userFolder;     // $XDG_CONFIG_HOME/Kelvo/QXStudio/
    std::string settingsFile;   // userFolder + "QXSTUDIO.INI"
    std::string registryFile;   // userFolder + "registry.ini": values Windows kept in the registry
    std::string installFolder;  // folder of the program file, without the final "/"
};

// The process-wide folders; empty until InitFolders (or a test) sets them.
AppFolders& Folders();
void ResetFolders();

// The data folder: $TRACEWRIGHT_DATA_DIR when set, else share/tracewright/
// beside the executable's prefix when it exists, else data/ of the source tree.
std::string FindDataFolder();
// $XDG_CONFIG_HOME (when absolute) or $HOME/.config, followed by Kelvo/QXStudio/;
// the data folder when neither can be found.
std::string DefaultUserFolder(const std::string& dataFolder);

// Fills Folders() from the two folders and supplies the user folder: creates
// each missing level and its "Backup" and "Temp" subfolders (failures are not
// reported) and copies "QXSTUDIO.INI", "default.cnv" and "paper.ini" from the
// data folder when the user folder has none. Returns the user folder.
std::string MakeUserFolder(const std::string& dataFolder, const std::string& userFolder);

// The folder of the running program file (where helper programs and plug-in
// libraries live), without the final "/"; its length, 0 when unknown.
std::size_t GetInstallFolder(std::string& out);

std::string BackupFolder();  // userFolder + "Backup"
std::string ScratchRoot();   // userFolder + "Temp"

}  // namespace tw::settings
