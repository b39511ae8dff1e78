#include "platform/qt/stamps.h"

#include <QPen>
#include <QPoint>
#include <QPolygon>
#include <QTransform>
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <span>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tw::qtgdi {

namespace {

std::atomic<bool> g_stampsOn{true};

// A sheet's repeated shapes are small; a large one is drawn by Qt, which
// costs it little per pixel, and the kept spans stay within 16-bit offsets.
constexpr int kMaxSide = 1024;
constexpr double kMaxPen = 256;
constexpr std::size_t kMaxPoints = 1024;
// What the stamps may hold before they are dropped: a sheet's saves stay
// within their memory bound with it.
constexpr std::size_t kMaxBytes = std::size_t(8) << 20;

// Columns x0..x1 of row dy, relative to the reference point.
struct Span {
    std::int16_t dy, x0, x1;
};

struct Stamp {
    std::vector<Span> spans;  // a shape's, by row
    // Where the spans of each row from the first span's on start, and where
    // they end: a put on a band finds its first row at once (a search among
    // the spans of a shape met long before waited on memory at each step).
    // Empty where there are too many spans to count so.
    std::vector<std::uint16_t> rows;
    // A text's: the pixels of the box around what it changed (relative to
    // the reference point), and what they were drawn over.
    QRect box;
    std::vector<QRgb> values;
    std::vector<std::uint8_t> greys;  // the values on a grey picture, where they are all greys
    QRgb background = 0;
    // Where the background and the text's colour are black and white: per
    // pixel of the box, kLeft, kSet (whatever lies under it) or kBlended
    // (only over the background).
    std::vector<std::uint8_t> blends;
};

enum : std::uint8_t { kLeft, kSet, kBlended };

struct Key {
    std::vector<std::int32_t> words;
    std::size_t hash = 0;
};

struct Entry {
    Key key;
    Stamp stamp;
};

bool SameKey(const Key& a, const Key& b) { return a.hash == b.hash && a.words == b.words; }

// Shared by all threads: the bands of a sheet meet one another's shapes.
// Each thread looks first in entries of its own, without a lock.
class Cache {
public:
    // Null when not kept; what is found lives while the slot holds it.
    const std::shared_ptr<const Entry>* Find(const Key& key) {
        Front& front = OwnFront();
        std::shared_ptr<const Entry>& slot = front.entries[key.hash % front.entries.size()];
        if (slot && SameKey(slot->key, key)) return &slot;
        Shard& s = shards_[key.hash % kShards];
        std::lock_guard lock(s.mutex);
        const auto it = s.map.find(key.hash);
        for (auto at = it; at != s.map.end() && at->first == key.hash; ++at)
            if (SameKey(at->second->key, key)) {
                slot = at->second;
                return &slot;
            }
        return nullptr;
    }

    const std::shared_ptr<const Entry>& Add(const Key& key, Stamp stamp) {
        auto entry = std::make_shared<Entry>(Entry{key, std::move(stamp)});
        entry->stamp.spans.shrink_to_fit();
        entry->stamp.rows.shrink_to_fit();
        entry->stamp.values.shrink_to_fit();
        entry->stamp.blends.shrink_to_fit();
        const std::size_t bytes = entry->stamp.spans.size() * sizeof(Span) +
                                  entry->stamp.rows.size() * sizeof(std::uint16_t) +
                                  entry->stamp.values.size() * sizeof(QRgb) + entry->stamp.blends.size() +
                                  key.words.size() * sizeof(std::int32_t) + 160;
        // Full: the shapes of another zoom or drawing, most of them not
        // coming back. Those in use live on in their holders.
        if (bytes_.fetch_add(bytes) + bytes > kMaxBytes) Clear(bytes);
        {
            Shard& s = shards_[key.hash % kShards];
            std::lock_guard lock(s.mutex);
            s.map.emplace(key.hash, entry);
        }
        Front& front = OwnFront();
        std::shared_ptr<const Entry>& slot = front.entries[key.hash % front.entries.size()];
        slot = std::move(entry);
        return slot;
    }

    std::size_t Count() {
        std::size_t n = 0;
        for (Shard& s : shards_) {
            std::lock_guard lock(s.mutex);
            n += s.map.size();
        }
        return n;
    }

    void Clear(std::size_t keep = 0) {
        for (Shard& s : shards_) {
            std::lock_guard lock(s.mutex);
            s.map.clear();
        }
        bytes_ = keep;
        ++generation_;
    }

private:
    static constexpr std::size_t kShards = 64;
    struct Shard {
        std::mutex mutex;
        std::unordered_multimap<std::size_t, std::shared_ptr<const Entry>> map;
    };
    struct Front {
        std::array<std::shared_ptr<const Entry>, 4096> entries;
        unsigned generation = 0;
    };

    // This thread's entries, dropped with the cache's.
    Front& OwnFront() {
        thread_local Front front;
        const unsigned now = generation_.load(std::memory_order_relaxed);
        if (front.generation != now) {
            front.entries.fill(nullptr);
            front.generation = now;
        }
        return front;
    }

    Shard shards_[kShards];
    std::atomic<std::size_t> bytes_{0};
    std::atomic<unsigned> generation_{0};
};

Cache& Stamps() {
    static Cache cache;
    return cache;
}

void Push(Key& key, double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    key.words.push_back(static_cast<std::int32_t>(bits));
    key.words.push_back(static_cast<std::int32_t>(bits >> 32));
}

void Push(Key& key, std::string_view bytes) {
    key.words.push_back(static_cast<std::int32_t>(bytes.size()));
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        std::uint32_t w = 0;
        std::memcpy(&w, bytes.data() + i, std::min<std::size_t>(4, bytes.size() - i));
        key.words.push_back(static_cast<std::int32_t>(w));
    }
}

void Seal(Key& key) {
    std::uint64_t h = 1469598103934665603ull;
    for (std::int32_t w : key.words) h = (h ^ static_cast<std::uint32_t>(w)) * 1099511628211ull;
    key.hash = static_cast<std::size_t>(h ^ (h >> 29));
}

// A scratch picture of format over a buffer of this thread's (one of two),
// which grows to the largest box met (an image kept would grow to the
// widest and the tallest: a long line each way), every pixel background.
QImage Scratch(QImage::Format format, int w, int h, QRgb background, int slot) {
    thread_local std::vector<QRgb> buffers[2];
    std::vector<QRgb>& buffer = buffers[slot];
    const std::size_t pixels = std::size_t(w) * std::size_t(h);
    if (buffer.size() < pixels) buffer.resize(pixels);
    std::fill_n(buffer.begin(), pixels, background);
    return QImage(reinterpret_cast<uchar*>(buffer.data()), w, h, w * static_cast<qsizetype>(sizeof(QRgb)), format);
}

// A scratch picture of format over a buffer of this thread's that is all
// paper between uses: a stroke's pixels are set back to paper once its
// spans are collected, rather than its whole box painted before it.
constexpr QRgb kPaper = 0xFF000000u;

QRgb* PaperBuffer(std::size_t pixels) {
    thread_local std::vector<QRgb> buffer;
    if (buffer.size() < pixels) buffer.resize(pixels, kPaper);
    return buffer.data();
}

QImage PaperScratch(QImage::Format format, int w, int h) {
    return QImage(reinterpret_cast<uchar*>(PaperBuffer(std::size_t(w) * std::size_t(h))), w, h,
                  w * static_cast<qsizetype>(sizeof(QRgb)), format);
}

// Whether a scratch picture's edge is all background: what was drawn lies
// within it.
bool EdgeClear(const QImage& scratch, QRgb background) {
    const int w = scratch.width(), h = scratch.height();
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(scratch.constScanLine(y));
        if ((y == 0 || y == h - 1) && std::any_of(row, row + w, [&](QRgb c) { return c != background; })) return false;
        if (row[0] != background || row[w - 1] != background) return false;
    }
    return true;
}

