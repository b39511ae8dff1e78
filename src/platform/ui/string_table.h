// The string table: the program's texts by id (messages, "prompt\ntooltip"
// of commands, status-bar indicators, names), UTF-8, compiled in from
// resources/strings.txt.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tw::ui {

class StringTable {
public:
    // One entry a line, "id<TAB>text"; blank lines and lines starting with
    // '#' are skipped. The text takes the escapes \n, \t and \\. Nothing on
    // a malformed line or a repeated id; error then names the line.
    static std::optional<StringTable> Parse(std::string_view text, std::string* error = nullptr);
    // The program's table; empty when the compiled-in file is missing.
    static const StringTable& Program();

    // Empty for an unknown id.
    std::string Get(unsigned id) const;
    bool Contains(unsigned id) const { return entries_.count(id) != 0; }
    const std::map<unsigned, std::string>& Entries() const { return entries_; }

private:
    std::map<unsigned, std::string> entries_;
};

// The two parts of a command string "prompt\ntooltip": the status-bar prompt
// and the tooltip (empty when the string has no line feed).
std::string PromptOf(const std::string& commandString);
std::string TooltipOf(const std::string& commandString);

// Makes the program's table the one message::LookupString reads.
void InstallProgramStrings();

}  // namespace tw::ui
