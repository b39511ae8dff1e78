// CCITT fax coding: the decoder and the encoder.
#include "platform/rasterkit/internal/fax.h"

#include <algorithm>
#include <cstring>

#include "platform/fileio/file.h"
#include "platform/rasterkit/fax_codes.h"

namespace rastkit {

namespace {

using namespace fax_codes;

constexpr std::size_t kWindow = 1 << 16;

// Decoding tables indexed by the next 12 (white) or 13 (black) bits: the run
// a code stands for and its length; length 0 where no code begins.
struct RunEntry {
    std::int16_t run;
    std::uint8_t length;
};

struct RunTables {
    RunEntry white[1 << 12] = {};
    RunEntry black[1 << 13] = {};

    RunTables() {
        for (int r = 0; r < 64; ++r) {
            Add(white, 12, kWhiteTerm[r], r);
            Add(black, 13, kBlackTerm[r], r);
        }
        for (int m = 0; m < 27; ++m) {
            Add(white, 12, kWhiteMakeUp[m], (m + 1) * 64);
            Add(black, 13, kBlackMakeUp[m], (m + 1) * 64);
        }
        for (int m = 0; m < 13; ++m) {
            Add(white, 12, kExtendedMakeUp[m], (m + 28) * 64);
            Add(black, 13, kExtendedMakeUp[m], (m + 28) * 64);
        }
    }
    static void Add(RunEntry* table, int bits, Code c, int run) {
        int shift = bits - c.length;
        for (std::uint32_t i = 0; i < (1u << shift); ++i)
            table[(static_cast<std::uint32_t>(c.code) << shift) | i] = {static_cast<std::int16_t>(run),
                                                                        static_cast<std::uint8_t>(c.length)};
    }
};

const RunTables& Tables() {
    static const RunTables tables;
    return tables;
}

enum Mode : std::uint8_t { kNone, kPass, kHorizontal, kV0, kVR1, kVR2, kVR3, kVL1, kVL2, kVL3, kExtension };

struct ModeEntry {
    Mode mode;
    std::uint8_t length;
};

// Two-dimensional mode codes by their first 7 bits.
constexpr ModeEntry ModeOf(std::uint32_t p) {
    if (p & 0x40) return {kV0, 1};
    if ((p & 0x70) == 0x30) return {kVR1, 3};
    if ((p & 0x70) == 0x20) return {kVL1, 3};
    if ((p & 0x70) == 0x10) return {kHorizontal, 3};
    if ((p & 0x78) == 0x08) return {kPass, 4};
    if ((p & 0x7E) == 0x06) return {kVR2, 6};
    if ((p & 0x7E) == 0x04) return {kVL2, 6};
    if (p == 0x03) return {kVR3, 7};
    if (p == 0x02) return {kVL3, 7};
    if (p == 0x01) return {kExtension, 7};
    return {kNone, 0};
}

void SetBits(std::uint8_t* row, std::uint32_t s, std::uint32_t e) {
    if (s >= e) return;
    std::uint32_t sb = s >> 3, eb = e >> 3;
    std::uint8_t head = static_cast<std::uint8_t>(0xFF >> (s & 7));
    std::uint8_t tail = static_cast<std::uint8_t>(~(0xFF >> (e & 7)));
    if (sb == eb) {
        row[sb] |= head & tail;
        return;
    }
    row[sb] |= head;
    if (eb > sb + 1) std::memset(row + sb + 1, 0xFF, eb - sb - 1);
    if (e & 7) row[eb] |= tail;
}

// The first position from x whose pixel is not bit, or width.
std::uint32_t NextChange(const std::uint8_t* row, std::uint32_t x, std::uint32_t width, int bit) {
    while (x < width && (x & 7) != 0) {
        if (((row[x >> 3] >> (7 - (x & 7))) & 1) != bit) return x;
        ++x;
    }
    const std::uint64_t fill = bit ? ~std::uint64_t(0) : 0;
    while (x + 64 <= width) {
        std::uint64_t w;
        std::memcpy(&w, row + (x >> 3), 8);
        w = __builtin_bswap64(w) ^ fill;
        if (w) return x + static_cast<std::uint32_t>(__builtin_clzll(w));
        x += 64;
    }
    while (x < width) {
        std::uint32_t b = (row[x >> 3] ^ static_cast<std::uint8_t>(fill)) & 0xFF;
        if (b) return std::min(width, x + static_cast<std::uint32_t>(__builtin_clz(b) - 24));
        x += 8;
    }
    return width;
}

}  // namespace

void RowChanges(const std::uint8_t* row, std::uint32_t width, std::vector<std::uint32_t>& out) {
    out.clear();
    std::uint32_t x = 0;
    int bit = 0;
    while ((x = NextChange(row, x, width, bit)) < width) {
        out.push_back(x);
        bit ^= 1;
    }
    out.insert(out.end(), 3, width);
}

// ---- Decoder

FaxDecoder::FaxDecoder(tw::FileObject& file, std::int64_t begin, std::int64_t end, std::uint32_t width,
                       FaxCoding coding)
    : file_(file), next_(begin), end_(std::max(begin, std::min(end, file.GetLength()))), window_(kWindow),
      total_(static_cast<std::uint64_t>(end_ - begin) * 8), width_(width), coding_(coding) {
    ref_.assign(3, width);
    Tables();
}

bool FaxDecoder::Fill() {
    while (count_ <= 56) {
        if (at_ == have_ && next_ < end_) {
            file_.Seek(next_, tw::FileObject::Begin);
            std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(end_ - next_, kWindow));
            have_ = file_.Read(window_.data(), want);
            at_ = 0;
            next_ = have_ < want ? end_ : next_ + static_cast<std::int64_t>(have_);
        }
        // Past the end: zero bits, an overrun once used.
        if (at_ < have_) acc_ |= static_cast<std::uint64_t>(window_[at_++]) << (56 - count_);
        count_ += 8;
    }
    return true;
}

