// The page update works on the files' bytes, never decoding a picture: the
// other pages of the target may be in any compression and carry any tags.
#include "exchange/tiff_page_update.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "platform/fileio/atomic_file.h"
#include "platform/fileio/file.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kClassicLimit = 0xFFFFFFFFull;
constexpr std::size_t kPageFileLimit = std::size_t(1) << 31;

struct Order {
    bool big = false;
    std::uint16_t U16(const std::uint8_t* p) const {
        return big ? static_cast<std::uint16_t>((p[0] << 8) | p[1]) : tw::GetLE16(p);
    }
    std::uint32_t U32(const std::uint8_t* p) const {
        return big ? (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3]
                   : tw::GetLE32(p);
    }
    void Put16(std::uint8_t* p, std::uint16_t v) const {
        if (big) p[0] = static_cast<std::uint8_t>(v >> 8), p[1] = static_cast<std::uint8_t>(v);
        else tw::PutLE16(p, v);
    }
    void Put32(std::uint8_t* p, std::uint32_t v) const {
        if (big)
            for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
        else tw::PutLE32(p, v);
    }
};

// Bytes of one element of a field type, and the size of the parts that are
// swapped between byte orders (rationals are two longs); 0 for an unknown type.
int TypeSize(std::uint16_t type, int* swapUnit) {
    switch (type) {
    case 1: case 2: case 6: case 7: *swapUnit = 1; return 1;
    case 3: case 8: *swapUnit = 2; return 2;
    case 4: case 9: case 11: case 13: *swapUnit = 4; return 4;
    case 5: case 10: *swapUnit = 4; return 8;
    case 12: *swapUnit = 8; return 8;
    default: return 0;
    }
}

struct Entry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    Bytes value;  // in the target's byte order
};

bool IsOffsetTag(std::uint16_t tag) { return tag == 273 || tag == 324; }
bool IsCountTag(std::uint16_t tag) { return tag == 279 || tag == 325; }
// Tags whose values point into the file in ways this update cannot follow.
bool CannotMove(std::uint16_t tag) {
    return tag == 288 || tag == 330 || tag == 513 || tag == 34665 || tag == 34853 || tag == 40965;
}

// The first directory of the page file: its entries converted to `to`, and
// its strips or tiles.
bool ReadPage(const std::string& path, const Order& to, std::vector<Entry>& entries, std::vector<Bytes>& blobs) {
    Bytes file;
    try {
        tw::PosixFile f(path, tw::PosixFile::ReadOnly);
        const std::int64_t length = f.GetLength();
        if (length < 8 || static_cast<std::uint64_t>(length) > kPageFileLimit) return false;
        file.resize(static_cast<std::size_t>(length));
        f.ReadExact(file.data(), file.size());
    } catch (const tw::FileError&) {
        return false;
    }
    Order from;
    if (file[0] == 'I' && file[1] == 'I') from.big = false;
    else if (file[0] == 'M' && file[1] == 'M') from.big = true;
    else return false;
    if (from.U16(&file[2]) != 42) return false;
    const std::uint64_t size = file.size();
    const std::uint64_t ifd = from.U32(&file[4]);
    if (ifd < 8 || ifd + 2 > size) return false;
    const std::uint16_t n = from.U16(&file[ifd]);
    if (n == 0 || ifd + 2 + 12ull * n + 4 > size) return false;

    std::vector<std::uint32_t> offsets, counts;
    for (std::uint16_t i = 0; i < n; ++i) {
        const std::uint8_t* e = &file[ifd + 2 + 12ull * i];
        Entry entry;
        entry.tag = from.U16(e);
        entry.type = from.U16(e + 2);
        entry.count = from.U32(e + 4);
        if (CannotMove(entry.tag)) return false;
        int unit = 0;
        const int elem = TypeSize(entry.type, &unit);
        if (elem == 0) return false;
        const std::uint64_t bytes = std::uint64_t(elem) * entry.count;
        const std::uint8_t* src = e + 8;
        if (bytes > 4) {
            const std::uint64_t at = from.U32(e + 8);
            if (at + bytes > size) return false;
            src = &file[at];
        }
        entry.value.assign(src, src + bytes);
        if (IsOffsetTag(entry.tag) || IsCountTag(entry.tag)) {
            if (entry.type != 3 && entry.type != 4) return false;
            std::vector<std::uint32_t>& into = IsOffsetTag(entry.tag) ? offsets : counts;
            into.clear();
            for (std::uint32_t k = 0; k < entry.count; ++k)
                into.push_back(entry.type == 3 ? from.U16(src + 2 * k) : from.U32(src + 4 * k));
        }
        if (from.big != to.big && unit > 1)
            for (std::size_t k = 0; k + unit <= entry.value.size(); k += static_cast<std::size_t>(unit))
                std::reverse(entry.value.begin() + static_cast<std::ptrdiff_t>(k),
                             entry.value.begin() + static_cast<std::ptrdiff_t>(k + unit));
        entries.push_back(std::move(entry));
    }
    if (offsets.empty() || offsets.size() != counts.size()) return false;
    for (std::size_t k = 0; k < offsets.size(); ++k) {
        if (std::uint64_t(offsets[k]) + counts[k] > size) return false;
        blobs.emplace_back(file.begin() + offsets[k], file.begin() + offsets[k] + counts[k]);
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    return true;
}

// Where page `page` of the target's chain is linked from, and the link that
// follows it. False for a damaged chain or a page beyond the last.
bool FindPage(tw::FileObject& f, const Order& order, int page, std::uint32_t* linkAt, std::uint32_t* next) {
    const std::int64_t size = f.GetLength();
    std::uint8_t b[4];
    std::uint32_t link = 4;
    std::set<std::uint32_t> seen;
    for (int k = 0;; ++k) {
        f.Seek(link, tw::FileObject::Begin);
        f.ReadExact(b, 4);
        const std::uint32_t ifd = order.U32(b);
        if (ifd < 8 || ifd + 2 > size || !seen.insert(ifd).second) return false;
        f.Seek(ifd, tw::FileObject::Begin);
        f.ReadExact(b, 2);
        const std::uint64_t nextAt = ifd + 2 + 12ull * order.U16(b);
        if (nextAt + 4 > static_cast<std::uint64_t>(size)) return false;
        if (k == page) {
            f.Seek(static_cast<std::int64_t>(nextAt), tw::FileObject::Begin);
            f.ReadExact(b, 4);
            *linkAt = link;
            *next = order.U32(b);
            return true;
        }
        link = static_cast<std::uint32_t>(nextAt);
        f.Seek(link, tw::FileObject::Begin);
        f.ReadExact(b, 4);
        if (order.U32(b) == 0) return false;
    }
}

void Align(Bytes& out, std::uint64_t base) {
    if ((base + out.size()) & 1) out.push_back(0);
}

}  // namespace

