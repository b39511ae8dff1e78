// The document files: ".rvx" and ".rvz" (a TIFF file header, the sheet data,
// the layer names and the entity stream, then one 1-bit TIFF page per layer,
// so that each file is also a multi-page TIFF file whose pages are the
// layers), and ".rvd", whose raster lives in the companion ".rvr".
//
// 1. Every structure is packed field by field, little-endian.
// 2. The readers check every count, length and offset against the file
//    before they allocate or follow it, and change the document only once
//    the header, the names and the entity stream have been read.
// 3. The writers go through the atomic writer: a failure leaves the file on
//    disk (for ".rvd" both files) as it was and removes every temporary file.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "document/internal/save_progress.h"
#include "document/sdr_doc.h"
#include "entities/entity_stream.h"
#include "exchange/bmp_writer.h"
#include "exchange/tiff_writer.h"
#include "platform/fileio/atomic_file.h"
#include "platform/fileio/file.h"
#include "platform/fileio/path.h"
#include "platform/message/message_sink.h"
#include "platform/rasterkit/rast_file.h"
#include "platform/text/cp932.h"

namespace tw::document {

namespace {

// Version markers decide header size and entity stream format. In ".rvx" and ".rvz" the marker
// stands at byte 8, after the TIFF header; in ".rvd" it is the first field. The readers accept
// both markers of a format, while the writers use kRvx, kRvz and kRvd.
constexpr std::int32_t kRvx = 20031125;
constexpr std::int32_t kRvx2000 = 20001005;
constexpr std::int32_t kRvz = 19990901;
constexpr std::int32_t kRvz2000 = 20001020;
constexpr std::int32_t kRvd = 19980918;
constexpr std::int32_t kRvd1996 = 19960716;

// Sizes follow from the fixed offsets below. The ".rvx" header is the 316-byte ".rvz" one plus 48
// bytes of survey and grid: two int32, three doubles and four int32, 8 + 24 + 16. The 1996 ".rvd"
// header lacks the two scale integers, so it is 8 bytes shorter than 304.
constexpr std::size_t kRvxHeaderSize = 364;
constexpr std::size_t kRvzHeaderSize = 316;
constexpr std::size_t kRvdHeaderSize = 304;
constexpr std::size_t kRvd1996HeaderSize = 296;
// The name field of ".rvd" runs from byte 8 to byte 264. A layer name in the other formats takes
// at most 40 bytes, which leaves room for the terminator in the 41-byte m_szName.
constexpr std::size_t kNameFieldSize = 256;
constexpr std::size_t kMaxNameBytes = 40;

// Bits of the header's flags word. The readers mask the word with the first two, so a set
// kFlagRectPairs or an unknown bit does not influence reading.
constexpr std::uint32_t kFlagEntities = 1;
constexpr std::uint32_t kFlagRaster = 2;
constexpr std::uint32_t kFlagRectPairs = 4;

void ShowError(unsigned id, const char* text) {
    message::CurrentSink().Show({id, text, message::MB_OK | message::MB_ICONERROR, {}});
}
void ShowCannotSave() { ShowError(50016, "ファイルを保存することができません"); }
void ShowCannotOpen() { ShowError(50018, "RVX ファイルを読み込むことができません"); }
void ShowBadHeader() { ShowError(kMsgBadStreamHeader, kMsgBadStreamHeaderText); }
void ShowCannotReadRaster() { ShowError(50020, "ラスタデータを読み込むことができません"); }
void ShowCannotReadVectors() { ShowError(50021, "ベクタデータを読み込むことができません"); }
void ShowImportFailed() { ShowError(50026, "ラスタ変換読み込み中にエラーが発生しました"); }
void ShowExportFailed() { ShowError(50027, "ラスタ変換書き込み中にエラーが発生しました"); }

// Turns a failed open into a message and false, so the readers can simply return 0. A null path is
// opened as an empty name and fails the same way.
bool OpenForReading(const char* path, PosixFile& file) {
    try {
        file = PosixFile(path ? path : "", PosixFile::ReadOnly);
        return true;
    } catch (const FileError&) {
        ShowCannotOpen();
        return false;
    }
}

// The int32 at offset, or false when the file ends before it.
bool ReadInt32At(FileObject& file, std::int64_t offset, std::int32_t* value) {
    // Tested before the seek, so that a short file gives false and the caller can report a bad
    // header instead of a FileError. The call leaves the file position after the value, which is
    // why the readers seek back to 0 for the whole header.
    if (file.GetLength() < offset + 4) return false;
    file.Seek(offset, FileObject::Begin);
    *value = static_cast<std::int32_t>(ReadLE32(file));
    return true;
}

// No bounds check here: the caller must have sized the buffer so that at + 4 lies within it. The
// readers do so by comparing the file length with the header size first.
std::int32_t GetI32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::int32_t>(GetLE32(&b[at]));
}
void PutI32(std::vector<std::uint8_t>& b, std::size_t at, std::int32_t v) {
    PutLE32(&b[at], static_cast<std::uint32_t>(v));
}

// A resolution a scanned sheet can have: the raster kit reads none finer
// than a million dots per inch, and a sheet of under one dot per inch would
// be millions of kilometres wide.
bool ScanResolution(double v) { return std::isfinite(v) && v >= 1.0 && v <= 1e6; }
// A stored image size the raster engine can be asked to create.
bool UsableSize(double v) { return std::isfinite(v) && v >= 1 && v <= 4294967295.0; }

// The two names that make a layer a contour layer, as code page 932 bytes.
const std::string& MainContourName() {
    // Converted once, on first use, and kept for the life of the program, so the returned
    // reference stays valid. Layer names are held as code page 932 bytes, so the comparison in
    // ApplyNames has to be made in that encoding.
    static const std::string name = text::Utf8ToCp932Lossy("主曲線レイヤ");
    return name;
}
const std::string& IndexContourName() {
    static const std::string name = text::Utf8ToCp932Lossy("計曲線レイヤ");
    return name;
}

// The companion's file name for the 256-byte field of ".rvd": code page 932
// bytes, cut at a character boundary so that the terminator fits.
void PutCompanionName(std::uint8_t* field, const std::string& fileName) {
    const std::string bytes = text::Utf8ToCp932Lossy(fileName);
    std::size_t n = 0;
    while (n < bytes.size()) {
        // A lead byte with nothing after it counts as a single byte, so the scan cannot run past
        // the end of the string.
        const bool lead = text::IsLeadByte932(static_cast<unsigned char>(bytes[n])) && n + 1 < bytes.size();
        const std::size_t step = lead ? 2 : 1;
        // The limit is 255 bytes. With a long name of two-byte characters the scan stops at n =
        // 254, because 254 + 2 exceeds 255, and a half character is not stored.
        if (n + step > kNameFieldSize - 1) break;
        n += step;
    }
    for (std::size_t i = 0; i < n; ++i) field[i] = static_cast<std::uint8_t>(bytes[i]);
}

}  // namespace

