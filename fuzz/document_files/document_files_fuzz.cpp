// The document file readers (".rvx", ".rvz", ".rvd" with the same bytes as its
// companion) and the multi-page test on arbitrary bytes. Must never crash,
// hang or leak; a refused file leaves the document usable. Built twice: with
// the raster kit's limits lowered to keep each run short, and with its own
// (TW_FUZZ_REAL_BUDGET), where every layer size a file gives meets the real
// memory budget.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "document/sdr_doc.h"
#include "entities/font_table.h"
#include "platform/message/message_sink.h"
#include "platform/rasterkit/rast_file.h"
#include "settings/app_folders.h"
#include "settings/temp_folder.h"

namespace {

class QuietSink : public tw::message::MessageSink {
public:
    int Show(const tw::message::Message& m) override { return tw::message::DefaultAnswer(m.type); }
};

// The files' folder, also the user folder with the scratch folder that the
// undo store of each document needs; removed when the run ends.
struct Folder {
    std::string path;
    Folder() {
        std::string tmpl = "/tmp/tw_fuzz_documents_XXXXXX";
        path = ::mkdtemp(tmpl.data()) ? tmpl : "/tmp";
        tw::settings::MakeUserFolder(path + "/data/", path + "/user/");
        tw::settings::InitTempFolder();
    }
    ~Folder() {
        tw::settings::ExitTempFolder();
        std::error_code ec;
        if (path != "/tmp") std::filesystem::remove_all(path, ec);
    }
};

void Put(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                  static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QuietSink sink;
    static tw::message::ScopedSink scoped(sink);
#ifndef TW_FUZZ_REAL_BUDGET
    // Keep each run short: a page may declare a huge white image.
    rast_file_testing::SetImportPixelLimit(std::uint64_t(1) << 22);
    rast_file_testing::SetImportMemoryBudget(std::uint64_t(64) << 20);
#endif
    static Folder folder;
    const std::string rvx = folder.path + "/f.rvx", rvd = folder.path + "/f.rvd", rvr = folder.path + "/f.rvr";
    Put(rvx, data, size);
    Put(rvd, data, size);
    Put(rvr, data, size);
    tw::document::IsMultiPageTiff(rvx.c_str());
    for (int reader = 0; reader < 3; ++reader) {
        tw::document::CSdrDoc doc;
        if (reader == 0) doc.ReadRvx(rvx.c_str());
        if (reader == 1) doc.ReadRvz(rvx.c_str());
        if (reader == 2) doc.ReadRvd(rvd.c_str());
        doc.OnCloseDocument();
    }
    tw::ResetDocFontTable();
    return 0;
}
