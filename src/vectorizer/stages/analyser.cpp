// Width histogram, sections and junction zones of each chain.
#include "vectorizer/stages/analyser.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "vectorizer/store/context.h"
#include "vectorizer/store/error_report.h"

namespace tw::vr {

namespace {

constexpr const char* kSource = "SOURCE\\vranalyz";
constexpr std::size_t kHistogramEntries = 366;
constexpr std::uint16_t kLow = 0x7FFF;

[[noreturn]] void NoMemory(int line) {
    vrReportError(kSource, line, 6, VR_ERR_NO_MEMORY, "VrAnalyzer - Insufficient memory");
    throw VrFatalError(6, VR_ERR_NO_MEMORY, "VrAnalyzer - Insufficient memory");  // not reached
}

void SetClass(VrTraceChain* c, int cls) {
    c->flags = static_cast<std::uint16_t>((c->flags & 0x0FFF) | (cls << 12));
}

// A chain's steps, addressable by index (0 = the start step): a copy, so
// that the passes over them read one array; Store writes the marks back.
struct Steps {
    VrScratchVector<VrChainStep> s;
    VrScratchVector<VrChainBlock*> blocks;
    std::size_t n = 0;  // steps loaded (s may be longer)
    VrScratchVector<std::size_t> touched;  // steps whose marks changed, in any order
    bool marked_before = false;  // a step past the first came with a mark
    void Load(VrTraceChain* c) {
        n = 0;
        touched.clear();
        blocks.clear();
        const auto total = static_cast<std::size_t>(c->step_count) + 1;
        if (s.size() < total) s.resize(total);
        VrChainStep* out = s.data();
        std::size_t left = total;
        std::uint16_t codes = 0;
        for (VrChainBlock* b = c->first_block; b && left > 0; b = b->next) {
            blocks.push_back(b);
            const std::size_t m = std::min<std::size_t>(left, kVrChainBlockSteps);
            for (std::size_t k = 0; k < m; ++k) {
                if (b->steps[k].value == 0) break;
                codes |= n ? b->steps[k].code : 0;
                out[n++] = b->steps[k];
            }
            if (n < total - left + m) break;
            left -= m;
        }
        marked_before = (codes & kVrStepMark) != 0;
    }
    void Store() {
        for (std::size_t i : touched) blocks[i / kVrChainBlockSteps]->steps[i % kVrChainBlockSteps] = s[i];
    }
    std::size_t size() const { return n; }
    std::int32_t value(std::size_t i) const { return s[i].value & kLow; }
    std::int32_t code(std::size_t i) const { return s[i].code & kLow; }
    bool marked(std::size_t i) const { return i > 0 && (s[i].code & kVrStepMark); }
    void mark(std::size_t i) {
        s[i].code |= kVrStepMark;
        touched.push_back(i);
    }
    void unmark(std::size_t i) {
        s[i].code &= kLow;
        touched.push_back(i);
    }
    std::int32_t length(std::size_t i) const { return vrStepLength(s[i].code); }
    void transition(std::size_t i, bool on) {
        if (on)
            s[i].value |= kVrStepMark;
        else
            s[i].value &= kLow;
        touched.push_back(i);
    }
};

// The width histogram: a count per width class, and the classes in the
// order first met (the mode is the first of the largest counts). At most
// kHistogramEntries classes are kept; later new ones are not counted.
struct Histogram {
    std::vector<std::int32_t> count;  // by class, all 0 between chains
    std::vector<std::int32_t> order;
    // k values of class wc in a row.
    void Add(std::int32_t wc, std::int32_t k) {
        std::int32_t& n = count[static_cast<std::size_t>(wc)];
        if (n == 0) {
            if (order.size() >= kHistogramEntries) return;
            order.push_back(wc);
        }
        n += k;
    }
    void Clear() {
        for (std::int32_t wc : order) {
            count[static_cast<std::size_t>(wc)] = 0;
            seen[static_cast<std::size_t>(wc)] = 0;
        }
        order.clear();
    }

