// INI profile files with the behaviour of the Windows private-profile
// functions: case-insensitive sections and keys, edits in place, atomic saves.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw {

// A profile file held in memory as its lines, so that a save changes only the
// lines that were edited; comments and lines that do not parse are kept as
// they stand but never read. Names and values are bytes (code page 932 or
// UTF-8, as the caller holds them); names compare with ASCII case folding.
class ProfileFile {
public:
    ProfileFile() = default;
    explicit ProfileFile(std::string path) : path_(std::move(path)) {}

    // Larger files, or files of more lines, are not profiles we wrote: they
    // are refused rather than held in memory.
    static constexpr std::size_t kMaxBytes = 64 << 20;
    static constexpr std::size_t kMaxLines = 1 << 20;

    // Reads the file. A missing file reads as empty and returns true; any other
    // failure (unreadable, not a regular file, too large, too many lines)
    // reads as empty, returns false and makes Save refuse, so that the file on
    // disk is never overwritten by what could not be read.
    bool Load();
    // Parses text as the file content (CRLF or LF line ends); false, as Load,
    // for text past the limits.
    bool Parse(std::string_view text);
    // Writes the lines through a temporary file renamed over the target.
    // False (with the reason in *error) when it cannot; the file stays as it was.
    bool Save(std::string* error = nullptr) const;
    std::string Text() const;

    const std::string& Path() const { return path_; }
    bool Modified() const { return modified_; }

    // The value of a key, blanks around it removed and one pair of matching
    // quotes stripped; def when the section or the key is missing.
    std::string GetString(std::string_view section, std::string_view key, std::string_view def = {}) const;
    // A leading decimal number of the value (0 when none); def when missing or empty.
    int GetInt(std::string_view section, std::string_view key, int def) const;
    bool HasKey(std::string_view section, std::string_view key) const;
    bool HasSection(std::string_view section) const;

    // Sets a key: an existing key is changed in its line, a new key goes after
    // the last key of its section, a new section at the end. A null value
    // removes the key. False when a name or the value cannot be stored in a
    // line (line ends, NUL, '=' in a key, ']' in a section name, empty names).
    bool WriteString(std::string_view section, std::string_view key, std::optional<std::string_view> value);
    bool DeleteKey(std::string_view section, std::string_view key) { return WriteString(section, key, std::nullopt); }
    // Removes the section header and every line up to the next section.
    bool DeleteSection(std::string_view section);
    // Appends an empty section unless it exists; false for a name that cannot
    // be stored.
    bool AddSection(std::string_view section);

    // Names as the file spells them, in file order, each once.
    std::vector<std::string> SectionNames() const;
    std::vector<std::string> KeyNames(std::string_view section) const;
    // The keys of a section, each once, with the value GetString gives.
    std::vector<std::pair<std::string, std::string>> Keys(std::string_view section) const;

private:
    enum Kind : std::uint8_t { Other, Section, Key };
    enum Eol : std::uint8_t { NoEol, Lf, CrLf };
    // A line is a slice of buf_; its name and value are slices of the line.
    // Kept small: a profile may hold a million lines.
    struct Line {
        std::uint32_t start = 0;   // the raw line without its line end
        std::uint32_t length = 0;
        std::uint32_t nameAt = 0;  // section or key name, trimmed, from start
        std::uint32_t nameLength = 0;
        std::uint32_t valueAt = 0;  // key value, trimmed, from start
        std::uint32_t valueLength = 0;
        Kind kind = Other;
        Eol eol = NoEol;  // its own line end; none only for a last line
    };
    std::string_view TextOf(const Line& l) const { return std::string_view(buf_).substr(l.start, l.length); }
    std::string_view NameOf(const Line& l) const { return TextOf(l).substr(l.nameAt, l.nameLength); }
    std::string_view ValueOf(const Line& l) const { return TextOf(l).substr(l.valueAt, l.valueLength); }

    void Clear();
    bool Take(std::string text);
    // Index of the first header of section; npos when missing.
    std::size_t FindSection(std::string_view section) const;
    // End (exclusive) of the section starting at header index s.
    std::size_t SectionEnd(std::size_t s) const;
    std::size_t FindKey(std::size_t s, std::string_view key) const;
    // A line of the given text and kind whose name is the first nameLength
    // bytes after nameAt and whose value is the rest after the '='.
    std::optional<Line> MakeLine(std::string_view text, Kind kind, std::size_t nameAt, std::size_t nameLength);
    // Inserts a new line at i, ending the line before it when that had no line end.
    void InsertLine(std::size_t i, Line line);
    void Drop(const Line& l) { garbage_ += l.length; }
    // Moves the live lines to a fresh buffer once most of buf_ is edited away.
    void Compact();
    void CompactWhenWasteful() {
        if (garbage_ > 4096 && garbage_ > buf_.size() / 2) Compact();
    }

    std::string path_;
    std::string buf_;  // the file's bytes, then the text of every edited line
    std::size_t garbage_ = 0;  // bytes of buf_ that no line holds any more
    std::vector<Line> lines_;
    Eol eol_ = Lf;  // the file's line end, given to new lines
    bool load_failed_ = false;
    bool modified_ = false;
};

// One-call forms of the Windows functions on a file path: each reads the file
// anew, and each write saves it at once.
std::string GetProfileString(const std::string& path, std::string_view section, std::string_view key,
                             std::string_view def = {});
int GetProfileInt(const std::string& path, std::string_view section, std::string_view key, int def);
// A null key deletes the whole section; a null value deletes the key.
bool WriteProfileString(const std::string& path, std::string_view section, std::optional<std::string_view> key,
                        std::optional<std::string_view> value);

}  // namespace tw
