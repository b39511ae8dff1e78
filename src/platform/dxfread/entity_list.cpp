#include "platform/dxfread/entity_list.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "platform/dxfread/internal/entity_store.h"

namespace tw::dxfread {

namespace {

// The values a kind keeps, by group code: the first `core` always, each of
// the rest only when it differs from its default (bit k of the record's
// mask for the value core + k), side by side in slot order. Most lines
// keep their four coordinates, most vertices x and y; a record of nothing
// but defaults keeps nothing.
struct Layout {
    std::initializer_list<short> codes;
    std::size_t core;
};

const Layout* LayoutOf(std::int16_t kind) {
    static const Layout kLineLayout{{10, 20, 30, 11, 21, 31, 39, 210, 220, 230}, 0};
    static const Layout kCircleLayout{{10, 20, 30, 40, 39, 210, 220, 230}, 0};
    static const Layout kArcLayout{{10, 20, 30, 40, 50, 51, 39, 210, 220, 230}, 0};
    // 17 values, one more than a mask holds.
    static const Layout kTextLayout{{10, 20, 30, 40, 50, 41, 51, 11, 21, 31, 71, 72, 73, 39, 210, 220, 230}, 1};
    static const Layout kPolylineLayout{{10, 20, 30, 40, 41, 66, 70, 71, 72, 73, 74, 75, 39, 210, 220, 230}, 0};
    static const Layout kVertexLayout{{10, 20, 30, 40, 41, 42, 70, 50, 71, 72, 73, 74}, 0};
    switch (kind) {
    case kLine: return &kLineLayout;
    case kCircle: return &kCircleLayout;
    case kArc: return &kArcLayout;
    case kText: return &kTextLayout;
    case kPolyline: return &kPolylineLayout;
    case kVertex: return &kVertexLayout;
    default: return nullptr;
    }
}

// The slot of code in the layout, -1 when the kind has no such value.
int SlotOf(const Layout* layout, int code) {
    if (!layout) return -1;
    int slot = 0;
    for (short c : layout->codes) {
        if (c == code) return slot;
        ++slot;
    }
    return -1;
}

double DefaultOf(std::int16_t kind, int code) { return code == 230 || (kind == kText && code == 41) ? 1.0 : 0.0; }

// DXF's 16-bit integer groups; the kinds' other values are reals.
bool IntegerCode(int code) { return code >= 60 && code <= 99; }

// How many values a record of the layout keeps.
std::size_t StoredValues(const Layout* layout, std::uint16_t mask) {
    return layout->core + static_cast<std::size_t>(std::popcount(mask));
}

// Where the value of slot lies among the record's values; -1 when the
// record does not keep it (it has its default).
int StoredAt(const Layout* layout, std::uint16_t mask, int slot) {
    const int core = static_cast<int>(layout->core);
    if (slot < core) return slot;
    const int bit = slot - core;
    if (!((mask >> bit) & 1)) return -1;
    return core + std::popcount(static_cast<std::uint16_t>(mask & ((1u << bit) - 1)));
}
constexpr std::size_t kValueChunkBits = 16, kValueChunk = std::size_t{1} << kValueChunkBits;
constexpr std::size_t kTextChunk = std::size_t{1} << 20;

}  // namespace

struct EntityList::Store {
    // A TEXT's text, by its place in the pool, and its style: 16 bytes.
    static constexpr std::uint32_t kNone = ~std::uint32_t{0};
    struct Texts {
        std::uint32_t chunk = 0, offset = 0;
        std::uint32_t size = kNone;   // kNone: no text
        std::uint32_t style = kNone;  // kNone: no style
    };

    std::vector<std::unique_ptr<double[]>> valueChunks;
    std::size_t valueFill = kValueChunk;
    std::deque<std::string> names{std::string()};  // 0: no name
    std::size_t nameBytes = 0;
    std::deque<EntityHead> heads;
    std::deque<Texts> texts{Texts{}};              // 0: none
    std::vector<std::unique_ptr<char[]>> textChunks;
    std::size_t textFill = 0, textSize = 0, textBytes = 0;

    // n values side by side; a run never spans two chunks.
    std::uint32_t AllocateValues(std::size_t n) {
        if (valueFill + n > kValueChunk) {
            valueChunks.push_back(std::make_unique_for_overwrite<double[]>(kValueChunk));
            valueFill = 0;
        }
        const std::size_t at = (valueChunks.size() - 1) * kValueChunk + valueFill;
        valueFill += n;
        return static_cast<std::uint32_t>(at);
    }
    const double* Values(std::uint32_t at) const {
        return valueChunks[at >> kValueChunkBits].get() + (at & (kValueChunk - 1));
    }
    double* Values(std::uint32_t at) { return valueChunks[at >> kValueChunkBits].get() + (at & (kValueChunk - 1)); }