TiffPageUpdate ReplaceTiffPage(const std::string& target, int page, const std::string& pagePath) {
    if (page < 0) return TiffPageUpdate::BadTarget;
    Order order;
    std::uint32_t linkAt = 0, next = 0;
    std::uint64_t length = 0;
    try {
        tw::PosixFile f(target, tw::PosixFile::ReadOnly);
        std::uint8_t head[4];
        f.ReadExact(head, 4);
        if (head[0] == 'I' && head[1] == 'I') order.big = false;
        else if (head[0] == 'M' && head[1] == 'M') order.big = true;
        else return TiffPageUpdate::BadTarget;
        if (order.U16(head + 2) != 42) return TiffPageUpdate::BadTarget;
        if (!FindPage(f, order, page, &linkAt, &next)) return TiffPageUpdate::BadTarget;
        length = static_cast<std::uint64_t>(f.GetLength());
    } catch (const tw::FileError&) {
        return TiffPageUpdate::BadTarget;
    }

    std::vector<Entry> entries;
    std::vector<Bytes> blobs;
    if (!ReadPage(pagePath, order, entries, blobs)) return TiffPageUpdate::BadPage;

    // The appended part: strips, then values too long for their entry, then
    // the directory, each on a word boundary.
    Bytes tail;
    Align(tail, length);
    std::vector<std::uint32_t> placed;
    for (const Bytes& blob : blobs) {
        Align(tail, length);
        placed.push_back(static_cast<std::uint32_t>(length + tail.size()));
        tail.insert(tail.end(), blob.begin(), blob.end());
    }
    for (Entry& e : entries) {
        if (!IsOffsetTag(e.tag)) continue;
        e.type = 4;
        e.value.assign(4 * placed.size(), 0);
        for (std::size_t k = 0; k < placed.size(); ++k) order.Put32(&e.value[4 * k], placed[k]);
    }
    std::vector<std::uint32_t> valueAt(entries.size(), 0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].value.size() <= 4) continue;
        Align(tail, length);
        valueAt[i] = static_cast<std::uint32_t>(length + tail.size());
        tail.insert(tail.end(), entries[i].value.begin(), entries[i].value.end());
    }
    Align(tail, length);
    const std::uint64_t ifd = length + tail.size();
    std::uint8_t word[12];
    order.Put16(word, static_cast<std::uint16_t>(entries.size()));
    tail.insert(tail.end(), word, word + 2);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        std::fill(std::begin(word), std::end(word), 0);
        order.Put16(word, e.tag);
        order.Put16(word + 2, e.type);
        order.Put32(word + 4, e.type == 4 && IsOffsetTag(e.tag) ? static_cast<std::uint32_t>(placed.size()) : e.count);
        if (e.value.size() <= 4) std::copy(e.value.begin(), e.value.end(), word + 8);
        else order.Put32(word + 8, valueAt[i]);
        tail.insert(tail.end(), word, word + 12);
    }
    order.Put32(word, next);
    tail.insert(tail.end(), word, word + 4);
    if (length + tail.size() > kClassicLimit) return TiffPageUpdate::WriteFailed;

    try {
        tw::AtomicFile out(target);
        {
            tw::PosixFile source(out.Target(), tw::PosixFile::ReadOnly);
            Bytes buffer(1 << 20);
            std::uint64_t copied = 0;
            while (std::size_t n = source.Read(buffer.data(), buffer.size())) {
                out.File().Write(buffer.data(), n);
                copied += n;
            }
            // The target changed under us: nothing computed above holds.
            if (copied != length) return TiffPageUpdate::WriteFailed;
        }
        out.File().Write(tail.data(), tail.size());
        order.Put32(word, static_cast<std::uint32_t>(ifd));
        out.File().Seek(linkAt, tw::FileObject::Begin);
        out.File().Write(word, 4);
        out.Commit();
    } catch (const tw::FileError&) {
        return TiffPageUpdate::WriteFailed;
    }
    return TiffPageUpdate::Ok;
}
