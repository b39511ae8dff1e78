#include "platform/ui/string_table.h"

#include <QFile>
#include <charconv>

#include "platform/message/message_sink.h"

namespace tw::ui {

namespace {

bool Unescape(std::string_view in, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out += in[i];
            continue;
        }
        if (++i == in.size()) return false;
        switch (in[i]) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case '\\': out += '\\'; break;
        default: return false;
        }
    }
    return true;
}

}  // namespace

std::optional<StringTable> StringTable::Parse(std::string_view text, std::string* error) {
    StringTable table;
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        const std::size_t tab = line.find('\t');
        unsigned id = 0;
        std::string value;
        const char* idEnd = line.data() + (tab == std::string_view::npos ? line.size() : tab);
        const auto [ptr, ec] = std::from_chars(line.data(), idEnd, id);
        if (tab == std::string_view::npos || ec != std::errc() || ptr != idEnd ||
            !Unescape(line.substr(tab + 1), value) || table.entries_.count(id)) {
            if (error) *error = "line " + std::to_string(number) + ": " + std::string(line);
            return std::nullopt;
        }
        table.entries_.emplace(id, std::move(value));
    }
    return table;
}

const StringTable& StringTable::Program() {
    static const StringTable table = [] {
        QFile file(QStringLiteral(":/tracewright/strings.txt"));
        if (!file.open(QIODevice::ReadOnly)) return StringTable();
        const QByteArray bytes = file.readAll();
        return Parse(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))).value_or(StringTable());
    }();
    return table;
}

std::string StringTable::Get(unsigned id) const {
    const auto it = entries_.find(id);
    return it == entries_.end() ? std::string() : it->second;
}

std::string PromptOf(const std::string& s) { return s.substr(0, s.find('\n')); }

std::string TooltipOf(const std::string& s) {
    const std::size_t lf = s.find('\n');
    return lf == std::string::npos ? std::string() : s.substr(lf + 1);
}

void InstallProgramStrings() {
    message::InstallStringLookup([](unsigned id) { return StringTable::Program().Get(id); });
}

}  // namespace tw::ui
