// INI profile files with the behaviour of the Windows private-profile
// functions: case-insensitive sections and keys, edits in place, atomic saves.
#pragma once

#include <optional>
#include <string>
#include <string_view>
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

    // Reads the file. A missing file reads as empty and returns true; any other
    // failure (unreadable, a folder, too large) reads as empty, returns false
    // and makes Save refuse, so that the file on disk is never overwritten by
    // what could not be read.
    bool Load();
    // Parses text as the file content (CRLF or LF line ends).
    void Parse(std::string_view text);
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

    // Names as the file spells them, in file order, each once.
    std::vector<std::string> SectionNames() const;
    std::vector<std::string> KeyNames(std::string_view section) const;

private:
    struct Line {
        enum Kind { Other, Section, Key };
        Kind kind = Other;
        std::string text;   // the raw line without its line end
        std::string eol;    // its own line end: "\n", "\r\n", or none for a last line without one
        std::string name;   // section or key name, trimmed
        std::string value;  // key value, trimmed
    };
    // Index of the first header of section; npos when missing.
    std::size_t FindSection(std::string_view section) const;
    // End (exclusive) of the section starting at header index s.
    std::size_t SectionEnd(std::size_t s) const;
    std::size_t FindKey(std::size_t s, std::string_view key) const;
    // Inserts a new line at i, ending the line before it when that had no line end.
    void InsertLine(std::size_t i, Line line);

    std::string path_;
    std::vector<Line> lines_;
    std::string eol_ = "\n";  // the file's line end, given to new lines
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
