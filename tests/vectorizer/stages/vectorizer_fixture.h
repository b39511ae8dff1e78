// Shared helpers of the vectorizer tests: a context with a zeroed working
// state, pixel paths turned into corners and pieces, and analysed graphs
// built by hand in the tracer's record layout.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "vectorizer/stages/tracer.h"
#include "vectorizer/stages/vectorizer_state.h"
#include "vectorizer/store/context.h"
#include "vectorizer/store/error_report.h"
#include "vectorizer/store/regression.h"
#include "vectorizer/store/store.h"

namespace tw::vr::vec_testing {

using Pt = std::pair<int, int>;
using Path = std::vector<Pt>;

class VecTest : public ::testing::Test {
protected:
    VecTest() : ctx_(Config()), scope_(ctx_) {
        s_ = vrAllocZeroed<VrVectorizerState>();
        s_->tolerance = 2;
    }
    ~VecTest() override { vrFreeVectorizerState(s_); }
    static VrConfig Config() {
        VrConfig c;
        c.log_folder = ::testing::TempDir();
        return c;
    }
    VrContext ctx_;
    VrContextScope scope_;
    VrVectorizerState* s_;
};

// The direction code of a step between 8-neighbours.
inline int CodeOf(int dx, int dy) {
    static constexpr int kCodes[3][3] = {{5, 4, 3}, {6, -1, 2}, {7, 0, 1}};  // [dx + 1][dy + 1]
    return kCodes[dx + 1][dy + 1];
}

// Corners of an 8-connected path as a line stretch collects them: every
// pixel where the code changes, then the last pixel. Also the path index of
// each corner.
inline int CornersOf(const Path& path, std::uint16_t* xs, std::uint16_t* ys, std::vector<int>* at = nullptr) {
    int n = 0, prev = -2;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        const int code = CodeOf(path[i + 1].first - path[i].first, path[i + 1].second - path[i].second);
        if (code != prev) {
            xs[n] = static_cast<std::uint16_t>(path[i].first);
            ys[n] = static_cast<std::uint16_t>(path[i].second);
            if (at) at->push_back(static_cast<int>(i));
            ++n;
            prev = code;
        }
    }
    xs[n] = static_cast<std::uint16_t>(path.back().first);
    ys[n] = static_cast<std::uint16_t>(path.back().second);
    if (at) at->push_back(static_cast<int>(path.size() - 1));
    ++n;
    xs[n] = ys[n] = kVrEndOfList;
    return n;
}

inline VrPiece* PieceOf(const Path& pixels) {
    auto* p = static_cast<VrPiece*>(V_Calloc(1, sizeof(VrPiece)));
    p->kind = 1;
    Regres_clear(&p->moments);
    for (auto [x, y] : pixels) Regres_add_point(&p->moments, static_cast<unsigned>(x), static_cast<unsigned>(y));
    return p;
}

// Pieces of consecutive sub-paths (each sharing its first pixel with the
// previous one's last) with their segments in the state's first list.
inline VrPiece** PiecesOf(VrVectorizerState* s, const std::vector<Path>& parts) {
    auto** pieces = static_cast<VrPiece**>(V_Calloc(parts.size() + 1, sizeof(VrPiece*)));
    for (std::size_t i = 0; i < parts.size(); ++i) {
        pieces[i] = PieceOf(parts[i]);
        s->segs1[i] = {static_cast<std::uint16_t>(parts[i].front().first),
                       static_cast<std::uint16_t>(parts[i].front().second),
                       static_cast<std::uint16_t>(parts[i].back().first),
                       static_cast<std::uint16_t>(parts[i].back().second)};
    }
    s->segs1[parts.size()] = {kVrEndOfList, 0, 0, 0};
    s->pieces = pieces;
    s->piece_count = static_cast<int>(parts.size());
    return pieces;
}

// Splits a path at the given path indices into sub-paths sharing their ends.
inline std::vector<Path> SplitPath(const Path& path, const std::vector<int>& cuts) {
    std::vector<Path> parts;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i)
        parts.emplace_back(path.begin() + cuts[i], path.begin() + cuts[i + 1] + 1);
    return parts;
}

