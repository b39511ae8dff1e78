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

std::string LayerServices::ScratchFolder() const { return DefaultScratch(); }

void InstallLayerServices(const LayerServices* services) { g_services = services; }

const LayerServices& Services() {
    static const LayerServices defaults;
    return g_services ? *g_services : defaults;
}

std::string CutFilePath() { return InScratch("_C_U_T.$$$"); }
std::string BackupFilePath() { return InScratch("_M_B_K.$$$"); }

}  // namespace tw::document
