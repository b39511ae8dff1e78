// Reading and writing training files.
#include "recognition/icr/training_file.h"

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "platform/fileio/atomic_file.h"
#include "platform/fileio/file.h"
#include "recognition/icr/classify.h"

namespace icr {

namespace {

// Both bytes widen to int before the shift, so the high byte is not lost: 0x40 0x00 gives 16384 on
// a machine of either byte order.
std::uint16_t GetBE16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
void PutBE16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}

// Bytes read, fewer than n only at the end of the file.
std::size_t ReadUpTo(tw::FileObject& f, std::uint8_t* buffer, std::size_t n) {
    // One Read may deliver less than asked, so the loop goes on until the buffer is full or a read
    // gives 0 bytes. Callers can then take a short count as the end of the file.
    std::size_t got = 0;
    while (got < n) {
        std::size_t k = f.Read(buffer + got, n - got);
        if (k == 0) break;
        got += k;
    }
    return got;
}

// 0 for a sound header, else the error flag.
int CheckHeader(const std::uint8_t* head, std::size_t n, int loadAnyFile) {
    static constexpr std::uint16_t kExpected[6] = {16384, 2, 0, 2, 20, 20};
    for (int i = 0; i < 6; ++i) {
        // The length is tested before each word, so a short file is judged on the words it has: 8
        // bytes whose fourth word is a refused kind give kIcrCannotOpen, not kIcrBadHeader.
        if (n < std::size_t(2 * i + 2)) return kIcrBadHeader;
        const std::uint16_t w = GetBE16(head + 2 * i);
        if (i == 3) {
            if (w != 2 && !loadAnyFile) return kIcrCannotOpen;
        } else if (w != kExpected[i]) {
            return kIcrBadHeader;
        }
    }
    // The loop covers only 12 bytes. The four reserved words may hold any value but must be
    // present.
    return n < std::size_t(kTrainingHeaderSize) ? kIcrBadHeader : 0;
}

void Decode(const std::uint8_t* rec, IcrRef* r) {
    std::memcpy(r->id, rec, kIdLength);
    r->orient = static_cast<std::int16_t>(GetBE16(rec + 8));
    r->size = static_cast<std::int16_t>(GetBE16(rec + 10));
    r->gorient = static_cast<std::int16_t>(GetBE16(rec + 12));
    r->gsize = static_cast<std::int16_t>(GetBE16(rec + 14));
    std::memcpy(r->grid, rec + 16, kGrid * kGrid);
    // The sum is not part of the record. It is computed from the decoded reference, so this line
    // has to stay after the copies above.
    r->sumsqrs = SumSquares(*r);
}

// Mirrors Decode offset by offset, so a change to one needs the same change in the other. sumsqrs
// is left out because Decode computes it again.
void Encode(const IcrRef& r, std::uint8_t* rec) {
    std::memcpy(rec, r.id, kIdLength);
    PutBE16(rec + 8, static_cast<std::uint16_t>(r.orient));
    PutBE16(rec + 10, static_cast<std::uint16_t>(r.size));
    PutBE16(rec + 12, static_cast<std::uint16_t>(r.gorient));
    PutBE16(rec + 14, static_cast<std::uint16_t>(r.gsize));
    std::memcpy(rec + 16, r.grid, kGrid * kGrid);
}

}  // namespace

int ReadTrainingFile(const char* path, int loadAnyFile, std::list<IcrRef>* refs, int* errorFlags) {
    *errorFlags = 0;
    if (!path || !*path) {
        *errorFlags = kIcrCannotOpen;
        return 19;
    }
    try {
        tw::PosixFile f(path, tw::PosixFile::ReadOnly);
        std::uint8_t head[kTrainingHeaderSize];
        const std::size_t n = ReadUpTo(f, head, sizeof head);
        if (n == 0) return 0;
        if (int flag = CheckHeader(head, n, loadAnyFile)) {
            *errorFlags = flag;
            return 19;
        }
        // Records gather in a local list and are spliced into refs only after the last one was
        // read, which keeps refs unchanged on every failing path.
        std::list<IcrRef> read;
        std::uint8_t rec[kTrainingRecordSize];
        for (;;) {
            const std::size_t k = ReadUpTo(f, rec, sizeof rec);
            // No bytes at a record boundary is the regular end; 1 to 415 bytes mean a cut record,
            // and the whole records before it are dropped too.
            if (k == 0) break;
            if (k < sizeof rec) {
                *errorFlags = kIcrCutRecord;
                return 19;
            }
            read.emplace_front();
            Decode(rec, &read.front());
        }
        refs->splice(refs->begin(), read);
        return 0;
    } catch (const tw::FileError&) {
        *errorFlags = kIcrCannotOpen;
        return 19;
    } catch (const std::bad_alloc&) {
        return 27;
    }
}

int WriteTrainingFile(const char* path, const std::list<IcrRef>& refs, std::minstd_rand& rng, int* count) {
    *count = 0;
    if (!path || !*path || ::access(path, R_OK | W_OK) != 0) return 19;
    std::unique_ptr<tw::AtomicFile> out;
    try {
        out = std::make_unique<tw::AtomicFile>(path);
    } catch (const tw::FileError&) {
        return 19;
    } catch (const std::bad_alloc&) {
        return 19;
    }
    // Counted apart from *count, which is set only after Commit, so a failure halfway still
    // reports 0.
    int written = 0;
    try {
        std::uint8_t head[kTrainingHeaderSize] = {};
        static constexpr std::uint16_t kWords[6] = {16384, 2, 0, 1, 20, 20};
        for (int i = 0; i < 6; ++i) PutBE16(head + 2 * i, kWords[i]);
        // Fills bytes 12 to 19 and advances the caller's generator by four draws, so two saves of
        // the same list can differ in these bytes.
        for (int i = 0; i < 4; ++i) PutBE16(head + 12 + 2 * i, static_cast<std::uint16_t>(rng() % 40));
        out->File().Write(head, sizeof head);
        std::uint8_t rec[kTrainingRecordSize];
        for (const IcrRef& r : refs) {
            Encode(r, rec);
            out->File().Write(rec, sizeof rec);
            ++written;
        }
        out->Commit();
    } catch (const tw::FileError&) {
        return 6;  // the writer removes its temporary file; the target stays
    }
    *count = written;
    return 0;
}

}  // namespace icr