// Both the writer and the reader derive the companion from the document's own path. ReadRvd does
// not use the name stored in the header, so the two files can be renamed together.
std::string RvrCompanionPath(const std::string& path) { return ReplaceExtension(path, ".rvr"); }

// Holds the decoded header of ".rvx" and ".rvz" while it is being checked, so that a refused file
// has not yet touched the document's own fields. Once the names have been read, names has exactly
// layers entries, which ApplyNames relies on.
struct CSdrDoc::FileHeader {
    std::int32_t version = 0;
    std::uint32_t flags = 0;
    double dpiX = 0;
    double dpiY = 0;
    double width = 0;
    double height = 0;
    std::int32_t scaleNum = 1;
    std::int32_t scaleDen = 1;
    int layers = 1;
    int colours[kMaxLayers] = {};
    // Set for the 364-byte header alone. With the short ".rvz" header the document keeps the
    // survey and grid values it already has.
    bool hasSurvey = false;
    IntSize surveyOrigin;
    SurveyXform xform;
    int gridX = 0;
    int gridY = 0;
    int gridShown = 0;
    std::vector<std::string> names;
};

// --- writing ".rvx" and ".rvz"

int CSdrDoc::WriteRvx(const char* path) { return WriteRvxFile(path, kRvx); }

int CSdrDoc::WriteRvz(const char* path) { return WriteRvxFile(path, kRvz); }

