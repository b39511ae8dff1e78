// Raw G3 and G4 import on arbitrary bytes (the search for a width over the
// standard ones), and the fax decoder itself at a small width taken from the
// first byte, in every coding. Must never crash, hang or leak; pictures it
// returns keep their outside pixels white.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/fileio/file.h"
#include "platform/rasterkit/internal/fax.h"
#include "platform/rasterkit/rast_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    rast_file_testing::SetImportPixelLimit(std::uint64_t(1) << 22);
    std::vector<std::uint8_t> bytes(data, data + size);
    for (int format : {RAST_FMT_G3, RAST_FMT_G4}) {
        tw::MemoryFile file(bytes);
        if (TPicture* p = rastImportImage(file, format)) {
            std::uint32_t c = p->tileColumns - 1;
            for (std::uint32_t r = 0; r < p->tileRows; ++r)
                if (TPictureWord(p, r, c) == kTileBlack && (c + 1) * 32u > static_cast<std::uint32_t>(p->columns))
                    __builtin_trap();
            rastFreeImage(p);
        }
    }
    if (size < 1) return 0;
    const std::uint32_t width = 1u + data[0] * 3u;
    for (rastkit::FaxCoding coding : {rastkit::FaxCoding::G3_1D, rastkit::FaxCoding::G3_2D, rastkit::FaxCoding::G4}) {
        tw::MemoryFile file(bytes);
        rastkit::FaxDecoder decoder(file, 1, file.GetLength(), width, coding);
        std::vector<std::uint8_t> row(rastkit::FaxEncoder::RowBytes(width));
        for (int rows = 0; rows < 4096 && decoder.Next(row.data()) == rastkit::FaxDecoder::kRow; ++rows) {
            // Nothing past the width is ever set.
            if ((width & 7) && (row[width >> 3] & (0xFF >> (width & 7)))) __builtin_trap();
        }
    }
    return 0;
}
