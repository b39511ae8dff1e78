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

struct Bin {
    std::int32_t width_class;
    std::int32_t count;
};

void SetClass(VrTraceChain* c, int cls) {
    c->flags = static_cast<std::uint16_t>((c->flags & 0x0FFF) | (cls << 12));
}

// A chain's steps, addressable by index (0 = the start step).
struct Steps {
    std::vector<VrChainStep*> s;
    void Load(VrTraceChain* c) {
        s.clear();
        std::int32_t i = 0;
        for (VrChainBlock* b = c->first_block; b && i <= c->step_count; b = b->next)
            for (int k = 0; k < 18 && i <= c->step_count; ++k, ++i) {
                if (b->steps[k].value == 0) return;
                s.push_back(&b->steps[k]);
            }
    }
    std::size_t size() const { return s.size(); }
    std::int32_t value(std::size_t i) const { return s[i]->value & kLow; }
    std::int32_t code(std::size_t i) const { return s[i]->code & kLow; }
    bool marked(std::size_t i) const { return i > 0 && (s[i]->code & kVrStepMark); }
    void mark(std::size_t i) { s[i]->code |= kVrStepMark; }
    void unmark(std::size_t i) { s[i]->code &= kLow; }
    std::int32_t length(std::size_t i) const { return vrStepLength(s[i]->code); }
    void transition(std::size_t i, bool on) {
        if (on)
            s[i]->value |= kVrStepMark;
        else
            s[i]->value &= kLow;
    }
};

std::int32_t WidthClass(std::int32_t value) { return (value + 5) / 10; }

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

void AnalyseChain(VrTraceChain* c, Steps& st, std::vector<Bin>& histogram, std::vector<std::size_t>& marks,
                  std::int32_t max_line_width) {
    st.Load(c);
    if (st.size() < 2) return;
    histogram.clear();
    for (std::size_t i = 0; i < st.size(); ++i) {
        if (st.value(i) == 0) continue;
        const std::int32_t wc = WidthClass(st.value(i));
        auto it = std::find_if(histogram.begin(), histogram.end(), [&](const Bin& b) { return b.width_class == wc; });
        if (it != histogram.end())
            ++it->count;
        else if (histogram.size() < kHistogramEntries)
            histogram.push_back({wc, 1});
    }
    int cls = 1;
    int counter = 0;
    const Bin* mode = nullptr;
    for (const Bin& b : histogram)
        if (!mode || b.count > mode->count) mode = &b;
    if (!mode || mode->count <= 3 || mode->width_class > max_line_width / 2) {
        SetClass(c, 0);
        return;
    }
    const std::int32_t mode_class = mode->width_class;
    const std::int32_t low = std::max(0, mode_class - 2), high = mode_class + 1;
    std::int32_t in_range = 0;
    for (Bin& b : histogram)
        if (b.width_class >= low && b.width_class <= high) {
            in_range += b.count;
            b.count = 0;
        }
    if (in_range / 2 < mode_class) {
        SetClass(c, 0);
        return;
    }

    auto in = [&](std::size_t i) {
        const std::int32_t wc = WidthClass(st.value(i));
        return wc >= low && wc <= high;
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

    marks.clear();
    for (std::size_t j = 1; j < st.size(); ++j)
        if (st.marked(j)) marks.push_back(j);
    if (cls == 1 && marks.empty()) {
        SetClass(c, 0);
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
}

// Buffers kept by the context between objects: a speckled sheet analyses
// tens of thousands of small objects.
struct AnalyserScratch {
    std::vector<Bin> histogram;
    Steps steps;
    std::vector<std::size_t> marks;
};

}  // namespace

VrTraceGraph* VrAnalyzer(VrTraceGraph* graph, const vrRecogParam& param) {
    if (!graph || !graph->first_chain) return graph;
    AnalyserScratch& scratch = vrCtx().state<AnalyserScratch>();
    std::vector<Bin>& histogram = scratch.histogram;
    Steps& steps = scratch.steps;
    try {
        if (!vrCtx().heap.admit()) NoMemory(__LINE__);
        histogram.reserve(kHistogramEntries);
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
