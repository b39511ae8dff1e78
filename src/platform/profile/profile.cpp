// INI profile files: parsing into lines, lookups, edits and atomic saves.
#include "platform/profile/profile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "platform/fileio/atomic_file.h"
#include "platform/fileio/file.h"

namespace tw {

namespace {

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

std::string Folded(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = Fold(c);
    return out;
}

// One pair of matching quotes around a value is not part of it.
std::string_view Unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
    return v;
}

bool HasLineBreakOrNul(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != npos; }

std::uint32_t U32(std::size_t v) { return static_cast<std::uint32_t>(v); }

}  // namespace

void ProfileFile::Clear() {
    lines_.clear();
    lines_.shrink_to_fit();
    buf_.clear();
    buf_.shrink_to_fit();
    garbage_ = 0;
    modified_ = false;
    load_failed_ = false;
    eol_ = Lf;
}

bool ProfileFile::Load() {
    Clear();
    std::string text;
    try {
        // Refuses a FIFO or a device without waiting on it.
        PosixFile f(path_, PosixFile::ReadOnly);
        std::int64_t len = f.GetLength();
        if (len > static_cast<std::int64_t>(kMaxBytes)) throw FileError(FileError::Read, path_, EFBIG);
        text.resize(static_cast<std::size_t>(len));
        text.resize(f.Read(text.data(), text.size()));
    } catch (const FileError& e) {
        if (e.kind() == FileError::Open && (e.cause() == ENOENT || e.cause() == ENOTDIR)) return true;
        load_failed_ = true;
        return false;
    }
    return Take(std::move(text));
}

bool ProfileFile::Parse(std::string_view text) { return Take(std::string(text)); }

bool ProfileFile::Take(std::string text) {
    Clear();
    // Lines are counted before any is stored: a refused file costs no more than its bytes.
    const std::size_t count = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) +
                              (!text.empty() && text.back() != '\n' ? 1 : 0);
    if (text.size() > kMaxBytes || count > kMaxLines) {
        load_failed_ = true;
        return false;
    }
    buf_ = std::move(text);
    lines_.reserve(count);
    const std::string_view text_view(buf_);
    bool eol_seen = false;
    std::size_t pos = 0;
    while (pos < text_view.size()) {
        const std::size_t begin = pos;
        std::size_t nl = text_view.find('\n', pos);
        Line line;
        std::string_view raw = text_view.substr(pos, nl == npos ? npos : nl - pos);
        pos = nl == npos ? text_view.size() : nl + 1;
        if (nl != npos) {
            const bool crlf = !raw.empty() && raw.back() == '\r';
            if (crlf) raw.remove_suffix(1);
            line.eol = crlf ? CrLf : Lf;
            if (!eol_seen) eol_ = line.eol;
            eol_seen = true;
        }
        line.start = U32(begin);
        line.length = U32(raw.size());
        // A last line without a line end may still end in a CR of its own.
        if (nl == npos && !raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        std::string_view t = Trim(raw);
        auto at = [&](std::string_view part) { return U32(part.data() - raw.data()); };
        // A NUL or a lone CR inside a line marks it as damaged: kept, never read.
        bool damaged = t.find('\0') != npos || t.find('\r') != npos;
        if (!damaged && !t.empty() && t.front() == '[') {
            std::size_t close = t.find(']');
            std::string_view name = close == npos ? std::string_view() : Trim(t.substr(1, close - 1));
            if (!name.empty()) {
                line.kind = Section;
                line.nameAt = at(name);
                line.nameLength = U32(name.size());
            }
        } else if (!damaged && !t.empty() && t.front() != ';' && t.front() != '#') {
            std::size_t eq = t.find('=');
            std::string_view key = eq == npos ? std::string_view() : Trim(t.substr(0, eq));
            if (!key.empty()) {
                std::string_view value = Trim(t.substr(eq + 1));
                line.kind = Key;
                line.nameAt = at(key);
                line.nameLength = U32(key.size());
                line.valueAt = value.empty() ? 0 : at(value);
                line.valueLength = U32(value.size());
            }
        }
        lines_.push_back(line);
    }
    return true;
}

std::string ProfileFile::Text() const {
    std::size_t size = 0;
    for (const Line& l : lines_) size += l.length + (l.eol == CrLf ? 2 : l.eol == Lf ? 1 : 0);
    std::string out;
    out.reserve(size);
    for (const Line& l : lines_) {
        out += TextOf(l);
        if (l.eol == CrLf) out += '\r';
        if (l.eol != NoEol) out += '\n';
    }
    return out;
}

std::optional<ProfileFile::Line> ProfileFile::MakeLine(std::string_view text, Kind kind, std::size_t nameAt,
                                                       std::size_t nameLength) {
    if (buf_.size() + text.size() > UINT32_MAX) return std::nullopt;
    Line line;
    line.start = U32(buf_.size());
    line.length = U32(text.size());
    line.kind = kind;
    line.nameAt = U32(nameAt);
    line.nameLength = U32(nameLength);
    if (kind == Key) {
        std::string_view value = Trim(text.substr(nameAt + nameLength + 1));
        line.valueAt = value.empty() ? 0 : U32(value.data() - text.data());
        line.valueLength = U32(value.size());
    }
    buf_.append(text);
    return line;
}

