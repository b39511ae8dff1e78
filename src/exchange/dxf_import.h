// The DXF/DWG import run over our reader (platform/dxfread): the control
// file "dxfcv.chg", the analyse and read steps with their status, and the
// drawing they leave loaded for the header, table and entity readers
// (dxf_import_records.h). One drawing at a time, on the UI thread.
#pragma once

#include <cstddef>
#include <string>

namespace tw::dxfread {
class Drawing;
class Engine;
}  // namespace tw::dxfread

namespace tw::exchange {

// Reads sourcePath into the loaded drawing: 1 when it was analysed and read,
// 0 otherwise (the caller reports the failure; a cancelled run has shown
// its message already). programFolder: RTH_PATH, where EXPLODE.CHG is read
// and the logs ("analyze.log", "dxfread.log", only with writeLogs 1) go,
// with or without its final "/". adjustTextLength not 0 asks the read step
// for adjusted text lengths. A failed run leaves the drawing loaded before.
int DxfImportRun(const std::string& sourcePath, const std::string& programFolder, int adjustTextLength,
                 int writeLogs);

// The control file's path: "dxfcv.chg" in this copy's scratch folder.
std::string DxfControlPath();
// The analyse version of the control file; 0 when it could not be written.
int WriteDxfControlFile();
// The read version for the analysed version number; 0 when it could not
// be written. programFolder ends in "/".
int WriteDxfControlFileEx(const std::string& programFolder, int version, int adjustTextLength);

// The status of the step just run: 1 when it succeeded (the version number
// then in *version when wantVersion is 1); 0 when it failed, after the
// message "stopEngine() によるプロセス中止" when it was cancelled.
int stopEngine(int wantVersion, int* version);
// Takes the drawing of the last read as the loaded one.
void DxfGetDatabase();
// Frees the loaded drawing; the readers find nothing afterwards.
void DxfReleaseDatabase();

// Counts the drawings loaded: a tool that ends releases the drawing only
// while it is still the one that tool loaded (a new tool may have loaded
// its own before the old one goes).
int DxfLoadCount();
// The loaded drawing, null when none is.
const dxfread::Drawing* DxfLoadedDrawing();
// The reader behind the run (tests give it an abort poll of their own).
dxfread::Engine& DxfEngine();

// The flattening step of a polyline's arc segments: 10 degrees.
inline constexpr double kDxfArcStep = 0.17453292519943295;
// The points an arc segment of this bulge adds between its ends, one a step.
std::size_t DxfArcSteps(double bulge);

}  // namespace tw::exchange