// The runs of pixels other than background of a scratch picture whose
// pixel (0, 0) is (left, top) about the reference point; false when one
// lies on the picture's edge (the box was too small for what was drawn).
bool Collect(const QImage& scratch, QRgb background, int left, int top, Stamp& out) {
    if (!EdgeClear(scratch, background)) return false;
    const int w = scratch.width(), h = scratch.height();
    // The first pixel from x on that is not background (ink) or that is
    // (!ink): the row's last pixel is background.
    auto next = [&](const QRgb* row, int x, bool ink) {
#ifdef __SSE2__
        const __m128i bg = _mm_set1_epi32(static_cast<int>(background));
        for (; x + 4 <= w; x += 4) {
            const int same = _mm_movemask_ps(
                _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)), bg)));
            if (const int hit = ink ? ~same & 0xF : same) return x + std::countr_zero(static_cast<unsigned>(hit));
        }
#endif
        while (x < w - 1 && (row[x] == background) == ink) ++x;
        return x;
    };
    for (int y = 1; y < h - 1; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(scratch.constScanLine(y));
        for (int x = 1; x < w - 1;) {
            x = next(row, x, true);
            if (x >= w - 1) break;
            const int end = next(row, x + 1, false) - 1;
            out.spans.push_back({static_cast<std::int16_t>(top + y), static_cast<std::int16_t>(left + x),
                                 static_cast<std::int16_t>(left + end)});
            x = end + 1;
        }
    }
    if (!out.spans.empty() && out.spans.size() <= 0xFFFF) {
        const int top0 = out.spans.front().dy, rows = out.spans.back().dy - top0 + 2;
        out.rows.resize(static_cast<std::size_t>(rows));
        std::size_t i = 0;
        for (int r = 0; r < rows; ++r) {
            while (i < out.spans.size() && out.spans[i].dy < top0 + r) ++i;
            out.rows[static_cast<std::size_t>(r)] = static_cast<std::uint16_t>(i);
        }
    }
    return true;
}