    // Counting a chain's values step by step: its classes as first met, and
    // partial counts of every fourth step beside count, so that a run of one
    // class does not wait on its own count and a change of class costs no
    // branch (counting runs mispredicted at about one step in ten). All zero
    // between chains.
    std::vector<std::uint8_t> seen;
    std::vector<std::int32_t> part[3];
    void Size(std::size_t classes) {
        count.assign(classes, 0);
        seen.assign(classes, 0);
        for (auto& p : part) p.assign(classes, 0);
    }
    // False when more classes came than are kept: everything is cleared
    // again, for a count that drops the classes met late.
    template <class Value>
    bool CountValues(std::size_t n, Value value);
};

std::int32_t WidthClass(std::int32_t value) { return (value + 5) / 10; }

template <class Value>
bool Histogram::CountValues(std::size_t n, Value value) {
    std::int32_t* const counts[4] = {count.data(), part[0].data(), part[1].data(), part[2].data()};
    std::uint8_t* const met = seen.data();
    bool full = false;
    auto step = [&](std::size_t i, std::int32_t* to) {
        const std::int32_t v = value(i);
        if (v == 0) return;
        const std::int32_t wc = WidthClass(v);
        if (!met[wc]) [[unlikely]] {
            met[wc] = 1;
            if (order.size() >= kHistogramEntries)
                full = true;
            else
                order.push_back(wc);
        }
        ++to[wc];
    };
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        step(i, counts[0]);
        step(i + 1, counts[1]);
        step(i + 2, counts[2]);
        step(i + 3, counts[3]);
    }
    for (; i < n; ++i) step(i, counts[i & 3]);
    if (full) {
        std::fill(count.begin(), count.end(), 0);
        std::fill(seen.begin(), seen.end(), 0);
        for (auto& p : part) std::fill(p.begin(), p.end(), 0);
        order.clear();
        return false;
    }
    for (std::int32_t wc : order) {
        const auto k = static_cast<std::size_t>(wc);
        count[k] += part[0][k] + part[1][k] + part[2][k];
        part[0][k] = part[1][k] = part[2][k] = 0;
    }
    return true;
}

std::int32_t ZoneRadius(const VrTraceVertex* v) { return std::max<std::int32_t>(14, v->value * 72 / 100); }

void MarkSectionStart(Steps& st, std::size_t s) {
    const std::int32_t a = st.value(s);
    std::int32_t c = 0;
    for (std::size_t j = s; j-- > 1;) {
        if (st.marked(j)) break;
        c = std::max(c, st.value(j));
    }
    std::int32_t d = 0;
    for (std::size_t i = s; i >= 1; --i) {
        d += st.length(i);
        const std::size_t j = i - 1;
        if (j == 0 || st.marked(j) || st.value(j) == c || d > a) break;
        st.transition(j, true);
    }
}

void MarkSectionEnd(Steps& st, std::size_t e) {
    const std::int32_t lim = st.value(e - 1);
    std::int32_t m = st.value(e);
    for (std::size_t j = e + 1; j < st.size() && !st.marked(j); ++j) m = std::max(m, st.value(j));
    if (m == st.value(e)) return;
    st.transition(e, true);
    std::size_t last_marked = e;
    std::int32_t d = 0;
    bool hit_end = true;
    for (std::size_t j = e + 1; j < st.size(); ++j) {
        if (st.marked(j)) break;
        d += st.length(j);
        if (st.value(j) == m || d > lim) {
            hit_end = false;
            break;
        }
        st.transition(j, true);
        last_marked = j;
    }
    // Ran into the chain's end or the next mark: the last transition is undone.
    if (hit_end) st.transition(last_marked, false);
}

void AnalyseChain(VrTraceChain* c, Steps& st, Histogram& histogram, std::vector<std::size_t>& marks,
                  std::int32_t max_line_width) {
    st.Load(c);
    if (st.size() < 2) return;
    histogram.Clear();
    if (!histogram.CountValues(st.size(), [&](std::size_t i) { return st.value(i); })) {
        // Equal classes are counted in a row.
        std::int32_t run_class = -1, run_length = 0;
        for (std::size_t i = 0; i < st.size(); ++i) {
            const std::int32_t v = st.value(i);
            if (v == 0) continue;
            const std::int32_t wc = WidthClass(v);
            if (wc == run_class) {
                ++run_length;
                continue;
            }
            if (run_length) histogram.Add(run_class, run_length);
            run_class = wc;
            run_length = 1;
        }
        if (run_length) histogram.Add(run_class, run_length);
    }
    int cls = 1;
    int counter = 0;
    std::int32_t mode_class = -1, mode_count = 0;
    for (std::int32_t wc : histogram.order)
        if (mode_class < 0 || histogram.count[static_cast<std::size_t>(wc)] > mode_count) {
            mode_class = wc;
            mode_count = histogram.count[static_cast<std::size_t>(wc)];
        }
    if (mode_class < 0 || mode_count <= 3 || mode_class > max_line_width / 2) {
        SetClass(c, 0);
        return;
    }
    const std::int32_t low = std::max(0, mode_class - 2), high = mode_class + 1;
    std::int32_t in_range = 0;
    for (std::int32_t wc = low; wc <= high; ++wc) in_range += histogram.count[static_cast<std::size_t>(wc)];
    if (in_range / 2 < mode_class) {
        SetClass(c, 0);
        return;
    }

    // The class of a value lies in [low, high] when the value lies here.
    const std::int32_t low_value = 10 * low - 5, high_value = 10 * high + 4;
    auto in = [&](std::size_t i) {
        const std::int32_t v = st.value(i);
        return v >= low_value && v <= high_value;
    };
    std::size_t i = 0;
    while (i < st.size()) {
        if (!in(i)) {
            ++i;
            continue;
        }
        const std::size_t first = i;
        std::int32_t length = 0;
        std::size_t last = i;
        for (++i; i < st.size() && in(i); ++i) {
            length += st.length(i);
            last = i;
        }
        if (length == 0) continue;
        if (std::abs(st.value(first) - st.value(last)) * 10 / length >= 3) continue;
        if (first == 0) {
            cls = 2;
        } else {
            st.mark(first);
            ++counter;
        }
        if (i < st.size()) {
            st.mark(st.code(i) > 0 ? i : last);
            ++counter;
        }
    }

    if (c->start->link_count != 2) {
        if (c->start->link_count >= 3) {
            const std::int32_t r = ZoneRadius(c->start);
            std::int32_t walked = 0, n = 0;
            std::size_t stop = st.size() - 1;
            for (std::size_t j = 1; j < st.size(); ++j) {
                if (st.marked(j)) {
                    st.unmark(j);
                    --counter;
                    ++n;
                }
                if (st.value(j) != 0) walked += st.length(j);
                if (walked > r) {
                    stop = j;
                    break;
                }
            }
            if (cls == 1 && (n & 1)) {
                st.mark(stop);
                ++counter;
            }
            if (cls != 1) {
                cls = 1;
                if (!(n & 1)) {
                    st.mark(stop);
                    ++counter;
                }
            }
        }
        if (c->end->link_count > 1) {
            const bool parity = (cls == 1 && (counter & 1)) || (cls != 1 && !(counter & 1));
            const std::int32_t r = ZoneRadius(c->end);
            std::int32_t walked = 0, n = 0;
            std::size_t stop = 1;
            for (std::size_t j = st.size() - 1; j >= 1; --j) {
                if (st.marked(j)) {
                    st.unmark(j);
                    ++n;
                }
                walked += st.length(j);
                if (walked > r) {
                    stop = j;
                    break;
                }
            }
            if ((!parity && (n & 1)) || (parity && !(n & 1))) st.mark(stop);
        }
    }

    // Only mark and unmark have changed steps so far.
    marks.clear();
    if (st.marked_before) {
        for (std::size_t j = 1; j < st.size(); ++j)
            if (st.marked(j)) marks.push_back(j);
    } else {
        for (std::size_t j : st.touched)
            if (st.marked(j)) marks.push_back(j);
        std::sort(marks.begin(), marks.end());
        marks.erase(std::unique(marks.begin(), marks.end()), marks.end());
    }
    if (cls == 1 && marks.empty()) {
        SetClass(c, 0);
        st.Store();
        return;
    }
    SetClass(c, cls);
    bool start = cls == 1;
    for (std::size_t j : marks) {
        if (start)
            MarkSectionStart(st, j);
        else
            MarkSectionEnd(st, j);
        start = !start;
    }
    st.Store();
}

// Buffers kept by the context between objects: a speckled sheet analyses
// tens of thousands of small objects.
struct AnalyserScratch {
    Histogram histogram;
    Steps steps;
    std::vector<std::size_t> marks;
};

}  // namespace