// Writes a header with a provisional page offset, the names, the entities and then one page per
// layer, and afterwards goes back to link the pages. A return before Commit abandons the temporary
// file. The version picks the header size and the entity stream format.
int CSdrDoc::WriteRvxFile(const char* path, int version) {
    // Done before the flags and layer contents are looked at, so that whatever clearing the
    // selection changes is part of what gets saved.
    if (ClearSelection(0)) {
        m_undo.Clear();
        UpdateAllViews(nullptr);
    }
    const bool full = version == kRvx;
    const int n = GetLayerCount();
    const CRasterLayer* active = GetActiveLayer();
    if (!path || !*path || n < 1 || n > kMaxLayers || !active) {
        ShowCannotSave();
        return 0;
    }
    // The raster bit is set as soon as one layer has content. Without it the pages are still
    // written, but the reader ignores them and builds blank layers from the size in the header.
    std::uint32_t flags = 0;
    if (!m_elemList.IsEmpty(1)) flags |= kFlagEntities;
    for (const LayerPtr& layer : m_layers)
        if (!layer->IsEmpty()) flags |= kFlagRaster;
    if (full && !m_rectPairs.empty()) flags |= kFlagRectPairs;

    std::vector<std::uint8_t> h(full ? kRvxHeaderSize : kRvzHeaderSize, 0);
    // Bytes 0 to 7 form a little-endian TIFF header: "II", 42 and the offset of the first page.
    // The 8 is provisional and is replaced once the position after the entity stream is known.
    h[0] = 'I';
    h[1] = 'I';
    PutLE16(&h[2], 42);
    PutLE32(&h[4], 8);
    PutI32(h, 8, version);
    PutLE32(&h[12], flags);
    PutLEDouble(&h[16], m_dDpiX);
    PutLEDouble(&h[24], m_dDpiY);
    double width = 0, height = 0;
    active->GetPixelSize(&width, &height);
    PutLEDouble(&h[32], width);
    PutLEDouble(&h[40], height);
    PutI32(h, 48, m_nScaleNum);
    PutI32(h, 52, m_nScaleDen);
    PutI32(h, 56, n);
    // The colour table has a fixed place from byte 60 to byte 316, room for 64 entries of 4 bytes.
    // Unused entries stay zero, and the survey fields start at 316 whatever the layer count.
    for (int i = 0; i < n; ++i) PutI32(h, 60 + 4 * static_cast<std::size_t>(i), m_layers[i]->m_nColor);
    if (full) {
        PutI32(h, 316, m_ptSurveyOrigin.cx);
        PutI32(h, 320, m_ptSurveyOrigin.cy);
        PutLEDouble(&h[324], m_surveyXform.x);
        PutLEDouble(&h[332], m_surveyXform.y);
        PutLEDouble(&h[340], m_surveyXform.angle);
        PutI32(h, 348, m_surveyXform.mirror);
        PutI32(h, 352, m_nGridX);
        PutI32(h, 356, m_nGridY);
        PutI32(h, 360, m_bGridShown);
    }

    try {
        AtomicFile out(path);
        FileObject& f = out.File();
        f.Write(h.data(), h.size());
        for (const LayerPtr& layer : m_layers) {
            // Bounded at 40 bytes because the reader refuses a longer name. The length goes first
            // as 16 bits and no terminator is stored, so "LAYER1" takes 2 + 6 = 8 bytes.
            const std::size_t length = strnlen(layer->m_szName, kMaxNameBytes);
            WriteLE16(f, static_cast<std::uint16_t>(length));
            f.Write(layer->m_szName, length);
        }
        {
            ProgressPart part(0, 10);
            // The two stream formats are not interchangeable: ".rvx" takes Write and ".rvz" takes
            // WriteV2, matching the choice by streamVersion in ReadDocumentFile.
            if ((flags & kFlagEntities) && !(full ? m_elemList.Write(f) : m_elemList.WriteV2(f))) {
                ShowCannotSave();
                return 0;
            }
        }
        // The first page starts here. For a ".rvx" with a single layer "LAYER1" and no entities
        // that is 364 + 8 = 372, which then replaces the 8 at byte 4.
        const std::int64_t first = f.GetPosition();
        // TIFF offsets have 32 bits, so a larger position cannot be stored. The exception is
        // caught below and ends in the usual message that the file cannot be saved.
        if (first > 0xFFFFFFFFll) throw FileError(FileError::Write, path, EFBIG);
        f.Seek(4, FileObject::Begin);
        WriteLE32(f, static_cast<std::uint32_t>(first));
        f.Seek(0, FileObject::End);
        for (int i = 0; i < n; ++i) {
            // On entry next is the place where this page begins; after WriteDibTiffFile it is the
            // place of the page's link field, which is filled in below.
            std::uint32_t next = static_cast<std::uint32_t>(f.GetPosition());
            // The entities take the first 10 percent and the layers share the other 90. With three
            // layers the parts are 10 to 40, 40 to 70 and 70 to 100.
            ProgressPart part(10 + 90 * i / n, 10 + 90 * (i + 1) / n);
            MonoBitmapInfo info;
            std::vector<std::uint8_t> bits;
            if (!CreateLayerDibFor(i, &info, &bits, 4, 0, 0)) {
                ShowCannotSave();
                return 0;
            }
            const std::array<std::uint8_t, 48> dib = PackMonoBitmapInfo(info);
            // Returns without a message because WriteDibTiffFile has already reported its failure;
            // WriteCompanion treats the same case as PageWrite::Reported.
            if (!WriteDibTiffFile(f, &next, dib.data(), bits.data(), m_dDpiX, m_dDpiY, 4, 0)) return 0;
            std::vector<std::uint8_t>().swap(bits);
            // The end of this page is where the next one will start, so it becomes the link. The
            // last page gets 0, which ends the chain in a TIFF file. The seek back to the end is
            // essential: the next pass takes its start from the file position, which must equal
            // the link just written.
            const std::int64_t end = f.GetLength();
            f.Seek(next, FileObject::Begin);
            WriteLE32(f, i + 1 < n ? static_cast<std::uint32_t>(end) : 0u);
            f.Seek(0, FileObject::End);
        }
        out.Commit();
        // Reached only after Commit. Exceptions from writing and from running out of memory both
        // fall through to the message below.
        return 1;
    } catch (const FileError&) {
    } catch (const std::bad_alloc&) {
    }
    ShowCannotSave();
    return 0;
}

