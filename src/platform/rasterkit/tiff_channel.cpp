// libtiff client procedures over a FileObject and the message handlers.
#include "platform/rasterkit/internal/tiff_channel.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/fileio/file.h"

namespace rastkit {

namespace {

// The C++ exceptions of the file object must not unwind through libtiff's C frames, so each
// callback that touches the file catches FileError and returns a failure value instead. A short
// count is passed on as it is, for libtiff to judge.
tmsize_t ChannelRead(thandle_t h, void* buf, tmsize_t n) {
    auto* c = static_cast<TiffChannel*>(h);
    try {
        return static_cast<tmsize_t>(c->file->Read(buf, static_cast<std::size_t>(n)));
    } catch (const tw::FileError&) {
        return -1;
    }
}

tmsize_t ChannelWrite(thandle_t h, void* buf, tmsize_t n) {
    auto* c = static_cast<TiffChannel*>(h);
    try {
        c->file->Write(buf, static_cast<std::size_t>(n));
        return n;
    } catch (const tw::FileError&) {
        return -1;
    }
}

toff_t ChannelSeek(thandle_t h, toff_t off, int whence) {
    auto* c = static_cast<TiffChannel*>(h);
    try {
        std::int64_t pos;
        if (whence == SEEK_SET) {
            // off is unsigned and may come from a corrupt directory; anything that would push base
            // + off past the signed 64-bit range is refused before the addition.
            if (off > static_cast<toff_t>(std::numeric_limits<std::int64_t>::max() - c->base)) return static_cast<toff_t>(-1);
            pos = c->file->Seek(c->base + static_cast<std::int64_t>(off), tw::FileObject::Begin);
        } else if (whence == SEEK_CUR) {
            pos = c->file->Seek(static_cast<std::int64_t>(off), tw::FileObject::Current);
        } else {
            pos = c->file->Seek(static_cast<std::int64_t>(off), tw::FileObject::End);
        }
        // libtiff sees offsets relative to base: with base 100, a seek to 8 goes to 108 and
        // reports 8.
        return static_cast<toff_t>(pos - c->base);
    } catch (const tw::FileError&) {
        return static_cast<toff_t>(-1);
    }
}

// The file belongs to the caller of ReadTiff, so closing the TIFF leaves it open.
int ChannelClose(thandle_t) { return 0; }

toff_t ChannelSize(thandle_t h) {
    auto* c = static_cast<TiffChannel*>(h);
    try {
        return static_cast<toff_t>(c->file->GetLength() - c->base);
    } catch (const tw::FileError&) {
        return 0;
    }
}

int ChannelError(TIFF*, void* user, const char*, const char* fmt, va_list ap) {
    auto* c = static_cast<TiffChannel*>(user);
    // Only the first message is kept. ReadPage treats a non-empty error as damage, hence the
    // fallback text when formatting yields nothing.
    if (c->error.empty()) {
        char text[256];
        std::vsnprintf(text, sizeof text, fmt, ap);
        c->error = text[0] ? text : "libtiff error";
    }
    // Nonzero tells libtiff the message is handled, so its global handler is not called.
    return 1;
}

int ChannelWarning(TIFF*, void* user, const char* module, const char*, va_list) {
    auto* c = static_cast<TiffChannel*>(user);
    // Directory warnings (unknown tags and the like) are harmless; a
    // decoder's warning means the image data is damaged.
    if (c->decoding && module && (std::strncmp(module, "Fax", 3) == 0 || std::strcmp(module, "JPEGLib") == 0))
        c->dataWarning = true;
    return 1;
}

}  // namespace

// ch is both client handle and handler argument, so it must stay in place and outlive the returned
// TiffPtr; ReadTiff declares it first for that order of destruction.
TiffPtr OpenTiff(TiffChannel& ch, const char* mode) {
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    if (!opts) return nullptr;
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, kLibtiffMaxAlloc);
    TIFFOpenOptionsSetErrorHandlerExtR(opts, ChannelError, &ch);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, ChannelWarning, &ch);
    TIFF* t = TIFFClientOpenExt(ch.file->GetFilePath().c_str(), mode, &ch, ChannelRead, ChannelWrite, ChannelSeek,
                                ChannelClose, ChannelSize, nullptr, nullptr, opts);
    TIFFOpenOptionsFree(opts);
    return TiffPtr(t);
}

}  // namespace rastkit
