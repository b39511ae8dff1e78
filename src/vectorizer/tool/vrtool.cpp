// vrtool: reads a 1-bit TIFF through the raster kit, runs the object
// pipeline and prints the main database, one record per line; with --cad it
// runs the whole CAD conversion with the program's parameters instead, the
// consistency checks forced after every pass up to junction processing (their
// messages on standard error), and prints one vector record per line: the
// code, then the payload values (pixels x 1024); with --contour it runs the
// whole MAP conversion with the program's MAP parameters, the checks forced at
// the driver's own check after junction processing, and prints the records
// the same way (code 5: width, point count, then x y in whole pixels).
//
//   vrtool [--map | --cad | --contour] FILE
//
// Exit status: 0 done (also for an image without black pixels), 1 usage,
// 2 the file cannot be read or its image data is damaged, 3 the engine
// failed, 4 a check reported.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "platform/fileio/file.h"
#include "platform/rasterkit/rast_file.h"
#include "platform/rasterkit/rasterkit.h"
#include "vectorizer/vectorizer.h"

namespace {

TPicture* Load(const std::string& path) {
    TPicture* image = nullptr;
    rastErrorNumber = RAST_OK;
    try {
        tw::PosixFile file(path, tw::PosixFile::ReadOnly);
        image = rastImportImage(file, RAST_FMT_TIFF);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vrtool: %s: %s\n", path.c_str(), e.what());
        return nullptr;
    }
    if (!image) {
        std::fprintf(stderr, "vrtool: %s: not a readable TIFF (raster kit error %d)\n", path.c_str(), rastErrorNumber);
        return nullptr;
    }
    // The kit hands back what it could decode of a damaged picture: converting
    // that would pass a wrong picture off as the file's.
    if (rastErrorNumber == RAST_ERR_BAD_FILE) {
        std::fprintf(stderr, "vrtool: %s: damaged image data, read in part only (raster kit error %d)\n", path.c_str(),
                     rastErrorNumber);
        rastFreeImage(image);
        return nullptr;
    }
    return image;
}

int RunCad(const std::string& path) {
    TPicture* image = Load(path);
    if (!image) return 2;
    using namespace tw::vr;
    VrConfig config;
    config.error_stream = [](std::string_view line) { std::fprintf(stderr, "%.*s\n", int(line.size()), line.data()); };
    int reports = 0;
    const char* pass_name = "";
    config.debug_sink = [&](std::string_view line) {
        ++reports;
        std::fprintf(stderr, "vrtool: after %s: %.*s", pass_name, int(line.size()), line.data());
    };
    VrCadRun run;
    run.config = &config;
    // The composed-segments step after junction processing leaves junctions
    // naming the records it deleted: the checks stop before it.
    run.after_pass = [&](const char* pass, VrDatabase* db) {
        pass_name = pass;
        vrCheckNow(db);
    };
    std::string out;
    run.receive = [&](std::int32_t code, const std::int32_t* payload) {
        const int n = (code & 15) == 1 ? 5 : (code & 15) == 2 ? 8 : (code & 15) == 3 ? 4 : 6;
        out += std::to_string(code);
        for (int i = 0; i < n; ++i) out += " " + std::to_string(payload[i]);
        out += "\n";
    };
    gPoint vertices[5] = {};
    gPgon rectify{{0, 0, 0, 0}, 5, 0, 1, vertices};
    VrCadParams params;
    params.rectify_info = &rectify;
    const int status = vrCadConvert(image, params, run);
    rastFreeImage(image);
    std::fputs(out.c_str(), stdout);
    if (status != R2V_OK && status != R2V_NOTHING) {
        std::fprintf(stderr, "vrtool: conversion status %d\n", status);
        return 3;
    }
    return reports ? 4 : 0;
}

int RunContour(const std::string& path) {
    TPicture* image = Load(path);
    if (!image) return 2;
    using namespace tw::vr;
    VrConfig config;
    config.error_stream = [](std::string_view line) { std::fprintf(stderr, "%.*s\n", int(line.size()), line.data()); };
    int reports = 0;
    config.debug_sink = [&](std::string_view line) {
        ++reports;
        std::fprintf(stderr, "vrtool: %.*s", int(line.size()), line.data());
    };
    VrMapRun run;
    run.config = &config;
    run.prepare = [](VrContext&) { vrForceChecks(true); };
    std::string out;
    run.receive = [&](std::int32_t code, const void* payload) {
        char buf[32];
        out += std::to_string(code);
        if (code == 1) {
            const auto* p = static_cast<const std::int32_t*>(payload);
            for (int i = 0; i < 5; ++i) out += " " + std::to_string(p[i]);
        } else {
            const auto* d = static_cast<const double*>(payload);
            const int n = 2 + 2 * static_cast<int>(d[1]);
            for (int i = 0; i < n; ++i) {
                std::snprintf(buf, sizeof buf, " %.17g", d[i]);
                out += buf;
            }
        }
        out += "\n";
    };
    VrMapParams params;
    params.line_width_max = 5.0;
    const double widths[8] = {0.13, 0.18, 0.25, 0.35, 0.5, 0.7, 1.0, 1.4};
    for (int i = 0; i < 8; ++i) params.widths[i] = widths[i];
    params.smoothing = 5;
    params.compose_segments = params.layer_fill = params.text_string = 1;
    params.units = 'M';
    const int status = vrMapConvert(image, params, run);
    rastFreeImage(image);
    std::fputs(out.c_str(), stdout);
    if (status != R2V_OK && status != R2V_NOTHING) {
        std::fprintf(stderr, "vrtool: conversion status %d\n", status);
        return 3;
    }
    return reports ? 4 : 0;
}

int Run(const std::string& path, bool map) {
    TPicture* image = Load(path);
    if (!image) return 2;
    using namespace tw::vr;
    VrConfig config;
    config.error_stream = [](std::string_view line) { std::fprintf(stderr, "%.*s\n", int(line.size()), line.data()); };
    int status = 0;
    std::string out;
    const int code = vrFormatObjectPipeline(image, map ? 2 : 1, config, out);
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
    bool map = false, cad = false, contour = false;
    std::string path;
    bool usage = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--map") == 0)
            map = true;
        else if (std::strcmp(argv[i], "--cad") == 0)
            cad = true;
        else if (std::strcmp(argv[i], "--contour") == 0)
            contour = true;
        else if (path.empty() && argv[i][0] != '-')
            path = argv[i];
        else
            usage = true;
    }
    if (usage || path.empty() || map + cad + contour > 1) {
        std::fprintf(stderr, "usage: vrtool [--map | --cad | --contour] FILE.tif\n");
        return 1;
    }
    if (contour) return RunContour(path);
    return cad ? RunCad(path) : Run(path, map);
}
