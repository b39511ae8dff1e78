#include "exchange/dxf_import.h"

#include <cmath>
#include <fstream>

#include "entities/contour_search.h"
#include "platform/dxfread/dxfread.h"
#include "platform/fileio/atomic_file.h"
#include "platform/fileio/file.h"
#include "platform/message/message_sink.h"
#include "settings/temp_folder.h"

namespace tw::exchange {

namespace {

// The status of the last step and the drawing it left loaded.
struct ImportState {
    dxfread::Engine engine;
    const dxfread::Drawing* loaded = nullptr;
    int loads = 0;
};

ImportState& State() {
    static ImportState state;
    return state;
}

// Whole, with CR LF line ends, or not at all.
int WriteControl(const std::string& text) {
    std::string bytes;
    for (char c : text) {
        if (c == '\n') bytes += '\r';
        bytes += c;
    }
    try {
        AtomicFile f(DxfControlPath());
        f.File().Write(bytes.data(), bytes.size());
        f.Commit();
        return 1;
    } catch (const FileError&) {
        return 0;
    }
}

}  // namespace

std::size_t DxfArcSteps(double bulge) {
    std::size_t steps = 0;
    if (bulge == 0.0) return 0;
    for (double t = std::fabs(4.0 * std::atan(std::fabs(bulge))); t > kDxfArcStep; t -= kDxfArcStep) ++steps;
    return steps;
}

dxfread::Engine& DxfEngine() { return State().engine; }
const dxfread::Drawing* DxfLoadedDrawing() { return State().loaded; }

std::string DxfControlPath() { return settings::MakeTempPath("dxfcv.chg"); }

int WriteDxfControlFile() {
    return WriteControl("CMD_ALL\n ---------------\nORG_VER\n -1\nNEWLINE_MODE\n 0\nKANJI_MODE\n 0\nDECIMAL_NUM\n 6\n");
}

int WriteDxfControlFileEx(const std::string& programFolder, int version, int adjustTextLength) {
    std::string text = "CMD_ALL\n ---------------\n";
    if (version >= 4)
        text += "VER_DOWN\n 4\nVER_CNV\n 1\nORG_VER\n " + std::to_string(version) + "\nCNV_VER\n 3\n";
    else
        text += "ORG_VER\n -1\n";
    text += "NEWLINE_MODE\n 0\nKANJI_MODE\n 0\n";
    if (adjustTextLength) text += "ADJUST_TEXTLEN\n 1\n";
    text += "DECIMAL_NUM\n 6\n";
    text += "RTH_PATH\n" + programFolder + "\n";
    // The installation's own options, handed on line by line as they stand.
    std::ifstream explode(programFolder + "EXPLODE.CHG", std::ios::binary);
    if (explode) {
        std::string line;
        while (std::getline(explode, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            text += line + "\n";
        }
        text += "\n";
    }
    return WriteControl(text);
}

int stopEngine(int wantVersion, int* version) {
    // Our reader's steps end before they return: the status is final.
    const dxfread::Status& st = State().engine.GetStatus();
    if (st.cancelled) {
        message::MessageBox("stopEngine() によるプロセス中止", message::MB_OK);
        return 0;
    }
    if (st.code != dxfread::kStatusSuccess) return 0;
    if (wantVersion == 1 && version) *version = st.version;
    return 1;
}

void DxfGetDatabase() {
    State().loaded = State().engine.GetDatabase();
    ++State().loads;
}

int DxfLoadCount() { return State().loads; }

void DxfReleaseDatabase() {
    State().engine.Release();
    State().loaded = nullptr;
}

int DxfImportRun(const std::string& sourcePath, const std::string& programFolderIn, int adjustTextLength,
                 int writeLogs) {
    ImportState& s = State();
    const std::string control = DxfControlPath();
    std::string folder = programFolderIn;
    if (folder.empty() || folder.back() != '/') folder += '/';
    if (!s.engine.GetAbortPoll()) s.engine.SetAbortPoll([] { return PollAbort() != 0; });

    // A control file that cannot be written would leave the reader with an
    // old one, or none: the run stops.
    if (!WriteDxfControlFile()) return 0;
    if (s.engine.Analyse(writeLogs == 1 ? folder + "analyze.log" : "", sourcePath, control) != 0) return 0;
    int version = 0;
    if (!stopEngine(1, &version)) return 0;
    if (!WriteDxfControlFileEx(folder, version, adjustTextLength)) return 0;
    // The read replaces the engine's drawing only when it succeeds, so the
    // one loaded before stays valid after a failure.
    if (s.engine.Read(writeLogs == 1 ? folder + "dxfread.log" : "", sourcePath, control) != 0) return 0;
    if (!stopEngine(0, nullptr)) return 0;
    DxfGetDatabase();
    return 1;
}

}  // namespace tw::exchange
