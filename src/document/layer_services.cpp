// Default layer services and the scratch file names.
#include "document/layer_services.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <unistd.h>

namespace tw::document {

namespace {

const LayerServices* g_services = nullptr;

// A folder of this process only, made when first needed when no scratch
// folder is given, and removed with its files when the process ends.
struct OwnScratch {
    std::string path;
    OwnScratch() {
        const char* tmp = std::getenv("TMPDIR");
        std::string buf = std::string(tmp && *tmp ? tmp : "/tmp") + "/tw-raster-XXXXXX";
        if (mkdtemp(buf.data())) path = buf;
    }
    ~OwnScratch() {
        if (path.empty()) return;
        if (DIR* d = opendir(path.c_str())) {
            while (dirent* e = readdir(d)) {
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    unlink((path + "/" + e->d_name).c_str());
            }
            closedir(d);
        }
        rmdir(path.c_str());
    }
};

std::string DefaultScratch() {
    static const OwnScratch folder;
    return folder.path.empty() ? std::string("/tmp") : folder.path;
}

std::string InScratch(const char* name) {
    std::string folder = Services().ScratchFolder();
    if (folder.empty()) folder = DefaultScratch();
    if (folder.back() != '/') folder += '/';
    return folder + name;
}

}  // namespace

tw::gdi::COLORREF LayerServices::PaletteColour(int index) const {
    using tw::gdi::RGB;
    switch (index) {
        case 0:
        case 1:
            return RGB(0, 0, 0);
        case 2:
        case 3:
            return RGB(255, 0, 0);
        case 4:
        case 5:
            return RGB(0, 255, 0);
        case 6:
        case 7:
            return RGB(0, 0, 255);
        case 8:
        case 9:
            return RGB(255, 255, 0);
        case 10:
        case 11:
            return RGB(255, 0, 255);
        case 12:
        case 13:
            return RGB(0, 255, 255);
        case 14:
        case 15:
            return RGB(255, 255, 255);
        default:
            return RGB(128, 128, 128);
    }
}

void LayerServices::SelectRunPen(tw::gdi::Dc& dc, int index) const {
    dc.SelectPen(tw::gdi::Pen{tw::gdi::PS_SOLID, 1, PaletteColour(index)});
}

std::string LayerServices::ScratchFolder() const { return DefaultScratch(); }

void InstallLayerServices(const LayerServices* services) { g_services = services; }

const LayerServices& Services() {
    static const LayerServices defaults;
    return g_services ? *g_services : defaults;
}

std::string CutFilePath() { return InScratch("_C_U_T.$$$"); }
std::string BackupFilePath() { return InScratch("_M_B_K.$$$"); }

}  // namespace tw::document