// --- reading ".rvx" and ".rvz"

int CSdrDoc::ReadRvx(const char* path) {
    // Accepts both drawing formats: the version in the file decides, not the extension.
    // OnOpenDocument therefore calls this for ".rvz" as well as ".rvx".
    PosixFile file;
    if (!OpenForReading(path, file)) return 0;
    try {
        std::int32_t version = 0;
        // Nothing where the version stands: a damaged file, not a new drawing.
        if (!ReadInt32At(file, 8, &version)) {
            ShowBadHeader();
            return 0;
        }
        // Another version is left to ReadRvz, which either knows it or reports a bad header. The
        // file is closed first because ReadRvz opens the path afresh.
        if (version != kRvx && version != kRvx2000) {
            file.Close();
            return ReadRvz(path);
        }
        return ReadDocumentFile(file, path, version);
    } catch (const FileError&) {
        ShowCannotOpen();
        return 0;
    }
}

int CSdrDoc::ReadRvz(const char* path) {
    PosixFile file;
    if (!OpenForReading(path, file)) return 0;
    try {
        std::int32_t version = 0;
        if (!ReadInt32At(file, 8, &version) || (version != kRvz && version != kRvz2000)) {
            ShowBadHeader();
            return 0;
        }
        return ReadDocumentFile(file, path, version);
    } catch (const FileError&) {
        ShowCannotOpen();
        return 0;
    }
}

