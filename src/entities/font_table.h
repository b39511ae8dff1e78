// The document font table: one program-wide table of font descriptions that
// text elements refer to by index; streams carry compacted copies of it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/log_font.h"

namespace tw {

class FileObject;

// Entries keep the LOGFONT fields from the orientation on (48 bytes in a
// stream); height, width and escapement of an entry are always 0.
class CFontTable {
public:
    static constexpr int kEntryBytes = 48;

    int GetCount() const { return static_cast<int>(entries_.size()); }
    int GetCapacity() const { return static_cast<int>(entries_.capacity()); }
    bool IsEmpty() const { return entries_.empty(); }
    const gdi::LOGFONT& GetAt(int i) const { return entries_[static_cast<std::size_t>(i)]; }
    void RemoveAll();

    // Index of the entry equal to lf (face name and the 16 bytes from the
    // orientation to the pitch and family); appended when there is none.
    int AddFont(const gdi::LOGFONT& lf);
    // Index here of entry i of other, appended when new. A Japanese or
    // vertical ("@") face appended here gets the Shift-JIS character set.
    int Merge(int i, const CFontTable& other);
    int Write(FileObject& f) const;
    // Replaces the table by the stream's; underline and strike-out are cleared.
    // Answers 0, leaving the table as it was, when the count cannot be in the file.
    int Read(FileObject& f);
    // The font of a text of index i at a character height in device units
    // running along (dx, dy) on the sheet; the default font for a bad index.
    int GetLogFont(int i, int height, double dx, double dy, gdi::LOGFONT& out) const;

    // The current text font (g_lfText of the text style values), as the
    // text tool last left it.
    static gdi::LOGFONT DefaultLogFont();
    static bool SameFont(const gdi::LOGFONT& a, const gdi::LOGFONT& b);

private:
    int Append(const gdi::LOGFONT& lf);
    std::vector<gdi::LOGFONT> entries_;
};

// The program's document font table; ResetDocFontTable empties it (tests).
CFontTable& GetDocFontTable();
void ResetDocFontTable();

}  // namespace tw