QRgb* Row(QImage& image, int y) {
    // The painter that is active on the image detached its bits already.
    return reinterpret_cast<QRgb*>(const_cast<uchar*>(image.constBits()) + y * image.bytesPerLine());
}

// A stamp's spans and their rows (Stamp::rows), set at a point whose first
// span lies on row top of the image.
struct Spans {
    std::span<const Span> spans;
    std::span<const std::uint16_t> rows;
    long long top;
};

Spans SpansOf(const Stamp& stamp, int y0) {
    return {stamp.spans, stamp.rows, stamp.spans.empty() ? 0 : static_cast<long long>(y0) + stamp.spans.front().dy};
}
Spans SpansOf(const StampPut& put) {
    return {{static_cast<const Span*>(put.spans), put.spanCount}, {put.rows, put.rowCount}, put.top};
}

// The index among the rows of the first span on row y or below it; where
// it lies before the first span, 0.
long long RowOf(const Spans& stamp, int y) { return std::max(0LL, static_cast<long long>(y) - stamp.top); }

// Sets n > 0 bytes to level. A stamp's spans are mostly a few bytes long,
// for which a call to memset costs more than the stores: up to 32 they are
// two stores that overlap.
inline void FillBytes(uchar* at, uchar level, int n) {
    const auto put = [&](auto word) {
        std::memset(&word, level, sizeof word);
        std::memcpy(at, &word, sizeof word);
        std::memcpy(at + n - static_cast<int>(sizeof word), &word, sizeof word);
    };
    if (n >= 32) std::memset(at, level, static_cast<std::size_t>(n));
    else if (n >= 16) put(std::array<std::uint64_t, 2>{});
    else if (n >= 8) put(std::uint64_t{});
    else if (n >= 4) put(std::uint32_t{});
    else if (n >= 2) put(std::uint16_t{});
    else *at = level;
}

// Sets the spans of a stamp at (x0, y0) within clip to value (on a grey
// picture, to its grey).
void PutSpans(QImage& image, const Spans& stamp, const QRect& clip, int x0, int y0, QRgb value) {
    if (stamp.spans.empty()) return;
    const long long row = RowOf(stamp, clip.top());
    const Span* const first =
        row == 0 ? stamp.spans.data()
        : !stamp.rows.empty()
            ? stamp.spans.data() + stamp.rows[static_cast<std::size_t>(std::min<long long>(row, stamp.rows.size() - 1))]
            : &*std::lower_bound(stamp.spans.begin(), stamp.spans.end(), clip.top() - y0,
                                 [](const Span& s, int dy) { return s.dy < dy; });
    uchar* const bits = const_cast<uchar*>(image.constBits());
    const qsizetype stride = image.bytesPerLine();
    const bool grey = image.format() == QImage::Format_Grayscale8;
    const uchar level = static_cast<uchar>(qGray(value));
    for (const Span* s = first; s != stamp.spans.data() + stamp.spans.size(); ++s) {
        const int y = y0 + s->dy;
        if (y > clip.bottom()) break;
        const int from = std::max(x0 + s->x0, clip.left()), to = std::min(x0 + s->x1, clip.right());
        if (from > to) continue;
        if (grey) {
            FillBytes(bits + y * stride + from, level, to - from + 1);
        } else {
            QRgb* row = reinterpret_cast<QRgb*>(bits + y * stride);
            std::fill(row + from, row + to + 1, value);
        }
    }
}

// Whether the n pixels are all c.
bool AllOf(const QRgb* p, int n, QRgb c) {
    int x = 0;
#ifdef __SSE2__
    const __m128i v = _mm_set1_epi32(static_cast<int>(c));
    __m128i same = _mm_set1_epi32(-1);
    for (; x + 4 <= n; x += 4)
        same = _mm_and_si128(same, _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x)), v));
    if (_mm_movemask_epi8(same) != 0xFFFF) return false;
#endif
    for (; x < n; ++x)
        if (p[x] != c) return false;
    return true;
}

// Sets the pixels of to that from has other than background.
void Over(const QRgb* from, QRgb* to, int n, QRgb background) {
    int x = 0;
#ifdef __SSE2__
    const __m128i bg = _mm_set1_epi32(static_cast<int>(background));
    for (; x + 4 <= n; x += 4) {
        const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x));
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + x));
        const __m128i keep = _mm_cmpeq_epi32(f, bg);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x),
                         _mm_or_si128(_mm_and_si128(keep, t), _mm_andnot_si128(keep, f)));
    }
#endif
    for (; x < n; ++x)
        if (from[x] != background) to[x] = from[x];
}