// Reads in the order of the file: header, names, entity stream. The dots per inch, the scale and
// the layers are assigned after those three have succeeded. The pages come last and are loaded
// through the path, not through this open file.
int CSdrDoc::ReadDocumentFile(FileObject& file, const char* path, int version) {
    // kRvz2000 is a mixed case: it has the long header with the survey fields, but its entity
    // stream is in the older format read by ReadV2.
    const std::size_t size = version == kRvz ? kRvzHeaderSize : kRvxHeaderSize;
    const int streamVersion = version == kRvx || version == kRvx2000 ? 3 : 2;
    const std::int64_t length = file.GetLength();
    if (length < static_cast<std::int64_t>(size)) {
        ShowBadHeader();
        return 0;
    }
    std::vector<std::uint8_t> b(size);
    file.Seek(0, FileObject::Begin);
    file.ReadExact(b.data(), b.size());

    FileHeader h;
    h.version = version;
    h.flags = GetLE32(&b[12]) & (kFlagEntities | kFlagRaster);
    h.dpiX = GetLEDouble(&b[16]);
    h.dpiY = GetLEDouble(&b[24]);
    h.width = GetLEDouble(&b[32]);
    h.height = GetLEDouble(&b[40]);
    h.scaleNum = GetI32(b, 48);
    h.scaleDen = GetI32(b, 52);
    h.layers = GetI32(b, 56);
    // Needed only when the raster flag is set. It must lie past the 8-byte TIFF header and leave
    // at least the 2 bytes of a page directory's entry count. The stored width and height are
    // checked in the opposite case, when the layers will be created from them.
    const std::uint32_t firstPage = GetLE32(&b[4]);
    // Values no drawing can hold are refused before anything is allocated.
    if (h.layers < 1 || h.layers > kMaxLayers || !ScanResolution(h.dpiX) || !ScanResolution(h.dpiY) ||
        h.scaleNum <= 0 || h.scaleDen <= 0 ||
        ((h.flags & kFlagRaster) && (firstPage < 8 || firstPage > length - 2)) ||
        (!(h.flags & kFlagRaster) && (!UsableSize(h.width) || !UsableSize(h.height)))) {
        ShowBadHeader();
        return 0;
    }
    // Every layer's size comes from the file: all the layers together must
    // fit the raster kit's limits before the first is made.
    if (!LayersFromFileFit(h, path)) {
        ShowBadHeader();
        return 0;
    }
    // Must follow the check of the layer count, since the count bounds the writes into the fixed
    // colours array.
    for (int i = 0; i < h.layers; ++i) h.colours[i] = GetI32(b, 60 + 4 * static_cast<std::size_t>(i));
    if (size == kRvxHeaderSize) {
        h.hasSurvey = true;
        h.surveyOrigin = {GetI32(b, 316), GetI32(b, 320)};
        h.xform = {GetLEDouble(&b[324]), GetLEDouble(&b[332]), GetLEDouble(&b[340]), GetI32(b, 348)};
        h.gridX = GetI32(b, 352);
        h.gridY = GetI32(b, 356);
        h.gridShown = GetI32(b, 360);
    }
    h.names.reserve(static_cast<std::size_t>(h.layers));
    for (int i = 0; i < h.layers; ++i) {
        // Both the 2-byte length and the name itself are checked against what is left of the file,
        // so a cut-off name table is reported as a bad header instead of a read error.
        if (file.Remaining() < 2) {
            ShowBadHeader();
            return 0;
        }
        const std::uint16_t n = ReadLE16(file);
        if (n > kMaxNameBytes || file.Remaining() < n) {
            ShowBadHeader();
            return 0;
        }
        std::string name(n, '\0');
        file.ReadExact(name.data(), n);
        h.names.push_back(std::move(name));
    }
    if (h.flags & kFlagEntities) {
        int ok = 0;
        // Caught here and not by the caller, so that a damaged entity stream gets the message
        // about vector data instead of the general one about opening.
        try {
            ok = streamVersion == 3 ? m_elemList.Read(file) : m_elemList.ReadV2(file);
        } catch (const FileError&) {
        } catch (const std::bad_alloc&) {
        }
        if (!ok) {
            ShowCannotReadVectors();
            return 0;
        }
    }

    m_dDpiX = h.dpiX;
    m_dDpiY = h.dpiY;
    // Derives the dots per millimetre from the resolution, so it has to follow the two assignments
    // above.
    ComputeDotsPerMm();
    m_nScaleNum = h.scaleNum;
    m_nScaleDen = h.scaleDen;
    if (h.hasSurvey) {
        m_ptSurveyOrigin = h.surveyOrigin;
        m_surveyXform = h.xform;
        m_nGridX = h.gridX;
        m_nGridY = h.gridY;
        m_bGridShown = h.gridShown;
    }
    // The raster goes first because it replaces the layer list that the names and colours are
    // applied to. The names are applied even if it failed, and the saved result is still returned.
    const int result = ApplyRaster(h, path);
    ApplyNames(h);
    return result;
}

