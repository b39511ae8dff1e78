// Small DXF files written by hand in the tests: sections of group pairs,
// each pair given as "code value" lines ("10 5.0"), with the header, tables
// and entities sections and EOF around them.
#pragma once

#include <initializer_list>
#include <string>

namespace tw::testing {

// "8 LAYER" becomes "  8\nLAYER\n"; the value runs from after the first blank.
inline std::string Pairs(std::initializer_list<const char*> pairs) {
    std::string out;
    for (const char* p : pairs) {
        const std::string s = p;
        const std::size_t blank = s.find(' ');
        out += s.substr(0, blank) + "\n" + (blank == std::string::npos ? "" : s.substr(blank + 1)) + "\n";
    }
    return out;
}

inline std::string Section(const char* name, const std::string& body) {
    return std::string("0\nSECTION\n2\n") + name + "\n" + body + "0\nENDSEC\n";
}

// A whole file; an empty part leaves its section out.
inline std::string DxfFile(const std::string& header, const std::string& tables, const std::string& entities) {
    std::string out;
    if (!header.empty()) out += Section("HEADER", header);
    if (!tables.empty()) out += Section("TABLES", tables);
    out += Section("ENTITIES", entities);
    return out + "0\nEOF\n";
}

// A LAYER table of the records given as (name, colour) pairs.
inline std::string LayerTable(std::initializer_list<std::pair<const char*, int>> layers) {
    std::string out = "0\nTABLE\n2\nLAYER\n";
    for (const auto& [name, colour] : layers)
        out += std::string("0\nLAYER\n2\n") + name + "\n70\n0\n62\n" + std::to_string(colour) + "\n6\nCONTINUOUS\n";
    return out + "0\nENDTAB\n";
}

}  // namespace tw::testing
