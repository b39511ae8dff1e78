// The scratch folder below the user folder ("Temp") shared by running copies
// of the program. Each copy works in a subfolder of its own, held by a lock,
// so that no copy deletes files of another that still runs.
#pragma once

#include <string>

namespace tw::settings {

// Start-up: clears the subfolders of copies that are no longer running (and
// the loose files of the scratch folder when no other copy runs), then makes
// and locks this copy's subfolder. Returns the number of running copies,
// this one included; 0 when this copy's subfolder could not be made (the
// paths then point into the scratch folder itself).
int InitTempFolder();
// Shut-down: removes this copy's subfolder; the last running copy also
// empties the scratch folder. Sub-folders a user made there stay.
void ExitTempFolder();

// This copy's scratch folder (no final "/"), and a file name inside it.
const std::string& TempFolder();
// The cut and warp files are named by the raster layer's services
// (document::CutFilePath, BackupFilePath), inside this folder.
std::string MakeTempPath(const std::string& name);

// Deletes every file of the folder whose name does not begin with "."; its
// sub-folders stay. 0 when the folder does not exist, else 1.
int EmptyFolder(const std::string& folder);

// Copies whose subfolders are held by a running process, this one included.
int CountRunningCopies();

}  // namespace tw::settings