// The layers ApplyRaster makes: the header's count of the stored size, or
// the pages (one when the file is not multi-page) and the header's count, all
// of the largest page's size.
bool CSdrDoc::LayersFromFileFit(const FileHeader& h, const char* path) {
    if (!(h.flags & kFlagRaster)) return LayersFit(h.layers, h.width, h.height);
    TiffPageLayout layout = GetTiffPageLayout(path);
    // A file that is not multi-page is loaded by ApplyRaster as a single layer, so one page is
    // what has to fit.
    if (!IsMultiPageTiff(path)) layout.pages = 1;
    // No page loads: the missing layers may take the header's size.
    if (layout.width <= 0) {
        layout.width = h.width;
        layout.height = h.height;
    }
    // With no usable size ApplyRaster does not create bitmaps for the missing layers, so there is
    // nothing to measure.
    if (!UsableSize(layout.width) || !UsableSize(layout.height)) return true;
    // The larger count matters because pages are loaded before surplus ones are removed. Five
    // pages with a header count of three are checked as five; two pages with a count of four are
    // checked as four.
    return LayersFit(std::max(layout.pages, h.layers), layout.width, layout.height);
}

// Leaves the document with the header's number of layers, even when it returns 0 because pages
// were missing, surplus or unreadable. The exception is a failed BuildLayers, which returns at
// once.
int CSdrDoc::ApplyRaster(const FileHeader& h, const char* path) {
    const int n = h.layers;
    if (!(h.flags & kFlagRaster)) {
        if (BuildLayers(n, h.width, h.height) != n) {
            ShowCannotReadRaster();
            return 0;
        }
        return 1;
    }
    bool ok = false;
    if (IsMultiPageTiff(path)) {
        int failed = 0;
        ok = ReadTiffPages(path, h.colours, &failed) && failed == 0;
    } else {
        std::vector<LayerPtr> one;
        one.push_back(MakeLayer());
        ok = one.front()->Load(path) != 0;
        ReplaceLayers(std::move(one));
    }
    // Pages missing or to spare: the table still gets the header's layers.
    if (GetLayerCount() != n) {
        ok = false;
        while (GetLayerCount() > n) TakeLayer(GetLayerCount() - 1);
        double width = h.width, height = h.height;
        // New blank layers take the first loaded layer's size, so that they match the sheet; the
        // header's size serves if there is no layer at all.
        if (const CRasterLayer* first = GetLayer(0)) first->GetPixelSize(&width, &height);
        while (GetLayerCount() < n) {
            LayerPtr layer = MakeLayer();
            if (UsableSize(width) && UsableSize(height)) layer->Create(width, height, m_dDpiX, m_dDpiY);
            InsertLayer(GetLayerCount(), std::move(layer));
        }
        // The list has changed length, so the former current index might no longer exist.
        m_nCurLayer = 0;
    }
    if (!ok) ShowCannotReadRaster();
    return ok ? 1 : 0;
}

void CSdrDoc::ApplyNames(const FileHeader& h) {
    // Bounded by both counts, because a failed BuildLayers can leave fewer layers than the header
    // names.
    for (int i = 0; i < h.layers && i < GetLayerCount(); ++i) {
        CRasterLayer* layer = GetLayer(i);
        const std::string& stored = h.names[static_cast<std::size_t>(i)];
        // A stored "AB", zero byte, "CD" becomes "AB". A name that begins with a zero byte becomes
        // empty and gets the default, such as LAYER3 for index 2.
        const std::string name(stored.c_str());  // up to an embedded terminator
        if (name.empty()) {
            std::snprintf(layer->m_szName, sizeof layer->m_szName, "LAYER%d", i + 1);
        } else {
            // Fits because ReadDocumentFile refused names above 40 bytes: 40 bytes and the
            // terminator fill the 41 of m_szName.
            std::copy(name.begin(), name.end(), layer->m_szName);
            layer->m_szName[name.size()] = '\0';
            // Compared without regard to case. If several layers carry the same contour name, the
            // last one is kept.
            if (EqualsIgnoreCase(name, MainContourName())) m_nMainContourLayer = i;
            if (EqualsIgnoreCase(name, IndexContourName())) m_nIndexContourLayer = i;
        }
        layer->m_nColor = h.colours[i];
    }
}

// --- ".rvd" and its companion