void ProfileFile::InsertLine(std::size_t i, Line line) {
    if (i > 0 && lines_[i - 1].eol == NoEol) {
        // A trailing CR of a last line without a line end becomes part of the new line end.
        Line& before = lines_[i - 1];
        if (before.length > 0 && buf_[before.start + before.length - 1] == '\r' && eol_ == CrLf) {
            --before.length;
            ++garbage_;
        }
        before.eol = eol_;
    }
    if (line.eol == NoEol) line.eol = eol_;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(i), line);
}

void ProfileFile::Compact() {
    std::string fresh;
    fresh.reserve(buf_.size() - garbage_);
    for (Line& l : lines_) {
        std::size_t at = fresh.size();
        fresh += TextOf(l);
        l.start = U32(at);
    }
    buf_ = std::move(fresh);
    garbage_ = 0;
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
        if (lines_[i].kind == Section && SameName(NameOf(lines_[i]), section)) return i;
    return npos;
}

std::size_t ProfileFile::SectionEnd(std::size_t s) const {
    std::size_t i = s + 1;
    while (i < lines_.size() && lines_[i].kind != Section) ++i;
    return i;
}

std::size_t ProfileFile::FindKey(std::size_t s, std::string_view key) const {
    std::size_t end = SectionEnd(s);
    for (std::size_t i = s + 1; i < end; ++i)
        if (lines_[i].kind == Key && SameName(NameOf(lines_[i]), key)) return i;
    return npos;
}

std::string ProfileFile::GetString(std::string_view section, std::string_view key, std::string_view def) const {
    std::size_t s = FindSection(section);
    std::size_t k = s == npos ? npos : FindKey(s, key);
    if (k == npos) return std::string(def);
    return std::string(Unquote(ValueOf(lines_[k])));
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

bool ProfileFile::AddSection(std::string_view section) {
    section = Trim(section);
    if (section.empty() || HasLineBreakOrNul(section) || section.find(']') != npos) return false;
    if (FindSection(section) != npos) return true;
    const std::string headerText = "[" + std::string(section) + "]";
    std::optional<Line> header = MakeLine(headerText, Section, 1, section.size());
    if (!header) return false;
    if (!lines_.empty() && !Trim(TextOf(lines_.back())).empty()) InsertLine(lines_.size(), Line{});
    InsertLine(lines_.size(), *header);
    modified_ = true;
    return true;
}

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
            Drop(lines_[k]);
            lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(k));
            modified_ = true;
        }
        CompactWhenWasteful();
        return true;
    }
    if (k != npos) {
        // The key keeps its spelling in the file.
        const std::string name(NameOf(lines_[k]));
        const std::string text = name + "=" + std::string(*value);
        if (text != TextOf(lines_[k])) {
            std::optional<Line> line = MakeLine(text, Key, 0, name.size());
            if (!line) return false;
            line->eol = lines_[k].eol;
            Drop(lines_[k]);
            lines_[k] = *line;
            modified_ = true;
        }
    } else {
        const std::string text = std::string(key) + "=" + std::string(*value);
        std::optional<Line> line = MakeLine(text, Key, 0, key.size());
        if (!line) return false;
        if (s == npos) {
            const std::string headerText = "[" + std::string(section) + "]";
            std::optional<Line> header = MakeLine(headerText, Section, 1, section.size());
            if (!header) return false;
            if (!lines_.empty() && !Trim(TextOf(lines_.back())).empty()) InsertLine(lines_.size(), Line{});
            InsertLine(lines_.size(), *header);
            InsertLine(lines_.size(), *line);
        } else {
            // After the last key of the section, so that blank lines and comments
            // that separate it from the next section stay where they are.
            std::size_t at = s + 1;
            std::size_t end = SectionEnd(s);
            for (std::size_t i = s + 1; i < end; ++i)
                if (lines_[i].kind == Key) at = i + 1;
            InsertLine(at, *line);
        }
        modified_ = true;
    }
    CompactWhenWasteful();
    return true;
}

bool ProfileFile::DeleteSection(std::string_view section) {
    section = Trim(section);
    for (std::size_t s = FindSection(section); s != npos; s = FindSection(section)) {
        const std::size_t end = SectionEnd(s);
        for (std::size_t i = s; i < end; ++i) Drop(lines_[i]);
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(s), lines_.begin() + static_cast<std::ptrdiff_t>(end));
        modified_ = true;
    }
    CompactWhenWasteful();
    return true;
}

std::vector<std::string> ProfileFile::SectionNames() const {
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    for (const Line& l : lines_)
        if (l.kind == Section && seen.insert(Folded(NameOf(l))).second) names.emplace_back(NameOf(l));
    return names;
}

std::vector<std::pair<std::string, std::string>> ProfileFile::Keys(std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> keys;
    std::size_t s = FindSection(section);
    if (s == npos) return keys;
    std::unordered_set<std::string> seen;
    std::size_t end = SectionEnd(s);
    for (std::size_t i = s + 1; i < end; ++i) {
        const Line& l = lines_[i];
        if (l.kind != Key || !seen.insert(Folded(NameOf(l))).second) continue;
        keys.emplace_back(std::string(NameOf(l)), std::string(Unquote(ValueOf(l))));
    }
    return keys;
}

std::vector<std::string> ProfileFile::KeyNames(std::string_view section) const {
    std::vector<std::string> names;
    for (auto& [name, value] : Keys(section)) names.push_back(std::move(name));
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
