// The object grabber over a row source and over a kit image.
#include "vectorizer/stages/grabber.h"

#include <new>
#include <utility>
#include <vector>

#include "vectorizer/store/context.h"
#include "vectorizer/store/error_report.h"
#include "vectorizer/store/store.h"

namespace tw::vr {

namespace {

constexpr const char* kSource = "SOURCE\\vrobjgb";

[[noreturn]] void Fatal(int line, int code, const char* message) {
    vrReportError(kSource, line, 6, code, message);
    throw VrFatalError(6, code, message);  // not reached: a fatal report throws
}

[[noreturn]] void NoMemory(int line) { Fatal(line, VR_ERR_NO_MEMORY, "VrObjectGrabber - Insufficient memory"); }

struct Entry {
    std::int32_t start = -1;
    std::int32_t end = -1;  // inclusive
    VrGrabbedObject* object = nullptr;
    VrRunStrip* strip = nullptr;
    VrRunBlock* block = nullptr;
    int slot = 0;
    int block_number = 0;  // of the strip's blocks
};

// The objects of a grab in progress; freed unless handed over.
class Building {
public:
    Building() = default;
    Building(const Building&) = delete;
    Building& operator=(const Building&) = delete;
    ~Building() { vrFreeGrabbedObjects(head); }

    template <class T>
    T* Check(T* p, int line) {
        if (!p) {
            vrFreeGrabbedObjects(std::exchange(head, nullptr));
            tail = nullptr;
            NoMemory(line);
        }
        return p;
    }

    VrRunStrip* NewStrip(VrGrabbedObject* object, Entry& r, std::int32_t row) {
        auto* strip = Check(vrNewRunStrip(), __LINE__);
        // Link the strip first, so that a failing block leaves nothing loose.
        strip->prev = object->last_strip;
        if (object->last_strip)
            object->last_strip->next = strip;
        else
            object->first_strip = strip;
        object->last_strip = strip;
        strip->first_row = strip->last_row = row;
        auto* block = Check(vrNewRunBlock(vrRunBlockCapacity(0)), __LINE__);
        strip->first_block = strip->last_block = block;
        block->runs()[0] = {r.start, r.end - r.start + 1};
        block->count = 1;
        r.strip = strip;
        r.block = block;
        r.slot = 0;
        r.block_number = 0;
        return strip;
    }

    void NewObject(Entry& r, std::int32_t row) {
        auto* object = Check(vrNewGrabbedObject(), __LINE__);
        object->prev = tail;
        if (tail)
            tail->next = object;
        else
            head = object;
        tail = object;
        ++count;
        r.object = object;
        object->pixel_count = r.end - r.start + 1;
        object->min_x = r.start;
        object->max_x = r.end;
        object->min_row = object->max_row = row;
        NewStrip(object, r, row);
    }

    void Unlink(VrGrabbedObject* object) {
        if (object->prev)
            object->prev->next = object->next;
        else
            head = object->next;
        if (object->next)
            object->next->prev = object->prev;
        else
            tail = object->prev;
        --count;
    }

