// libtiff over a FileObject in append mode.
#include "exchange/tiff_append.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include "exchange/tiff_writer.h"
#include "platform/fileio/file.h"

namespace {

tw::FileObject* FileOf(thandle_t h) { return static_cast<tw::FileObject*>(h); }

tmsize_t ChannelRead(thandle_t h, void* buf, tmsize_t n) {
    try {
        return static_cast<tmsize_t>(FileOf(h)->Read(buf, static_cast<std::size_t>(n)));
    } catch (const tw::FileError&) {
        return -1;
    }
}

tmsize_t ChannelWrite(thandle_t h, void* buf, tmsize_t n) {
    try {
        FileOf(h)->Write(buf, static_cast<std::size_t>(n));
        return n;
    } catch (const tw::FileError&) {
        return -1;
    }
}

toff_t ChannelSeek(thandle_t h, toff_t off, int whence) {
    try {
        if (whence == SEEK_SET) {
            if (off > static_cast<toff_t>(std::numeric_limits<std::int64_t>::max())) return static_cast<toff_t>(-1);
            return static_cast<toff_t>(FileOf(h)->Seek(static_cast<std::int64_t>(off), tw::FileObject::Begin));
        }
        const auto from = whence == SEEK_CUR ? tw::FileObject::Current : tw::FileObject::End;
        return static_cast<toff_t>(FileOf(h)->Seek(static_cast<std::int64_t>(off), from));
    } catch (const tw::FileError&) {
        return static_cast<toff_t>(-1);
    }
}

int ChannelClose(thandle_t) { return 0; }

toff_t ChannelSize(thandle_t h) {
    try {
        return static_cast<toff_t>(FileOf(h)->GetLength());
    } catch (const tw::FileError&) {
        return 0;
    }
}

// libtiff's messages are not for the user: the caller shows its own.
int Quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

struct TiffPageAppender::Impl {
    TIFF* tif = nullptr;
};

TiffPageAppender::TiffPageAppender(tw::FileObject& file) : impl_(std::make_unique<Impl>()) {
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    if (!opts) return;
    TIFFOpenOptionsSetErrorHandlerExtR(opts, Quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, Quiet, nullptr);
    try {
        file.Seek(0, tw::FileObject::Begin);
        impl_->tif = TIFFClientOpenExt(file.GetFilePath().c_str(), "a", &file, ChannelRead, ChannelWrite, ChannelSeek,
                                       ChannelClose, ChannelSize, nullptr, nullptr, opts);
    } catch (const tw::FileError&) {
    }
    TIFFOpenOptionsFree(opts);
}

TiffPageAppender::~TiffPageAppender() { Close(); }

bool TiffPageAppender::IsOpen() const { return impl_->tif != nullptr; }

int TiffPageAppender::Close() {
    if (!impl_->tif) return 0;
    const int flushed = TIFFFlush(impl_->tif);
    TIFFCleanup(impl_->tif);
    impl_->tif = nullptr;
    return flushed ? 1 : 0;
}

int TiffPageAppender::Append(const std::uint8_t* dib, const std::uint8_t* bits, double xres, double yres) {
    TIFF* t = impl_->tif;
    TiffPageLayout l;
    if (!t || !bits || !FillTiffHeader(dib, 0, &l)) return 0;
    const std::uint32_t rowsPerStrip = std::max<std::uint32_t>(1, 32768 / l.bytesPerRow);
    bool ok = TIFFSetField(t, TIFFTAG_SUBFILETYPE, 0) && TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(l.width)) &&
              TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(l.height)) &&
              TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1) && TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1) &&
              TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4) &&
              // The coder codes 0 bits as white: the photometric says which
              // colour that is, as in the program's own writer.
              TIFFSetField(t, TIFFTAG_PHOTOMETRIC, l.photometric) &&
              TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip) &&
              TIFFSetField(t, TIFFTAG_XRESOLUTION, static_cast<float>(xres)) &&
              TIFFSetField(t, TIFFTAG_YRESOLUTION, static_cast<float>(yres)) &&
              TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    if (!ok) return 0;
    const std::size_t stride = (static_cast<std::size_t>(l.width) + 31) / 32 * 4;
    std::vector<std::uint8_t> row(l.bytesPerRow);
    for (std::int32_t y = 0; y < l.height; ++y) {
        const std::uint8_t* stored = bits + stride * static_cast<std::size_t>(l.height - 1 - y);
        std::copy(stored, stored + l.bytesPerRow, row.begin());
        if (TIFFWriteScanline(t, row.data(), static_cast<std::uint32_t>(y), 0) < 0) return 0;
    }
    return TIFFWriteDirectory(t) ? 1 : 0;
}
