// vrtool: reads a 1-bit TIFF through the raster kit, runs the object
// pipeline and prints the main database, one record per line.
//
//   vrtool [--map] FILE
//
// Exit status: 0 done (also for an image without black pixels), 1 usage,
// 2 the file cannot be read, 3 the engine failed.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "platform/fileio/file.h"
#include "platform/rasterkit/rast_file.h"
#include "platform/rasterkit/rasterkit.h"
#include "vectorizer/db/vrcontext.h"
#include "vectorizer/pipeline/vrerrrtn.h"
#include "vectorizer/pipeline/vrparam.h"
#include "vectorizer/pipeline/vrprint.h"
#include "vectorizer/pipeline/vrr2v.h"

namespace {

int Run(const std::string& path, bool map) {
    TPicture* image = nullptr;
    try {
        tw::PosixFile file(path, tw::PosixFile::ReadOnly);
        image = rastImportImage(file, RAST_FMT_TIFF);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vrtool: %s: %s\n", path.c_str(), e.what());
        return 2;
    }
    if (!image) {
        std::fprintf(stderr, "vrtool: %s: not a readable TIFF (raster kit error %d)\n", path.c_str(), rastErrorNumber);
        return 2;
    }
    using namespace tw::vr;
    VrConfig config;
    config.error_stream = [](std::string_view line) { std::fprintf(stderr, "%.*s\n", int(line.size()), line.data()); };
    VrContext ctx(config);
    VrContextScope scope(ctx);
    int status = 0;
    std::string out;
    const int code = vrRunGuarded([&] {
        vrRecogParam* param = vrCreateVrRecogParam(map ? 2 : 1);
        param->small_max = 0;  // as the drivers set it: no small-object database
        VrR2vResult* result = map ? vrMapR2v(image, *param) : vrCadR2v(image, *param);
        vrR2vClearRecovery();
        if (result) out = vrFormatDatabase(result->main);
        vrFreeR2vResult(result);
        vrFreeVrRecogParam(param);
    });
    rastFreeImage(image);
    if (code) {
        std::fprintf(stderr, "vrtool: engine error %d\n", code);
        status = 3;
    }
    std::fputs(out.c_str(), stdout);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    bool map = false;
    std::string path;
    bool usage = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--map") == 0)
            map = true;
        else if (path.empty() && argv[i][0] != '-')
            path = argv[i];
        else
            usage = true;
    }
    if (usage || path.empty()) {
        std::fprintf(stderr, "usage: vrtool [--map] FILE.tif\n");
        return 1;
    }
    return Run(path, map);
}