// The painter's state is one a stamp gives the pixels of: drawn over
// wholly, unturned and moved by whole pixels, on a 32-bit picture (or a
// grey one, grey: what covers a pixel wholly is the same on any).
bool Reproducible(const QPainter& p, const QImage& image, QPoint& shift, bool grey = false) {
    const QImage::Format f = image.format();
    if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied &&
        !(grey && f == QImage::Format_Grayscale8))
        return false;
    if (p.device() != &image || p.opacity() != 1.0 || p.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const QTransform t = p.deviceTransform();
    if (t.type() > QTransform::TxTranslate || p.worldTransform() != t) return false;
    if (t.dx() != std::trunc(t.dx()) || t.dy() != std::trunc(t.dy()) || std::fabs(t.dx()) > 1e6 || std::fabs(t.dy()) > 1e6)
        return false;
    shift = QPoint(static_cast<int>(t.dx()), static_cast<int>(t.dy()));
    return true;
}

bool IsGrey(QRgb v) { return qRed(v) == qGreen(v) && qGreen(v) == qBlue(v); }

// Pixel (x, y) of a 32-bit or grey picture, as a 32-bit one holds it.
QRgb Pixel(QImage& image, int x, int y) {
    if (image.format() != QImage::Format_Grayscale8) return Row(image, y)[x];
    const uchar g = const_cast<const uchar*>(image.constBits())[y * image.bytesPerLine() + x];
    return qRgb(g, g, g);
}

std::uint8_t* GreyRow(QImage& image, int y) {
    return const_cast<uchar*>(image.constBits()) + y * image.bytesPerLine();
}

// Whether the n bytes are all c.
bool AllBytes(const std::uint8_t* p, int n, std::uint8_t c) {
    int i = 0;
#ifdef __SSE2__
    const __m128i v = _mm_set1_epi8(static_cast<char>(c));
    for (; i + 16 <= n; i += 16)
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), v)) != 0xFFFF)
            return false;
#endif
    for (; i < n; ++i)
        if (p[i] != c) return false;
    return true;
}

// Sets the n bytes of to from those of from where which differs from skip.
void SetWhereNot(const std::uint8_t* which, std::uint8_t skip, const std::uint8_t* from, std::uint8_t* to, int n) {
    int i = 0;
#ifdef __SSE2__
    const __m128i v = _mm_set1_epi8(static_cast<char>(skip));
    for (; i + 16 <= n; i += 16) {
        const __m128i keep = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(which + i)), v);
        const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_or_si128(_mm_and_si128(keep, t), _mm_andnot_si128(keep, f)));
    }
#endif
    for (; i < n; ++i)
        if (which[i] != skip) to[i] = from[i];
}

// The first and the last of the n bytes where how is kBlended and under is
// not background; false where there is none.
bool BlendsOverInk(const std::uint8_t* how, const std::uint8_t* under, int n, std::uint8_t background, int& first,
                   int& last) {
    first = n, last = -1;
    int i = 0;
#ifdef __SSE2__
    const __m128i blended = _mm_set1_epi8(static_cast<char>(kBlended)), paper = _mm_set1_epi8(static_cast<char>(background));
    for (; i + 16 <= n; i += 16) {
        const __m128i b = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(how + i)), blended);
        const __m128i p = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(under + i)), paper);
        if (const int hit = _mm_movemask_epi8(_mm_andnot_si128(p, b))) {
            first = std::min(first, i + std::countr_zero(static_cast<unsigned>(hit)));
            last = i + 31 - std::countl_zero(static_cast<unsigned>(hit));
        }
    }
#endif
    for (; i < n; ++i)
        if (how[i] == kBlended && under[i] != background) first = std::min(first, i), last = i;
    return last >= 0;
}

