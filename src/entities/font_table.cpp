// Document font table.
#include "entities/font_table.h"

#include <cmath>
#include <cstring>

#include "entities/stream_codec.h"
#include "platform/fileio/file.h"
#include "settings/text_style.h"

namespace tw {

namespace {

// The entry form: the LOGFONT without its first three fields.
gdi::LOGFONT EntryOf(const gdi::LOGFONT& lf) {
    // GetLogFont sets height and escapement for each text, so zeroing them here lets one entry
    // serve texts of different size and direction.
    gdi::LOGFONT e = lf;
    e.lfHeight = e.lfWidth = e.lfEscapement = 0;
    return e;
}

// Converts the whole LOGFONT, then skips its first 12 bytes, the three 32-bit fields an entry
// holds as 0; out must have room for the 48 that follow.
void EncodeEntry(const gdi::LOGFONT& e, std::uint8_t* out) {
    std::uint8_t full[gdi::kLogFontBytes];
    gdi::LogFontToBytes(e, full);
    std::memcpy(out, full + 12, CFontTable::kEntryBytes);
}

// The reverse of EncodeEntry: the 12 leading bytes come from the zeroed buffer, so a decoded entry
// has the same form as one made by EntryOf.
gdi::LOGFONT DecodeEntry(const std::uint8_t* in) {
    std::uint8_t full[gdi::kLogFontBytes] = {};
    std::memcpy(full + 12, in, CFontTable::kEntryBytes);
    return gdi::LogFontFromBytes(full);
}

// The cast matters where char is signed: a lead byte such as 0x82 would otherwise compare as
// negative and fail the test.
bool IsJapaneseFace(const gdi::LOGFONT& e) {
    auto first = static_cast<unsigned char>(e.lfFaceName[0]);
    return first >= 0x80 || first == '@';
}

}  // namespace

// Height, width and escapement are left out, so a LOGFONT with its size set still matches an entry
// where they are 0.
bool CFontTable::SameFont(const gdi::LOGFONT& a, const gdi::LOGFONT& b) {
    return a.lfOrientation == b.lfOrientation && a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic &&
           a.lfUnderline == b.lfUnderline && a.lfStrikeOut == b.lfStrikeOut && a.lfCharSet == b.lfCharSet &&
           a.lfOutPrecision == b.lfOutPrecision && a.lfClipPrecision == b.lfClipPrecision &&
           a.lfQuality == b.lfQuality && a.lfPitchAndFamily == b.lfPitchAndFamily &&
           gdi::FaceName(a) == gdi::FaceName(b);
}

void CFontTable::RemoveAll() {
    entries_.clear();
    entries_.shrink_to_fit();
}

int CFontTable::Append(const gdi::LOGFONT& lf) {
    // Asks for room in steps of eight; growing moves the entries, so a reference from GetAt does
    // not outlive an append.
    if (entries_.size() == entries_.capacity()) entries_.reserve(entries_.size() + 8);
    entries_.push_back(EntryOf(lf));
    return GetCount() - 1;
}

// The first match wins, and new entries go to the end, so indices already held by texts stay
// right.
int CFontTable::AddFont(const gdi::LOGFONT& lf) {
    for (int i = 0; i < GetCount(); ++i)
        if (SameFont(entries_[static_cast<std::size_t>(i)], lf)) return i;
    return Append(lf);
}

// The source is first looked up unchanged, so an equal entry is reused with the character set it
// has; i must be a valid index of other.
int CFontTable::Merge(int i, const CFontTable& other) {
    const gdi::LOGFONT& src = other.GetAt(i);
    for (int k = 0; k < GetCount(); ++k)
        if (SameFont(entries_[static_cast<std::size_t>(k)], src)) return k;
    gdi::LOGFONT adjusted = src;
    if (IsJapaneseFace(adjusted)) adjusted.lfCharSet = gdi::SHIFTJIS_CHARSET;
    // Look again after the adjustment: an entry appended by an earlier merge
    // of the same font already carries the Shift-JIS character set.
    return AddFont(adjusted);
}

int CFontTable::Write(FileObject& f) const {
    const int n = GetCount();
    // A little-endian count followed by the entries: three fonts take 4 + 3 * 48 = 148 bytes.
    std::vector<std::uint8_t> b(4 + static_cast<std::size_t>(n) * kEntryBytes);
    PutLE32(b.data(), static_cast<std::uint32_t>(n));
    for (int i = 0; i < n; ++i)
        EncodeEntry(entries_[static_cast<std::size_t>(i)], b.data() + 4 + static_cast<std::size_t>(i) * kEntryBytes);
    f.Write(b.data(), b.size());
    return 1;
}

int CFontTable::Read(FileObject& f) {
    const std::int32_t n = codec::ReadI32(f);
    std::vector<gdi::LOGFONT> read;
    if (n > 0) {
        // Checked before the buffer is sized from n, so a damaged count cannot ask for a huge
        // allocation.
        if (!codec::Fits(f, n, kEntryBytes)) return 0;
        std::vector<std::uint8_t> b(static_cast<std::size_t>(n) * kEntryBytes);
        f.ReadExact(b.data(), b.size());
        read.reserve((static_cast<std::size_t>(n) / 8 + 1) * 8);
        for (std::int32_t i = 0; i < n; ++i) {
            gdi::LOGFONT e = DecodeEntry(b.data() + static_cast<std::size_t>(i) * kEntryBytes);
            // Entries that become equal by this are not joined, which keeps each one at its index
            // in the stream.
            e.lfUnderline = 0;
            e.lfStrikeOut = 0;
            read.push_back(e);
        }
    }
    entries_ = std::move(read);
    return 1;
}

gdi::LOGFONT CFontTable::DefaultLogFont() { return settings::CurrentTextStyle().lfText; }

int CFontTable::GetLogFont(int i, int height, double dx, double dy, gdi::LOGFONT& out) const {
    if (i < 0 || i >= GetCount()) {
        out = DefaultLogFont();
        return 1;
    }
    const gdi::LOGFONT& e = entries_[static_cast<std::size_t>(i)];
    out = gdi::LOGFONT{};
    // A negative height asks GDI for the character height instead of the cell height; 0 would mean
    // a default size, so it becomes -1.
    out.lfHeight = height > 0 ? -height : -1;
    out.lfWeight = e.lfWeight;
    out.lfItalic = e.lfItalic;
    out.lfUnderline = e.lfUnderline;
    out.lfStrikeOut = e.lfStrikeOut;
    out.lfCharSet = e.lfCharSet;
    out.lfOutPrecision = e.lfOutPrecision;
    out.lfClipPrecision = e.lfClipPrecision;
    out.lfQuality = e.lfQuality;
    out.lfPitchAndFamily = e.lfPitchAndFamily;
    std::memcpy(out.lfFaceName, e.lfFaceName, sizeof out.lfFaceName);
    // The sheet's y grows downward while escapement turns counterclockwise, hence -dy: (0, -10)
    // gives pi/2, which becomes 900 tenths of a degree below.
    double a = std::atan2(-dy, dx);
    if (a < 0) a += 2 * 3.141592653589793;
    out.lfEscapement = static_cast<std::int32_t>(a * 572.9577951308232);
    return 1;
}

namespace {
CFontTable& DocTable() {
    static CFontTable table;
    return table;
}
}  // namespace

CFontTable& GetDocFontTable() { return DocTable(); }
void ResetDocFontTable() { DocTable().RemoveAll(); }

}  // namespace tw
