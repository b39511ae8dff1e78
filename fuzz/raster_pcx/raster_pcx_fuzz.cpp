// PCX import on arbitrary bytes, by detection and by its format code: the
// header, the three sample layouts, the palette and damaged run codes. Must never
// crash, hang or leak; pictures it returns keep their outside pixels white.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/fileio/file.h"
#include "platform/rasterkit/rast_file.h"

namespace {

void CheckEdges(const TPicture* p) {
    for (std::uint32_t r = 0; r < p->tileRows; ++r)
        for (std::uint32_t c = 0; c < p->tileColumns; ++c)
            if (TPictureWord(p, r, c) == kTileBlack && ((r + 1) * 32u > static_cast<std::uint32_t>(p->rows) ||
                                                        (c + 1) * 32u > static_cast<std::uint32_t>(p->columns)))
                __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    rast_file_testing::SetImportPixelLimit(std::uint64_t(1) << 22);
    std::vector<std::uint8_t> bytes(data, data + size);
    for (int format : {RAST_FMT_DETECT, RAST_FMT_PCX}) {
        tw::MemoryFile file(bytes);
        if (TPicture* p = rastImportImage(file, format)) {
            CheckEdges(p);
            rastFreeImage(p);
        }
    }
    return 0;
}
