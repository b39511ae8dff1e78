// String assembly. Angles become radians as degrees / 360 * 6.283185307.
#include "recognition/icr/string_assembly.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "recognition/icr/classify.h"

namespace icr {

namespace {

// Turns recognised characters into the strings of one reading direction. ComputeReadingFrames
// comes first, since AssembleStrings copies the origin it leaves in a result into the string that
// this character opens. AssembleStrings turns the pixel boxes by minus the orientation so that the
// text runs left to right, sorts an index list into rows and columns, and walks it once, extending
// the last string or opening a new one. Turn converts both ways, so corners and origins come back
// in raster coordinates, where y grows downwards.
struct Turn {
    double c, s;
    explicit Turn(int degrees) {
        const double radians = degrees / 360.0 * 6.283185307;
        c = std::cos(radians);
        s = std::sin(radians);
    }
    // Turned by minus the angle about (a, b).
    gPoint Forward(gPoint p, double a, double b) const {
        return {a + (p.x - a) * c - (p.y - b) * s, b + (p.x - a) * s + (p.y - b) * c};
    }
    // Inverse of Forward about the same centre, with the sign of s changed. At 90 degrees about
    // (0, 0) Forward takes (0, -1) to (1, 0), so text running up the picture reads to the right,
    // and Back takes (1, 0) to (0, -1).
    gPoint Back(gPoint p, double a, double b) const {
        return {a + (p.x - a) * c + (p.y - b) * s, b - (p.x - a) * s + (p.y - b) * c};
    }
};

struct Box {
    double minX, maxX, minY, maxY;
};

Box TurnedBox(const std::vector<gPoint>& points, const Turn& t, double a, double b) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    Box box{kInf, -kInf, kInf, -kInf};
    for (const gPoint& p : points) {
        const gPoint q = t.Forward(p, a, b);
        box.minX = std::min(box.minX, q.x);
        box.maxX = std::max(box.maxX, q.x);
        box.minY = std::min(box.minY, q.y);
        box.maxY = std::max(box.maxY, q.y);
    }
    return box;
}

bool OverlapVertically(const IcrResult& a, const IcrResult& b) {
    return a.boxMinY < b.boxMaxY && b.boxMinY < a.boxMaxY;
}

}  // namespace

void ComputeReadingFrames(std::vector<IcrChar>& chars, std::vector<IcrResult>& results) {
    for (std::size_t i = 0; i < chars.size() && i < results.size(); ++i) {
        IcrChar& ch = chars[i];
        const IcrBox box = BoxOf(ch.points);
        ch.cx = box.cx;
        ch.cy = box.cy;
        const int angle = results[i].angle;
        if (angle == 0) {
            results[i].origin = {double(box.xmin), double(box.ymax)};
            continue;
        }
        const Turn t(angle);
        const Box turned = TurnedBox(ch.points, t, ch.cx, ch.cy);
        // For pixels spanning x 10 to 14 and y 20 to 40 at 90 degrees the centre is (12, 30), the
        // turned corner is (2, 32) and the origin becomes (14, 40); at angle 0 it would be (10,
        // 40).
        results[i].origin = t.Back({turned.minX, turned.maxY}, ch.cx, ch.cy);
    }
}

