// Raster file import on arbitrary bytes: any page, detection and the
// explicit formats. Must never crash, hang or leak; pictures it returns keep
// their outside pixels white.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/fileio/file.h"
#include "platform/rasterkit/rast_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Keep each run short: a compressed file may declare a huge white image.
    rast_file_testing::SetImportPixelLimit(std::uint64_t(1) << 22);
    std::vector<std::uint8_t> bytes(data, data + size);
    for (int format : {RAST_FMT_DETECT, RAST_FMT_TIFF, RAST_FMT_BMP}) {
        tw::MemoryFile file(bytes);
        RastFileInfo* info = nullptr;
        TPicture* p = rastImportImage(file, format, size % 3, nullptr, &info);
        if (p) {
            for (std::uint32_t r = 0; r < p->tileRows; ++r)
                for (std::uint32_t c = 0; c < p->tileColumns; ++c) {
                    std::uint32_t w = TPictureWord(p, r, c);
                    if (w == kTileBlack && ((r + 1) * 32u > static_cast<std::uint32_t>(p->rows) ||
                                            (c + 1) * 32u > static_cast<std::uint32_t>(p->columns)))
                        __builtin_trap();
                }
            rastFreeImage(p);
        }
        rastFreeFileInfo(info);
    }
    tw::MemoryFile file(bytes);
    rastCountImagePages(file);
    return 0;
}