VrTraceGraph* VrAnalyzer(VrTraceGraph* graph, const vrRecogParam& param) {
    if (!graph || !graph->first_chain) return graph;
    AnalyserScratch& scratch = vrCtx().state<AnalyserScratch>();
    Histogram& histogram = scratch.histogram;
    Steps& steps = scratch.steps;
    try {
        if (!vrCtx().heap.admit()) NoMemory(__LINE__);
        // Values are below 0x8000 once their mark is off; the range test
        // reads one class past the largest.
        if (histogram.count.empty()) histogram.Size(WidthClass(kLow) + 2);
        histogram.order.reserve(kHistogramEntries);
    } catch (const std::bad_alloc&) {
        NoMemory(__LINE__);
    }
    const std::int32_t width =
        static_cast<std::uint16_t>(graph->max_x) - static_cast<std::uint16_t>(graph->min_x) + 1;
    const std::int32_t height = graph->max_row - graph->min_row + 1;
    try {
        for (VrTraceChain* c = graph->first_chain; c; c = c->next) {
            SetClass(c, 0);
            if (param.small_max >= width && param.small_max >= height) {
                SetClass(c, 2);
            } else if (width <= 50 && height <= 50) {
                const bool thin = c->start->value < 10 * c->step_count && c->end->value < 10 * c->step_count;
                SetClass(c, thin ? 2 : 0);
            } else {
                const std::int32_t length = 14 * (c->step_count - c->orth_count) + 10 * c->orth_count;
                if (length <= c->start->value + c->end->value) continue;
                AnalyseChain(c, steps, histogram, scratch.marks, param.max_line_width);
            }
        }
    } catch (const std::bad_alloc&) {
        NoMemory(__LINE__);
    }
    return graph;
}

}  // namespace tw::vr
