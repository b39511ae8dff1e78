// How the reader builds the entity list: an entity is filled in loose form
// (its kind's values by group code) and packed into a record of the list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <functional>
#include <map>
#include <unordered_map>

#include "platform/dxfread/entity_list.h"

namespace tw::dxfread {

// What records share: their type, layer, line type, colour and space, with
// whether the file named a layer and a line type (kHasLayer, kHasLineType).
struct EntityHead {
    std::uint32_t type = 0, layer = 0, lineType = 0;  // names of the list
    std::int32_t colour = 256;
    std::int32_t space = 0;
    std::uint8_t flags = 0;
    bool operator==(const EntityHead&) const = default;
};
inline constexpr std::uint8_t kHasLayer = 1, kHasLineType = 2;

struct EntityHeadHash {
    std::size_t operator()(const EntityHead& h) const {
        std::uint64_t k = (std::uint64_t{h.type} << 40) ^ (std::uint64_t{h.layer} << 20) ^ h.lineType;
        k = k * 0x9E3779B97F4A7C15ull ^ (static_cast<std::uint64_t>(static_cast<std::uint32_t>(h.colour)) << 8) ^
            (static_cast<std::uint64_t>(static_cast<std::uint32_t>(h.space)) << 40) ^ h.flags;
        return static_cast<std::size_t>(k * 0xBF58476D1CE4E5B9ull >> 16);
    }
};

// The most values a kind keeps (TEXT's 17) and a spare.
inline constexpr int kMaxValues = 18;

// An entity being built. Every value of its kind is here, defaults filled in.
struct LooseEntity {
    std::int16_t kind = kOther;
    bool hasLayer = false;
    bool hasLineType = false;
    std::int32_t colour = 256;
    std::int32_t space = 0;
    std::uint32_t type = 0, layer = 0, lineType = 0;  // names of the list
    double values[kMaxValues] = {};
    // TEXT: its text and style. A copy of a packed text keeps the packed
    // texts (texts != 0) instead.
    std::uint32_t texts = 0;
    bool hasText = false;
    std::string_view text;
    bool hasStyle = false;
    std::uint32_t style = 0;

    // Whether the kind has a value of code; the value (code must be one).
    bool Has(int code) const;
    double& operator[](int code);
};

class EntityListBuilder {
public:
    explicit EntityListBuilder(EntityList& list) : list_(list) {}

    // A loose entity of kind with its defaults.
    LooseEntity Start(std::int16_t kind) const;
    // The name's number in the list's table, added when new.
    std::uint32_t Name(std::string_view name);
    // The number of a name, or none (~0) when the table lacks it.
    std::uint32_t FindName(std::string_view name) const;
    // Packs e; its text goes into the list's pool.
    EntityRecord Pack(const LooseEntity& e);
    LooseEntity Unpack(const EntityRecord& r) const;
    // The number of e's head in the list's table, added when new.
    std::uint32_t HeadOf(const LooseEntity& e);
    // What the table of heads takes beside the list's own.
    std::size_t HeadTableBytes() const;

    std::deque<EntityRecord>& Records() { return list_.records_; }

private:
    EntityList& list_;
    std::map<std::string, std::uint32_t, std::less<>> names_;
    std::unordered_map<EntityHead, std::uint32_t, EntityHeadHash> headIds_;
    // Records come in runs of one head: the last one found is asked first.
    EntityHead lastHead_;
    std::uint32_t lastHeadId_ = ~std::uint32_t{0};
};

}  // namespace tw::dxfread
