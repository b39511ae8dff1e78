// Binary DXF: every value width in both code forms, ezdxf's binary files
// read as their ASCII twins, and damaged binary files refused as damaged.
// Fixtures: the same_* files of tests/data/dxf_import (make_fixtures.py
// there) and binary files built here group by group.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <sstream>

#include "platform/dxfread/dxf_binary.h"
#include "platform/dxfread/dxfread.h"

namespace tw::dxfread {
namespace {

std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(TW_TEST_DATA_DIR) + "/dxf_import/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A binary DXF file written group by group: 2-byte codes (wide), or 1-byte
// codes with 255 and a 2-byte code for the codes above 254.
class Bin {
public:
    explicit Bin(bool wide) : wide_(wide) {}
    Bin& Str(int code, std::string_view s, bool zero = true) {
        Code(code);
        bytes += s;
        if (zero) bytes += '\0';
        return *this;
    }
    Bin& Real(int code, double v) { return Code(code).Le(std::bit_cast<std::uint64_t>(v), 8); }
    Bin& Int(int code, std::int64_t v, int width) { return Code(code).Le(static_cast<std::uint64_t>(v), width); }
    Bin& Chunk(int code, std::string_view data, int length) {
        Code(code);
        bytes += static_cast<char>(length);
        bytes += data;
        return *this;
    }
    Bin& Code(int code) {
        if (!wide_ && code >= 255) bytes += '\xFF';
        return Le(static_cast<std::uint16_t>(code), wide_ || code >= 255 ? 2 : 1);
    }
    Bin& Raw(std::string_view s) {
        bytes += s;
        return *this;
    }
    // The sections around entity groups, up to and with the EOF.
    Bin& Entities(const std::function<void(Bin&)>& body) {
        Str(0, "SECTION").Str(2, "ENTITIES");
        body(*this);
        return Str(0, "ENDSEC").Str(0, "EOF");
    }