std::vector<IcrString> AssembleStrings(const std::vector<IcrChar>& chars, std::vector<IcrResult>& results,
                                       int orientation, const IcrAssemblyOptions& options) {
    const std::size_t n = std::min(chars.size(), results.size());
    const Turn t(orientation);

    // Frame: boxes turned by minus the orientation, shifted to positive
    // coordinates.
    double minX = 0, minY = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Box b = TurnedBox(chars[i].points, t, 0, 0);
        IcrResult& r = results[i];
        r.boxMinX = b.minX;
        r.boxMaxX = b.maxX;
        r.boxMinY = b.minY;
        r.boxMaxY = b.maxY;
        minX = std::min(minX, b.minX);
        minY = std::min(minY, b.minY);
    }
    // Truncating 1 - minimum leaves the lowest edge strictly above zero: a minimum of -3.4 gives a
    // shift of 4 and becomes 0.6.
    const int shiftX = minX < 0 ? static_cast<int>(1 - minX) : 0;
    const int shiftY = minY < 0 ? static_cast<int>(1 - minY) : 0;
    for (std::size_t i = 0; i < n; ++i) {
        results[i].boxMinX += shiftX;
        results[i].boxMaxX += shiftX;
        results[i].boxMinY += shiftY;
        results[i].boxMaxY += shiftY;
    }

    // Only this index list is sorted, so results[i] still belongs to chars[i]. Characters of other
    // orientations are sorted too and are skipped later by takesPart.
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;

    // Rows: a character wholly above its predecessor moves before it.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (std::size_t k = 1; k < n; ++k)
            if (results[order[k]].boxMaxY < results[order[k - 1]].boxMinY) {
                std::swap(order[k - 1], order[k]);
                swapped = true;
            }
    }
    // Columns: a character moves before its predecessor when an earlier
    // character of its line lies to its right. Boxes that do not order
    // consistently could swap back and forth, so the passes are bounded by
    // what a consistent order needs.
    bool swapped = true;
    for (std::size_t pass = 0; swapped && pass <= n; ++pass) {
        swapped = false;
        for (std::size_t k = 1; k < n; ++k) {
            const IcrResult& c = results[order[k]];
            for (std::size_t h = 0; h < k; ++h) {
                const IcrResult& H = results[order[h]];
                // Both edges must lie further left, so a box inside another's width stays put: 5
                // to 12 moves ahead of 10 to 30, 15 to 20 does not. Each hit moves the character
                // one place, and later passes carry it on.
                if (OverlapVertically(H, c) && c.boxMinX < H.boxMinX && c.boxMaxX < H.boxMaxX) {
                    std::swap(order[k - 1], order[k]);
                    swapped = true;
                    break;
                }
            }
        }
    }

    auto takesPart = [&](std::size_t i) { return results[i].angle == orientation && results[i].id[0] != 0; };
    auto narrow = [&](const IcrResult& r) { return r.boxMaxX - r.boxMinX < 0.3 * (r.boxMaxY - r.boxMinY); };
    const double unit = options.spaceSize > 0 ? options.spaceSize : 1.0;
    const double alignment = std::max(0, options.charAlignment) / 100.0;

    // Every earlier character of this orientation that overlaps I, both of
    // positive height, shares at least the alignment of each height; and
    // there is one.
    auto aligned = [&](std::size_t pos) {
        const IcrResult& I = results[order[pos]];
        const double ih = I.boxMaxY - I.boxMinY;
        bool any = false;
        for (std::size_t h = 0; h < pos; ++h) {
            if (!takesPart(order[h])) continue;
            const IcrResult& H = results[order[h]];
            if (!(I.boxMinY < H.boxMaxY && I.boxMaxY > H.boxMinY)) continue;
            const double hh = H.boxMaxY - H.boxMinY;
            if (ih <= 0 || hh <= 0) continue;
            const double common = std::min(I.boxMaxY, H.boxMaxY) - std::max(I.boxMinY, H.boxMinY);
            if (common / ih < alignment || common / hh < alignment) return false;
            any = true;
        }
        return any;
    };

    std::vector<IcrString> strings;
    long heightSum = 0;
    auto close = [&] {
        if (strings.empty()) return;
        IcrString& s = strings.back();
        s.height = s.items.empty() ? 0 : static_cast<double>(heightSum / static_cast<long>(s.items.size()));
    };
    std::size_t previous = n;  // none
    // K is the gap of an earlier pair joined without a space, in units of the character size; -100
    // means that none is known and the plain unit decides.
    double K = -100, L = -100;
    int spaces = 0;
    for (std::size_t pos = 0; pos < n; ++pos) {
        const std::size_t i = order[pos];
        if (!takesPart(i)) continue;
        const IcrResult& I = results[i];
        bool same = false;
        double gap = 0, step = 1;
        if (previous != n) {
            const IcrResult& E = results[previous];
            // The remembered gap counts one third and the set unit two thirds. With unit 1, K 0.1
            // and size 20, M is 0.7 and a space is 14 wide, so a gap of 20 gives one space.
            double M = K > 0 ? (K + 2 * unit) / 3 : unit;
            if (narrow(I) || narrow(E)) M *= 1.9;
            gap = I.boxMinX - E.boxMaxX;
            const double S = std::max({I.size, E.size, 1});
            step = S * M;
            if (std::trunc(std::fabs(gap) / step) <= options.maxSpaces) {
                L = std::fabs(gap) / S;
                same = aligned(pos);
            }
        }
        if (!same) {
            close();
            strings.emplace_back();
            strings.back().origin = I.origin;
            heightSum = 0;
        } else {
            const double q = std::trunc(gap / step);
            // Truncation makes a slight overlap zero spaces; an overlap of a whole step or more,
            // still within the limit, gives one.
            spaces = q < 0 || q > options.maxSpaces ? 1 : static_cast<int>(q);
            for (int k = 0; k < spaces; ++k) {
                strings.back().text += ' ';
                strings.back().items.push_back(IcrItem{});
                // A space adds the height of the character after it, because the average in close
                // divides by all items, spaces included.
                heightSum += I.height;
            }
        }
        K = spaces == 0 ? L : -100;
        IcrItem item;
        item.space = false;
        item.corner1 = t.Back({I.boxMinX - shiftX, I.boxMinY - shiftY}, 0, 0);
        item.corner2 = t.Back({I.boxMaxX - shiftX, I.boxMaxY - shiftY}, 0, 0);
        // The id may fill all its bytes without a terminating zero, hence both limits. Each byte
        // becomes its own item, all with the same box.
        for (int k = 0; k < kIdLength && I.id[k]; ++k) {
            item.ch = I.id[k];
            strings.back().text += I.id[k];
            strings.back().items.push_back(item);
            heightSum += I.height;
        }
        previous = i;
    }
    close();
    return strings;
}

}  // namespace icr