int CSdrDoc::WriteRvd(const char* path) {
    if (ClearSelection(0)) {
        m_undo.Clear();
        UpdateAllViews(nullptr);
    }
    const CRasterLayer* active = GetActiveLayer();
    if (!path || !*path || !active) {
        ShowCannotSave();
        return 0;
    }
    std::uint32_t flags = 0;
    if (!m_elemList.IsEmpty(1)) flags |= kFlagEntities;
    for (const LayerPtr& layer : m_layers)
        if (!layer->IsEmpty()) flags |= kFlagRaster;

    std::vector<std::uint8_t> h(kRvdHeaderSize, 0);
    PutI32(h, 0, kRvd);
    PutLE32(&h[4], flags);
    const std::string companionPath = RvrCompanionPath(path);
    if (flags & kFlagRaster) {
        // The document itself named ".rvr": its companion would be itself.
        if (companionPath == path) {
            ShowCannotSave();
            return 0;
        }
        PutCompanionName(&h[8], FileNameOfPath(companionPath));
    }
    // The companion's first page has the first layer's size.
    double width = 0, height = 0;
    ((flags & kFlagRaster) ? GetLayer(0) : active)->GetPixelSize(&width, &height);
    PutLEDouble(&h[264], m_dDpiX);
    PutLEDouble(&h[272], m_dDpiY);
    PutLEDouble(&h[280], width);
    PutLEDouble(&h[288], height);
    PutI32(h, 296, m_nScaleNum);
    PutI32(h, 300, m_nScaleDen);

    try {
        // Created only when there is raster to save, and kept alive until the document file is
        // ready too. If rendering the companion fails, the function returns before a temporary
        // file for path has been made.
        std::unique_ptr<AtomicFile> companion;
        if (flags & kFlagRaster) {
            companion = std::make_unique<AtomicFile>(companionPath);
            ProgressPart part(0, 90);
            if (!ReportCompanion(WriteCompanion(companion->File()))) return 0;
        }
        AtomicFile out(path);
        out.File().Write(h.data(), h.size());
        if ((flags & kFlagEntities) && !m_elemList.WriteBody(out.File())) {
            ShowCannotSave();
            return 0;
        }
        if (companion)
            CommitBoth(*companion, out);
        else
            out.Commit();
        return 1;
    } catch (const FileError&) {
    } catch (const std::bad_alloc&) {
    }
    ShowCannotSave();
    return 0;
}

int CSdrDoc::WriteRvr(const char* path) {
    if (!path || !*path) {
        ShowCannotSave();
        return 0;
    }
    SaveProgress progress(path);
    try {
        AtomicFile out(path);
        if (!ReportCompanion(WriteCompanion(out.File()))) return 0;
        out.Commit();
        return 1;
    } catch (const FileError&) {
    } catch (const std::bad_alloc&) {
    }
    ShowCannotSave();
    return 0;
}

// Shows the message that belongs to each kind of failure and returns 1 for Ok alone. Reported
// stays silent because the user has already seen a message.
int CSdrDoc::ReportCompanion(PageWrite result) {
    switch (result) {
    case PageWrite::Ok: return 1;
    case PageWrite::RenderFailed: ShowCannotSave(); break;
    case PageWrite::ImportFailed: ShowImportFailed(); break;
    case PageWrite::ExportFailed: ShowExportFailed(); break;
    case PageWrite::Reported: break;
    }
    return 0;
}

// Builds the first page in memory, passes it through the raster kit into file, then lets
// AppendLayerPages add the other layers. It shows no message of its own for the failures it names;
// the caller hands the result to ReportCompanion.
CSdrDoc::PageWrite CSdrDoc::WriteCompanion(FileObject& file) {
    TPicture* picture = nullptr;
    // The first layer's share of the progress: with four layers it covers 0 to 25 and the rest 25
    // to 100.
    const int first = 100 / GetLayerCount();
    {
        ProgressPart part(0, first);
        MonoBitmapInfo info;
        std::vector<std::uint8_t> bits;
        if (!CreateLayerDibFor(0, &info, &bits, 4, 0, 1)) return PageWrite::RenderFailed;
        const std::array<std::uint8_t, 48> dib = PackMonoBitmapInfo(info);
        MemoryFile page;
        // A minimal TIFF header whose first-page offset is 8, the byte right after it. The
        // variable at has to start with the same value, since the page is written there.
        const std::uint8_t head[8] = {'I', 'I', 42, 0, 8, 0, 0, 0};
        page.Write(head, sizeof head);
        std::uint32_t at = 8;
        if (!WriteDibTiffFile(page, &at, dib.data(), bits.data(), m_dDpiX, m_dDpiY, 4, 0)) return PageWrite::Reported;
        // Releases the bitmap before the import, so that it is not held in memory alongside the
        // picture the raster kit decodes.
        std::vector<std::uint8_t>().swap(bits);
        // The raster kit writes the page again in its own TIFF form.
        page.Seek(0, FileObject::Begin);
        // The error number is global to the raster kit, so a value left by an earlier call would
        // make a good import look failed. An import can also return a picture and still set an
        // error; that picture has to be freed.
        rastErrorNumber = 0;
        picture = rastImportImage(page, RAST_FMT_TIFF);
        if (!picture || rastErrorNumber != 0) {
            if (picture) rastFreeImage(picture);
            return PageWrite::ImportFailed;
        }
    }
    const int exported = rastExportImage(file, picture, RAST_FMT_TIFF);
    // Freed before the result is tested, so both outcomes have released the picture.
    rastFreeImage(picture);
    if (!exported) return PageWrite::ExportFailed;
    ProgressPart rest(first, 100);
    return GetLayerCount() > 1 ? AppendLayerPages(file) : PageWrite::Ok;
}

