// Touching-character segmentation and REDIT_TEXT_TOUCH_INIT.
#include "recognition/icr/touch_split.h"

#include <fcntl.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <new>
#include <optional>

#include "platform/fileio/file.h"
#include "platform/rasterkit/rasterkit.h"
#include "recognition/icr/classify.h"
#include "recognition/icr/icr_state.h"
#include "recognition/icr/recognizer.h"

namespace icr {

namespace {

// Cuts blobs of touching characters apart by matching their columns against reference patterns.
// icrTouchInit loads the patterns and two cost settings into the shared CrsegState, and
// MakeProfile reduces each pattern to a short row of column features. SplitTouching profiles a
// character the same way, MatchPositions finds the cheapest run of patterns that covers it, and
// the columns where one pattern gives way to the next become the cuts. Loading and splitting draw
// into one work bitmap, cleared before each use; while no patterns are loaded, characters pass
// through unchanged.
int RoundHalfAway(double v) { return static_cast<int>(std::round(v)); }

// Maps an edge's direction to 0 to 1, with 0.5 for level; each neighbour adds or takes 0.25. With
// values 5, 5 and 20 at height 40 the sum is 0.75, but the rise of 15 exceeds a quarter of the
// height and forces 1. The first and last column lack a neighbour and stay between 0.25 and 0.75.
double Slope(int previous, int here, int next, bool first, bool last, int height) {
    double a = 0, b = 0;
    if (!first) a = previous < here ? 0.25 : previous > here ? -0.25 : 0;
    if (!last) b = here < next ? 0.25 : here > next ? -0.25 : 0;
    double s = a + b + 0.5;
    if (!first && !last) {
        if (next - previous > height / 4.0) s = 1.0;
        if (previous - next > height / 4.0) s = 0.0;
    }
    return s;
}

// Lines of a text file without their line ends; none when it cannot be read.
std::optional<std::vector<std::string>> ReadLines(const std::string& path) {
    if (path.empty()) return std::nullopt;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    try {
        tw::PosixFile f = tw::PosixFile::Adopt(fd, path);
        char buffer[8192];
        for (std::size_t n; (n = f.Read(buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
    } catch (const tw::FileError&) {
        return std::nullopt;
    }
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < bytes.size();) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

std::optional<double> LeadingDouble(const std::string& line) {
    std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos) return std::nullopt;
    // from_chars takes neither leading blanks nor a plus sign, so both are skipped here. Text
    // after the number is ignored: "+0.4 x" gives 0.4.
    if (line[i] == '+') ++i;
    double v = 0;
    const auto [end, ec] = std::from_chars(line.data() + i, line.data() + line.size(), v);
    if (ec != std::errc() || end == line.data() + i || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<long> LeadingInteger(const std::string& text) {
    std::size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos) return std::nullopt;
    if (text[i] == '+') ++i;
    long v = 0;
    const auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), v);
    if (ec != std::errc() || end == text.data() + i) return std::nullopt;
    return v;
}

bool StartsWith(const std::string& line, char c) { return !line.empty() && line[0] == c; }

}  // namespace

void CrsegBitmap::Clear() {
    for (auto& column : pixel) column.fill(0);
    cls.clear();
    width = height = 0;
}

CrsegProfile MakeProfile(const CrsegBitmap& b) {
    const int W = b.width, H = b.height;
    CrsegProfile p;
    p.cls = b.cls;
    // A shape 20 wide and 40 high gets 0.5 * 16 + 2 = 10 columns with a step of 2. The count
    // depends on the proportions and not on the size, which makes profiles of different scales
    // comparable; H must not be 0.
    p.count = std::min(100, RoundHalfAway(static_cast<double>(W) / H * 16 + 2));
    if (p.count > 99) p.count = 100;
    p.stepsize = static_cast<double>(W) / p.count;
    p.columns.resize(p.count);

    // Raw edges per profile column; a column without ink has bottom -1 and
    // top H.
    std::vector<int> bottom(p.count, -1), top(p.count, H), ink(p.count, 0), column(p.count);
    int lowest = -1;
    for (int j = 0; j < p.count; ++j) {
        column[j] = RoundHalfAway(p.stepsize * j);
        for (int y = 0; y < H; ++y)
            if (b.Black(column[j], y)) {
                ++ink[j];
                bottom[j] = std::max(bottom[j], y);
                top[j] = std::min(top[j], y);
            }
        lowest = std::max(lowest, bottom[j]);
    }
    // Heights are measured up from the lowest sampled ink, and u is 0 when no column has any.
    const double u = lowest + 1;
    for (int j = 0; j < p.count; ++j) {
        CrsegColumn& c = p.columns[j];
        const bool first = j == 0, last = j == p.count - 1;
        c.ls = Slope(first ? 0 : bottom[j - 1], bottom[j], last ? 0 : bottom[j + 1], first, last, H);
        c.us = Slope(first ? 0 : top[j - 1], top[j], last ? 0 : top[j + 1], first, last, H);

        const int middle = RoundHalfAway((bottom[j] + top[j]) / 2.0);
        int d = 32000;
        for (int y = 0; y < H; ++y)
            if (b.Black(column[j], y)) d = std::min(d, std::abs(y - middle));
        const double extent = std::abs(top[j] - bottom[j]);
        // Distance of the nearest ink from the middle, relative to half the extent: ink in rows 10
        // to 12 and 28 to 30 has middle 20, d 8 and extent 20, so md is 0.8.
        c.md = extent > 0.5 ? 2.0 * d / extent : 0.5;

        if (u > 0) {
            // With top 5, bottom 29 and u 40, max is 0.875 and min 0.25; if 20 of those 25 rows
            // are black, rho is 20 / (40 * 0.625) = 0.8.
            c.max = 1 - top[j] / u;
            c.min = 1 - (bottom[j] + 1) / u;
        }
        if (u > 0 && c.max - c.min >= 0.0001 && ink[j] >= 0.0001) {
            c.rho = ink[j] / (u * (c.max - c.min));
        } else {
            // A column without ink gets max below min, which no inked column has, and so lies far
            // from inked ones.
            c.rho = 0;
            c.max = 0;
            c.min = 1.0;
            c.md = 0.5;
        }
    }
    return p;
}

double ColumnDistance(const CrsegColumn& a, const CrsegColumn& b) {
    auto sq = [](double v) { return v * v; };
    return sq(a.min - b.min) + sq(a.max - b.max) + sq(a.rho - b.rho) + sq(a.ls - b.ls) + sq(a.us - b.us) +
           sq(a.md - b.md);
}

// Dynamic programming over the character's columns. Returns pixel positions in ascending order,
// starting with 0 and then one for the end of each matched pattern, so two positions mean a single
// pattern and no cut. With 10 columns of step 2 and a change of pattern after column 4 the result
// is 0, 9, 19.
std::vector<int> MatchPositions(const CrsegProfile& ch, const std::vector<CrsegProfile>& refs, double penalty,
                                double weight) {
    const int C = ch.count;
    if (C <= 0 || refs.empty()) return {0};
    // D[i][k]: the best cost with the current character column on column k of
    // pattern i; back[i][k]: the character column where the pattern before it
    // ended (-1 for none).
    std::vector<std::vector<double>> D(refs.size()), prevD(refs.size());
    std::vector<std::vector<int>> back(refs.size()), prevBack(refs.size());
    for (std::size_t i = 0; i < refs.size(); ++i) {
        const std::size_t n = refs[i].columns.size();
        D[i].assign(n, 0);
        prevD[i].assign(n, 0);
        back[i].assign(n, -1);
        prevBack[i].assign(n, -1);
    }
    // For each column, where the pattern before the one that ends best there came to its end. It
    // must be recorded column by column, because D and back keep only two columns.
    std::vector<int> endBack(C, -1);
    auto recordEnd = [&](int c) {
        double best = 0;
        bool any = false;
        for (std::size_t i = 0; i < refs.size(); ++i) {
            if (D[i].empty()) continue;
            if (!any || D[i].back() < best) {
                best = D[i].back();
                endBack[c] = back[i].back();
                any = true;
            }
        }
    };

    for (std::size_t i = 0; i < refs.size(); ++i) {
        double sum = 0;
        for (std::size_t k = 0; k < D[i].size(); ++k) {
            sum += ColumnDistance(ch.columns[0], refs[i].columns[k]);
            D[i][k] = sum;
        }
    }
    recordEnd(0);
    for (int c = 1; c < C; ++c) {
        std::swap(D, prevD);
        std::swap(back, prevBack);
        double start = 0;
        bool any = false;
        for (std::size_t i = 0; i < refs.size(); ++i)
            if (!prevD[i].empty() && (!any || prevD[i].back() < start)) {
                start = prevD[i].back();
                any = true;
            }
        // Each new pattern costs the penalty once, so a higher penalty tends to give fewer cuts.
        start += penalty;
        const CrsegColumn& col = ch.columns[c];
        for (std::size_t i = 0; i < refs.size(); ++i) {
            const std::size_t n = D[i].size();
            if (n == 0) continue;
            const double g0 = ColumnDistance(col, refs[i].columns[0]);
            // A new pattern starts here only if that is strictly cheaper than staying on its first
            // column.
            if (prevD[i][0] > start) {
                D[i][0] = start + g0;
                back[i][0] = c - 1;
            } else {
                D[i][0] = prevD[i][0] + g0;
                back[i][0] = prevBack[i][0];
            }
            for (std::size_t k = 1; k < n; ++k) {
                const double g = ColumnDistance(col, refs[i].columns[k]);
                double best = prevD[i][k - 1] + g;
                int from = prevBack[i][k - 1];
                // Moving on in both costs g, stretching either side weight times g: at 1.4 a
                // distance of 0.1 costs 0.14, so even advance is preferred. The start column
                // travels with the chosen path.
                const double stretchCharacter = prevD[i][k] + weight * g;
                if (stretchCharacter < best) {
                    best = stretchCharacter;
                    from = prevBack[i][k];
                }
                const double stretchPattern = D[i][k - 1] + weight * g;
                if (stretchPattern < best) {
                    best = stretchPattern;
                    from = back[i][k - 1];
                }
                D[i][k] = best;
                back[i][k] = from;
            }
        }
        recordEnd(c);
    }

    std::vector<int> positions;
    // Follows the ends backwards from the last column; each step goes to a smaller column, and -1
    // stops it. The position is the pixel in the middle of the profile column.
    for (int c = C - 1; c >= 0 && c < C && positions.size() < kCrsegMaxPositions; c = endBack[c])
        positions.push_back(RoundHalfAway(c * ch.stepsize + ch.stepsize / 2));
    positions.push_back(0);
    std::sort(positions.begin(), positions.end());
    return positions;
}

// Replaces chars only at the end. After false the characters already handled may have been moved
// out, so chars must not be used; the conversion gives up then.
bool SplitTouching(std::vector<IcrChar>& chars, int minSize, int maxSize) {
    CrsegState& t = Icr().touch;
    if (!t.Available() || !t.work) return true;
    CrsegBitmap& work = *t.work;
    std::vector<IcrChar> out;
    try {
        out.reserve(chars.size());
    } catch (const std::bad_alloc&) {
        rastReportError(19, "ERROR: Can't allocate new character node");
        return false;
    }
    for (IcrChar& ch : chars) {
        std::vector<int> positions;
        const IcrBox box = ch.points.empty() ? IcrBox{} : BoxOf(ch.points);
        const int dx = box.xmax - box.xmin, dy = box.ymax - box.ymin, extent = std::max(dx, dy);
        if (!ch.points.empty() && extent >= minSize && extent <= maxSize && dx < kCrsegWidth && dy < kCrsegHeight &&
            extent > 4) {
            work.Clear();
            work.cls.assign(1, '?');
            for (const gPoint& q : ch.points) work.pixel[int(q.x) - box.xmin][int(q.y) - box.ymin] = 1;
            work.width = dx + 1;
            work.height = dy + 1;
            try {
                positions = MatchPositions(MakeProfile(work), t.refs, t.penalty, t.weight);
            } catch (const std::bad_alloc&) {
                positions.clear();  // left whole
            }
        }
        try {
            std::vector<IcrChar> pieces;
            if (positions.size() > 2) {
                for (std::size_t j = 1; j < positions.size(); ++j) {
                    // Both ends belong to their piece: positions 0, 9, 19 with xmin 100 give 100
                    // to 109 and 110 to 119.
                    const int from = j == 1 ? box.xmin : box.xmin + positions[j - 1] + 1;
                    const int to = box.xmin + positions[j];
                    IcrChar piece;
                    for (const gPoint& q : ch.points)
                        if (int(q.x) >= from && int(q.x) <= to) piece.points.push_back(q);
                    if (piece.points.empty()) continue;  // two ends on one column
                    const IcrBox b = BoxOf(piece.points);
                    piece.cx = b.cx;
                    piece.cy = b.cy;
                    pieces.push_back(std::move(piece));
                }
            }
            // Pieces hold copies of the points, so the character is still whole and is kept when
            // fewer than two pieces have ink.
            if (pieces.size() >= 2) {
                for (IcrChar& piece : pieces) out.push_back(std::move(piece));
            } else {
                out.push_back(std::move(ch));
            }
        } catch (const std::bad_alloc&) {
            rastReportError(19, "ERROR: Can't allocate new point list");
            return false;
        }
    }
    chars = std::move(out);
    return true;
}

// The numbers lead the first two lines. Both must parse before either output is written, so the
// caller's defaults survive a bad file.
bool ReadCrsegConfig(const std::string& path, double* penalty, double* weight) {
    const std::optional<std::vector<std::string>> lines = ReadLines(path);
    if (!lines || lines->size() < 2) return false;
    const std::optional<double> p = LeadingDouble((*lines)[0]), w = LeadingDouble((*lines)[1]);
    if (!p || !w) return false;
    *penalty = *p;
    *weight = *w;
    return true;
}

// A line starting with '-' opens a pattern; the class in quotes and the orientation after a colon
// follow, then rows starting with '|' in which '*' is ink. Returns 0 when refs holds at least one
// pattern at the end, else 1.
int ReadCrsegReferences(const std::string& path, CrsegBitmap& work, std::vector<CrsegProfile>* refs) {
    const std::optional<std::vector<std::string>> read = ReadLines(path);
    if (!read) return 1;
    const std::vector<std::string>& lines = *read;
    std::size_t i = 0;
    while (i < lines.size() && refs->size() < MAXREFS) {
        if (!StartsWith(lines[i], '-')) {
            ++i;
            continue;
        }
        ++i;
        // The class line and the orientation line; a pattern cut short before
        // them gives way to the next one.
        if (i + 1 >= lines.size() || StartsWith(lines[i], '-') || StartsWith(lines[i + 1], '-')) continue;
        std::string cls;
        if (std::size_t q = lines[i].find('\''); q != std::string::npos) {
            const std::size_t close = lines[i].find('\'', q + 1);
            cls = lines[i].substr(q + 1, close == std::string::npos ? std::string::npos : close - q - 1);
        }
        if (cls.size() > kCrsegClassLength) cls.resize(kCrsegClassLength);
        std::optional<long> orientation;
        if (std::size_t colon = lines[i + 1].find(':'); colon != std::string::npos)
            orientation = LeadingInteger(lines[i + 1].substr(colon + 1));
        i += 2;
        while (i < lines.size() && !StartsWith(lines[i], '|') && !StartsWith(lines[i], '-')) ++i;

        work.Clear();
        int xmin = kCrsegWidth, ymin = kCrsegHeight, xmax = -1, ymax = -1;
        for (int y = 0; i < lines.size() && StartsWith(lines[i], '|'); ++i, ++y) {
            if (y >= kCrsegHeight) continue;
            const std::string& row = lines[i];
            for (int x = 0; x < kCrsegWidth && x < static_cast<int>(row.size()); ++x)
                if (row[x] == '*') {
                    work.pixel[x][y] = 1;
                    xmin = std::min(xmin, x);
                    xmax = std::max(xmax, x);
                    ymin = std::min(ymin, y);
                    ymax = std::max(ymax, y);
                }
        }
        // An orientation that could not be read also differs from 0 and drops the pattern.
        if (orientation != 0 || xmax < 0) continue;  // another orientation, or no ink
        // Moved so that the box starts at (0, 0).
        for (int x = xmin; x <= xmax; ++x)
            for (int y = ymin; y <= ymax; ++y) work.pixel[x - xmin][y - ymin] = work.pixel[x][y];
        work.width = xmax - xmin + 1;
        work.height = ymax - ymin + 1;
        // The move copied ink towards (0, 0) and left the old ink in place; what lies outside the
        // new size must go before the profile is made.
        for (int x = 0; x < kCrsegWidth; ++x)
            for (int y = 0; y < kCrsegHeight; ++y)
                if (x >= work.width || y >= work.height) work.pixel[x][y] = 0;
        work.cls = cls;
        refs->push_back(MakeProfile(work));
    }
    return refs->empty() ? 1 : 0;
}

}  // namespace icr

using namespace icr;

int icrTouchInit(const char* cfgFileName, const char* refFileName) {
    CrsegState& t = Icr().touch;
    auto release = [&] {
        t.refs.clear();
        t.work.reset();
    };
    if (!refFileName || !*refFileName) {
        release();
        return 1;
    }
    // Set anew on each call, so values from an earlier configuration do not linger; a
    // configuration that cannot be used is no error.
    t.penalty = 0.4;
    t.weight = 1.4;
    if (cfgFileName && *cfgFileName) ReadCrsegConfig(cfgFileName, &t.penalty, &t.weight);
    try {
        if (!t.work) t.work = std::make_unique<CrsegBitmap>();
        std::vector<CrsegProfile> refs;
        if (ReadCrsegReferences(refFileName, *t.work, &refs) != 0) {
            release();
            return 1;
        }
        t.refs = std::move(refs);
        return 0;
    } catch (const std::bad_alloc&) {
        release();
        return 2;
    }
}
