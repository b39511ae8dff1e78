// TIFF pages from 1-bit DIBs: layout, directory, raw or coded strips.
#include "exchange/tiff_writer.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <limits>
#include <exception>
#include <mutex>
#include <new>

#include "exchange/fax_encoder.h"
#include "platform/gdi/parallel.h"
#include "platform/fileio/atomic_file.h"
#include "platform/fileio/file.h"
#include "platform/fileio/sync_behind.h"
#include "platform/message/message_sink.h"

namespace {

constexpr std::uint32_t kSmallImage = 32768;
constexpr int kStripOffsetsEntry = 6;     // index of tag 273 in the directory
constexpr int kStripByteCountsEntry = 9;  // index of tag 279

void ShowError(unsigned id, const char* text) {
    tw::message::CurrentSink().Show({id, text, tw::message::MB_OK | tw::message::MB_ICONERROR, {}});
}
void ShowUnsupported() { ShowError(50029, "サポートされていないラスターデータです"); }
void ShowCannotSave() { ShowError(50016, "ファイルを保存することができません"); }

std::uint32_t Rational(double dpi) {
    if (!(dpi > 0)) return 0;
    if (dpi >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(dpi);
}

void PutEntry(std::uint8_t* p, std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
    tw::PutLE16(p, tag);
    tw::PutLE16(p + 2, type);
    tw::PutLE32(p + 4, count);
    tw::PutLE32(p + 8, value);
}

// Raised when a page would need offsets beyond 32 bits.
struct TooLarge {};

std::uint32_t Offset(std::uint64_t v) {
    if (v > 0xFFFFFFFFull) throw TooLarge{};
    return static_cast<std::uint32_t>(v);
}

enum class PageResult { Ok, Unsupported, CoderFailed };

// What body answers, or 0 after message 50016 where it could not write.
template <typename Body>
int ReportingWriteFailures(const Body& body) {
    try {
        return body();
    } catch (const tw::FileError&) {
    } catch (const TooLarge&) {
    } catch (const std::bad_alloc&) {
    }
    ShowCannotSave();
    return 0;
}

// The bytes of a row of the page's DIB bits (rows padded to 32 bits).
std::size_t RowStride(const TiffPageLayout& layout) { return (static_cast<std::size_t>(layout.width) + 31) / 32 * 4; }

// A little-endian TIFF whose first directory is at 8.
void WriteFileHeader(tw::FileObject& file) {
    const std::uint8_t header[8] = {'I', 'I', 42, 0, 8, 0, 0, 0};
    file.Write(header, sizeof header);
}

// The coded strips of a page from strip from on, written from file offset
// at on, into offsets and counts. Raises FileError and TooLarge.
PageResult WriteStrips(tw::FileObject& file, const TiffPageLayout& layout, const std::uint8_t* bits,
                       std::uint32_t from, std::uint64_t at, std::vector<std::uint32_t>* offsets,
                       std::vector<std::uint32_t>* counts) {
    if (from >= layout.strips) return PageResult::Ok;
    const std::size_t stride = RowStride(layout);
    const std::uint8_t* end = bits + stride * static_cast<std::size_t>(layout.height);
    // Strips are coded apart, a few dozen at a time on the other cores,
    // while this thread writes the few dozen coded before them, in order.
    const std::size_t capacity = static_cast<std::size_t>(layout.rowsPerStrip) * (layout.width / 8) / 100;
    constexpr std::uint32_t kWave = 64;
    const std::size_t perWave = std::min(kWave, layout.strips - from);
    std::vector<CFaxEncoder> coders[2] = {std::vector<CFaxEncoder>(perWave, CFaxEncoder(capacity)),
                                          std::vector<CFaxEncoder>(perWave, CFaxEncoder(capacity))};
    std::vector<std::size_t> sizes[2] = {std::vector<std::size_t>(perWave), std::vector<std::size_t>(perWave)};
    // The wave from first, coded into set; false when a coder failed.
    auto write = [&](std::uint32_t first, int set) {
        const std::uint32_t n = std::min(kWave, layout.strips - first);
        for (std::uint32_t k = 0; k < n; ++k) {
            const std::size_t size = sizes[set][k];
            if (size == 0) return false;
            file.Write(coders[set][k].GetBuffer(), size);
            (*offsets)[first + k] = Offset(at);
            (*counts)[first + k] = Offset(size);
            at += size;
            Offset(at);
        }
        file.StartWriteBack();
        return true;
    };
    bool coded = true;
    std::exception_ptr failed;
    // One wave more than there are: the last writes what the one before it coded.
    for (std::uint32_t first = from, wave = 0;; first += kWave, ++wave) {
        const int set = static_cast<int>(wave % 2);
        const std::uint32_t n = first < layout.strips ? std::min(kWave, layout.strips - first) : 0;
        tw::gdi::ParallelForAlongside(
            static_cast<int>(n),
            [&](int k) {
                const std::uint32_t i = first + static_cast<std::uint32_t>(k);
                const std::uint32_t rows = i + 1 == layout.strips ? layout.lastStripRows : layout.rowsPerStrip;
                // Fax readers (libtiff among them) decode white runs as 0 bits
                // and only then apply the photometric tag, so the runs of 0
                // bits are coded as white whatever the photometric: the
                // decoded bits equal the DIB's.
                const std::uint8_t* row = end - stride * layout.rowsPerStrip * i;
                sizes[set][static_cast<std::size_t>(k)] = coders[set][static_cast<std::size_t>(k)].EncodeRows(
                    row, layout.width, static_cast<std::int32_t>(rows), 0);
            },
            [&] {
                // The pool's threads must not unwind: a failed write is raised after the wave.
                if (wave == 0 || !coded || failed) return;
                try {
                    coded = write(first - kWave, 1 - set);
                } catch (...) {
                    failed = std::current_exception();
                }
            });
        if (failed) std::rethrow_exception(failed);
        if (!coded) return PageResult::CoderFailed;
        if (n == 0) break;
    }
    return PageResult::Ok;
}

// A page's directory block and strip arrays at base: written before its
// strips, and again once their places are known. Raises TooLarge.
struct Directory {
    TiffPageLayout layout;
    std::uint32_t base;
    std::uint8_t head[kTiffIfdHeadSize];
    std::vector<std::uint32_t> offsets, counts;
    std::vector<std::uint8_t> arrays;

    Directory(const TiffPageLayout& l, std::uint32_t at, double xres, double yres, int compression)
        : layout(l), base(at), arrays(8ull * l.strips) {
        BuildTiffIfd(layout, base, xres, yres, compression, head);
        BuildStripOffsets(layout, base, &offsets, &counts);
        Offset(FirstStrip() + layout.imageSize);
    }
    std::uint64_t FirstStrip() const { return std::uint64_t(base) + kTiffIfdHeadSize + 8ull * layout.strips; }
    // At the file's current place.
    void Write(tw::FileObject& file) {
        for (std::uint32_t i = 0; i < layout.strips; ++i) {
            tw::PutLE32(&arrays[4 * i], offsets[i]);
            tw::PutLE32(&arrays[4 * (layout.strips + i)], counts[i]);
        }
        // One strip: TIFF keeps the value itself in the entry.
        if (layout.strips == 1) {
            tw::PutLE32(head + 2 + 12 * kStripOffsetsEntry + 8, offsets[0]);
            tw::PutLE32(head + 2 + 12 * kStripByteCountsEntry + 8, counts[0]);
        }
        file.Write(head, sizeof head);
        file.Write(arrays.data(), arrays.size());
    }
    void Rewrite(tw::FileObject& file) {
        file.Seek(base, tw::FileObject::Begin);
        Write(file);
    }
};

// Writes the directory block at base and the strips; the file is positioned
// at base by the caller. Raises FileError and TooLarge.
PageResult WritePage(tw::FileObject& file, std::uint32_t base, const std::uint8_t* dib, const std::uint8_t* bits,
                     double xres, double yres, int compression, int negative) {
    TiffPageLayout layout;
    if (!FillTiffHeader(dib, negative, &layout)) return PageResult::Unsupported;
    Directory directory(layout, base, xres, yres, compression);
    directory.Write(file);
    if (compression == 1) {
        const std::size_t stride = RowStride(layout);
        for (std::int32_t r = layout.height - 1; r >= 0; --r) file.Write(bits + stride * r, layout.bytesPerRow);
        return PageResult::Ok;
    }
    const PageResult coded =
        WriteStrips(file, layout, bits, 0, directory.FirstStrip(), &directory.offsets, &directory.counts);
    if (coded != PageResult::Ok) return coded;
    directory.Rewrite(file);
    return PageResult::Ok;
}

}  // namespace

int FillTiffHeader(const std::uint8_t* dib, int negative, TiffPageLayout* layout) {
    if (!dib || !layout) return 0;
    std::uint32_t headerSize = tw::GetLE32(dib);
    std::int32_t width = static_cast<std::int32_t>(tw::GetLE32(dib + 4));
    std::int32_t height = static_cast<std::int32_t>(tw::GetLE32(dib + 8));
    std::uint16_t bitCount = tw::GetLE16(dib + 14);
    if (headerSize < 40 || bitCount != 1 || width <= 0 || height <= 0) return 0;
    TiffPageLayout l;
    l.width = width;
    l.height = height;
    l.bytesPerRow = (static_cast<std::uint32_t>(width) + 7) / 8;
    std::uint64_t size = std::uint64_t(l.bytesPerRow) * static_cast<std::uint32_t>(height);
    if (size > 0xFFFFFFFFull) return 0;
    l.imageSize = static_cast<std::uint32_t>(size);
    std::uint32_t h = static_cast<std::uint32_t>(height);
    if (l.imageSize <= kSmallImage) {
        // Two halves; an odd height puts the extra row in the first strip so
        // that no strip exceeds RowsPerStrip, and one row makes one strip.
        l.rowsPerStrip = (h + 1) / 2;
    } else {
        l.rowsPerStrip = kSmallImage / l.bytesPerRow;
        if (l.rowsPerStrip < 1) l.rowsPerStrip = 1;
    }
    l.strips = (h + l.rowsPerStrip - 1) / l.rowsPerStrip;
    l.lastStripRows = h - l.rowsPerStrip * (l.strips - 1);
    // The first colour entry (blue, green, red) is dark when any component is
    // at most 128.
    const std::uint8_t* entry = dib + headerSize;
    bool dark = entry[0] <= 128 || entry[1] <= 128 || entry[2] <= 128;
    if (!negative)
        l.photometric = dark ? 1 : 0;
    else
        l.photometric = dark ? 0 : 1;
    l.whiteBit = l.photometric == 1 ? 1 : 0;
    *layout = l;
    return 1;
}

void BuildTiffIfd(const TiffPageLayout& l, std::uint32_t base, double xres, double yres, int compression,
                  std::uint8_t* out) {
    std::memset(out, 0, kTiffIfdHeadSize);
    tw::PutLE16(out, 13);
    std::uint8_t* e = out + 2;
    std::uint32_t arrays = base + kTiffIfdHeadSize;
    PutEntry(e + 12 * 0, 254, 4, 1, 0);
    PutEntry(e + 12 * 1, 256, 4, 1, static_cast<std::uint32_t>(l.width));
    PutEntry(e + 12 * 2, 257, 4, 1, static_cast<std::uint32_t>(l.height));
    PutEntry(e + 12 * 3, 258, 3, 1, 1);
    PutEntry(e + 12 * 4, 259, 3, 1, static_cast<std::uint16_t>(compression));
    PutEntry(e + 12 * 5, 262, 3, 1, static_cast<std::uint32_t>(l.photometric));
    PutEntry(e + 12 * 6, 273, 4, l.strips, arrays);
    PutEntry(e + 12 * 7, 277, 3, 1, 1);
    PutEntry(e + 12 * 8, 278, 4, 1, l.rowsPerStrip);
    PutEntry(e + 12 * 9, 279, 4, l.strips, arrays + 4 * l.strips);
    PutEntry(e + 12 * 10, 282, 5, 1, base + 162);
    PutEntry(e + 12 * 11, 283, 5, 1, base + 170);
    PutEntry(e + 12 * 12, 296, 3, 1, 2);
    // base + 158: next directory, 0.
    tw::PutLE32(out + 162, Rational(xres));
    tw::PutLE32(out + 166, 1);
    tw::PutLE32(out + 170, Rational(yres));
    tw::PutLE32(out + 174, 1);
}

void BuildStripOffsets(const TiffPageLayout& l, std::uint32_t base, std::vector<std::uint32_t>* offsets,
                       std::vector<std::uint32_t>* counts) {
    offsets->assign(l.strips, 0);
    counts->assign(l.strips, 0);
    std::uint64_t data = std::uint64_t(base) + kTiffIfdHeadSize + 8ull * l.strips;
    for (std::uint32_t i = 0; i < l.strips; ++i) {
        std::uint32_t rows = i + 1 == l.strips ? l.lastStripRows : l.rowsPerStrip;
        (*offsets)[i] = static_cast<std::uint32_t>(data + std::uint64_t(i) * l.rowsPerStrip * l.bytesPerRow);
        (*counts)[i] = rows * l.bytesPerRow;
    }
}

int WriteDibTiff(const std::string& path, const std::uint8_t* dib, const std::uint8_t* bits, double xres, double yres,
                 int compression, int negative) {
    TiffPageLayout check;
    if (!bits || !FillTiffHeader(dib, negative, &check)) {
        ShowUnsupported();
        return 0;
    }
    return ReportingWriteFailures([&] {
        tw::AtomicFile out(path);
        WriteFileHeader(out.File());
        PageResult r = WritePage(out.File(), 8, dib, bits, xres, yres, compression, negative);
        if (r != PageResult::Ok) return 0;  // the temporary file goes, the target stays
        out.Commit();
        return 1;
    });
}

int WriteDibTiffFile(tw::FileObject& file, std::uint32_t* position, const std::uint8_t* dib, const std::uint8_t* bits,
                     double xres, double yres, int compression, int negative) {
    TiffPageLayout check;
    if (!position || !bits || !FillTiffHeader(dib, negative, &check)) {
        ShowUnsupported();
        return 0;
    }
    std::uint32_t base = *position;
    return ReportingWriteFailures([&] {
        file.Seek(base, tw::FileObject::Begin);
        PageResult r = WritePage(file, base, dib, bits, xres, yres, compression, negative);
        if (r != PageResult::Ok) return 0;  // the caller's file stays open
        *position = base + 158;
        file.Seek(0, tw::FileObject::End);
        return 1;
    });
}

// The file begun, its directory written, and the strips coded and written so far.
struct TiffStreamWriter::Stream {
    Stream(const std::string& path, const TiffPageLayout& layout, const std::uint8_t* bits, int ring, double xres,
           double yres)
        : out(path), directory(layout, 8, xres, yres, 4), bits(bits), ringRows(ring), coded(layout.strips),
          done(std::make_unique<std::atomic<bool>[]>(layout.strips)), at(directory.FirstStrip()) {
        WriteFileHeader(out.File());
        directory.Write(out.File());
    }