std::uint32_t FaxDecoder::Peek(int n) {
    if (count_ < n) Fill();
    return static_cast<std::uint32_t>(acc_ >> (64 - n));
}

// Looks ahead without using anything up.
bool FaxDecoder::RestIsZero() {
    if (acc_ != 0) return false;
    for (std::size_t i = at_; i < have_; ++i)
        if (window_[i]) return false;
    std::vector<std::uint8_t> chunk(4096);
    for (std::int64_t at = next_; at < end_;) {
        file_.Seek(at, tw::FileObject::Begin);
        std::size_t got = file_.Read(chunk.data(), static_cast<std::size_t>(std::min<std::int64_t>(end_ - at, 4096)));
        if (got == 0) break;
        for (std::size_t i = 0; i < got; ++i)
            if (chunk[i]) return false;
        at += static_cast<std::int64_t>(got);
    }
    return true;
}

int FaxDecoder::Run(bool black) {
    const RunTables& t = Tables();
    std::uint32_t total = 0;
    for (;;) {
        const RunEntry& e = black ? t.black[Peek(13)] : t.white[Peek(12)];
        if (e.length == 0) return -1;
        Drop(e.length);
        total += static_cast<std::uint32_t>(e.run);
        if (total > width_) return -1;
        if (e.run < 64) return static_cast<int>(total);
    }
}

void FaxDecoder::Push(std::uint32_t x) {
    // A zero-length run: the change it would end cancels the one before.
    if (!cur_.empty() && cur_.back() == x)
        cur_.pop_back();
    else
        cur_.push_back(x);
}

FaxDecoder::Result FaxDecoder::Row1D() {
    std::uint32_t a0 = 0;
    bool black = false;
    while (a0 < width_) {
        int run = Run(black);
        if (run < 0) return kError;
        a0 += static_cast<std::uint32_t>(run);
        if (a0 > width_) return kError;
        if (a0 < width_) Push(a0);
        black = !black;
    }
    return kRow;
}

