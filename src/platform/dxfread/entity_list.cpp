#include "platform/dxfread/entity_list.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/dxfread/internal/entity_store.h"

namespace tw::dxfread {

namespace {

// The values a kind keeps, by group code: the first `core` always, up to
// `middle` when one of those differs from its default, and all only when
// one of the rest does (most lines have no thickness and the plain
// extrusion, most vertices no bulge and nothing but x and y).
struct Layout {
    std::initializer_list<short> codes;
    std::size_t core;
    std::size_t middle;
};

const Layout* LayoutOf(std::int16_t kind) {
    static const Layout kLineLayout{{10, 20, 30, 11, 21, 31, 39, 210, 220, 230}, 6, 6};
    static const Layout kCircleLayout{{10, 20, 30, 40, 39, 210, 220, 230}, 4, 4};
    static const Layout kArcLayout{{10, 20, 30, 40, 50, 51, 39, 210, 220, 230}, 6, 6};
    static const Layout kTextLayout{{10, 20, 30, 40, 50, 41, 51, 11, 21, 31, 71, 72, 73, 39, 210, 220, 230}, 5, 5};
    static const Layout kPolylineLayout{{10, 20, 30, 40, 41, 66, 70, 71, 72, 73, 74, 75, 39, 210, 220, 230}, 7, 7};
    // A polyline of millions of vertices is mostly x and y: 16 bytes a vertex.
    static const Layout kVertexLayout{{10, 20, 42, 30, 40, 41, 70, 50, 71, 72, 73, 74}, 2, 3};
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

constexpr std::uint8_t kHasLayer = 1, kHasLineType = 2, kOptionalValues = 4, kMiddleValues = 8;

// How many values a record of the layout keeps, by its flags.
std::size_t StoredValues(const Layout* layout, std::uint8_t flags) {
    if (flags & kOptionalValues) return layout->codes.size();
    return (flags & kMiddleValues) ? layout->middle : layout->core;
}
constexpr std::size_t kValueChunkBits = 16, kValueChunk = std::size_t{1} << kValueChunkBits;
constexpr std::size_t kTextChunk = std::size_t{1} << 20;

}  // namespace

struct EntityList::Store {
    struct Texts {
        std::string_view text;
        std::uint32_t style = 0;
        bool hasText = false;
        bool hasStyle = false;
    };

    std::vector<std::unique_ptr<double[]>> valueChunks;
    std::size_t valueFill = kValueChunk;
    std::deque<std::string> names{std::string()};  // 0: no name
    std::deque<Texts> texts{Texts{}};              // 0: none
    std::vector<std::unique_ptr<char[]>> textChunks;
    std::size_t textFill = 0, textSize = 0;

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

    std::string_view AddText(std::string_view t) {
        if (t.empty()) return {};
        if (textFill + t.size() > textSize) {
            textSize = std::max(kTextChunk, t.size());
            textChunks.push_back(std::make_unique_for_overwrite<char[]>(textSize));
            textFill = 0;
        }
        char* at = textChunks.back().get() + textFill;
        std::memcpy(at, t.data(), t.size());
        textFill += t.size();
        return {at, t.size()};
    }
};

EntityList::EntityList() : store_(std::make_unique<Store>()) {}
EntityList::EntityList(EntityList&&) = default;
EntityList& EntityList::operator=(EntityList&&) = default;
EntityList::~EntityList() = default;

Entity::Entity(const EntityList& list, const EntityRecord& r)
    : kind(r.kind),
      hasLayer((r.flags & kHasLayer) != 0),
      hasLineType((r.flags & kHasLineType) != 0),
      colour(r.colour),
      space(r.space),
      type(list.store_->names[r.type]),
      layer(list.store_->names[r.layer]),
      lineType(list.store_->names[r.lineType]),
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
    if (static_cast<std::size_t>(slot) >= StoredValues(layout, r_->flags)) return DefaultOf(kind, code);
    return list_->store_->Values(r_->values)[slot];
}

std::int32_t Entity::Int(int code) const {
    if (!IntegerCode(code)) return 0;
    const Layout* layout = LayoutOf(kind);
    const int slot = SlotOf(layout, code);
    if (slot < 0) return 0;
    if (static_cast<std::size_t>(slot) >= StoredValues(layout, r_->flags)) return 0;
    return static_cast<std::int32_t>(list_->store_->Values(r_->values)[slot]);
}

std::optional<std::string_view> Entity::Text(int code) const {
    if (kind != kText || r_->text == 0) return std::nullopt;
    const EntityList::Store::Texts& t = list_->store_->texts[r_->text];
    if (code == 1 && t.hasText) return t.text;
    if (code == 7 && t.hasStyle) return std::string_view(list_->store_->names[t.style]);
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
    names_.emplace(std::string(name), id);
    return id;
}

std::uint32_t EntityListBuilder::FindName(std::string_view name) const {
    if (name.empty()) return 0;
    const auto it = names_.find(name);
    return it != names_.end() ? it->second : ~std::uint32_t{0};
}

EntityRecord EntityListBuilder::Pack(const LooseEntity& e) {
    EntityList::Store& store = *list_.store_;
    EntityRecord r;
    r.kind = e.kind;
    r.flags = static_cast<std::uint8_t>((e.hasLayer ? kHasLayer : 0) | (e.hasLineType ? kHasLineType : 0));
    r.colour = e.colour;
    r.space = e.space;
    r.type = e.type;
    r.layer = e.layer;
    r.lineType = e.lineType;
    if (const Layout* layout = LayoutOf(e.kind)) {
        std::size_t slot = 0;
        for (short c : layout->codes) {
            if (slot >= layout->core && e.values[slot] != DefaultOf(e.kind, c))
                r.flags |= slot >= layout->middle ? kOptionalValues : kMiddleValues;
            ++slot;
        }
        const std::size_t n = StoredValues(layout, r.flags);
        r.values = store.AllocateValues(n);
        std::copy_n(e.values, n, store.Values(r.values));
    }
    if (e.kind == kText) {
        if (e.texts != 0) {
            r.text = e.texts;
        } else if (e.hasText || e.hasStyle) {
            r.text = static_cast<std::uint32_t>(store.texts.size());
            store.texts.push_back({e.hasText ? store.AddText(e.text) : std::string_view(), e.style, e.hasText,
                                   e.hasStyle});
        }
    }
    return r;
}

LooseEntity EntityListBuilder::Unpack(const EntityRecord& r) const {
    LooseEntity e = Start(r.kind);
    e.hasLayer = (r.flags & kHasLayer) != 0;
    e.hasLineType = (r.flags & kHasLineType) != 0;
    e.colour = r.colour;
    e.space = r.space;
    e.type = r.type;
    e.layer = r.layer;
    e.lineType = r.lineType;
    e.texts = r.text;
    if (const Layout* layout = LayoutOf(r.kind))
        std::copy_n(list_.store_->Values(r.values), StoredValues(layout, r.flags), e.values);
    return e;
}

void EntityListBuilder::SetHead(EntityRecord& r, const LooseEntity& head) {
    r.flags = static_cast<std::uint8_t>((r.flags & ~(kHasLayer | kHasLineType)) | (head.hasLayer ? kHasLayer : 0) |
                                        (head.hasLineType ? kHasLineType : 0));
    r.layer = head.layer;
    r.lineType = head.lineType;
    r.colour = head.colour;
    r.space = head.space;
}

}  // namespace tw::dxfread