// The put of a text's stamp on a grey picture, as on a 32-bit one (see
// DrawTextStamped): false, with nothing changed, where the pixels would not
// all be greys.
bool PutTextGrey(QPainter& painter, QImage& image, const Stamp& stamp, const QRect& area, int x0, int y0,
                 const std::function<void(QPainter&)>& draw, QRect* set, const std::vector<QRect>* clearBut) {
    if (stamp.greys.size() != stamp.values.size() || !IsGrey(stamp.background)) return false;
    const std::uint8_t background = static_cast<std::uint8_t>(qRed(stamp.background));
    const int w = area.width();
    auto from = [&](int y) {
        return std::size_t(y - y0 - stamp.box.top()) * std::size_t(stamp.box.width()) +
               std::size_t(area.left() - x0 - stamp.box.left());
    };
    auto kept = [&](int y) { return stamp.greys.data() + from(y); };
    auto blends = [&](int y) { return stamp.blends.data() + from(y); };
    auto row = [&](int y) { return GreyRow(image, y) + area.left(); };
    const bool clear = clearBut && std::none_of(clearBut->begin(), clearBut->end(),
                                                [&](const QRect& r) { return r.intersects(area); });
    if (clear) {
        if (*row(area.top()) != background) return false;
        for (int y = area.top(); y <= area.bottom(); ++y) std::memcpy(row(y), kept(y), std::size_t(w));
        if (set) *set = area;
        return true;
    }
    bool paper = true;
    for (int y = area.top(); y <= area.bottom() && paper; ++y) paper = AllBytes(row(y), w, background);
    if (paper) {
        for (int y = area.top(); y <= area.bottom(); ++y) SetWhereNot(kept(y), background, kept(y), row(y), w);
        if (set) *set = area;
        return true;
    }
    const bool known = !stamp.blends.empty();
    int top = known ? area.bottom() + 1 : area.top(), bottom = known ? area.top() - 1 : area.bottom();
    int left = known ? w : 0, right = known ? -1 : w - 1;
    for (int y = area.top(); known && y <= area.bottom(); ++y) {
        int first = 0, last = 0;
        if (!BlendsOverInk(blends(y), row(y), w, background, first, last)) continue;
        top = std::min(top, y), bottom = y;
        left = std::min(left, first), right = std::max(right, last);
    }
    const QRect meet = bottom < top ? QRect() : QRect(area.left() + left, top, right - left + 1, bottom - top + 1);
    QImage copy;
    if (!meet.isEmpty()) {
        // Drawn by Qt on a 32-bit copy of the pixels around the blends.
        copy = Scratch(QImage::Format_RGB32, meet.width(), meet.height(), stamp.background, 0);
        if (copy.isNull()) return false;
        for (int y = meet.top(); y <= meet.bottom(); ++y) {
            const std::uint8_t* under = GreyRow(image, y) + meet.left();
            auto* out = reinterpret_cast<QRgb*>(copy.scanLine(y - meet.top()));
            for (int i = 0; i < meet.width(); ++i) out[i] = qRgb(under[i], under[i], under[i]);
        }
        {
            QPainter p(&copy);
            p.setRenderHints(painter.renderHints());
            p.translate(x0 - meet.left(), y0 - meet.top());
            draw(p);
        }
        for (int y = 0; y < meet.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(copy.constScanLine(y));
            if (!std::all_of(line, line + meet.width(), IsGrey)) return false;
        }
    }
    for (int y = area.top(); known && y <= area.bottom(); ++y) SetWhereNot(blends(y), kLeft, kept(y), row(y), w);
    for (int y = meet.top(); !copy.isNull() && y <= meet.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(copy.constScanLine(y - meet.top()));
        std::uint8_t* under = GreyRow(image, y) + meet.left();
        for (int i = 0; i < meet.width(); ++i) under[i] = static_cast<std::uint8_t>(qRed(line[i]));
    }
    if (set) *set = area;
    return true;
}

// Whether rect moved by (x, y), reckoned in 64 bits, meets within; left
// and top then receive the point moved (in the 32-bit range).
bool Meets(const QRect& within, const QRect& rect, std::int64_t x, std::int64_t y, std::int64_t& left,
           std::int64_t& top) {
    if (within.isEmpty() || rect.isEmpty()) return false;
    const std::int64_t l = x + rect.left(), t = y + rect.top();
    if (l > within.right() || l + rect.width() <= within.left() || t > within.bottom() ||
        t + rect.height() <= within.top())
        return false;
    left = x;
    top = y;
    return true;
}

}  // namespace