FaxDecoder::Result FaxDecoder::Row2D() {
    const std::int64_t width = width_;
    std::int64_t a0 = -1;
    unsigned color = 0;
    std::size_t j = 0;
    const std::vector<std::uint32_t>& ref = ref_;
    while (a0 < width) {
        while (j > 0 && ref[j - 1] > a0) --j;
        while (ref[j] <= a0) ++j;
        if ((j & 1) != color) ++j;
        const std::int64_t b1 = ref[j], b2 = ref[j + 1];
        const ModeEntry m = ModeOf(Peek(7));
        if (m.mode == kNone) {
            // Only at the start of a row: the end of the data (EOFB, an EOL
            // or fill bits).
            if (a0 >= 0 || !cur_.empty()) return kError;
            if (Peek(12) == 1 || RestIsZero()) return kEnd;
            return kError;
        }
        if (m.mode == kExtension) return kError;
        Drop(m.length);
        if (m.mode == kPass) {
            a0 = b2;
            continue;
        }
        if (m.mode == kHorizontal) {
            int r1 = Run(color != 0);
            if (r1 < 0) return kError;
            int r2 = Run(color == 0);
            if (r2 < 0) return kError;
            std::int64_t a1 = std::max<std::int64_t>(a0, 0) + r1, a2 = a1 + r2;
            if (a2 > width) return kError;
            Push(static_cast<std::uint32_t>(a1));
            Push(static_cast<std::uint32_t>(a2));
            a0 = a2;
            continue;
        }
        static constexpr int kShift[] = {0, 0, 0, 0, 1, 2, 3, -1, -2, -3};
        std::int64_t a1 = b1 + kShift[m.mode];
        if (a1 < 0 || a1 > width || a1 < a0) return kError;
        Push(static_cast<std::uint32_t>(a1));
        a0 = a1;
        color ^= 1;
    }
    return kRow;
}

FaxDecoder::Result FaxDecoder::Decode() {
    cur_.clear();
    if (used_ >= total_) return kEnd;
    Result r;
    if (coding_ == FaxCoding::G4) {
        r = Row2D();
    } else {
        int eols = 0;
        bool tag = true;
        for (;;) {
            if (used_ >= total_) return kEnd;
            std::uint32_t p = Peek(12);
            if (p == 1) {
                Drop(12);
                if (coding_ == FaxCoding::G3_2D) {
                    tag = Peek(1) != 0;
                    Drop(1);
                }
                if (++eols >= 6) return kEnd;  // RTC
                continue;
            }
            if (p != 0) break;
            // Fill bits before an EOL, or the zero padding of the end.
            if (RestIsZero()) return kEnd;
            Drop(1);
        }
        if (first_) {
            eolRows_ = eols > 0;
            first_ = false;
        } else if (eolRows_ && eols == 0) {
            return kError;
        }
        if (coding_ == FaxCoding::G3_2D && eols == 0) return kError;
        r = coding_ == FaxCoding::G3_2D && !tag ? Row2D() : Row1D();
    }
    if (r == kRow && Overrun()) return kError;
    return r;
}

FaxDecoder::Result FaxDecoder::Next(std::uint8_t* row) {
    Result r = Decode();
    if (r != kRow) return r;
    ref_.swap(cur_);
    ref_.insert(ref_.end(), 3, width_);
    std::memset(row, 0, (width_ + 7) / 8);
    for (std::size_t i = 0; i + 1 < ref_.size() && ref_[i] < width_; i += 2)
        SetBits(row, ref_[i], std::min(ref_[i + 1], width_));
    return kRow;
}

FaxDecoder::Result FaxDecoder::Skip() {
    Result r = Decode();
    if (r != kRow) return r;
    ref_.swap(cur_);
    ref_.insert(ref_.end(), 3, width_);
    return kRow;
}

// ---- Encoder

FaxEncoder::FaxEncoder(tw::FileObject& file, std::uint32_t width, FaxCoding coding)
    : file_(file), width_(width), coding_(coding) {
    out_.reserve(kWindow + 64);
    ref_.assign(3, width);
}