// An 8-connected path through the rounded points of a curve, duplicates removed.
template <class F>
Path Trace(F&& f, double t0, double t1, int samples) {
    Path p;
    for (int i = 0; i <= samples; ++i) {
        const auto [x, y] = f(t0 + (t1 - t0) * i / samples);
        const Pt q{static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))};
        if (!p.empty() && p.back() == q) continue;
        if (!p.empty() && (std::abs(p.back().first - q.first) > 1 || std::abs(p.back().second - q.second) > 1))
            ADD_FAILURE() << "path not 8-connected at sample " << i;
        p.push_back(q);
    }
    return p;
}

// An analysed graph built by hand: vertices, and chains of a class with
// their codes, widths and marked entries (1-based entry numbers).
class GraphBuilder {
public:
    GraphBuilder(int min_x, int max_x, int min_row, int max_row) : g_(vrAllocZeroed<VrTraceGraph>()) {
        g_->min_x = static_cast<std::int16_t>(min_x);
        g_->max_x = static_cast<std::int16_t>(max_x);
        g_->min_row = static_cast<std::uint16_t>(min_row);
        g_->max_row = static_cast<std::uint16_t>(max_row);
    }
    ~GraphBuilder() { vrFreeTraceGraph(g_); }

    VrTraceVertex* Vertex(int x, int y, int value) {
        auto* v = vrAllocZeroed<VrTraceVertex>();
        v->x = x;
        v->row = y;
        v->value = static_cast<std::int16_t>(value);
        v->prev = vtail_;
        (vtail_ ? vtail_->next : g_->first_vertex) = v;
        vtail_ = v;
        return v;
    }

    VrTraceChain* Chain(VrTraceVertex* a, VrTraceVertex* b, int cls, const std::vector<int>& codes,
                        const std::vector<int>& widths, const std::vector<int>& marks = {}) {
        auto* c = vrAllocZeroed<VrTraceChain>();
        c->flags = static_cast<std::uint16_t>(cls << 12);
        c->start = a;
        c->end = b;
        c->prev = ctail_;
        (ctail_ ? ctail_->next : g_->first_chain) = c;
        ctail_ = c;
        VrChainBlock* block = nullptr;
        for (std::size_t i = 0; i <= codes.size(); ++i) {
            if (i % kVrChainBlockSteps == 0) {
                auto* nb = vrAllocZeroed<VrChainBlock>();
                nb->prev = block;
                (block ? block->next : c->first_block) = nb;
                block = nb;
                c->last_block = nb;
            }
            std::uint16_t code = 0xFFFF, value = static_cast<std::uint16_t>(a->value);
            if (i > 0) {
                code = static_cast<std::uint16_t>(codes[i - 1]);
                for (int m : marks)
                    if (m == static_cast<int>(i)) code |= 0x8000;
                value = static_cast<std::uint16_t>(widths[(i - 1) % widths.size()]);
                ++c->step_count;
                if (codes[i - 1] % 2 == 0) ++c->orth_count;
            }
            block->steps[i % kVrChainBlockSteps] = {code, value};
        }
        vrVertexAddLink(a, c);
        vrVertexAddLink(b, c);
        return c;
    }

    // A chain along an 8-connected path between two vertices at its ends.
    VrTraceChain* PathChain(VrTraceVertex* a, VrTraceVertex* b, int cls, const Path& path,
                            const std::vector<int>& widths, const std::vector<int>& marks = {}) {
        return Chain(a, b, cls, CodesOf(path), widths, marks);
    }

    static std::vector<int> CodesOf(const Path& path) {
        std::vector<int> codes;
        for (std::size_t i = 0; i + 1 < path.size(); ++i)
            codes.push_back(CodeOf(path[i + 1].first - path[i].first, path[i + 1].second - path[i].second));
        return codes;
    }

    VrTraceGraphPtr Take() {
        VrTraceGraph* g = g_;
        g_ = nullptr;
        return VrTraceGraphPtr(g);
    }
    VrTraceGraph* get() { return g_; }

private:
    VrTraceGraph* g_;
    VrTraceVertex* vtail_ = nullptr;
    VrTraceChain* ctail_ = nullptr;
};

inline int Present(VrPiece** pieces, int count) {
    int n = 0;
    for (int i = 0; i < count; ++i) n += pieces[i] != nullptr;
    return n;
}

}  // namespace tw::vr::vec_testing