    void AddText(std::string_view t, Texts& to) {
        to.size = static_cast<std::uint32_t>(t.size());
        if (t.empty()) return;
        if (textChunks.empty() || textFill + t.size() > textSize) {
            textSize = std::max(kTextChunk, t.size());
            textChunks.push_back(std::make_unique_for_overwrite<char[]>(textSize));
            textBytes += textSize;
            textFill = 0;
        }
        to.chunk = static_cast<std::uint32_t>(textChunks.size() - 1);
        to.offset = static_cast<std::uint32_t>(textFill);
        std::memcpy(textChunks.back().get() + textFill, t.data(), t.size());
        textFill += t.size();
    }
    std::string_view TextOf(const Texts& t) const {
        if (t.size == 0) return {};
        return {textChunks[t.chunk].get() + t.offset, t.size};
    }
};

EntityList::EntityList() : store_(std::make_unique<Store>()) {}
EntityList::EntityList(EntityList&&) = default;
EntityList& EntityList::operator=(EntityList&&) = default;
EntityList::~EntityList() = default;

std::size_t EntityList::Bytes() const {
    const Store& s = *store_;
    // The last chunk of values and of texts only as far as it is filled.
    const std::size_t values = s.valueChunks.empty() ? 0 : (s.valueChunks.size() - 1) * kValueChunk + s.valueFill;
    const std::size_t texts = s.textChunks.empty() ? 0 : s.textBytes - (s.textSize - s.textFill);
    return records_.size() * sizeof(EntityRecord) + values * sizeof(double) + s.heads.size() * sizeof(EntityHead) +
           s.nameBytes + s.texts.size() * sizeof(Store::Texts) + texts;
}

Entity::Entity(const EntityList& list, const EntityRecord& r) : Entity(list, r, list.store_->heads[r.head]) {}

Entity::Entity(const EntityList& list, const EntityRecord& r, const EntityHead& h)
    : kind(r.kind),
      hasLayer((h.flags & kHasLayer) != 0),
      hasLineType((h.flags & kHasLineType) != 0),
      colour(h.colour),
      space(h.space),
      type(list.store_->names[h.type]),
      layer(list.store_->names[h.layer]),
      lineType(list.store_->names[h.lineType]),
      list_(&list),
      r_(&r) {}

bool Entity::Has(int code) const {
    if (SlotOf(LayoutOf(kind), code) >= 0) return true;
    return Text(code).has_value();
}

double Entity::Real(int code) const {
    if (IntegerCode(code)) return 0.0;
    const Layout* layout = LayoutOf(kind);
    const int slot = SlotOf(layout, code);
    if (slot < 0) return 0.0;
    const int at = StoredAt(layout, r_->mask, slot);
    return at < 0 ? DefaultOf(kind, code) : list_->store_->Values(r_->values)[at];
}

std::int32_t Entity::Int(int code) const {
    if (!IntegerCode(code)) return 0;
    const Layout* layout = LayoutOf(kind);
    const int slot = SlotOf(layout, code);
    if (slot < 0) return 0;
    const int at = StoredAt(layout, r_->mask, slot);
    return at < 0 ? 0 : static_cast<std::int32_t>(list_->store_->Values(r_->values)[at]);
}

std::optional<std::string_view> Entity::Text(int code) const {
    if (kind != kText || r_->text == 0) return std::nullopt;
    const EntityList::Store::Texts& t = list_->store_->texts[r_->text];
    if (code == 1 && t.size != EntityList::Store::kNone) return list_->store_->TextOf(t);
    if (code == 7 && t.style != EntityList::Store::kNone) return std::string_view(list_->store_->names[t.style]);
    return std::nullopt;
}

bool LooseEntity::Has(int code) const { return SlotOf(LayoutOf(kind), code) >= 0; }

double& LooseEntity::operator[](int code) {
    const int slot = SlotOf(LayoutOf(kind), code);
    // Every caller names a value of the kind; a stray one lands in the spare slot.
    return values[slot >= 0 ? slot : kMaxValues - 1];
}

LooseEntity EntityListBuilder::Start(std::int16_t kind) const {
    LooseEntity e;
    e.kind = kind;
    if (const Layout* layout = LayoutOf(kind)) {
        int slot = 0;
        for (short c : layout->codes) e.values[slot++] = DefaultOf(kind, c);
    }
    return e;
}

std::uint32_t EntityListBuilder::Name(std::string_view name) {
    if (name.empty()) return 0;
    if (const auto it = names_.find(name); it != names_.end()) return it->second;
    auto& names = list_.store_->names;
    const auto id = static_cast<std::uint32_t>(names.size());
    names.emplace_back(name);
    // The string, its copies as the keys of the builders' maps (this one's
    // and the reader's of raw names) and their nodes.
    list_.store_->nameBytes += 3 * (sizeof(std::string) + name.size()) + 128;
    names_.emplace(std::string(name), id);
    return id;
}

std::uint32_t EntityListBuilder::FindName(std::string_view name) const {
    if (name.empty()) return 0;
    const auto it = names_.find(name);
    return it != names_.end() ? it->second : ~std::uint32_t{0};
}

std::uint32_t EntityListBuilder::HeadOf(const LooseEntity& e) {
    EntityHead h;
    h.type = e.type;
    h.layer = e.layer;
    h.lineType = e.lineType;
    h.colour = e.colour;
    h.space = e.space;
    h.flags = static_cast<std::uint8_t>((e.hasLayer ? kHasLayer : 0) | (e.hasLineType ? kHasLineType : 0));
    if (h == lastHead_ && lastHeadId_ != ~std::uint32_t{0}) return lastHeadId_;
    auto& heads = list_.store_->heads;
    // Looked up before a node is made: a copy of a block meets its heads again and again.
    const auto [it, added] = headIds_.try_emplace(h, static_cast<std::uint32_t>(heads.size()));
    if (added) {
        // A head the table cannot keep is not known by number either.
        try {
            heads.push_back(h);
        } catch (...) {
            headIds_.erase(it);
            throw;
        }
    }
    lastHead_ = h;
    lastHeadId_ = it->second;
    return it->second;
}

std::size_t EntityListBuilder::HeadTableBytes() const {
    // A node of the map: the head, its number and the links.
    return headIds_.size() * (sizeof(EntityHead) + 48) + headIds_.bucket_count() * sizeof(void*);
}

EntityRecord EntityListBuilder::Pack(const LooseEntity& e) {
    EntityList::Store& store = *list_.store_;
    EntityRecord r;
    r.kind = e.kind;
    r.head = HeadOf(e);
    if (const Layout* layout = LayoutOf(e.kind)) {
        const std::size_t count = layout->codes.size();
        std::size_t slot = layout->core;
        for (auto c = layout->codes.begin() + layout->core; c != layout->codes.end(); ++c, ++slot)
            if (e.values[slot] != DefaultOf(e.kind, *c)) r.mask = static_cast<std::uint16_t>(r.mask | 1u << (slot - layout->core));
        if (const std::size_t n = StoredValues(layout, r.mask)) {
            r.values = store.AllocateValues(n);
            double* to = store.Values(r.values);
            for (slot = 0; slot < count; ++slot)
                if (slot < layout->core || ((r.mask >> (slot - layout->core)) & 1)) *to++ = e.values[slot];
        }
    }
    if (e.kind == kText) {
        if (e.texts != 0) {
            r.text = e.texts;
        } else if (e.hasText || e.hasStyle) {
            r.text = static_cast<std::uint32_t>(store.texts.size());
            EntityList::Store::Texts t;
            if (e.hasText) store.AddText(e.text, t);
            if (e.hasStyle) t.style = e.style;
            store.texts.push_back(t);
        }
    }
    return r;
}

LooseEntity EntityListBuilder::Unpack(const EntityRecord& r) const {
    LooseEntity e = Start(r.kind);
    const EntityHead& h = list_.store_->heads[r.head];
    e.hasLayer = (h.flags & kHasLayer) != 0;
    e.hasLineType = (h.flags & kHasLineType) != 0;
    e.colour = h.colour;
    e.space = h.space;
    e.type = h.type;
    e.layer = h.layer;
    e.lineType = h.lineType;
    e.texts = r.text;
    if (const Layout* layout = LayoutOf(r.kind)) {
        if (StoredValues(layout, r.mask) == 0) return e;
        const double* from = list_.store_->Values(r.values);
        for (std::size_t slot = 0; slot < layout->codes.size(); ++slot)
            if (slot < layout->core || ((r.mask >> (slot - layout->core)) & 1)) e.values[slot] = *from++;
    }
    return e;
}

}  // namespace tw::dxfread
