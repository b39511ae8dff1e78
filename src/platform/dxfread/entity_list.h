// The entity sequence of a drawing read from DXF, stored compactly: a
// 16-byte record an entity, its values in chunks of doubles, names and
// heads held once, texts in a pool; nothing it holds is copied when it grows.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tw::dxfread {

// Entity kinds of the sequence; the import reads 1, 2, 3, 5, 6 and 7.
enum EntityKind : std::int16_t {
    kLine = 1,
    kPolyline = 2,
    kVertex = 3,
    kSeqEnd = 4,
    kArc = 5,
    kCircle = 6,
    kText = 7,
    kPoint = 8,
    kOther = 99,  // any record type the reader keeps but does not take apart
};

class EntityList;
class EntityListBuilder;
struct EntityHead;

// An entity record as the list stores it: 16 bytes and no string. Its
// kind's values that differ from their defaults lie in the list's value
// store, what it shares with others (type, layer, line type,
// colour, space) in the list's head table, and a TEXT's texts in its text
// pool.
struct EntityRecord {
    std::uint32_t values = 0;  // the first of its values in the store
    std::uint32_t head = 0;    // its head in the table
    std::uint32_t text = 0;    // TEXT: its texts in the pool
    std::int16_t kind = kOther;
    std::uint16_t mask = 0;    // which of its kind's values it keeps
};

// An entity of the list, as read from its record: the kind's items with the
// DXF defaults filled in for the kinds the import reads; a text item that
// the file leaves out is absent. Valid while the list lives.
class Entity {
public:
    Entity(const EntityList& list, const EntityRecord& r);

    std::int16_t kind;
    bool hasLayer;
    bool hasLineType;
    std::int32_t colour;
    std::int32_t space;
    const std::string& type;  // the record's type name, "LINE", ...
    const std::string& layer;
    const std::string& lineType;

    // 0 for an item the entity does not have.
    double Real(int code) const;
    std::int32_t Int(int code) const;
    bool Has(int code) const;
    // Absent when the entity has no such text item.
    std::optional<std::string_view> Text(int code) const;

private:
    Entity(const EntityList& list, const EntityRecord& r, const EntityHead& h);

    const EntityList* list_;
    const EntityRecord* r_;
};

// The drawing's entity sequence. Records, values and texts live in chunks
// that never move, so the list grows without copying what it holds.
class EntityList {
public:
    EntityList();
    EntityList(EntityList&&);
    EntityList& operator=(EntityList&&);
    ~EntityList();

    std::size_t size() const { return records_.size(); }
    // What the list holds, in bytes: its records, values, heads, names and
    // texts (its stores take at most a chunk more).
    std::size_t Bytes() const;
    bool empty() const { return records_.empty(); }
    Entity operator[](std::size_t i) const { return Entity(*this, records_[i]); }
    Entity at(std::size_t i) const { return Entity(*this, records_.at(i)); }

    class iterator {
    public:
        iterator(const EntityList* list, std::size_t i) : list_(list), i_(i) {}
        Entity operator*() const { return (*list_)[i_]; }
        iterator& operator++() {
            ++i_;
            return *this;
        }
        bool operator!=(const iterator& o) const { return i_ != o.i_; }

    private:
        const EntityList* list_;
        std::size_t i_;
    };
    iterator begin() const { return {this, 0}; }
    iterator end() const { return {this, size()}; }

private:
    friend class Entity;
    friend class EntityListBuilder;
    struct Store;

    std::deque<EntityRecord> records_;
    std::unique_ptr<Store> store_;
};

}  // namespace tw::dxfread