    // One bottom-up row past strip i's first (its rows lie together in a
    // ring too: the ring holds whole strips).
    const std::uint8_t* StripEnd(std::uint32_t i) const {
        const std::uint64_t top = std::uint64_t(directory.layout.rowsPerStrip) * i;
        const std::uint64_t rows = ringRows > 0 ? static_cast<std::uint64_t>(ringRows) - top % ringRows
                                                : static_cast<std::uint64_t>(directory.layout.height) - top;
        return bits + RowStride(directory.layout) * rows;
    }

    // Codes strip i, then writes the strips coded up to the first not yet
    // coded. Never throws: a failure is kept for Finish.
    void Code(std::uint32_t i) {
        const TiffPageLayout& l = directory.layout;
        try {
            thread_local CFaxEncoder coder;
            const std::uint32_t rows = i + 1 == l.strips ? l.lastStripRows : l.rowsPerStrip;
            // As WriteStrips codes it.
            const std::size_t size = coder.EncodeRows(StripEnd(i), l.width, static_cast<std::int32_t>(rows), 0);
            if (size == 0) {
                failed = true;
                return;
            }
            coded[i].assign(coder.GetBuffer(), coder.GetBuffer() + size);
            done[i].store(true, std::memory_order_release);
            std::lock_guard<std::mutex> lock(writing);
            for (; written < l.strips && done[written].load(std::memory_order_acquire) && !failed; ++written) {
                std::vector<std::uint8_t> bytes = std::move(coded[written]);
                out.File().Write(bytes.data(), bytes.size());
                directory.offsets[written] = Offset(at);
                directory.counts[written] = Offset(bytes.size());
                at += bytes.size();
                Offset(at);
                taken.store(written + 1 == l.strips ? l.height : (written + 1) * l.rowsPerStrip,
                            std::memory_order_release);
                if ((written + 1) % 64 == 0) out.File().StartWriteBack();
            }
            syncBehind.Written(at);
        } catch (...) {
            std::lock_guard<std::mutex> lock(writing);
            if (!error) error = std::current_exception();
            failed = true;
        }
    }

