#include "platform/dxfread/dxfread.h"

#include <iconv.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <numbers>
#include <optional>
#include <set>
#include <sstream>

#include "platform/dxfread/dxf_binary.h"
#include "platform/dxfread/dxf_text.h"
#include "platform/dxfread/internal/entity_store.h"
#include "platform/fileio/atomic_file.h"
#include "platform/fileio/file.h"

namespace tw::dxfread {

const HeaderValue* Drawing::FindHeader(std::string_view name, int code) const {
    const auto var = header.find(name);
    if (var == header.end()) return nullptr;
    const auto value = var->second.find(code);
    return value != var->second.end() ? &value->second : nullptr;
}

const LayerRecord* Drawing::FindLayer(std::string_view name) const {
    const auto it = layers.find(name);
    return it != layers.end() ? &it->second : nullptr;
}

const LineTypeRecord* Drawing::FindLineType(std::string_view name) const {
    const auto it = lineTypes.find(name);
    return it != lineTypes.end() ? &it->second : nullptr;
}

int VersionOf(std::string_view v) {
    static const std::pair<const char*, int> kTable[] = {{"AC1012", 4}, {"AC1014", 5}, {"AC1015", 6}, {"AC1018", 7},
                                                         {"AC1021", 8}, {"AC1024", 9}, {"AC1027", 10}, {"AC1032", 11}};
    for (const auto& [name, number] : kTable)
        if (v == name) return number;
    // R12 and every older release: "AC1009", "AC1006", ..., "AC2.10".
    if (v.size() == 6 && v.substr(0, 3) == "AC1" && std::all_of(v.begin() + 3, v.end(), [](char c) {
            return c >= '0' && c <= '9';
        }))
        return v <= std::string_view("AC1009") ? 3 : 0;
    if (v.substr(0, 4) == "AC2.") return 3;
    return 0;
}

namespace {

// --- group pairs

enum class GroupType { kText, kReal, kInt, kHandle, kBad };

GroupType TypeOf(int code) {
    if (code == 5 || code == 105) return GroupType::kHandle;
    if ((code >= 0 && code <= 9) || (code >= 100 && code <= 109) || (code >= 300 && code <= 369) ||
        (code >= 390 && code <= 399) || (code >= 410 && code <= 419) || (code >= 430 && code <= 439) ||
        (code >= 470 && code <= 481) || code == 999 || (code >= 1000 && code <= 1009))
        return GroupType::kText;
    if ((code >= 10 && code <= 59) || (code >= 110 && code <= 149) || (code >= 210 && code <= 239) ||
        (code >= 460 && code <= 469) || (code >= 1010 && code <= 1059))
        return GroupType::kReal;
    if ((code >= 60 && code <= 99) || (code >= 160 && code <= 179) || (code >= 270 && code <= 299) ||
        (code >= 370 && code <= 389) || (code >= 400 && code <= 409) || (code >= 420 && code <= 429) ||
        (code >= 440 && code <= 459) || (code >= 1060 && code <= 1071))
        return GroupType::kInt;
    return GroupType::kBad;
}

struct Group {
    int code = 0;
    std::string text;  // as in the file (texts: the raw bytes)
    double real = 0.0;
    std::int32_t integer = 0;
    std::size_t line = 0;  // of the code, from 1
};

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

bool ParseInt(std::string_view s, long long& out) {
    s = Trim(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    if (r.ec == std::errc() && r.ptr == s.data() + s.size()) return true;
    // Some writers put a point into integer groups ("1.0").
    double d = 0;
    const auto q = std::from_chars(s.data(), s.data() + s.size(), d);
    if (q.ec != std::errc() || q.ptr != s.data() + s.size() || !std::isfinite(d) || d != std::trunc(d) ||
        std::fabs(d) > 9.0e18)
        return false;
    out = static_cast<long long>(d);
    return true;
}

bool ParseReal(std::string_view s, double& out) {
    s = Trim(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out, std::chars_format::general);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(out);
}

std::int32_t Clamp32(long long v) {
    return static_cast<std::int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

class Failure {
public:
    Failure(int code, std::string message) : code(code), message(std::move(message)) {}
    int code;
    std::string message;
};

std::string At(std::size_t line) { return "line " + std::to_string(line) + ": "; }

void SetHandle(Group& g, std::string_view hex) {
    g.text.assign(Trim(hex));
    unsigned long long h = 0;
    const auto r = std::from_chars(g.text.data(), g.text.data() + g.text.size(), h, 16);
    g.integer = r.ec == std::errc() ? static_cast<std::int32_t>(static_cast<std::uint32_t>(h)) : 0;
}

// The file's group pairs one after the other, from its lines or, in a binary
// DXF file, from its binary groups. A group's line is, in a binary file, the
// offset of its code.
class PairReader {
public:
    PairReader(std::string_view bytes, const Engine::AbortPoll& abort) : bytes_(bytes), abort_(abort) {
        if (IsBinaryDxf(bytes_)) binary_.emplace(bytes_);
        else if (bytes_.substr(0, 3) == "\xEF\xBB\xBF") bytes_.remove_prefix(3);
    }

    // False at the end of the bytes; throws on a damaged pair.
    bool Next(Group& g) {
        if (pending_) {
            g = held_;
            pending_ = false;
            return true;
        }
        if (!(binary_ ? NextBinary(g) : NextText(g))) return false;
        if (++pairs_ % 4096 == 0 && abort_ && abort_()) throw Failure(kStatusCancelled, "cancelled");
        return true;
    }
    void PutBack(const Group& g) {
        held_ = g;
        pending_ = true;
    }
    std::size_t Line() const { return line_; }

private:
    bool NextText(Group& g) {
        std::string_view codeLine;
        if (!NextLine(codeLine)) return false;
        if (Trim(codeLine).empty() && RestIsBlank()) return false;  // blank lines at the end
        const std::size_t line = line_;
        long long code = 0;
        if (!ParseInt(codeLine, code) || code < -5 || code > 1071)
            throw Failure(kStatusDamaged, At(line) + "not a group code");
        std::string_view value;
        if (!NextLine(value)) throw Failure(kStatusDamaged, At(line) + "group code without a value");
        g = Group{};
        g.code = static_cast<int>(code);
        g.line = line;
        if (!value.empty() && value.back() == '\r') value.remove_suffix(1);
        switch (code < 0 ? GroupType::kText : TypeOf(g.code)) {
        case GroupType::kText: g.text.assign(value); break;
        case GroupType::kHandle: SetHandle(g, value); break;
        case GroupType::kReal:
            if (!ParseReal(value, g.real)) throw Failure(kStatusDamaged, At(line + 1) + "not a number");
            break;
        case GroupType::kInt: {
            long long v = 0;
            if (!ParseInt(value, v)) throw Failure(kStatusDamaged, At(line + 1) + "not an integer");
            g.integer = Clamp32(v);
            break;
        }
        case GroupType::kBad: throw Failure(kStatusDamaged, At(line) + "unknown group code " + std::to_string(code));
        }
        return true;
    }
    bool NextBinary(Group& g) {
        BinaryGroup b;
        switch (binary_->Next(b)) {
        case BinaryTokenizer::Step::kEnd: return false;
        case BinaryTokenizer::Step::kDamaged: throw Failure(kStatusDamaged, binary_->Error());
        case BinaryTokenizer::Step::kGroup: break;
        }
        g = Group{};
        g.code = b.code;
        g.line = b.offset;
        switch (b.code < 0 ? GroupType::kText : TypeOf(b.code)) {
        case GroupType::kText: g.text.assign(b.text); break;
        case GroupType::kHandle: SetHandle(g, b.text); break;
        case GroupType::kReal:
            if (!std::isfinite(b.real)) throw Failure(kStatusDamaged, At(b.offset) + "not a number");
            g.real = b.real;
            break;
        case GroupType::kInt: g.integer = Clamp32(b.integer); break;
        case GroupType::kBad: throw Failure(kStatusDamaged, At(b.offset) + "unknown group code " + std::to_string(b.code));
        }
        return true;
    }
    bool RestIsBlank() const {
        return bytes_.find_first_not_of(" \t\r\n", pos_) == std::string_view::npos;
    }
    bool NextLine(std::string_view& out) {
        if (pos_ >= bytes_.size()) return false;
        const std::size_t end = bytes_.find('\n', pos_);
        const std::size_t stop = end == std::string_view::npos ? bytes_.size() : end;
        out = bytes_.substr(pos_, stop - pos_);
        pos_ = stop + (end == std::string_view::npos ? 0 : 1);
        ++line_;
        return true;
    }

    std::string_view bytes_;
    const Engine::AbortPoll& abort_;
    std::size_t pos_ = 0;
    std::size_t line_ = 0;
    std::size_t pairs_ = 0;
    std::optional<BinaryTokenizer> binary_;
    Group held_;
    bool pending_ = false;
};

// --- the drawing being built

// What an INSERT gives its block's entities: its layer, line type and colour.
struct Head {
    bool hasLayer = false;
    bool hasLineType = false;
    std::uint32_t layer = 0, lineType = 0;
    std::int32_t colour = 256;
};

// An INSERT's values: at (10, 20, 30), scale (41, 42, 43), rotation in
// degrees (50), column and row spacing (44, 45).
constexpr int kInsertValues = 9;
constexpr double kInsertDefaults[kInsertValues] = {0, 0, 0, 1, 1, 1, 0, 0, 0};

// An INSERT waiting to be exploded, after `before` records of its sequence,
// in 36 bytes: of its values only those that differ from their defaults are
// kept (mask bit k for value k), side by side from `values` in the
// builder's store. A file of millions of inserts took 136 bytes each.
struct Insert {
    std::uint32_t before = 0;
    std::uint32_t block = 0;  // the builder's number of the block's name
    std::uint32_t values = 0;
    std::uint16_t mask = 0;
    std::int16_t columns = 1, rows = 1;
    // Counted once as an insert of a block inside itself; the explode walks
    // the blocks as they were read, so it is marked where it lies.
    mutable bool selfCounted = false;
    Head head;
};

struct InsertGeometry {
    double at[3], scale[3], rotation, columnSpacing, rowSpacing;
};

// What the ENTITIES section or a block holds: packed entities, and the
// INSERTs among them.
struct Sequence {
    std::deque<EntityRecord> records;
    std::deque<Insert> inserts;
};

// The polyline whose records are being stored: where its POLYLINE went,
// and whether it was dropped for want of memory (its vertices and end go
// with it).
struct PolylineRun {
    std::size_t start = SIZE_MAX;
    bool dropped = false;
};

struct Block {
    double base[3] = {0, 0, 0};
    Sequence items;
};

// A plane affine map with z scaled and moved.
struct Xform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0, sz = 1, tz = 0;
    void Apply(double& x, double& y) const {
        const double nx = a * x + b * y + tx;
        y = c * x + d * y + ty;
        x = nx;
    }
    void ApplyVector(double& x, double& y) const {
        const double nx = a * x + b * y;
        y = c * x + d * y;
        x = nx;
    }
    double Det() const { return a * d - b * c; }
    // this after inner.
    Xform Then(const Xform& inner) const {
        Xform r;
        r.a = a * inner.a + b * inner.c;
        r.b = a * inner.b + b * inner.d;
        r.c = c * inner.a + d * inner.c;
        r.d = c * inner.b + d * inner.d;
        r.tx = a * inner.tx + b * inner.ty + tx;
        r.ty = c * inner.tx + d * inner.ty + ty;
        r.sz = sz * inner.sz;
        r.tz = sz * inner.tz + tz;
        return r;
    }
};

constexpr double kDegree = 0.017453292519943295;

class Builder {
public:
    Builder(Drawing& out, const Engine::AbortPoll& abort, const ReadOptions& options)
        : out_(out), store_(out.entities), abort_(abort), options_(options) {}

    void ReadHeader(PairReader& in);
    void ReadTables(PairReader& in);
    void ReadBlocks(PairReader& in);
    void ReadEntities(PairReader& in, Sequence& items, const char* end);
    void SkipSection(PairReader& in);
    void Explode(Sequence& top);
    // Drops the inserts that no walk can resolve, counted: those naming no
    // block and those of a block in itself.
    void DropUnresolvable(Sequence& top);
    struct Yield {
        std::size_t entities = 0;
        std::size_t copies = 0;  // block copies and skipped inserts walked
        // The shallowest place on the path whose block an insert met and was
        // skipped for: a count cut above its own block depends on the way in.
        std::size_t cutAt = SIZE_MAX;
    };
    using CountMemo = std::map<std::pair<const Block*, int>, Yield>;
    Yield Count(const Sequence& items, int depth, std::vector<std::uint32_t>& path, CountMemo& memo,
                std::size_t& steps) const;
    // Sets the text decoding once the header is known.
    void SetUpText();

private:
    // What every entity record may say of its layer, line type, colour and space.
    struct Common {
        bool hasLayer = false;
        bool hasLineType = false;
        std::uint32_t layer = 0, lineType = 0;
        std::int32_t colour = 256;
        std::int32_t space = 0;
        void ApplyTo(LooseEntity& e) const;
    };
    // Hands each group of the record that first opens to each(group), until
    // the next record's 0 group.
    template <class Each>
    void ForEachGroup(PairReader& in, const Group& first, Each&& each);
    void SkipRecord(PairReader& in, const Group& first);
    void AddEntities(PairReader& in, const Group& first, Sequence& items);
    // True when g is one of the groups of Common, taken.
    bool TakeCommon(Common& c, const Group& g);
    void Push(const LooseEntity& e, Sequence& items);
    // Stores a record of kind that make() gives into the drawing. Where
    // memory for it cannot be had it is left out and counted, and a
    // polyline goes whole: the list never holds a polyline without some
    // of its vertices.
    template <class Make>
    void Emit(std::int16_t kind, Make&& make, PolylineRun& run);
    void ExplodeInto(const Sequence& items, const Xform& xf, const Head& parent, int depth,
                     std::vector<std::uint32_t>& path);
    void ExplodeInsert(const Insert& it, const Xform& xf, const Head* parent, int depth,
                       std::vector<std::uint32_t>& path);
    InsertGeometry GeometryOf(const Insert& it) const;
    // The number of a block's name, new names numbered as they come.
    std::uint32_t BlockId(const std::string& name);
    const Block* FindBlock(std::uint32_t id) const { return blocks_[id].get(); }
    // One step of the explode's walk: a block copy or an insert skipped.
    void Walk();
    std::string Text(const std::string& raw) const { return decoder_.Decode(raw); }
    // One text of an entity, decoded and cut to what a text entity holds.
    std::string EntityText(const std::string& raw);
    // Cuts a text (code page 932) to what a text entity takes, counted.
    void CapText(std::string& text);
    // The list's number of a name as the file writes it.
    std::uint32_t NameOf(const std::string& raw);
    // What the read holds now for the file's records, in bytes, noted in
    // the drawing's heldBytes when it is the most so far.
    void NoteHeld();
    // The text-length adjustment of a TEXT whose file gave its point 11.
    void AdjustLength(LooseEntity& e, std::string_view text) const;

    Drawing& out_;
    EntityListBuilder store_;
    const Engine::AbortPoll& abort_;
    const ReadOptions& options_;
    std::size_t records_ = 0;  // records packed, in every sequence
    // By the number of their name; null for a name no block has.
    std::vector<std::unique_ptr<Block>> blocks_;
    std::map<std::string, std::uint32_t, std::less<>> blockIds_;
    std::deque<double> insertValues_;
    std::map<std::string, std::uint32_t, std::less<>> rawNames_;
    TextDecoder decoder_;
    std::size_t emitted_ = 0;
    std::size_t inserts_ = 0;
    std::size_t walked_ = 0;  // block copies and skipped inserts the explode walked
    std::uint32_t layerZero_ = 0, byBlock_ = 0;
    Group group_;  // the group being read, kept for its storage
};

void Builder::SetUpText() {
    int version = 3;
    std::string codePage;
    if (const HeaderValue* v = out_.FindHeader("$ACADVER", 1)) version = VersionOf(v->text);
    if (const HeaderValue* v = out_.FindHeader("$DWGCODEPAGE", 3)) codePage = v->text;
    decoder_.SetUp(version >= 8, codePage);
    // The header's own texts: only the code page and release are plain ASCII.
    for (auto& [name, values] : out_.header)
        for (auto& [code, value] : values)
            if (TypeOf(code) == GroupType::kText) value.text = Text(value.text);
}

void Builder::ReadHeader(PairReader& in) {
    Group g;
    std::map<int, HeaderValue>* current = nullptr;
    while (in.Next(g)) {
        if (g.code == 0) {
            if (Trim(g.text) == "ENDSEC") return;
            throw Failure(kStatusDamaged, At(g.line) + "record in the header");
        }
        if (g.code == 9) {
            current = &out_.header[std::string(Trim(g.text))];
            continue;
        }
        if (!current) throw Failure(kStatusDamaged, At(g.line) + "header value without a variable");
        HeaderValue v;
        v.text = g.text;
        v.integer = g.integer;
        v.real = g.real;
        current->emplace(g.code, std::move(v));
    }
    throw Failure(kStatusDamaged, "the header section does not end");
}

template <class Each>
void Builder::ForEachGroup(PairReader& in, const Group& first, Each&& each) {
    Group& g = group_;
    while (in.Next(g)) {
        if (g.code == 0) {
            in.PutBack(g);
            return;
        }
        each(g);
    }
    throw Failure(kStatusDamaged, At(first.line) + std::string(Trim(first.text)) + " record runs to the end of the file");
}

void Builder::SkipRecord(PairReader& in, const Group& first) {
    ForEachGroup(in, first, [](Group&) {});
}

void Builder::ReadTables(PairReader& in) {
    Group g;
    while (in.Next(g)) {
        if (g.code != 0) throw Failure(kStatusDamaged, At(g.line) + "group outside a record");
        const std::string_view type = Trim(g.text);
        if (type == "ENDSEC") return;
        if (type == "LAYER") {
            LayerRecord layer;
            ForEachGroup(in, g, [&](Group& x) {
                if (x.code == 2) layer.name = Text(x.text);
                else if (x.code == 62) layer.colour = x.integer;
                else if (x.code == 6) layer.lineType = Text(x.text);
                else if (x.code == 70) layer.flags = x.integer;
            });
            if (!layer.name.empty()) out_.layers.emplace(layer.name, std::move(layer));
        } else if (type == "LTYPE") {
            LineTypeRecord lt;
            bool named = false;
            // Dashes beyond the most a dash count can name (a few groups each) are dropped unread.
            constexpr std::size_t kMostGroups = 16 * 0x10000;
            ForEachGroup(in, g, [&](Group& x) {
                if (x.code == 2 && !named) {
                    lt.name = Text(x.text);
                    named = true;
                } else if (x.code == 70 && lt.groups.empty()) {
                    lt.flags = x.integer;
                } else if (x.code == 3) {
                    lt.description = Text(x.text);
                } else if (x.code == 72) {
                    lt.alignment = x.integer;
                } else if (x.code == 73) {
                    if (x.integer < 0 || x.integer > 0xFFFF)
                        throw Failure(kStatusDamaged, At(x.line) + "dash count out of range");
                    lt.dashCount = static_cast<std::uint16_t>(x.integer);
                } else if (x.code == 40 && lt.groups.empty()) {
                    lt.patternLength = x.real;
                } else if (lt.groups.size() >= kMostGroups) {
                    return;
                } else if (TypeOf(x.code) == GroupType::kReal) {
                    lt.groups.emplace_back(x.code, x.real);
                } else if (TypeOf(x.code) == GroupType::kInt && named && x.code >= 74) {
                    lt.groups.emplace_back(x.code, x.integer);
                }
            });
            if (!lt.name.empty()) out_.lineTypes.emplace(lt.name, std::move(lt));
        } else {
            // TABLE, ENDTAB and the records of the other tables carry nothing we use.
            SkipRecord(in, g);
        }
    }
    throw Failure(kStatusDamaged, "the tables section does not end");
}

void Builder::ReadBlocks(PairReader& in) {
    Group g;
    while (in.Next(g)) {
        if (g.code != 0) throw Failure(kStatusDamaged, At(g.line) + "group outside a record");
        const std::string_view type = Trim(g.text);
        if (type == "ENDSEC") return;
        if (type != "BLOCK") {
            SkipRecord(in, g);
            continue;
        }
        std::string name;
        auto block = std::make_unique<Block>();
        ForEachGroup(in, g, [&](Group& x) {
            if (x.code == 2 && name.empty()) name = Text(x.text);
            else if (x.code >= 10 && x.code <= 30 && x.code % 10 == 0) block->base[x.code / 10 - 1] = x.real;
        });
        ReadEntities(in, block->items, "ENDBLK");
        if (name.empty()) continue;
        // The first block of a name is the one inserted.
        const std::uint32_t id = BlockId(name);
        if (!blocks_[id]) blocks_[id] = std::move(block);
    }
    throw Failure(kStatusDamaged, "the blocks section does not end");
}

void Builder::SkipSection(PairReader& in) {
    Group g;
    while (in.Next(g))
        if (g.code == 0 && Trim(g.text) == "ENDSEC") return;
    throw Failure(kStatusDamaged, "a section does not end");
}

void Builder::ReadEntities(PairReader& in, Sequence& items, const char* end) {
    Group g;
    while (in.Next(g)) {
        if (g.code != 0) throw Failure(kStatusDamaged, At(g.line) + "group outside a record");
        const std::string_view type = Trim(g.text);
        if (type == end) {
            if (std::string_view(end) != "ENDSEC") SkipRecord(in, g);  // the ENDBLK record's groups
            return;
        }
        if (type == "ENDSEC" || type == "EOF" || type == "SECTION")
            throw Failure(kStatusDamaged, At(g.line) + "the block does not end");
        AddEntities(in, g, items);
    }
    throw Failure(kStatusDamaged, "the entities do not end");
}

std::int16_t KindOf(std::string_view type) {
    if (type == "LINE") return kLine;
    if (type == "POLYLINE") return kPolyline;
    if (type == "VERTEX") return kVertex;
    if (type == "SEQEND") return kSeqEnd;
    if (type == "ARC") return kArc;
    if (type == "CIRCLE") return kCircle;
    if (type == "TEXT") return kText;
    if (type == "POINT") return kPoint;
    return kOther;
}

std::size_t g_maxTextBytes = kMaxTextBytes;

std::uint32_t Builder::NameOf(const std::string& raw) {
    if (const auto it = rawNames_.find(raw); it != rawNames_.end()) return it->second;
    const std::uint32_t id = store_.Name(Text(raw));
    rawNames_.emplace(raw, id);
    return id;
}

void Builder::CapText(std::string& t) {
    if (t.size() <= g_maxTextBytes) return;
    CapText932(t, g_maxTextBytes);
    ++out_.notes.cutTexts;
}

std::string Builder::EntityText(const std::string& raw) {
    // A character takes at most 8 bytes in the file (\M+nXXXX): of a long
    // text only the start that can be kept is decoded.
    const std::size_t enough = 8 * g_maxTextBytes + 8;
    const bool cut = raw.size() > enough;
    std::string t = Text(cut ? raw.substr(0, enough) : raw);
    if (t.size() > g_maxTextBytes) CapText(t);
    else if (cut) ++out_.notes.cutTexts;
    return t;
}

std::uint32_t Builder::BlockId(const std::string& name) {
    const auto [it, added] = blockIds_.emplace(name, static_cast<std::uint32_t>(blocks_.size()));
    if (added) blocks_.emplace_back();
    return it->second;
}

bool Builder::TakeCommon(Common& c, const Group& g) {
    switch (g.code) {
    case 8:
        if (!c.hasLayer) {
            c.hasLayer = true;
            c.layer = NameOf(g.text);
        }
        return true;
    case 6:
        c.hasLineType = true;
        c.lineType = NameOf(g.text);
        return true;
    case 62: c.colour = g.integer; return true;
    case 67: c.space = g.integer; return true;
    default: return false;
    }
}

void Builder::Common::ApplyTo(LooseEntity& e) const {
    e.hasLayer = hasLayer;
    e.layer = layer;
    e.hasLineType = hasLineType;
    e.lineType = lineType;
    e.colour = colour;
    e.space = space;
}

// Whether every value is a number: finite values can overflow on their
// way (a text's line spacing, a block's scale of 1e308 or nested ones of
// 1e200), and the program has no place for an infinite coordinate.
bool Finite(const LooseEntity& e) {
    return std::all_of(std::begin(e.values), std::end(e.values), [](double v) { return std::isfinite(v); });
}

void Builder::NoteHeld() {
    const std::size_t held = out_.entities.Bytes() + store_.HeadTableBytes() + records_ * sizeof(EntityRecord) +
                             inserts_ * sizeof(Insert) + insertValues_.size() * sizeof(double);
    out_.heldBytes = std::max(out_.heldBytes, held);
}

void Builder::Push(const LooseEntity& e, Sequence& items) {
    if (!Finite(e)) {
        ++out_.notes.notFinite;
        return;
    }
    if (++emitted_ > kMaxEntities) throw Failure(kStatusTooLarge, "too many entities");
    items.records.push_back(store_.Pack(e));
    ++records_;
    NoteHeld();
}

void Builder::AddEntities(PairReader& in, const Group& first, Sequence& items) {
    // Each record is taken apart as its groups arrive: held whole, a record
    // of millions of groups took 64 bytes a group before it was used.
    const std::string type(Trim(first.text));
    const std::size_t line = first.line;
    const std::int16_t kind = KindOf(type);
    Common c;
    if (type == "LWPOLYLINE") {
        // POLYLINE, its VERTEX records and a SEQEND. Each vertex is packed
        // once its groups are in (the next 10 begins another); the POLYLINE
        // keeps its place before them and is packed last, with the groups
        // that came after the vertices, and so is every record's layer.
        LooseEntity poly = store_.Start(kPolyline);
        poly.type = store_.Name("POLYLINE");
        poly[66] = 1;
        const std::size_t polyAt = items.records.size();
        Push(poly, items);
        const std::size_t firstVertex = items.records.size();
        double constWidth = 0;
        LooseEntity vertex = store_.Start(kVertex);
        vertex.type = store_.Name("VERTEX");
        const LooseEntity vertexStart = vertex;
        bool open = false;
        ForEachGroup(in, first, [&](Group& g) {
            if (TakeCommon(c, g)) return;
            switch (g.code) {
            case 70: poly[70] = g.integer; break;
            case 38: poly[30] = g.real; break;
            case 39: poly[39] = g.real; break;
            case 43: constWidth = g.real; break;
            case 210: case 220: case 230: poly[g.code] = g.real; break;
            case 10:
                if (open) Push(vertex, items);
                vertex = vertexStart;
                vertex[10] = g.real;
                vertex[40] = vertex[41] = constWidth;
                open = true;
                break;
            case 20: case 40: case 41: case 42:
                if (open) vertex[g.code] = g.real;
                break;
            default: break;
            }
        });
        if (open) Push(vertex, items);
        poly[40] = poly[41] = constWidth;
        c.ApplyTo(poly);
        items.records[polyAt] = store_.Pack(poly);
        LooseEntity head = vertexStart;
        c.ApplyTo(head);
        head.hasLineType = false;
        head.lineType = 0;
        const std::uint32_t vertexHead = store_.HeadOf(head);
        for (std::size_t i = firstVertex; i < items.records.size(); ++i) items.records[i].head = vertexHead;
        LooseEntity end = store_.Start(kSeqEnd);
        end.type = store_.Name("SEQEND");
        c.ApplyTo(end);
        Push(end, items);
        return;
    }
    if (type == "MTEXT") {
        std::string raw;
        std::string last;
        double at[3] = {0, 0, 0}, dir[2] = {0, 0};
        double height = 0, rotation = 0, spacing = 1;
        int attachment = 1;
        bool hasDir = false;
        LooseEntity t = store_.Start(kText);
        t.type = store_.Name("TEXT");
        ForEachGroup(in, first, [&](Group& g) {
            if (TakeCommon(c, g)) return;
            switch (g.code) {
            case 3: raw += g.text; break;
            case 1: last += g.text; break;
            case 10: at[0] = g.real; break;
            case 20: at[1] = g.real; break;
            case 30: at[2] = g.real; break;
            case 11: dir[0] = g.real; hasDir = true; break;
            case 21: dir[1] = g.real; hasDir = true; break;
            case 40: height = g.real; break;
            case 44: spacing = g.real; break;
            case 50: rotation = g.real; break;
            case 71: attachment = g.integer; break;
            case 7: t.style = NameOf(g.text); t.hasStyle = true; break;
            case 210: case 220: case 230: t[g.code] = g.real; break;
            default: break;
            }
        });
        if (hasDir && (dir[0] != 0 || dir[1] != 0)) rotation = std::atan2(dir[1], dir[0]) / kDegree;
        c.ApplyTo(t);
        t[30] = at[2];
        t[40] = height;
        t[50] = rotation;
        t.hasText = true;
        // A long text lies in memory as its sum, the decoded sum and one
        // line: each goes as soon as the next is made.
        raw += last;
        last = std::string();
        const std::string text = Text(raw);
        raw = std::string();
        // The lines are counted before any is kept, and each is kept as it
        // is split: a text of millions of lines never lies in memory twice.
        const MTextCount lines = CountMTextLines(text);
        if (lines.filled > kMaxEntities - std::min(kMaxEntities, emitted_))
            throw Failure(kStatusTooLarge, At(line) + "too many entities in an MTEXT");
        const std::size_t count = lines.lines;
        const double step = height * 5.0 / 3.0 * (spacing > 0 ? spacing : 1.0);
        const double block = height + step * static_cast<double>(count == 0 ? 0 : count - 1);
        const int row = attachment >= 1 && attachment <= 9 ? (attachment - 1) / 3 : 0;
        const double firstLine = row == 0 ? -height : row == 1 ? block / 2 - height : block - height;
        const double ux = -std::sin(rotation * kDegree), uy = std::cos(rotation * kDegree);
        std::string capped;
        ForEachMTextLine(text, [&](std::size_t i, const std::string& one) {
            if (one.empty()) return;
            // The first line stands where it stands even when the spacing overflows.
            const double off = i == 0 ? firstLine : firstLine - step * static_cast<double>(i);
            t[10] = at[0] + ux * off;
            t[20] = at[1] + uy * off;
            t.text = one;
            if (one.size() > g_maxTextBytes) {
                capped = one;
                CapText(capped);
                t.text = capped;
            }
            Push(t, items);
        });
        return;
    }
    if (type == "INSERT") {
        Insert it;
        it.before = static_cast<std::uint32_t>(items.records.size());
        std::string block;
        double values[kInsertValues];
        std::copy(std::begin(kInsertDefaults), std::end(kInsertDefaults), values);
        int columns = 1, rows = 1;
        ForEachGroup(in, first, [&](Group& g) {
            if (TakeCommon(c, g)) return;
            switch (g.code) {
            case 2: block.swap(g.text); break;
            case 10: values[0] = g.real; break;
            case 20: values[1] = g.real; break;
            case 30: values[2] = g.real; break;
            case 41: case 42: case 43: values[3 + g.code - 41] = g.real; break;
            case 50: values[6] = g.real; break;
            case 44: values[7] = g.real; break;
            case 45: values[8] = g.real; break;
            case 70: columns = g.integer; break;
            case 71: rows = g.integer; break;
            default: break;
            }
        });
        if (++inserts_ > kMaxEntities) throw Failure(kStatusTooLarge, At(line) + "too many inserts");
        it.head = {c.hasLayer, c.hasLineType, c.layer, c.lineType, c.colour};
        it.block = BlockId(Text(block));
        it.columns = static_cast<std::int16_t>(std::clamp(columns, 1, 32767));
        it.rows = static_cast<std::int16_t>(std::clamp(rows, 1, 32767));
        // Only the values that differ from their defaults are kept.
        it.values = static_cast<std::uint32_t>(insertValues_.size());
        for (int k = 0; k < kInsertValues; ++k) {
            if (values[k] == kInsertDefaults[k]) continue;
            it.mask = static_cast<std::uint16_t>(it.mask | (1u << k));
            insertValues_.push_back(values[k]);
        }
        items.inserts.push_back(it);
        NoteHeld();
        return;
    }
    LooseEntity e = store_.Start(kind);
    e.type = store_.Name(type);
    std::string raw;
    bool hasText = false, hasEnd = false;
    ForEachGroup(in, first, [&](Group& g) {
        if (TakeCommon(c, g)) return;
        if (e.Has(g.code)) {
            hasEnd = hasEnd || g.code == 11;
            const GroupType t = TypeOf(g.code);
            if (t == GroupType::kReal) e[g.code] = g.real;
            else if (t == GroupType::kInt) e[g.code] = g.integer;
        } else if (kind == kText && g.code == 1) {
            raw.swap(g.text);
            hasText = true;
        } else if (kind == kText && g.code == 7) {
            e.style = NameOf(g.text);
            e.hasStyle = true;
        }
    });
    c.ApplyTo(e);
    std::string text;
    if (hasText) {
        text = EntityText(raw);
        e.hasText = true;
    }
    e.text = text;
    if (kind == kText && hasEnd && options_.adjustTextLength) AdjustLength(e, text);
    Push(e, items);
}

void Builder::AdjustLength(LooseEntity& e, std::string_view text) const {
    const int justify = static_cast<int>(e[72]);
    if (justify != 3 && justify != 5) return;
    const double length = std::hypot(e[11] - e[10], e[21] - e[20]);
    const double unit = options_.measure ? options_.measure(text) : static_cast<double>(text.size()) / 2;
    // Drawn that high, the text is that long; a text that cannot be
    // measured, or has no height or length, keeps its own factor.
    const double factor = length / (e[40] * unit);
    if (std::isfinite(factor) && factor > 0) e[41] = factor;
}

template <class Make>
void Builder::Emit(std::int16_t kind, Make&& make, PolylineRun& run) {
    std::deque<EntityRecord>& out = store_.Records();
    const bool part = kind == kVertex || kind == kSeqEnd;
    if (part && run.dropped) return;
    if (!part) run = {kind == kPolyline ? out.size() : SIZE_MAX, false};
    if (out.size() >= kMaxEntities) throw Failure(kStatusTooLarge, "too many entities");
    try {
        out.push_back(make());
    } catch (const std::bad_alloc&) {
        // Neither the store nor the list is changed by a push that failed.
        ++out_.notes.noMemory;
        if (kind == kPolyline) {
            run.dropped = true;
        } else if (part && run.start != SIZE_MAX) {
            out.resize(run.start);
            run.dropped = true;
        }
        return;
    }
    if (out.size() % 4096 == 0 && abort_ && abort_()) throw Failure(kStatusCancelled, "cancelled");
}

void TransformEntity(LooseEntity& e, const Xform& xf) {
    auto point = [&](int code) {
        if (!e.Has(code)) return;
        double& x = e[code];
        double& y = e[code + 10];
        xf.Apply(x, y);
        if (e.Has(code + 20)) e[code + 20] = e[code + 20] * xf.sz + xf.tz;
    };
    const double det = xf.Det();
    const double linear = std::sqrt(std::fabs(det));
    switch (e.kind) {
    case kLine: point(10); point(11); break;
    case kCircle: point(10); e[40] *= linear; break;
    case kArc: {
        point(10);
        e[40] *= linear;
        double a[2];
        for (int k = 0; k < 2; ++k) {
            double x = std::cos(e[50 + k] * kDegree), y = std::sin(e[50 + k] * kDegree);
            xf.ApplyVector(x, y);
            a[k] = std::atan2(y, x) / kDegree;
        }
        // A mirror turns the arc's sense: counter-clockwise runs end to start.
        e[50] = det < 0 ? a[1] : a[0];
        e[51] = det < 0 ? a[0] : a[1];
        break;
    }
    case kText: {
        point(10);
        point(11);
        double x = std::cos(e[50] * kDegree), y = std::sin(e[50] * kDegree);
        double ux = -y, uy = x;
        xf.ApplyVector(x, y);
        xf.ApplyVector(ux, uy);
        const double along = std::hypot(x, y), across = std::hypot(ux, uy);
        e[50] = std::atan2(y, x) / kDegree;
        e[40] *= across;
        if (across > 0) e[41] *= along / across;
        break;
    }
    case kPolyline: e[30] = e[30] * xf.sz + xf.tz; break;
    case kVertex:
        point(10);
        if (det < 0) e[42] = -e[42];
        break;
    default: break;
    }
}

void Builder::ExplodeInto(const Sequence& items, const Xform& xf, const Head& parent, int depth,
                          std::vector<std::uint32_t>& path) {
    std::size_t next = 0;
    PolylineRun run;
    for (std::size_t i = 0;; ++i) {
        while (next < items.inserts.size() && items.inserts[next].before == i) {
            ExplodeInsert(items.inserts[next++], xf, &parent, depth, path);
            run = {};
        }
        if (i == items.records.size()) break;
        LooseEntity e = store_.Unpack(items.records[i]);
        TransformEntity(e, xf);
        if (!Finite(e)) {
            ++out_.notes.notFinite;
            continue;
        }
        // Block entities on layer 0 and BYBLOCK attributes take the INSERT's.
        if (e.hasLayer && e.layer == layerZero_) {
            e.hasLayer = parent.hasLayer;
            e.layer = parent.layer;
        }
        if (e.hasLineType && e.lineType == byBlock_) {
            e.hasLineType = parent.hasLineType;
            e.lineType = parent.lineType;
        }
        if (e.colour == 0) e.colour = parent.colour;
        Emit(e.kind, [&] { return store_.Pack(e); }, run);
    }
}

InsertGeometry Builder::GeometryOf(const Insert& it) const {
    double v[kInsertValues];
    std::size_t next = it.values;
    for (int k = 0; k < kInsertValues; ++k) v[k] = (it.mask >> k) & 1 ? insertValues_[next++] : kInsertDefaults[k];
    return {{v[0], v[1], v[2]}, {v[3], v[4], v[5]}, v[6], v[7], v[8]};
}

void Builder::ExplodeInsert(const Insert& it, const Xform& xf, const Head* parent, int depth,
                            std::vector<std::uint32_t>& path) {
    const Block* found = FindBlock(it.block);
    // An unknown block, or one that holds itself, adds nothing; walking
    // past the insert still costs a step, or a block of many such inserts
    // copied many times walked for hours.
    const bool inItself = std::find(path.begin(), path.end(), it.block) != path.end();
    if (!found || inItself || depth >= 32) {
        if (inItself && !it.selfCounted) {
            it.selfCounted = true;
            ++out_.notes.selfInserts;
        } else if (found && !inItself) {
            ++out_.notes.tooDeepInserts;
        }
        Walk();
        return;
    }
    Head head = it.head;
    if (parent) {
        if (head.hasLayer && head.layer == layerZero_) {
            head.hasLayer = parent->hasLayer;
            head.layer = parent->layer;
        }
        if (head.colour == 0) head.colour = parent->colour;
    }
    const Block& block = *found;
    const InsertGeometry g = GeometryOf(it);
    const double c = std::cos(g.rotation * kDegree), s = std::sin(g.rotation * kDegree);
    path.push_back(it.block);
    for (int row = 0; row < it.rows; ++row) {
        for (int col = 0; col < it.columns; ++col) {
            // A copy costs a step even when its block gives nothing.
            Walk();
            // P' = at + R (S (P - base) + grid offset)
            Xform local;
            local.a = c * g.scale[0];
            local.b = -s * g.scale[1];
            local.c = s * g.scale[0];
            local.d = c * g.scale[1];
            const double ox = col * g.columnSpacing, oy = row * g.rowSpacing;
            local.tx = g.at[0] + c * ox - s * oy - (local.a * block.base[0] + local.b * block.base[1]);
            local.ty = g.at[1] + s * ox + c * oy - (local.c * block.base[0] + local.d * block.base[1]);
            local.sz = g.scale[2];
            local.tz = g.at[2] - g.scale[2] * block.base[2];
            ExplodeInto(block.items, xf.Then(local), head, depth + 1, path);
        }
    }
    path.pop_back();
}

void Builder::Walk() {
    if (++walked_ > kMaxEntities) throw Failure(kStatusTooLarge, "too many block copies");
    if (walked_ % 4096 == 0 && abort_ && abort_()) throw Failure(kStatusCancelled, "cancelled");
}

void Builder::DropUnresolvable(Sequence& top) {
    auto drop = [&](Sequence& items, std::uint32_t holder) {
        std::erase_if(items.inserts, [&](const Insert& it) {
            if (!FindBlock(it.block)) {
                ++out_.notes.missingBlockInserts;
                return true;
            }
            if (it.block != holder) return false;
            ++out_.notes.selfInserts;
            return true;
        });
    };
    drop(top, ~std::uint32_t{0});
    for (std::uint32_t id = 0; id < blocks_.size(); ++id)
        if (blocks_[id]) drop(blocks_[id]->items, id);
}

// How many records the items give once exploded, and how many steps (block
// copies and skipped inserts) the explode walks, each at most kMaxEntities
// + 1; counted first so that a file of nested blocks is refused before it
// fills memory or takes forever. What a block gives depends on its depth
// (nothing below 32 levels) and, where an insert of a block on the way in
// was skipped, on that way: a block's count is kept by depth, and only
// when no such insert was met. The count's own walk takes no more steps
// than the explode's would, so it stops at the limit too.
Builder::Yield Builder::Count(const Sequence& items, int depth, std::vector<std::uint32_t>& path, CountMemo& memo,
                              std::size_t& steps) const {
    constexpr std::size_t kOver = kMaxEntities + 1;
    auto times = [](std::size_t a, std::size_t b) { return a != 0 && b > kOver / a ? kOver : a * b; };
    Yield total{std::min(kOver, items.records.size()), 0};
    for (const Insert& it : items.inserts) {
        if (++steps > kMaxEntities) throw Failure(kStatusTooLarge, "too many block copies");
        if (steps % 4096 == 0 && abort_ && abort_()) throw Failure(kStatusCancelled, "cancelled");
        const Block* found = FindBlock(it.block);
        const auto on = std::find(path.begin(), path.end(), it.block);
        if (!found || depth >= 32 || on != path.end()) {
            if (on != path.end()) total.cutAt = std::min(total.cutAt, static_cast<std::size_t>(on - path.begin()));
            total.copies = std::min(kOver, total.copies + 1);
            continue;
        }
        const std::pair<const Block*, int> key{found, depth + 1};
        Yield inner;
        if (const auto m = memo.find(key); m != memo.end()) {
            inner = m->second;
        } else {
            path.push_back(it.block);
            inner = Count(found->items, depth + 1, path, memo, steps);
            path.pop_back();
            // Cut only within itself (at its own place or below): the same wherever it is met.
            if (inner.cutAt >= path.size()) {
                inner.cutAt = SIZE_MAX;
                memo.emplace(key, inner);
            }
        }
        total.cutAt = std::min(total.cutAt, inner.cutAt);
        const std::size_t copies = static_cast<std::size_t>(it.rows) * static_cast<std::size_t>(it.columns);
        total.entities = std::min(kOver, total.entities + times(copies, inner.entities));
        total.copies = std::min(kOver, total.copies + std::min(kOver, copies + times(copies, inner.copies)));
    }
    return total;
}

void Builder::Explode(Sequence& top) {
    std::vector<std::uint32_t> path;
    CountMemo memo;
    std::size_t steps = 0;
    DropUnresolvable(top);
    const Yield count = Count(top, 0, path, memo, steps);
    if (count.entities > kMaxEntities) throw Failure(kStatusTooLarge, "too many entities once blocks are exploded");
    if (count.copies > kMaxEntities) throw Failure(kStatusTooLarge, "too many block copies");
    layerZero_ = store_.FindName("0");
    byBlock_ = store_.FindName("BYBLOCK");
    std::deque<EntityRecord>& out = store_.Records();
    if (top.inserts.empty()) {
        out.swap(top.records);
        return;
    }
    // The drawing's own entities move over one by one, each chunk of them
    // freed as it empties; inserts go through their blocks.
    std::size_t next = 0;
    PolylineRun run;
    for (std::size_t i = 0;; ++i) {
        while (next < top.inserts.size() && top.inserts[next].before == i) {
            ExplodeInsert(top.inserts[next++], Xform{}, nullptr, 0, path);
            run = {};
        }
        if (top.records.empty()) break;
        Emit(top.records.front().kind, [&] { return top.records.front(); }, run);
        top.records.pop_front();
    }
}

enum class Mode { kAnalyse, kRead };

// What starts a DWG file ("AC10xx" and no line end).
int Sniff(std::string_view bytes) {
    if (bytes.size() >= 6 && bytes.substr(0, 2) == "AC" && bytes.substr(0, 6).find('\n') == std::string_view::npos &&
        bytes.substr(0, 6).find(' ') == std::string_view::npos && bytes.size() > 6 &&
        (bytes[6] == '\0' || static_cast<unsigned char>(bytes[6]) < 0x20))
        return kStatusNotDxf;
    return 0;
}

// The box of what the entities reach: lines and vertices by their points,
// circles whole, arcs and polyline bulges by their ends and the quarter
// points they pass, texts by the box of their characters (each byte of code
// page 932 half the height wide, as the program's gothic draws them).
class Reach {
public:
    void Point(double x, double y) {
        if (!std::isfinite(x) || !std::isfinite(y)) return;
        if (!any_) {
            box_[0] = box_[2] = x, box_[1] = box_[3] = y;
            any_ = true;
            return;
        }
        box_[0] = std::min(box_[0], x), box_[1] = std::min(box_[1], y);
        box_[2] = std::max(box_[2], x), box_[3] = std::max(box_[3], y);
    }
    // Counter-clockwise from a0 to a1, in radians.
    void Arc(double cx, double cy, double r, double a0, double a1) {
        r = std::fabs(r);
        constexpr double kTurn = 2 * std::numbers::pi;
        double sweep = std::fmod(a1 - a0, kTurn);
        if (sweep <= 0) sweep += kTurn;
        Point(cx + r * std::cos(a0), cy + r * std::sin(a0));
        Point(cx + r * std::cos(a0 + sweep), cy + r * std::sin(a0 + sweep));
        const double first = std::ceil(a0 / (std::numbers::pi / 2)) * (std::numbers::pi / 2);
        for (int k = 0; k < 5; ++k) {
            const double a = first + k * (std::numbers::pi / 2);
            if (a - a0 > sweep) break;
            Point(cx + r * std::cos(a), cy + r * std::sin(a));
        }
    }
    // From p to q bent by a polyline bulge.
    void Bulge(double px, double py, double qx, double qy, double bulge) {
        Point(qx, qy);
        if (bulge == 0 || (px == qx && py == qy)) return;
        const double t = 4 * std::atan(bulge);  // signed included angle
        const double half = std::hypot(qx - px, qy - py) / 2;
        const double r = half / std::sin(std::fabs(t) / 2);
        const double off = r * std::cos(std::fabs(t) / 2) * (bulge > 0 ? 1 : -1);
        const double ux = (qx - px) / (2 * half), uy = (qy - py) / (2 * half);
        const double cx = (px + qx) / 2 - uy * off, cy = (py + qy) / 2 + ux * off;
        const double a0 = std::atan2(py - cy, px - cx), a1 = std::atan2(qy - cy, qx - cx);
        if (bulge > 0) Arc(cx, cy, r, a0, a1);
        else Arc(cx, cy, r, a1, a0);
    }
    void Text(double x, double y, double height, double widthFactor, double degrees, std::size_t bytes) {
        const double h = std::fabs(height);
        const double w = static_cast<double>(bytes) * h / 2 * (widthFactor > 0 ? widthFactor : 1);
        const double c = std::cos(degrees * kDegree), s = std::sin(degrees * kDegree);
        Point(x, y);
        Point(x + c * w, y + s * w);
        Point(x - s * h, y + c * h);
        Point(x + c * w - s * h, y + s * w + c * h);
    }
    bool Any() const { return any_; }
    const double* Box() const { return box_; }

private:
    double box_[4] = {0, 0, 0, 0};  // x1, y1, x2, y2
    bool any_ = false;
};

// Extents a writer left unknown are taken from the entities: absent, or
// $EXTMIN above $EXTMAX (ezdxf writes 1e20 and -1e20), so that the outline
// at the cursor is the drawing's. Where there are no entities unknown
// extents are dropped, and the header's defaults stand.
void RepairExtents(Drawing& d) {
    const HeaderValue* lo[2] = {d.FindHeader("$EXTMIN", 10), d.FindHeader("$EXTMIN", 20)};
    const HeaderValue* hi[2] = {d.FindHeader("$EXTMAX", 10), d.FindHeader("$EXTMAX", 20)};
    if (lo[0] && lo[1] && hi[0] && hi[1] && lo[0]->real <= hi[0]->real && lo[1]->real <= hi[1]->real) return;
    Reach reach;
    for (std::size_t i = 0; i < d.entities.size(); ++i) {
        const Entity e = d.entities[i];
        // What the import leaves out does not count.
        if (const LayerRecord* layer = e.hasLayer ? d.FindLayer(e.layer) : nullptr; layer && layer->colour < 0)
            continue;
        switch (e.kind) {
        case kLine:
            reach.Point(e.Real(10), e.Real(20));
            reach.Point(e.Real(11), e.Real(21));
            break;
        case kCircle: reach.Arc(e.Real(10), e.Real(20), e.Real(40), 0, 2 * std::numbers::pi); break;
        case kArc: reach.Arc(e.Real(10), e.Real(20), e.Real(40), e.Real(50) * kDegree, e.Real(51) * kDegree); break;
        case kText:
            reach.Text(e.Real(10), e.Real(20), e.Real(40), e.Real(41), e.Real(50), e.Text(1) ? e.Text(1)->size() : 0);
            break;
        case kPolyline: {
            const bool closed = (e.Int(70) & 1) != 0;
            std::size_t first = i + 1, last = i;
            while (last + 1 < d.entities.size() && d.entities[last + 1].kind == kVertex) ++last;
            for (std::size_t v = first; v <= last; ++v) {
                const Entity a = d.entities[v];
                const std::size_t next = v < last ? v + 1 : first;
                reach.Point(a.Real(10), a.Real(20));
                if (v == last && !closed) break;
                const Entity b = d.entities[next];
                reach.Bulge(a.Real(10), a.Real(20), b.Real(10), b.Real(20), a.Real(42));
            }
            i = last;
            break;
        }
        case kVertex: reach.Point(e.Real(10), e.Real(20)); break;
        default: break;
        }
    }
    if (!reach.Any()) {
        if (const auto it = d.header.find("$EXTMIN"); it != d.header.end() && lo[0] && lo[1] && hi[0] && hi[1]) {
            d.header.erase(it);
            d.header.erase(d.header.find("$EXTMAX"));
        }
        return;
    }
    auto set = [&](const char* name, double x, double y) {
        std::map<int, HeaderValue>& var = d.header[name];
        var[10].real = x;
        var[20].real = y;
        var[30].real = 0.0;
    };
    set("$EXTMIN", reach.Box()[0], reach.Box()[1]);
    set("$EXTMAX", reach.Box()[2], reach.Box()[3]);
}

Status Parse(std::string_view bytes, Drawing& out, const Engine::AbortPoll& abort, const ReadOptions& options,
             Mode mode) {
    Status st;
    st.finished = 1;
    out = Drawing{};
    if (const int sniff = Sniff(bytes)) {
        st.code = sniff;
        st.message = "not a DXF file (DWG)";
        return st;
    }
    try {
        PairReader in(bytes, abort);
        Builder builder(out, abort, options);
        Sequence top;
        Group g;
        bool textReady = false;
        bool sawSection = false;
        bool ended = false;
        while (!ended && in.Next(g)) {
            if (g.code == 999) continue;
            if (g.code != 0) throw Failure(kStatusDamaged, At(g.line) + "group outside a section");
            const std::string_view type = Trim(g.text);
            if (type == "EOF") {
                ended = true;
                break;
            }
            if (type != "SECTION") throw Failure(kStatusDamaged, At(g.line) + "expected a section");
            Group name;
            if (!in.Next(name) || name.code != 2) throw Failure(kStatusDamaged, At(g.line) + "section without a name");
            sawSection = true;
            const std::string_view section = Trim(name.text);
            if (section == "HEADER") {
                builder.ReadHeader(in);
                continue;
            }
            if (!textReady) {
                builder.SetUpText();
                textReady = true;
            }
            if (mode == Mode::kAnalyse) {
                builder.SkipSection(in);
                continue;
            }
            if (section == "TABLES") builder.ReadTables(in);
            else if (section == "BLOCKS") builder.ReadBlocks(in);
            else if (section == "ENTITIES") builder.ReadEntities(in, top, "ENDSEC");
            else builder.SkipSection(in);
        }
        if (!sawSection) throw Failure(kStatusNotDxf, "no DXF section");
        if (!ended) throw Failure(kStatusDamaged, "the file ends without EOF (cut short?)");
        if (!textReady) builder.SetUpText();
        const HeaderValue* v = out.FindHeader("$ACADVER", 1);
        out.version = v ? VersionOf(v->text) : 3;
        if (out.version == 0) throw Failure(kStatusVersion, "unknown release " + v->text);
        if (mode == Mode::kRead) {
            builder.Explode(top);
            RepairExtents(out);
        }
        st.code = kStatusSuccess;
        st.version = out.version;
    } catch (const Failure& f) {
        out = Drawing{};
        st.code = f.code;
        st.cancelled = f.code == kStatusCancelled ? 1 : 0;
        st.message = f.message;
        // Places in a binary file are offsets, not lines.
        if (IsBinaryDxf(bytes) && st.message.compare(0, 5, "line ") == 0) st.message.replace(0, 4, "byte");
    } catch (const std::bad_alloc&) {
        // Memory for the read itself (beyond a block copy's entity) could
        // not be had: the file is not read, and what it read goes.
        out = Drawing{};
        st.code = kStatusNoMemory;
        st.message = "out of memory";
    }
    return st;
}

bool ReadWholeFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    // One read into a string of the file's size: grown by the byte, the
    // string was copied a few dozen times.
    const std::streamoff size = in.tellg();
    if (size < 0 || !in.seekg(0)) return false;
    out.resize(static_cast<std::size_t>(size));
    in.read(out.data(), size);
    out.resize(static_cast<std::size_t>(in.gcount()));
    return !in.bad();
}

bool ReadControl(const std::string& path, std::map<std::string, std::string>& out) {
    std::string bytes;
    out.clear();
    if (!ReadWholeFile(path, bytes)) return false;
    std::istringstream in(bytes);
    std::string key, value;
    while (std::getline(in, key)) {
        if (!key.empty() && key.back() == '\r') key.pop_back();
        if (key.empty()) continue;
        if (!std::getline(in, value)) value.clear();
        if (!value.empty() && value.back() == '\r') value.pop_back();
        if (!value.empty() && value.front() == ' ') value.erase(0, 1);
        out[key] = value;
    }
    return true;
}

void WriteLog(const std::string& path, const std::string& text) {
    if (path.empty()) return;
    try {
        AtomicFile f(path);
        f.File().Write(text.data(), text.size());
        f.Commit();
    } catch (const FileError&) {
        // A log that cannot be written leaves the step as it was.
    }
}

}  // namespace

namespace dxfread_testing {
void SetMaxTextBytes(std::size_t bytes) { g_maxTextBytes = bytes ? bytes : kMaxTextBytes; }
}  // namespace dxfread_testing

Status ParseDxf(std::string_view bytes, Drawing& out, const Engine::AbortPoll& abort, const ReadOptions& options) {
    return Parse(bytes, out, abort, options, Mode::kRead);
}

std::size_t MemoryBudget(std::size_t fileBytes) {
    constexpr std::size_t kMB = 1'000'000;
    return fileBytes > (SIZE_MAX - 100 * kMB) / 4 ? SIZE_MAX : 4 * fileBytes + 100 * kMB;
}

int Engine::Analyse(const std::string& logPath, const std::string& sourcePath, const std::string& controlPath) {
    return Run(false, logPath, sourcePath, controlPath);
}

int Engine::Read(const std::string& logPath, const std::string& sourcePath, const std::string& controlPath) {
    return Run(true, logPath, sourcePath, controlPath);
}

int Engine::Run(bool read, const std::string& logPath, const std::string& sourcePath, const std::string& controlPath) {
    if (!ReadControl(controlPath, control_)) return 1;
    status_ = Status{};
    status_.finished = 1;
    auto lower = sourcePath;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string bytes;
    auto drawing = std::make_unique<Drawing>();
    if (lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".dwg") == 0) {
        status_.code = kStatusNotDxf;
        status_.message = "DWG files are not read";
    } else if (!ReadWholeFile(sourcePath, bytes) || bytes.empty()) {
        status_.code = kStatusUnreadable;
        status_.message = "cannot read " + sourcePath;
    } else {
        ReadOptions options;
        const auto adjust = control_.find("ADJUST_TEXTLEN");
        options.adjustTextLength = adjust != control_.end() && std::atoi(adjust->second.c_str()) != 0;
        options.measure = measure_;
        status_ = Parse(bytes, *drawing, abort_, options, read ? Mode::kRead : Mode::kAnalyse);
    }
    if (read && status_.code == kStatusSuccess) drawing_ = std::move(drawing);
    std::string log = std::string(read ? "read " : "analyse ") + sourcePath + "\n";
    log += "status " + std::to_string(status_.code) + (status_.message.empty() ? "" : " " + status_.message) + "\n";
    if (status_.code == kStatusSuccess) {
        log += "version " + std::to_string(status_.version) + "\n";
        if (read) log += "entities " + std::to_string(drawing_->entities.size()) + "\n";
    }
    WriteLog(logPath, log);
    return 0;
}

}  // namespace tw::dxfread