bool DrawStroked(QPainter& painter, QImage& image, const QRect& clip, StrokeKind kind,
                 std::span<const gdi::Point> points, StampPut* put) {
    if (put) *put = StampPut{};
    if (!g_stampsOn.load(std::memory_order_relaxed) || points.size() < 2 || points.size() > kMaxPoints) return false;
    if (kind == StrokeKind::Line && points.size() != 2) return false;
    QPoint shift;
    if (!Reproducible(painter, image, shift, true) || painter.testRenderHint(QPainter::Antialiasing)) return false;
    // An aliased, opaque, solid, wide pen: its pixels are covered or not.
    const QPen& pen = painter.pen();
    if (pen.style() != Qt::SolidLine || pen.isCosmetic() || !(pen.widthF() > 1) || pen.widthF() > kMaxPen ||
        !pen.isSolid() || pen.color().alpha() != 255)
        return false;
    long long left = points[0].x, right = left, top = points[0].y, bottom = top;
    for (const gdi::Point& p : points) {
        left = std::min<long long>(left, p.x);
        right = std::max<long long>(right, p.x);
        top = std::min<long long>(top, p.y);
        bottom = std::max<long long>(bottom, p.y);
    }
    if (right - left > kMaxSide || bottom - top > kMaxSide) return false;
    // A miter reaches miterLimit pen widths from its corner; where there is
    // none, the stroke reaches half the pen from the points (a square cap's
    // corner a half times the square root of 2). Two pixels more for the
    // fill's rounding: a box too small shows on its edge, and Qt draws.
    const double miter = std::clamp(pen.miterLimit(), 1.0, 16.0);
    const bool mitered = kind == StrokeKind::Polyline && points.size() > 2 &&
                         (pen.joinStyle() == Qt::MiterJoin || pen.joinStyle() == Qt::SvgMiterJoin);
    const double far = pen.widthF() * (mitered ? miter : pen.capStyle() == Qt::SquareCap ? 0.7072 : 0.5);
    const int reach = static_cast<int>(std::ceil(far)) + 2;
    const gdi::Point p0 = points.front();
    const QRect within = clip & image.rect();
    // In 64 bits: points far out lie at the ends of the 32-bit range, and a
    // box moved from there wrapped round onto the picture.
    const QRect size(0, 0, static_cast<int>(right - left) + 2 * reach + 1, static_cast<int>(bottom - top) + 2 * reach + 1);
    std::int64_t boxLeft = 0, boxTop = 0;
    if (!Meets(within, size, left - reach + shift.x(), top - reach + shift.y(), boxLeft, boxTop))
        return true;  // Qt would draw nothing there either
    // Within a box's size of the picture now.
    const QRect box(static_cast<int>(left - reach), static_cast<int>(top - reach), size.width(), size.height());
    const int x0 = static_cast<int>(std::int64_t(p0.x) + shift.x()), y0 = static_cast<int>(std::int64_t(p0.y) + shift.y());

    thread_local Key key;
    key.words.clear();
    key.words.push_back(static_cast<std::int32_t>(kind));
    Push(key, pen.widthF());
    Push(key, miter);
    key.words.push_back(static_cast<std::int32_t>(pen.capStyle()));
    key.words.push_back(static_cast<std::int32_t>(pen.joinStyle()));
    // The points written in place: a word pushed at a time was a call each.
    const std::size_t head = key.words.size();
    key.words.resize(head + 2 * points.size());
    std::int32_t* word = key.words.data() + head;
    for (const gdi::Point& p : points) {
        *word++ = p.x - p0.x;
        *word++ = p.y - p0.y;
    }
    Seal(key);
    const std::shared_ptr<const Entry>* found = Stamps().Find(key);
    if (!found) {
        const QImage::Format format = image.depth() == 32 ? image.format() : QImage::Format_RGB32;
        QImage scratch = PaperScratch(format, box.width(), box.height());
        if (scratch.isNull()) return false;
        {
            QPainter p(&scratch);
            p.setRenderHints(painter.renderHints());
            QPen white(pen);
            white.setColor(Qt::white);
            p.setPen(white);
            p.translate(-box.left(), -box.top());
            if (kind == StrokeKind::Line) {
                p.drawLine(points[0].x, points[0].y, points[1].x, points[1].y);
            } else {
                thread_local QPolygon polygon;
                polygon.resize(static_cast<qsizetype>(points.size()));
                QPoint* out = polygon.data();
                for (const gdi::Point& pt : points) *out++ = QPoint(pt.x, pt.y);
                p.drawPolyline(polygon.constData(), static_cast<int>(points.size()));
            }
        }
        Stamp made;
        const bool collected = Collect(scratch, kPaper, box.left() - p0.x, box.top() - p0.y, made);
        // Paper again: where the spans are, or all of it where the shape
        // reached the edge (and was not collected).
        QRgb* const pixels = reinterpret_cast<QRgb*>(const_cast<uchar*>(scratch.constBits()));
        if (!collected) std::fill_n(pixels, std::size_t(box.width()) * std::size_t(box.height()), kPaper);
        for (const Span& span : made.spans) {
            QRgb* const row = pixels + std::size_t(span.dy - (box.top() - p0.y)) * std::size_t(box.width());
            std::fill(row + (span.x0 - (box.left() - p0.x)), row + (span.x1 - (box.left() - p0.x)) + 1, kPaper);
        }
        if (!collected) return false;
        found = &Stamps().Add(key, std::move(made));
    }
    const QRgb value = 0xFF000000u | pen.color().rgb();
    const Stamp& stamp = (*found)->stamp;
    const Spans spans = SpansOf(stamp, y0);
    PutSpans(image, spans, within, x0, y0, value);
    if (put)
        *put = StampPut{*found,
                        x0,
                        y0,
                        value,
                        stamp.spans.data(),
                        stamp.rows.data(),
                        static_cast<std::uint32_t>(stamp.spans.size()),
                        static_cast<std::uint32_t>(stamp.rows.size()),
                        static_cast<int>(spans.top)};
    return true;
}

void PutAgain(QImage& image, const QRect& clip, const StampPut& put) {
    if (!put.stamp) return;
    const QRect within = clip & image.rect();
    PutSpans(image, SpansOf(put), within, put.x, put.y, put.value);
}

void PrefetchPut(const StampPut& put, int top) {
    const Spans spans = SpansOf(put);
    if (const long long row = RowOf(spans, top); row > 0 && !spans.rows.empty())
        __builtin_prefetch(spans.rows.data() + std::min<long long>(row, static_cast<long long>(spans.rows.size()) - 1));
    else if (!spans.spans.empty())
        __builtin_prefetch(spans.spans.data());
}