void FaxEncoder::Put(int n, std::uint32_t bits) {
    acc_ |= static_cast<std::uint64_t>(bits & ((1u << n) - 1)) << (64 - count_ - n);
    count_ += n;
    if (count_ >= 32) {
        std::uint32_t word = static_cast<std::uint32_t>(acc_ >> 32);
        std::uint8_t b[4] = {static_cast<std::uint8_t>(word >> 24), static_cast<std::uint8_t>(word >> 16),
                             static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)};
        out_.insert(out_.end(), b, b + 4);
        acc_ <<= 32;
        count_ -= 32;
    }
}

void FaxEncoder::PutRun(std::uint32_t run, bool black) {
    const Code* term = black ? kBlackTerm : kWhiteTerm;
    const Code* makeUp = black ? kBlackMakeUp : kWhiteMakeUp;
    while (run > 2560) {
        Put(kExtendedMakeUp[12].length, kExtendedMakeUp[12].code);
        run -= 2560;
    }
    if (run >= 64) {
        std::uint32_t m = run / 64;
        const Code& c = m <= 27 ? makeUp[m - 1] : kExtendedMakeUp[m - 28];
        Put(c.length, c.code);
        run -= m * 64;
    }
    Put(term[run].length, term[run].code);
}

void FaxEncoder::Flush(bool all) {
    if (all) {
        while (count_ > 0) {
            out_.push_back(static_cast<std::uint8_t>(acc_ >> 56));
            acc_ <<= 8;
            count_ = std::max(count_ - 8, 0);
        }
    }
    if (!out_.empty() && (all || out_.size() >= kWindow)) {
        file_.Write(out_.data(), out_.size());
        out_.clear();
    }
}

void FaxEncoder::Row(const std::uint8_t* row) {
    RowChanges(row, width_, cur_);
    const std::vector<std::uint32_t>& cur = cur_;
    if (coding_ != FaxCoding::G4) {
        Put(12, 1);
        std::uint32_t x = 0;
        bool black = false;
        for (std::size_t i = 0;; ++i) {
            PutRun(cur[i] - x, black);
            x = cur[i];
            if (x >= width_) break;
            black = !black;
        }
    } else {
        const std::vector<std::uint32_t>& ref = ref_;
        const std::int64_t width = width_;
        std::int64_t a0 = -1;
        unsigned color = 0;
        std::size_t i = 0, j = 0;
        while (a0 < width) {
            while (cur[i] <= a0) ++i;
            const std::int64_t a1 = cur[i], a2 = cur[i + 1];
            while (j > 0 && ref[j - 1] > a0) --j;
            while (ref[j] <= a0) ++j;
            if ((j & 1) != color) ++j;
            const std::int64_t b1 = ref[j], b2 = ref[j + 1];
            if (b2 < a1) {
                Put(4, 1);
                a0 = b2;
            } else if (a1 - b1 >= -3 && a1 - b1 <= 3) {
                static constexpr std::uint8_t kLength[7] = {7, 6, 3, 1, 3, 6, 7};
                static constexpr std::uint8_t kCode[7] = {2, 2, 2, 1, 3, 3, 3};
                int d = static_cast<int>(a1 - b1) + 3;
                Put(kLength[d], kCode[d]);
                a0 = a1;
                color ^= 1;
            } else {
                Put(3, 1);
                PutRun(static_cast<std::uint32_t>(a1 - std::max<std::int64_t>(a0, 0)), color != 0);
                PutRun(static_cast<std::uint32_t>(a2 - a1), color == 0);
                a0 = a2;
            }
        }
        ref_.swap(cur_);
    }
    if (out_.size() >= kWindow) Flush(false);
}

void FaxEncoder::Finish() {
    int eols = coding_ == FaxCoding::G4 ? 2 : 6;  // EOFB, RTC
    for (int k = 0; k < eols; ++k) Put(12, 1);
    Flush(true);
}

}  // namespace rastkit