    tw::AtomicFile out;
    // Synced as it is written: a sheet's file of megabytes, synced whole at
    // the end, waited there about a tenth of its save.
    tw::SyncBehind syncBehind{out.File(), std::uint64_t(1) << 20};
    Directory directory;
    const std::uint8_t* bits;
    const int ringRows;  // 0: the bits hold every row
    std::atomic<std::uint32_t> taken{0};  // rows from the top coded
    std::vector<std::vector<std::uint8_t>> coded;
    std::unique_ptr<std::atomic<bool>[]> done;
    std::atomic<std::uint32_t> next{0};  // the first strip not taken to be coded
    std::mutex writing;
    std::uint32_t written = 0;  // strips written, in order
    std::uint64_t at;           // where the next one goes
    std::atomic<bool> failed{false};
    std::exception_ptr error;
};

TiffStreamWriter::TiffStreamWriter(std::string path, double xResolution, double yResolution)
    : path_(std::move(path)), xResolution_(xResolution), yResolution_(yResolution) {}

TiffStreamWriter::~TiffStreamWriter() = default;

bool TiffStreamWriter::Begin(const MonoBitmapInfo& info, const std::uint8_t* bits, int ringRows) {
    TiffPageLayout layout;
    if (stream_ || !bits || ringRows < 0 || !FillTiffHeader(PackMonoBitmapInfo(info).data(), 0, &layout) ||
        (ringRows > 0 && static_cast<std::uint32_t>(ringRows) % layout.rowsPerStrip != 0))
        return false;
    try {
        stream_ = std::make_unique<Stream>(path_, layout, bits, ringRows, xResolution_, yResolution_);
    } catch (...) {
        stream_.reset();  // Finish writes it all, and tells why it cannot
    }
    return stream_ != nullptr;
}

void TiffStreamWriter::RowsReady(int rows) {
    while (RowsReadyInPart(rows)) {
    }
}

bool TiffStreamWriter::RowsReadyInPart(int rows) {
    if (!stream_) return false;
    Stream& s = *stream_;
    const TiffPageLayout& l = s.directory.layout;
    // The strip of rows [first, last) is ready where last <= rows.
    auto ready = [&](std::uint32_t i) {
        return i < l.strips && !s.failed &&
               std::min<std::uint64_t>(std::uint64_t(i + 1) * l.rowsPerStrip, static_cast<std::uint64_t>(l.height)) <=
                   static_cast<std::uint64_t>(std::max(rows, 0));
    };
    for (std::uint32_t i = s.next.load(); ready(i);) {
        if (s.next.compare_exchange_weak(i, i + 1)) {
            s.Code(i);
            return ready(i + 1);
        }
    }
    return false;
}

int TiffStreamWriter::RowsTaken() const {
    if (!stream_) return 0;
    if (stream_->failed) return std::numeric_limits<int>::max();  // Finish tells why
    return static_cast<int>(stream_->taken.load(std::memory_order_acquire));
}

int TiffStreamWriter::RowsAtOnce(const MonoBitmapInfo& info) const {
    TiffPageLayout layout;
    return FillTiffHeader(PackMonoBitmapInfo(info).data(), 0, &layout) ? static_cast<int>(layout.rowsPerStrip) : 0;
}

int TiffStreamWriter::Finish(const std::uint8_t* dib, const std::uint8_t* bits) {
    if (!stream_) return WriteDibTiff(path_, dib, bits, xResolution_, yResolution_, 4, 0);
    Stream& s = *stream_;
    TiffPageLayout check;
    if ((!bits && !s.failed && s.written < s.directory.layout.strips) || !FillTiffHeader(dib, 0, &check) ||
        check.width != s.directory.layout.width || check.height != s.directory.layout.height) {
        ShowUnsupported();
        return 0;
    }
    return ReportingWriteFailures([&] {
        const bool synced = s.syncBehind.Stop();
        if (s.error) std::rethrow_exception(s.error);
        if (s.failed) return 0;  // a coder had no memory: the temporary file goes, the target stays
        if (!synced) throw tw::FileError(tw::FileError::Write, path_, EIO);
        if (WriteStrips(s.out.File(), s.directory.layout, bits, s.written, s.at, &s.directory.offsets,
                        &s.directory.counts) != PageResult::Ok)
            return 0;
        s.directory.Rewrite(s.out.File());
        s.out.Commit();
        return 1;
    });
}