    std::string bytes{kBinarySentinel};

private:
    Bin& Le(std::uint64_t v, int width) {
        for (int i = 0; i < width; ++i) bytes += static_cast<char>(v >> (8 * i) & 0xFF);
        return *this;
    }
    bool wide_;
};

TEST(BinaryDxf, EveryValueWidthInBothCodeForms) {
    for (bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "2-byte codes" : "1-byte codes");
        Bin f(wide);
        f.Str(0, "SECTION").Str(2, "HEADER").Str(9, "$ACADVER").Str(1, "AC1015").Str(9, "$V");
        f.Real(10, 1.5).Real(20, -2.25).Int(70, -3, 2).Int(90, 70000, 4).Int(160, 5'000'000'000, 8);
        f.Int(290, 1, 1).Chunk(310, std::string("\x00\xAB\xFF", 3), 3).Str(5, "1F").Int(1071, -70000, 4);
        f.Str(1, "").Str(999, "a comment").Str(0, "ENDSEC");
        f.Str(0, "SECTION").Str(2, "ENTITIES").Str(0, "LINE").Str(8, "L").Real(10, 1).Real(11, 2).Int(62, 3, 2);
        f.Str(0, "ENDSEC").Str(0, "EOF");
        Drawing d;
        const Status st = ParseDxf(f.bytes, d);
        ASSERT_EQ(st.code, kStatusSuccess) << st.message;
        EXPECT_EQ(d.version, 6);
        auto value = [&](int code) { return d.FindHeader("$V", code); };
        ASSERT_TRUE(value(10) && value(20) && value(70) && value(90) && value(160) && value(290) && value(310) &&
                    value(5) && value(1071) && value(1));
        EXPECT_EQ(value(10)->real, 1.5);
        EXPECT_EQ(value(20)->real, -2.25);
        EXPECT_EQ(value(70)->integer, -3);
        EXPECT_EQ(value(90)->integer, 70000);
        EXPECT_EQ(value(160)->integer, std::numeric_limits<std::int32_t>::max());  // held in 32 bits, as from text
        EXPECT_EQ(value(290)->integer, 1);
        EXPECT_EQ(value(310)->text, "00ABFF");
        EXPECT_EQ(value(5)->text, "1F");
        EXPECT_EQ(value(5)->integer, 31);
        EXPECT_EQ(value(1071)->integer, -70000);
        EXPECT_EQ(value(1)->text, "");
        ASSERT_EQ(d.entities.size(), 1u);
        EXPECT_EQ(d.entities[0].layer, "L");
        EXPECT_EQ(d.entities[0].Real(11), 2.0);
        EXPECT_EQ(d.entities[0].colour, 3);
    }
}

// Everything the reader keeps of an entity, as text.
std::string Dump(const Entity& e) {
    std::ostringstream s;
    s.precision(17);
    s << e.kind << ' ' << e.type << ' ' << e.hasLayer << e.layer << ' ' << e.hasLineType << e.lineType << ' '
      << e.colour << ' ' << e.space;
    for (int code = 1; code < 240; ++code) {
        if (!e.Has(code)) continue;
        if (const auto t = e.Text(code)) s << ' ' << code << "='" << *t << "'";
        else if (code >= 60 && code <= 99) s << ' ' << code << '=' << e.Int(code);
        else s << ' ' << code << '=' << e.Real(code);
    }
    return s.str();
}

TEST(BinaryDxf, EzdxfBinaryFilesReadAsTheirAsciiTwins) {
    const std::string zu = "\x90\x7D\x96\xCA";  // 図面 in code page 932
    const std::pair<const char*, int> releases[] = {{"r12", 3}, {"r2000", 6}, {"r2018", 11}};
    for (const auto& [release, version] : releases) {
        SCOPED_TRACE(release);
        Drawing text, binary;
        const Status a = ParseDxf(Fixture(std::string("same_") + release + ".dxf"), text);
        const Status b = ParseDxf(Fixture(std::string("same_") + release + "_bin.dxf"), binary);
        ASSERT_EQ(a.code, kStatusSuccess) << a.message;
        ASSERT_EQ(b.code, kStatusSuccess) << b.message;
        EXPECT_EQ(binary.version, version);
        EXPECT_EQ(text.version, version);
        ASSERT_EQ(binary.entities.size(), text.entities.size());
        for (std::size_t i = 0; i < text.entities.size(); ++i)
            EXPECT_EQ(Dump(binary.entities[i]), Dump(text.entities[i])) << "entity " << i;
        // Not an empty comparison: the drawing's kinds came through.
        int lines = 0, texts = 0, vertices = 0;
        for (const Entity& e : binary.entities) {
            lines += e.kind == kLine;
            vertices += e.kind == kVertex;
            if (e.kind == kText && e.Text(1) && *e.Text(1) == zu + " A-1") ++texts;
        }
        EXPECT_EQ(lines, 2 + 7);  // two of the drawing's and one in each of seven block copies
        EXPECT_EQ(texts, 1);
        EXPECT_GE(vertices, 3);

        ASSERT_EQ(binary.layers.size(), text.layers.size());
        for (const auto& [name, layer] : text.layers) {
            const LayerRecord* other = binary.FindLayer(name);
            ASSERT_TRUE(other) << name;
            EXPECT_EQ(other->colour, layer.colour);
            EXPECT_EQ(other->lineType, layer.lineType);
            EXPECT_EQ(other->flags, layer.flags);
        }
        EXPECT_LT(binary.FindLayer("OFF")->colour, 0);
        ASSERT_EQ(binary.lineTypes.size(), text.lineTypes.size());
        for (const auto& [name, lt] : text.lineTypes) {
            const LineTypeRecord* other = binary.FindLineType(name);
            ASSERT_TRUE(other) << name;
            EXPECT_EQ(other->description, lt.description);
            EXPECT_EQ(other->dashCount, lt.dashCount);
            EXPECT_EQ(other->patternLength, lt.patternLength);
            EXPECT_EQ(other->groups, lt.groups);
        }
        // The header, but for the times and the version id of each save.
        for (const auto& [name, values] : text.header) {
            if (name.rfind("$TD", 0) == 0 || name == "$VERSIONGUID") continue;
            for (const auto& [code, v] : values) {
                const HeaderValue* other = binary.FindHeader(name, code);
                ASSERT_TRUE(other) << name << ' ' << code;
                EXPECT_EQ(other->text, v.text) << name;
                EXPECT_EQ(other->integer, v.integer) << name;
                EXPECT_EQ(other->real, v.real) << name;
            }
        }
        EXPECT_EQ(binary.FindHeader("$INSBASE", 10)->real, 1.25);
    }
}

TEST(BinaryDxf, DamagedFilesAreRefusedAsDamaged) {
    const auto line = [](Bin& f) { f.Str(0, "LINE").Str(8, "0").Real(10, 1).Real(20, 2); };
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;  // a part of the message
    };
    const std::string nan = Bin(true).Entities([](Bin& f) {
        f.Str(0, "LINE").Real(10, std::numeric_limits<double>::quiet_NaN());
    }).bytes;
    const Case cases[] = {
        {"a double cut short", Bin(true).Str(0, "SECTION").Str(2, "ENTITIES").Str(0, "LINE").Code(10).Raw("1234").bytes,
         "value cut short"},
        {"a 16-bit integer cut short", Bin(false).Str(0, "SECTION").Str(2, "ENTITIES").Str(0, "LINE").Code(62).Raw("\x01").bytes,
         "value cut short"},
        {"a 32-bit integer cut short", Bin(true).Str(0, "SECTION").Str(2, "HEADER").Str(9, "$X").Code(90).Raw("ab").bytes,
         "value cut short"},
        {"a code cut short", Bin(true).Str(0, "SECTION").Str(2, "ENTITIES").Raw("\x08").bytes, "group code cut short"},
        {"a string without its zero", Bin(true).Str(0, "SECTION").Str(2, "ENTITIES").Str(0, "LINE").Str(8, "LAY", false).bytes,
         "string without its terminating zero"},
        {"the last string without its zero", Bin(true).Entities(line).bytes.substr(0, Bin(true).Entities(line).bytes.size() - 1),
         "string without its terminating zero"},
        {"a chunk longer than the file",
         Bin(true).Str(0, "SECTION").Str(2, "ENTITIES").Str(0, "LINE").Chunk(1004, "abc", 200).bytes,
         "binary chunk longer than the file"},
        {"a chunk length one too many", Bin(true).Entities([&](Bin& f) {
             line(f);
             f.Chunk(1004, "abc", 4);
         }).bytes,
         "unknown group code"},
        {"a chunk length one too few", Bin(true).Entities([&](Bin& f) {
             line(f);
             f.Chunk(1004, "\xAB\xAB\xAB", 2);
         }).bytes,
         "byte "},
        {"an unknown code", Bin(true).Entities([](Bin& f) { f.Str(0, "LINE").Int(85, 1, 2); }).bytes,
         "unknown group code 85"},
        {"a coordinate that is not a number", nan, "not a number"},
        {"a group before any section, said by its byte", Bin(true).Real(10, 1).bytes, "byte 22: group outside a section"},
        {"no DXF at all", std::string(kBinarySentinel) + "xxxx", "byte 22: unknown group code"},
    };
    for (const Case& c : cases) {
        Drawing d;
        const Status st = ParseDxf(c.bytes, d);
        EXPECT_EQ(st.code, kStatusDamaged) << c.what << ": " << st.message;
        EXPECT_NE(st.message.find(c.message), std::string::npos) << c.what << ": " << st.message;
        EXPECT_TRUE(d.entities.empty()) << c.what;
    }
    // An ezdxf file cut anywhere after its sentinel is damaged.
    const std::string whole = Fixture("same_r2000_bin.dxf");
    Drawing full;
    ASSERT_EQ(ParseDxf(whole, full).code, kStatusSuccess);
    for (std::size_t cut = kBinarySentinel.size() + 1; cut < whole.size(); cut += cut + 64 < whole.size() ? 61 : 1) {
        Drawing d;
        const Status st = ParseDxf(std::string_view(whole).substr(0, cut), d);
        ASSERT_EQ(st.code, kStatusDamaged) << "cut at " << cut << ": " << st.message;
    }
}

}  // namespace
}  // namespace tw::dxfread
