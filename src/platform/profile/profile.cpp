// INI profile files: parsing into lines, lookups, edits and atomic saves.
#include "platform/profile/profile.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform/fileio/atomic_file.h"
#include "platform/fileio/file.h"

namespace tw {

namespace {

// Larger files are not profiles we wrote; reading them whole is refused.
constexpr std::int64_t kMaxProfileBytes = 64 << 20;
constexpr std::size_t npos = std::string::npos;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

char Fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

bool HasLineBreakOrNul(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != npos; }

}  // namespace

bool ProfileFile::Load() {
    lines_.clear();
    modified_ = false;
    load_failed_ = false;
    eol_ = "\n";
    struct stat st;
    if (::stat(path_.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return true;
        load_failed_ = true;
        return false;
    }
    if (!S_ISREG(st.st_mode) || st.st_size > kMaxProfileBytes) {
        load_failed_ = true;
        return false;
    }
    std::string text;
    try {
        PosixFile f(path_, PosixFile::ReadOnly);
        std::int64_t len = f.GetLength();
        if (len > kMaxProfileBytes) throw FileError(FileError::Read, path_, EFBIG);
        text.resize(static_cast<std::size_t>(len));
        text.resize(f.Read(text.data(), text.size()));
    } catch (const FileError&) {
        load_failed_ = true;
        return false;
    }
    Parse(text);
    return true;
}

void ProfileFile::Parse(std::string_view text) {
    lines_.clear();
    modified_ = false;
    eol_ = "\n";
    bool eol_seen = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        Line line;
        std::string_view raw = text.substr(pos, nl == npos ? npos : nl - pos);
        pos = nl == npos ? text.size() : nl + 1;
        if (nl != npos) {
            const bool crlf = !raw.empty() && raw.back() == '\r';
            if (crlf) raw.remove_suffix(1);
            line.eol = crlf ? "\r\n" : "\n";
            if (!eol_seen) eol_ = line.eol;
            eol_seen = true;
        }
        line.text = std::string(raw);
        // A last line without a line end may still end in a CR of its own.
        if (nl == npos && !raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        std::string_view t = Trim(raw);
        // A NUL or a lone CR inside a line marks it as damaged: kept, never read.
        bool damaged = t.find('\0') != npos || t.find('\r') != npos;
        if (!damaged && !t.empty() && t.front() == '[') {
            std::size_t close = t.find(']');
            std::string_view name = close == npos ? std::string_view() : Trim(t.substr(1, close - 1));
            if (!name.empty()) {
                line.kind = Line::Section;
                line.name = std::string(name);
            }
        } else if (!damaged && !t.empty() && t.front() != ';' && t.front() != '#') {
            std::size_t eq = t.find('=');
            std::string_view key = eq == npos ? std::string_view() : Trim(t.substr(0, eq));
            if (!key.empty()) {
                line.kind = Line::Key;
                line.name = std::string(key);
                line.value = std::string(Trim(t.substr(eq + 1)));
            }
        }
        lines_.push_back(std::move(line));
    }
}

std::string ProfileFile::Text() const {
    std::string out;
    for (const Line& l : lines_) out += l.text + l.eol;
    return out;
}

void ProfileFile::InsertLine(std::size_t i, Line line) {
    if (i > 0 && lines_[i - 1].eol.empty()) {
        // A trailing CR of a last line without a line end becomes part of the new line end.
        Line& before = lines_[i - 1];
        if (!before.text.empty() && before.text.back() == '\r' && eol_ == "\r\n") before.text.pop_back();
        before.eol = eol_;
    }
    if (line.eol.empty()) line.eol = eol_;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(i), std::move(line));
}

bool ProfileFile::Save(std::string* error) const {
    if (load_failed_) {
        if (error) *error = path_ + ": the file could not be read, so it is not overwritten";
        return false;
    }
    std::string text = Text();
    return WriteFileAtomically(
        path_, [&](FileObject& f) { f.Write(text.data(), text.size()); }, error);
}

std::size_t ProfileFile::FindSection(std::string_view section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].kind == Line::Section && SameName(lines_[i].name, section)) return i;
    return npos;
}

std::size_t ProfileFile::SectionEnd(std::size_t s) const {
    std::size_t i = s + 1;
    while (i < lines_.size() && lines_[i].kind != Line::Section) ++i;
    return i;
}

std::size_t ProfileFile::FindKey(std::size_t s, std::string_view key) const {
    std::size_t end = SectionEnd(s);
    for (std::size_t i = s + 1; i < end; ++i)
        if (lines_[i].kind == Line::Key && SameName(lines_[i].name, key)) return i;
    return npos;
}

std::string ProfileFile::GetString(std::string_view section, std::string_view key, std::string_view def) const {
    std::size_t s = FindSection(section);
    std::size_t k = s == npos ? npos : FindKey(s, key);
    if (k == npos) return std::string(def);
    std::string_view v = lines_[k].value;
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return std::string(v);
}

