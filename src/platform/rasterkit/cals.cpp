// CALS raster type 1: a 2048-byte header of sixteen 128-byte ASCII records
// ("name: value", padded with spaces), then one CCITT G4 stream of the whole
// picture. rorient gives the directions, counter-clockwise from the sheet's
// x axis, in which the stored pels of a line and the lines advance: the
// common "000,270" is the upright picture; the others are turned or
// mirrored back to it here.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "platform/fileio/file.h"
#include "platform/rasterkit/internal/formats.h"
#include "platform/rasterkit/internal/store.h"

namespace rastkit {

namespace {

constexpr std::size_t kHeader = 2048;
constexpr std::size_t kRecord = 128;

constexpr std::string_view kRecordNames[] = {"srcdocid", "dstdocid", "txtfilid", "figid",   "srcgph", "doccls",
                                             "docls",    "rtype",    "rorient",  "rpelcnt", "rdensty", "notes",
                                             "version"};

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\0' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0' || s.back() == '\t' || s.back() == '\r' ||
                          s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// The record name at the start of a record ("" when it has none).
std::string RecordName(std::string_view record) {
    std::size_t colon = record.find(':');
    if (colon == std::string_view::npos || colon > 16) return {};
    std::string name(Trim(record.substr(0, colon)));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// Decimal number of at most 9 digits; false when value holds anything else.
bool Number(std::string_view s, long* value) {
    s = Trim(s);
    if (s.empty() || s.size() > 9) return false;
    long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    *value = v;
    return true;
}

bool Pair(std::string_view s, long* first, long* second) {
    std::size_t comma = s.find(',');
    return comma != std::string_view::npos && Number(s.substr(0, comma), first) && Number(s.substr(comma + 1), second);
}

struct CalsHeader {
    bool typeSeen = false, sizeSeen = false;
    long type = 0;
    long width = 0, height = 0;
    long pelPath = 0, lineProgression = 270;
    long density = 0;
};

// 10 for a header of another raster type, 11 for a damaged one.
int ParseHeader(const std::uint8_t* head, CalsHeader& h) {
    for (std::size_t at = 0; at < kHeader; at += kRecord) {
        std::string_view record(reinterpret_cast<const char*>(head + at), kRecord);
        std::string name = RecordName(record);
        if (name.empty()) continue;
        std::string_view value = Trim(record.substr(record.find(':') + 1));
        if (name == "rtype") {
            if (!Number(value, &h.type)) return RAST_ERR_BAD_FILE;
            h.typeSeen = true;
        } else if (name == "rpelcnt") {
            if (!Pair(value, &h.width, &h.height)) return RAST_ERR_BAD_FILE;
            h.sizeSeen = true;
        } else if (name == "rorient") {
            if (!Pair(value, &h.pelPath, &h.lineProgression)) return RAST_ERR_BAD_FILE;
        } else if (name == "rdensty") {
            long d = 0;
            // "NONE" or no number: the program's default.
            if (Number(value, &d)) h.density = d;
        }
    }
    if (h.typeSeen && h.type != 1) return RAST_ERR_NOT_AVAILABLE;
    if (!h.sizeSeen || h.width <= 0 || h.height <= 0) return RAST_ERR_BAD_FILE;
    auto right = [](long a) { return a == 0 || a == 90 || a == 180 || a == 270; };
    if (!right(h.pelPath) || !right(h.lineProgression) || (h.pelPath - h.lineProgression) % 180 == 0)
        return RAST_ERR_BAD_FILE;
    return 0;
}

}  // namespace

bool LooksLikeCals(const std::uint8_t* head, std::size_t n) {
    if (n < kRecord) return false;
    std::string name = RecordName(std::string_view(reinterpret_cast<const char*>(head), kRecord));
    return std::find(std::begin(kRecordNames), std::end(kRecordNames), name) != std::end(kRecordNames);
}

bool ReadCals(tw::FileObject& file, const FileProgress& progress, ImportResult& out, int* error) {
    try {
        std::int64_t length = file.GetLength();
        std::uint8_t head[kHeader];
        if (length < static_cast<std::int64_t>(kHeader)) {
            *error = RAST_ERR_BAD_FILE;
            return false;
        }
        file.Seek(0, tw::FileObject::Begin);
        file.ReadExact(head, kHeader);
        CalsHeader h;
        if (int e = ParseHeader(head, h)) {
            *error = e;
            return false;
        }
        // Stored lines run along the pel path; a vertical pel path stores
        // the sheet's columns, turned back here by a transpose.
        bool across = h.pelPath == 90 || h.pelPath == 270;
        std::uint64_t picture = PictureBytes(static_cast<std::uint64_t>(h.height), static_cast<std::uint64_t>(h.width));
        if (int e = across ? CheckImport(h.width, h.height, {picture}) : CheckImport(h.width, h.height, {})) {
            *error = e;
            return false;
        }
        // Every G4 row takes a bit at least: a header may not promise more
        // rows than its data can hold.
        if (static_cast<std::uint64_t>(h.height) > static_cast<std::uint64_t>(length - 2048) * 8 + 8) {
            *error = RAST_ERR_BAD_FILE;
            return false;
        }
        bool flipRows, flipColumns;
        if (!across) {
            flipColumns = h.pelPath == 180;
            flipRows = h.lineProgression == 90;
        } else {
            // Before the transpose a stored line is a picture row: mirroring
            // it mirrors the sheet's y, mirroring the rows its x.
            flipColumns = h.pelPath == 90;
            flipRows = h.lineProgression == 180;
        }
        if (!DecodeFaxPicture(file, static_cast<std::int64_t>(kHeader), length, static_cast<std::uint32_t>(h.width),
                              static_cast<std::uint32_t>(h.height), FaxCoding::G4, flipRows, flipColumns, progress,
                              out, error))
            return false;
        if (across && !MirrorDiagonalTPicture(out.picture)) {
            *error = RAST_ERR_NO_MEMORY;
            return false;
        }
        TPicture* p = out.picture;
        double dpi = h.density > 0 && h.density < 100000 ? static_cast<double>(h.density) : 0.0;
        p->rowDpi = p->columnDpi = static_cast<float>(dpi);
        out.info.format = RAST_FMT_CALS_G4;
        out.info.width = p->columns;
        out.info.height = p->rows;
        out.info.rowDpi = out.info.columnDpi = dpi;
        out.info.compression = 4;  // as TIFF names CCITT G4
        return true;
    } catch (const tw::FileError&) {
        *error = RAST_ERR_BAD_FILE;
    } catch (const std::bad_alloc&) {
        *error = RAST_ERR_NO_MEMORY;
    }
    return false;
}

bool WriteCals(tw::FileObject& file, const TPicture* image, const FileProgress& progress, int* error) {
    if (image->rows <= 0 || image->columns <= 0 || image->rows > 999999 || image->columns > 999999) {
        *error = RAST_ERR_SIZE;
        return false;
    }
    double dpi = image->columnDpi > 0 ? image->columnDpi : image->rowDpi;
    long density = dpi > 0 && dpi < 9999.5 ? std::lround(dpi) : 200;
    char head[kHeader];
    std::memset(head, ' ', sizeof head);
    char records[11][kRecord + 1];
    std::snprintf(records[0], kRecord + 1, "srcdocid: NONE");
    std::snprintf(records[1], kRecord + 1, "dstdocid: NONE");
    std::snprintf(records[2], kRecord + 1, "txtfilid: NONE");
    std::snprintf(records[3], kRecord + 1, "figid: NONE");
    std::snprintf(records[4], kRecord + 1, "srcgph: NONE");
    std::snprintf(records[5], kRecord + 1, "doccls: NONE");
    std::snprintf(records[6], kRecord + 1, "rtype: 1");
    std::snprintf(records[7], kRecord + 1, "rorient: 000,270");
    std::snprintf(records[8], kRecord + 1, "rpelcnt: %06d,%06d", image->columns, image->rows);
    std::snprintf(records[9], kRecord + 1, "rdensty: %04ld", density);
    std::snprintf(records[10], kRecord + 1, "notes: NONE");
    for (int i = 0; i < 11; ++i) std::memcpy(head + i * kRecord, records[i], std::strlen(records[i]));
    try {
        file.Write(head, sizeof head);
        bool ok;
        EncodeFaxPicture(file, image, FaxCoding::G4, progress, error, &ok);
        return ok;
    } catch (const tw::FileError&) {
        *error = RAST_ERR_IO;
    } catch (const std::bad_alloc&) {
        *error = RAST_ERR_NO_MEMORY;
    }
    return false;
}

}  // namespace rastkit
