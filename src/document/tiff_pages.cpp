// Multi-page TIFF files and layers: the page test, every page into its own
// layer, and layers 2 to n appended as further pages.
#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <vector>

#include "document/internal/save_progress.h"
#include "document/sdr_doc.h"
#include "exchange/bmp_writer.h"
#include "exchange/tiff_append.h"
#include "platform/fileio/atomic_file.h"
#include "platform/fileio/file.h"
#include "platform/message/message_sink.h"
#include "platform/rasterkit/rast_file.h"

namespace tw::document {

namespace {

void ShowError(unsigned id, const char* text) {
    message::CurrentSink().Show({id, text, message::MB_OK | message::MB_ICONERROR, {}});
}

// Each byte is widened to 32 bits before its shift, because a top byte of 0x80 or more shifted by
// 24 as a plain int would run into the sign bit.
std::uint32_t Get32(const std::uint8_t* p, bool big) {
    return big ? (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3]
               : GetLE32(p);
}
std::uint16_t Get16(const std::uint8_t* p, bool big) {
    return big ? static_cast<std::uint16_t>((p[0] << 8) | p[1]) : GetLE16(p);
}

}  // namespace

// Walks the file's own structure without decoding a picture: header, first directory, then the
// link to the next directory. Answers 1 only when that link points inside the file; a file that is
// too short, malformed or unreadable counts as 0.
int IsMultiPageTiff(const char* path) {
    try {
        PosixFile file = rastOpenImageFile(path ? path : "");
        const std::int64_t length = file.GetLength();
        std::uint8_t head[8];
        if (file.Read(head, sizeof head) != sizeof head) return 0;
        const bool big = !(head[0] == 'I' && head[1] == 'I');
        if (Get16(head + 2, big) != 42) return 0;
        const std::uint32_t first = Get32(head + 4, big);
        // The header takes bytes 0 to 7, so no directory can start before 8, and its two-byte
        // entry count must still fit before the end.
        if (first < 8 || first > length - 2) return 0;
        std::uint8_t b[4];
        file.Seek(first, FileObject::Begin);
        file.ReadExact(b, 2);
        // The link follows the entry count and the 12-byte entries: a directory at 8 with 15
        // entries has it at 8 + 2 + 180 = 190. The sum is 64-bit, so an offset near the 32-bit
        // limit cannot wrap.
        const std::int64_t next = first + 2 + 12 * std::int64_t(Get16(b, big));
        if (next > length - 4) return 0;
        file.Seek(next, FileObject::Begin);
        file.ReadExact(b, 4);
        const std::uint32_t second = Get32(b, big);
        // Zero marks the last directory. The second directory is only checked for its range, not
        // read.
        return second != 0 && second >= 8 && second <= length - 2 ? 1 : 0;
    } catch (const FileError&) {
        return 0;
    }
}

// Width and height are maximised separately, so pages of 100 x 300 and 200 x 150 give 200 x 300, a
// size no single page need have. A file error gives the empty layout.
TiffPageLayout GetTiffPageLayout(const char* path) {
    TiffPageLayout layout;
    try {
        PosixFile file = rastOpenImageFile(path ? path : "");
        // Capped at the layer limit, so the size check in ReadTiffPages counts just the pages that
        // can become layers.
        layout.pages = std::min(rastCountImagePages(file), kMaxLayers);
        for (const RastPageSize& page : rastGetPageSizes(file, kMaxLayers)) {
            const double width = static_cast<double>(page.width), height = static_cast<double>(page.height);
            // A page beyond the kit's limits does not load and sizes nothing.
            if (rastCheckImageSizes(1, width, height) != 0) continue;
            layout.width = std::max(layout.width, width);
            layout.height = std::max(layout.height, height);
        }
    } catch (const FileError&) {
        return {};
    }
    return layout;
}

bool LayersFit(int count, double width, double height) { return rastCheckImageSizes(count, width, height) == 0; }

// Builds all layers in a local list and touches the document only after the last check, so each
// return of 0 leaves the resolution and layers as they were. When given, colours needs one entry
// for every page read, at most kMaxLayers.
int CSdrDoc::ReadTiffPages(const char* path, const int* colours, int* failed) {
    if (failed) *failed = 0;
    int pages = 0;
    TiffPageLayout layout;
    try {
        PosixFile file = rastOpenImageFile(path ? path : "");
        pages = rastCountImagePages(file);
        layout = GetTiffPageLayout(path);
    } catch (const FileError&) {
        return 0;
    }
    // The count here is still uncapped, so that the message about too many layers can be shown
    // below.
    if (pages < 1) return 0;
    // Every page becomes a layer of the largest page's size: all of them
    // together must fit before the first is read.
    if (layout.width > 0 && !LayersFit(layout.pages, layout.width, layout.height)) return 0;
    if (pages > kMaxLayers) {
        ShowError(50032, "レイヤの最大数は64です、これ以上レイヤを追加できません。");
        pages = kMaxLayers;
    }
    std::vector<LayerPtr> layers;
    std::vector<bool> loaded;
    double largestWidth = 0, largestHeight = 0, dpiX = 0, dpiY = 0;
    try {
        for (int k = 0; k < pages; ++k) {
            LayerPtr layer = MakeLayer();
            const bool ok = layer->Load(path, k) != 0;
            if (ok) {
                double width = 0, height = 0;
                layer->GetPixelSize(&width, &height);
                // The first loaded page that reports a resolution sets it for the whole document;
                // later pages do not change it.
                if (dpiX == 0) layer->GetResolution(&dpiX, &dpiY);
                largestWidth = std::max(largestWidth, width);
                largestHeight = std::max(largestHeight, height);
            } else if (failed) {
                ++*failed;
            }
            // Without given colours the even numbers 0 to 12 repeat: page index 6 gets 12 and
            // index 7 starts again at 0.
            layer->m_nColor = colours ? colours[k] : (k % 7) * 2;
            layers.push_back(std::move(layer));
            // Kept in step with layers, also for failed pages, since the second pass looks both up
            // by the same index.
            loaded.push_back(ok);
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // Also the exit when no page loaded, as the sizes are then still 0. The negated comparisons
    // turn away a resolution that is not a number as well.
    if (largestWidth < 1 || largestHeight < 1 || !(dpiX > 0) || !(dpiY > 0)) return 0;
    m_dDpiX = dpiX;
    m_dDpiY = dpiY;
    ComputeDotsPerMm();
    for (std::size_t k = 0; k < layers.size(); ++k) {
        CRasterLayer& layer = *layers[k];
        if (!loaded[k]) {
            // A page that does not load leaves its layer empty, not without image.
            layer.Create(largestWidth, largestHeight, m_dDpiX, m_dDpiY);
            continue;
        }
        double width = 0, height = 0;
        layer.GetPixelSize(&width, &height);
        // Smaller pages are brought to the common size with half the difference as offset, rounded
        // down to whole pixels: 801 in 1000 gives 99, not 99.5.
        if (width != largestWidth || height != largestHeight)
            layer.Resize(largestWidth, largestHeight,
                         gPoint{std::floor((largestWidth - width) / 2), std::floor((largestHeight - height) / 2)});
    }
    ReplaceLayers(std::move(layers));
    return 1;
}

// Expects the first layer to be in the file at path already: that content is copied to the new
// file and the other layers are appended to the copy. With fewer than two layers there is nothing
// to add, which counts as success.
int CSdrDoc::WriteTiffPages(const char* path) {
    if (!path || !*path) return 0;
    if (GetLayerCount() < 2) return 1;
    SaveProgress progress(path);
    try {
        AtomicFile out(path);
        {
            PosixFile source(out.Target(), PosixFile::ReadOnly);
            std::vector<std::uint8_t> buffer(1 << 20);
            while (std::size_t n = source.Read(buffer.data(), buffer.size())) out.File().Write(buffer.data(), n);
        }
        // Commit comes only after every page is appended. A failure here returns without the
        // message below, which is for exceptions.
        if (!ReportCompanion(AppendLayerPages(out.File()))) return 0;
        out.Commit();
        return 1;
    } catch (const FileError&) {
    } catch (const std::bad_alloc&) {
    }
    ShowError(50016, "ファイルを保存することができません");
    return 0;
}

CSdrDoc::PageWrite CSdrDoc::AppendLayerPages(FileObject& file) {
    TiffPageAppender appender(file);
    if (!appender.IsOpen()) return PageWrite::ExportFailed;
    const int pages = GetLayerCount() - 1;
    // Starts at 1 because layer 0 is the page already in the file.
    for (int k = 1; k < GetLayerCount(); ++k) {
        // Shares 100 percent among the appended pages: with four layers the parts are 0 to 33, 33
        // to 66 and 66 to 100. The loop runs only when pages is at least 1, so the division is
        // never by zero.
        ProgressPart part(100 * (k - 1) / pages, 100 * k / pages);
        MonoBitmapInfo info;
        std::vector<std::uint8_t> bits;
        if (!CreateLayerDibFor(k, &info, &bits, 4, 0, 0)) return PageWrite::RenderFailed;
        const std::array<std::uint8_t, 48> dib = PackMonoBitmapInfo(info);
        if (!appender.Append(dib.data(), bits.data(), m_dDpiX, m_dDpiY)) return PageWrite::ExportFailed;
    }
    // Closing can fail too, so its result decides the outcome even when every page was appended.
    return appender.Close() ? PageWrite::Ok : PageWrite::ExportFailed;
}

}  // namespace tw::document
