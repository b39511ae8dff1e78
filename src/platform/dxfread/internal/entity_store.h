// How the reader builds the entity list: an entity is filled in loose form
// (its kind's values by group code) and packed into a record of the list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <functional>
#include <map>

#include "platform/dxfread/entity_list.h"

namespace tw::dxfread {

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
    // Gives a packed record the layer, line type, colour and space of head.
    static void SetHead(EntityRecord& r, const LooseEntity& head);

    std::deque<EntityRecord>& Records() { return list_.records_; }

private:
    EntityList& list_;
    std::map<std::string, std::uint32_t, std::less<>> names_;
};

}  // namespace tw::dxfread