    VrGrabbedObject* head = nullptr;
    VrGrabbedObject* tail = nullptr;
    std::int32_t count = 0;
};

// Copies a row into `out` as inclusive intervals; false for a malformed row.
// Besides the negative columns the row format forbids, an empty or
// descending run is refused: it would store a zero length, which the strip
// blocks read as an unused slot.
bool ReadRow(const std::int32_t* row, std::vector<Entry>& out) {
    out.clear();
    std::int32_t previous_stop = -1;
    for (const std::int32_t* p = row; !(p[0] == -1 && p[1] == -1); p += 2) {
        const std::int32_t start = p[0], stop = p[1];
        if (start < 0 || stop - 1 < 0) return false;
        if (stop <= start || start < previous_stop) return false;
        previous_stop = stop;
        Entry e;
        e.start = start;
        e.end = stop - 1;
        out.push_back(e);
    }
    return true;
}

// Closes gaps of exactly one white pixel; each run absorbs at most its successor.
void CloseGaps(std::vector<Entry>& row) {
    std::size_t w = 0;
    for (std::size_t i = 0; i < row.size(); ++i) {
        Entry e = row[i];
        if (i + 1 < row.size() && row[i + 1].start <= e.end + 2) {
            e.end = row[i + 1].end;
            ++i;
        }
        row[w++] = e;
    }
    row.resize(w);
}

void Merge(Building& b, Entry& r, Entry& q, std::vector<Entry>& previous, std::size_t qi,
           std::vector<Entry>& current, std::size_t ri) {
    VrGrabbedObject* keep = r.object;
    VrGrabbedObject* gone = q.object;
    if (gone->first_strip) {
        gone->first_strip->prev = keep->last_strip;
        if (keep->last_strip)
            keep->last_strip->next = gone->first_strip;
        else
            keep->first_strip = gone->first_strip;
        keep->last_strip = gone->last_strip;
    }
    keep->pixel_count += gone->pixel_count;
    keep->min_x = std::min(keep->min_x, gone->min_x);
    keep->max_x = std::max(keep->max_x, gone->max_x);
    keep->min_row = std::min(keep->min_row, gone->min_row);
    keep->max_row = std::max(keep->max_row, gone->max_row);
    for (std::size_t k = qi + 1; k < previous.size(); ++k)
        if (previous[k].object == gone) previous[k].object = keep;
    for (std::size_t k = 0; k < ri; ++k)
        if (current[k].object == gone) current[k].object = keep;
    b.Unlink(gone);
    vrCtx().heap.release_packed(gone);  // its strips now belong to keep
    q.object = keep;
}

void Continue(Building& b, Entry& r, Entry& q, std::int32_t row) {
    VrRunStrip* strip = q.strip;
    strip->last_row = row;
    VrRunBlock* block = q.block;
    int slot = q.slot + 1;
    int number = q.block_number;
    if (slot == block->capacity) {
        ++number;
        auto* next = b.Check(vrNewRunBlock(vrRunBlockCapacity(number)), __LINE__);
        next->prev = block;
        block->next = next;
        block = next;
        slot = 0;
    }
    block->runs()[slot] = {r.start, r.end - r.start + 1};
    block->count = slot + 1;
    strip->last_block = block;
    r.object = q.object;
    r.strip = strip;
    r.block = block;
    r.slot = slot;
    r.block_number = number;
    VrGrabbedObject* o = q.object;
    o->pixel_count += r.end - r.start + 1;
    o->min_x = std::min(o->min_x, r.start);
    o->max_x = std::max(o->max_x, r.end);
    o->max_row = row;
}

void Branch(Building& b, Entry& r, Entry& q, std::int32_t row) {
    VrGrabbedObject* o = q.object;
    r.object = o;
    b.NewStrip(o, r, row);
    o->pixel_count += r.end - r.start + 1;
    o->max_x = std::max(o->max_x, r.end);
}

void LinkRow(Building& b, std::vector<Entry>& current, std::vector<Entry>& previous, std::int32_t row) {
    std::size_t ri = 0, qi = 0;
    while (ri < current.size()) {
        Entry& r = current[ri];
        if (qi >= previous.size() || r.end + 1 < previous[qi].start) {
            if (!r.object) b.NewObject(r, row);
            ++ri;
            continue;
        }
        Entry& q = previous[qi];
        if (r.start - 1 > q.end) {
            ++qi;
            continue;
        }
        if (r.object && r.object != q.object)
            Merge(b, r, q, previous, qi, current, ri);
        else if (r.object == q.object)
            ;
        else if (q.strip->last_row < row)
            Continue(b, r, q, row);
        else
            Branch(b, r, q, row);
        if (r.end > q.end)
            ++qi;
        else
            ++ri;
    }
}

struct ImageRowState {
    const TPicture* image = nullptr;
    std::int32_t* buffer = nullptr;
    std::int32_t row = 0;
    std::int32_t rows = 0;
    std::int32_t columns = 0;
};

}  // namespace

void vrFreeGrabbedObjectList(VrGrabbedObjectList* list) {
    if (!list) return;
    vrFreeGrabbedObjects(list->first);
    vrFreeGrabbedObjects(list->kept_raster);
    vrFree(list);
}

VrGrabbedListPtr VrObjectGrabber(const VrRowSource& next_row, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                 std::int32_t y2, double resolution) {
    VrGrabbedListPtr list(vrAllocZeroed<VrGrabbedObjectList>());
    if (!list) NoMemory(__LINE__);
    list->x1 = x1;
    list->x2 = x2;
    list->y1 = y1;
    list->y2 = y2;
    list->resolution = resolution;

    bool illegal = false;
    {
        Building b;
        try {
            // The row arrays grow with the rows; their size is never taken
            // from the bounds the caller gives.
            if (!vrCtx().heap.admit()) NoMemory(__LINE__);
            std::vector<Entry> previous, current;
            std::int32_t last_nonempty = -2;
            std::int32_t i = 0;
            for (const std::int32_t* row = next_row ? next_row() : nullptr; row; row = next_row(), ++i) {
                if (row[0] == -1 && row[1] == -1) continue;
                if (!ReadRow(row, current)) {
                    illegal = true;
                    break;
                }
                CloseGaps(current);
                if (last_nonempty != i - 1) previous.clear();
                LinkRow(b, current, previous, i);
                std::swap(previous, current);
                last_nonempty = i;
            }
        } catch (const std::bad_alloc&) {
            vrFreeGrabbedObjects(std::exchange(b.head, nullptr));
            NoMemory(__LINE__);
        }
        if (!illegal) {
            list->first = std::exchange(b.head, nullptr);
            list->object_count = b.count;
        }
    }
    if (illegal) {
        list.reset();
        Fatal(__LINE__, 2, "VrObjectGrabber - Indecipherable or illegal raster file");
    }
    if (!list->first) list.reset();
    return list;
}

const std::int32_t* vrReadImageRow() {
    ImageRowState& s = vrCtx().state<ImageRowState>();
    if (!s.image || !s.buffer || s.row >= s.rows) return nullptr;
    GetSlineTPicture(s.image, s.row, s.buffer, 0, s.columns - 1, nullptr);
    ++s.row;
    return s.buffer;
}

VrGrabbedListPtr vrGrabObjectsFromImage(const TPicture* image) {
    if (!image) return nullptr;
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    rastGetImageBounds(image, &xmin, &ymin, &xmax, &ymax);
    const double dpi = rastGetImageColumnDPI(image);
    const auto columns = static_cast<std::int32_t>(rastGetImageWidth(image));
    const auto rows = static_cast<std::int32_t>(rastGetImageHeight(image));
    if (columns <= 0 || rows <= 0) return nullptr;

    // A row of w columns can hold ceil(w / 2) runs: w + 3 integers with the
    // end pair. The tile bounds may end short of that, so size by the width.
    struct Buffer {
        std::int32_t* p;
        ~Buffer() { free_sline(p); }
    } buffer{alloc_sline(std::max(columns + 1, static_cast<std::int32_t>(xmax)))};
    if (!buffer.p) NoMemory(__LINE__);

    ImageRowState& s = vrCtx().state<ImageRowState>();
    s = ImageRowState{image, buffer.p, 0, rows, columns};
    struct Reset {
        ImageRowState& s;
        ~Reset() { s = ImageRowState{}; }
    } reset{s};
    return VrObjectGrabber(vrReadImageRow, static_cast<std::int32_t>(xmin), static_cast<std::int32_t>(ymin),
                           static_cast<std::int32_t>(xmax), static_cast<std::int32_t>(ymax), dpi);
}

}  // namespace tw::vr
