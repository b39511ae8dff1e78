// Opening and saving ".cnv" files from the program's commands.
#include "document/cnv_param_commands.h"

#include "exchange/cnv_params.h"
#include "platform/fileio/file.h"
#include "platform/message/message_sink.h"
#include "settings/app_folders.h"

namespace tw::document {

using exchange::CnvParamPath;
using exchange::ReadCnvParamFile;
using exchange::WriteCnvParamFile;

namespace {
// Runs the open and save commands for conversion parameter files through one replaceable file
// dialog, kept in a function-local static. SetCnvFileChooser has to install the dialog first, for
// without it both commands return and do nothing. The path in CnvParamPath is offered as the
// starting name and changes only after success.
CnvFileChooser& Chooser() {
    static CnvFileChooser chooser;
    return chooser;
}
}  // namespace

void SetCnvFileChooser(CnvFileChooser chooser) { Chooser() = std::move(chooser); }

int OpenCnvParamFile() {
    if (!Chooser()) return 0;
    std::optional<std::string> path = Chooser()(false, CnvParamPath(), settings::Folders().userFolder);
    if (!path) return 0;
    bool readable = false;
    try {
        // Opens regular files only, and never waits on a FIFO.
        PosixFile probe(*path, PosixFile::ReadOnly);
        readable = true;
    } catch (const FileError&) {
    }
    // The probe comes before ReadCnvParamFile so that an unreadable file leaves the current
    // parameters and path alone.
    if (!readable) {
        message::CurrentSink().Show(
            {50015, "ファイルを読み込むことができません", message::MB_OK | message::MB_ICONERROR, {}});
        return 0;
    }
    ReadCnvParamFile(*path);
    CnvParamPath() = *path;
    return 1;
}

void SaveCnvParamFile() {
    if (!Chooser()) return;
    std::optional<std::string> path = Chooser()(true, CnvParamPath(), {});
    if (!path) return;
    if (!WriteCnvParamFile(*path)) {
        message::CurrentSink().Show(
            {50016, "ファイルを保存することができません", message::MB_OK | message::MB_ICONERROR, {}});
        return;
    }
    // After a failed write the earlier file stays the current one.
    CnvParamPath() = *path;
}

}  // namespace tw::document