int ProfileFile::GetInt(std::string_view section, std::string_view key, int def) const {
    std::string text = GetString(section, key);
    if (text.empty()) return def;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && IsBlank(*p)) ++p;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    long long value = 0;
    auto [stop, ec] = std::from_chars(p, end, value);
    (void)stop;
    if (ec == std::errc::result_out_of_range) value = negative ? -2147483648LL : 2147483647LL;
    else if (ec != std::errc()) return 0;
    else if (negative) value = -value;
    if (value > 2147483647LL) value = 2147483647LL;
    if (value < -2147483648LL) value = -2147483648LL;
    return static_cast<int>(value);
}

bool ProfileFile::HasKey(std::string_view section, std::string_view key) const {
    std::size_t s = FindSection(section);
    return s != npos && FindKey(s, key) != npos;
}

bool ProfileFile::HasSection(std::string_view section) const { return FindSection(section) != npos; }

bool ProfileFile::WriteString(std::string_view section, std::string_view key, std::optional<std::string_view> value) {
    section = Trim(section);
    key = Trim(key);
    if (section.empty() || key.empty() || HasLineBreakOrNul(section) || HasLineBreakOrNul(key) ||
        section.find(']') != npos || key.find('=') != npos || key.front() == '[' || key.front() == ';' ||
        key.front() == '#')
        return false;
    if (value && HasLineBreakOrNul(*value)) return false;

    std::size_t s = FindSection(section);
    std::size_t k = s == npos ? npos : FindKey(s, key);
    if (!value) {
        if (k != npos) {
            lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(k));
            modified_ = true;
        }
        return true;
    }
    if (k != npos) {
        Line& line = lines_[k];
        std::string text = line.name + "=" + std::string(*value);
        if (text != line.text) {
            line.text = std::move(text);
            line.value = std::string(Trim(*value));
            modified_ = true;
        }
        return true;
    }
    Line line;
    line.kind = Line::Key;
    line.name = std::string(key);
    line.value = std::string(Trim(*value));
    line.text = line.name + "=" + std::string(*value);
    if (s == npos) {
        if (!lines_.empty() && !Trim(lines_.back().text).empty()) InsertLine(lines_.size(), Line{});
        Line header;
        header.kind = Line::Section;
        header.name = std::string(section);
        header.text = "[" + header.name + "]";
        InsertLine(lines_.size(), std::move(header));
        InsertLine(lines_.size(), std::move(line));
    } else {
        // After the last key of the section, so that blank lines and comments
        // that separate it from the next section stay where they are.
        std::size_t at = s + 1;
        std::size_t end = SectionEnd(s);
        for (std::size_t i = s + 1; i < end; ++i)
            if (lines_[i].kind == Line::Key) at = i + 1;
        InsertLine(at, std::move(line));
    }
    modified_ = true;
    return true;
}

bool ProfileFile::DeleteSection(std::string_view section) {
    section = Trim(section);
    for (std::size_t s = FindSection(section); s != npos; s = FindSection(section)) {
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(s),
                     lines_.begin() + static_cast<std::ptrdiff_t>(SectionEnd(s)));
        modified_ = true;
    }
    return true;
}

std::vector<std::string> ProfileFile::SectionNames() const {
    std::vector<std::string> names;
    for (const Line& l : lines_) {
        if (l.kind != Line::Section) continue;
        bool seen = false;
        for (const std::string& n : names) seen = seen || SameName(n, l.name);
        if (!seen) names.push_back(l.name);
    }
    return names;
}

std::vector<std::string> ProfileFile::KeyNames(std::string_view section) const {
    std::vector<std::string> names;
    std::size_t s = FindSection(section);
    if (s == npos) return names;
    std::size_t end = SectionEnd(s);
    for (std::size_t i = s + 1; i < end; ++i) {
        if (lines_[i].kind != Line::Key) continue;
        bool seen = false;
        for (const std::string& n : names) seen = seen || SameName(n, lines_[i].name);
        if (!seen) names.push_back(lines_[i].name);
    }
    return names;
}

std::string GetProfileString(const std::string& path, std::string_view section, std::string_view key,
                             std::string_view def) {
    ProfileFile f(path);
    f.Load();
    return f.GetString(section, key, def);
}

int GetProfileInt(const std::string& path, std::string_view section, std::string_view key, int def) {
    ProfileFile f(path);
    f.Load();
    return f.GetInt(section, key, def);
}

bool WriteProfileString(const std::string& path, std::string_view section, std::optional<std::string_view> key,
                        std::optional<std::string_view> value) {
    ProfileFile f(path);
    if (!f.Load()) return false;
    bool ok = key ? f.WriteString(section, *key, value) : f.DeleteSection(section);
    if (!ok) return false;
    return !f.Modified() || f.Save();
}

}  // namespace tw