int CSdrDoc::ReadRvd(const char* path) {
    PosixFile file;
    if (!OpenForReading(path, file)) return 0;
    try {
        std::int32_t version = 0;
        if (!ReadInt32At(file, 0, &version) || (version != kRvd && version != kRvd1996)) {
            ShowBadHeader();
            return 0;
        }
        const std::size_t size = version == kRvd ? kRvdHeaderSize : kRvd1996HeaderSize;
        if (file.GetLength() < static_cast<std::int64_t>(size)) {
            ShowBadHeader();
            return 0;
        }
        std::vector<std::uint8_t> b(size);
        file.Seek(0, FileObject::Begin);
        file.ReadExact(b.data(), b.size());
        const std::uint32_t flags = GetLE32(&b[4]) & (kFlagEntities | kFlagRaster);
        const double dpiX = GetLEDouble(&b[264]), dpiY = GetLEDouble(&b[272]);
        const double height = GetLEDouble(&b[288]);
        // The 1996 header does not supply a width here: the height is used for both sides. Its 296
        // bytes end right after the height, so the scale is taken as 1:1 instead of reading past
        // the buffer.
        const double width = version == kRvd ? GetLEDouble(&b[280]) : height;
        const std::int32_t num = version == kRvd ? GetI32(b, 296) : 1;
        const std::int32_t den = version == kRvd ? GetI32(b, 300) : 1;
        // The stored size is checked only when a blank layer will be created from it. With the
        // raster flag set, the size comes from the companion.
        if (!ScanResolution(dpiX) || !ScanResolution(dpiY) || num <= 0 || den <= 0 ||
            (!(flags & kFlagRaster) && (!UsableSize(width) || !UsableSize(height) || !LayersFit(1, width, height)))) {
            ShowBadHeader();
            return 0;
        }
        if (flags & kFlagEntities) {
            int ok = 0;
            try {
                // Relies on the file position: reading the header from 0 has left it exactly where
                // the entity body starts, so nothing may move it in between.
                ok = m_elemList.ReadBody(file);
            } catch (const FileError&) {
            } catch (const std::bad_alloc&) {
            }
            if (!ok) {
                ShowCannotReadVectors();
                return 0;
            }
        }
        file.Close();

        m_dDpiX = dpiX;
        m_dDpiY = dpiY;
        ComputeDotsPerMm();
        m_nScaleNum = num;
        m_nScaleDen = den;
        std::vector<LayerPtr> one;
        // This header has no layer count and no names, so one layer is made and called LAYER1.
        one.push_back(MakeLayer());
        CRasterLayer& layer = *one.front();
        int result = 1;
        if (flags & kFlagRaster) {
            result = layer.Load(RvrCompanionPath(path).c_str());
        } else {
            result = layer.Create(width, height, m_dDpiX, m_dDpiY);
        }
        std::strcpy(layer.m_szName, "LAYER1");
        // The layer is put in place even if loading failed. The return value of 0 tells
        // OnOpenDocument to drop the layers again.
        ReplaceLayers(std::move(one));
        if (!result) ShowCannotReadRaster();
        return result ? 1 : 0;
    } catch (const FileError&) {
        ShowCannotOpen();
        return 0;
    }
}

void CSdrDoc::ReplaceLayers(std::vector<LayerPtr> layers) {
    // The index is reset along with the list, because the old one may lie beyond the end of a
    // shorter list.
    m_layers = std::move(layers);
    m_nCurLayer = 0;
}

}  // namespace tw::document