bool DrawTextStamped(QPainter& painter, QImage& image, const QRect& clip, int x, int y, const TextShape& shape,
                     const std::function<void(QPainter&)>& draw, QRect* set, const std::vector<QRect>* clearBut) {
    if (set) *set = QRect();
    if (!g_stampsOn.load(std::memory_order_relaxed) || shape.text.size() > 4096) return false;
    QPoint shift;
    if (!Reproducible(painter, image, shift, true)) return false;
    // A grey picture holds the pixels a 32-bit one would have where they are
    // greys: its stamps are those of a 32-bit picture.
    const bool grey = image.format() == QImage::Format_Grayscale8;
    const QImage::Format format = grey ? QImage::Format_RGB32 : image.format();
    const QRect reach = shape.reach.adjusted(-1, -1, 1, 1);
    if (reach.width() > kMaxSide || reach.height() > kMaxSide) return false;
    const QRect within = clip & image.rect();
    // In 64 bits: a far text's point lies at the end of the 32-bit range,
    // and its box moved there wrapped round onto the picture.
    std::int64_t left64 = 0, top64 = 0;
    if (!Meets(within, reach, std::int64_t(x) + shift.x(), std::int64_t(y) + shift.y(), left64, top64))
        return true;  // Qt would draw nothing there either
    // Within a box's size of the picture now.
    const int x0 = static_cast<int>(left64), y0 = static_cast<int>(top64);
    const QRect box = reach.translated(x0, y0);

    thread_local Key key;
    key.words.clear();
    key.words.push_back(2);
    key.words.push_back(static_cast<std::int32_t>(shape.colour));
    key.words.push_back(shape.offset.x());
    key.words.push_back(shape.offset.y());
    key.words.push_back(static_cast<std::int32_t>(painter.renderHints()));
    Push(key, shape.text);
    Push(key, shape.fontKey);
    Seal(key);
    const std::shared_ptr<const Entry>* found = Stamps().Find(key);
    if (!found) {
        // Kept over what the text's corner lies on now: paper, mostly. Drawn
        // over a second colour too: a glyph's faintest edge leaves paper as
        // it is but darkens anything else, and belongs to the text's box.
        const QRect at = within & box;
        const QRgb background = Pixel(image, at.left(), at.top());
        const QRgb other = ~background | 0xFF000000u;
        QImage scratch = Scratch(format, reach.width(), reach.height(), background, 0);
        QImage second = Scratch(format, reach.width(), reach.height(), other, 1);
        if (scratch.isNull() || second.isNull()) return false;
        for (QImage* each : {&scratch, &second}) {
            QPainter p(each);
            p.setRenderHints(painter.renderHints());
            p.translate(-reach.left(), -reach.top());
            draw(p);
        }
        if (!EdgeClear(scratch, background) || !EdgeClear(second, other)) return false;
        int top = reach.height(), bottom = -1, left = reach.width(), right = -1;
        for (int y = 0; y < reach.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(scratch.constScanLine(y));
            const auto* row2 = reinterpret_cast<const QRgb*>(second.constScanLine(y));
            for (int x = 0; x < reach.width(); ++x)
                if (row[x] != background || row2[x] != other) {
                    top = std::min(top, y), bottom = y;
                    left = std::min(left, x), right = std::max(right, x);
                }
        }
        Stamp made;
        made.background = background;
        if (bottom >= 0) {
            made.box = QRect(reach.left() + left, reach.top() + top, right - left + 1, bottom - top + 1);
            made.values.reserve(std::size_t(made.box.width()) * std::size_t(made.box.height()));
            for (int y = top; y <= bottom; ++y) {
                const auto* row = reinterpret_cast<const QRgb*>(scratch.constScanLine(y));
                made.values.insert(made.values.end(), row + left, row + right + 1);
            }
            // A glyph's pixel left alike over black and over white was not
            // reached, or covered wholly: it is the same over anything. One
            // alike over neither was blended. (Over other colours, a pixel
            // reached faintly can look unreached over both.)
            constexpr QRgb kRgb = 0xFFFFFFu;
            const QRgb paper = background & kRgb, ink = shape.colour & kRgb;
            if ((paper == 0 || paper == kRgb) && (ink == paper || ink == (other & kRgb))) {
                made.blends.reserve(made.values.size());
                for (int y = top; y <= bottom; ++y) {
                    const auto* row = reinterpret_cast<const QRgb*>(scratch.constScanLine(y));
                    const auto* row2 = reinterpret_cast<const QRgb*>(second.constScanLine(y));
                    for (int x = left; x <= right; ++x)
                        made.blends.push_back(row[x] == background && row2[x] == other ? kLeft
                                              : row[x] == row2[x]                     ? kSet
                                                                                      : kBlended);
                }
            }
            if (std::all_of(made.values.begin(), made.values.end(), IsGrey)) {
                made.greys.reserve(made.values.size());
                for (QRgb v : made.values) made.greys.push_back(static_cast<std::uint8_t>(qRed(v)));
            }
        }
        found = &Stamps().Add(key, std::move(made));
    }
    const Stamp* stamp = &(*found)->stamp;
    // The rows read below come from the stamp's own box: an area beyond it
    // would read past its pixels.
    const QRect own = stamp->box.translated(x0, y0);
    const QRect area = own & within;
    if (area.isEmpty()) return true;
    if (!own.contains(area) ||
        stamp->values.size() != std::size_t(stamp->box.width()) * std::size_t(stamp->box.height()) ||
        (!stamp->blends.empty() && stamp->blends.size() != stamp->values.size()))
        return false;
    if (grey) return PutTextGrey(painter, image, *stamp, area, x0, y0, draw, set, clearBut);
    // Blended over anything but the background, the text's pixels would be
    // others: those of its box must lie on background.
    const QRgb background = stamp->background;
    const int w = area.width();
    // Where row y of the area starts in the stamp's box.
    auto from = [&](int y) {
        return std::size_t(y - y0 - stamp->box.top()) * std::size_t(stamp->box.width()) +
               std::size_t(area.left() - x0 - stamp->box.left());
    };
    auto kept = [&](int y) { return stamp->values.data() + from(y); };
    auto blends = [&](int y) { return stamp->blends.data() + from(y); };
    // Where nothing was drawn over the area, its pixels are all of the one
    // colour: the text's are set without reading the rest (a band's pixels
    // are seldom in this core's cache).
    const bool clear = clearBut && std::none_of(clearBut->begin(), clearBut->end(),
                                                [&](const QRect& r) { return r.intersects(area); });
    if (clear) {
        if (Row(image, area.top())[area.left()] != background) return false;
        for (int y = area.top(); y <= area.bottom(); ++y)
            std::memcpy(Row(image, y) + area.left(), kept(y), std::size_t(w) * sizeof(QRgb));
    } else {
        bool paper = true;
        for (int y = area.top(); y <= area.bottom() && paper; ++y) paper = AllOf(Row(image, y) + area.left(), w, background);
        if (paper) {
            for (int y = area.top(); y <= area.bottom(); ++y) Over(kept(y), Row(image, y) + area.left(), w, background);
        } else {
            // Over ink drawn before (another text's): set where no blended
            // pixel meets it. The box around those that do (all of it, where
            // the blends are not known) is drawn by Qt (a blend over ink is
            // its own sum) on a copy of its pixels, which then goes over
            // what was set there: on the sheet's picture, each text Qt draws
            // costs it a clip as tall as the sheet.
            const bool known = !stamp->blends.empty();
            int top = known ? area.bottom() + 1 : area.top(), bottom = known ? area.top() - 1 : area.bottom();
            int left = known ? w : 0, right = known ? -1 : w - 1;
            for (int y = area.top(); known && y <= area.bottom(); ++y) {
                const QRgb* under = Row(image, y) + area.left();
                const std::uint8_t* how = blends(y);
                for (int i = 0; i < w; ++i)
                    if (how[i] == kBlended && under[i] != background) {
                        top = std::min(top, y), bottom = y;
                        left = std::min(left, i), right = std::max(right, i);
                    }
            }
            const QRect meet = bottom < top ? QRect() : QRect(area.left() + left, top, right - left + 1, bottom - top + 1);
            QImage copy;
            if (!meet.isEmpty()) {
                copy = Scratch(image.format(), meet.width(), meet.height(), background, 0);
                if (copy.isNull()) return false;
                for (int y = meet.top(); y <= meet.bottom(); ++y)
                    std::memcpy(copy.scanLine(y - meet.top()), Row(image, y) + meet.left(),
                                std::size_t(meet.width()) * sizeof(QRgb));
                QPainter p(&copy);
                p.setRenderHints(painter.renderHints());
                p.translate(x0 - meet.left(), y0 - meet.top());
                draw(p);
            }
            for (int y = area.top(); known && y <= area.bottom(); ++y) {
                QRgb* under = Row(image, y) + area.left();
                const QRgb* value = kept(y);
                const std::uint8_t* how = blends(y);
                for (int i = 0; i < w; ++i)
                    if (how[i] != kLeft) under[i] = value[i];
            }
            for (int y = meet.top(); !copy.isNull() && y <= meet.bottom(); ++y)
                std::memcpy(Row(image, y) + meet.left(), copy.constScanLine(y - meet.top()),
                            std::size_t(meet.width()) * sizeof(QRgb));
        }
    }
    if (set) *set = area;
    return true;
}

void SetStampsForTesting(bool on) {
    g_stampsOn = on;
    Stamps().Clear();
}

std::size_t StampsKeptForTesting() { return Stamps().Count(); }

}  // namespace tw::qtgdi
