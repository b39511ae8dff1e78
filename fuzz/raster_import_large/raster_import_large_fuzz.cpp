// Raster file import on arbitrary bytes at the kit's own pixel limit, so
// that huge declared sizes reach the memory budget, the banded readers and
// the row sink. The budget is lowered so that a picture the target does
// decode takes well under a second. Must never crash, hang or leak, nor hand
// back a picture beyond the budget.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/fileio/file.h"
#include "platform/rasterkit/rast_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::uint64_t kBudget = std::uint64_t(16) << 20;
    rast_file_testing::SetImportMemoryBudget(kBudget);
    std::vector<std::uint8_t> bytes(data, data + size);
    for (int format : {RAST_FMT_DETECT, RAST_FMT_BMP}) {
        tw::MemoryFile file(bytes);
        long before = rastMemoryInUse();
        TPicture* p = rastImportImage(file, format, size % 2);
        if (p) {
            if (static_cast<std::uint64_t>(rastMemoryInUse() - before) > kBudget) __builtin_trap();
            for (std::uint32_t r = 0; r < p->tileRows; ++r) {
                std::uint32_t c = p->tileColumns - 1;  // the right edge keeps its outside pixels white
                std::uint32_t w = TPictureWord(p, r, c);
                if (w == kTileBlack && (c + 1) * 32u > static_cast<std::uint32_t>(p->columns)) __builtin_trap();
            }
            rastFreeImage(p);
        }
    }
    return 0;
}
