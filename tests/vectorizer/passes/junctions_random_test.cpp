// Random record-built drawings through the whole junction processing: the
// forced checks find nothing afterwards and two runs give the same records.
#include <gmock/gmock.h>

#include <cmath>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "vectorizer/passes/junctions_fixture.h"
#include "vectorizer/store/error_report.h"

namespace tw::vr::testing {
namespace {

// Builds a drawing in the current context's current object.
class RandomDrawing {
public:
    RandomDrawing(JuncTest& t, unsigned seed) : t_(t), rng_(seed) {}

    // Records go to objects picked at random among objects (all in the
    // current list), as on a sheet of many small objects; mostly to the
    // first one with first_heavy, as on a sheet whose long lines make one
    // large object.
    void Spread(std::vector<VrObject*> objects, bool first_heavy = false) {
        objects_ = std::move(objects);
        first_heavy_ = first_heavy;
    }

    void Build() {
        const int nblobs = Int(8, 20);
        for (int i = 0; i < nblobs; ++i) {
            Scatter();
            blobs_.push_back(t_.XBlob(Int(40, 460), Int(40, 460), Int(10, 30)));
        }
        const int nlines = Int(10, 30);
        for (int i = 0; i < nlines; ++i) {
            VrRecord* a = Pick();
            VrRecord* b = Pick();
            if (a == b) continue;
            auto [x1, y1] = Near(a);
            auto [x2, y2] = Near(b);
            if (std::hypot(x2 - x1, y2 - y1) < 4) continue;
            Scatter();
            VrRecord* l = t_.XLine(a, b, x1, y1, x2, y2, Int(10, 20));
            lines_.push_back(l);
            // Now and then a blob on the way lists the line once more.
            if (Int(0, 5) == 0) {
                const double f = Real(0.3, 0.7);
                VrRecord* mid = t_.XBlob(x1 + f * (x2 - x1), y1 + f * (y2 - y1), Int(10, 20));
                V_Add_topo_ref(mid, l);
                if (Int(0, 1)) {
                    auto [x3, y3] = Near(Pick());
                    t_.XLine(mid, Pick(), mid->cx / 1024.0, mid->cy / 1024.0, x3, y3);
                }
            }
        }
        const int narcs = Int(0, 6);
        for (int i = 0; i < narcs; ++i) {
            VrRecord* a = Pick();
            VrRecord* b = Pick();
            if (a == b) continue;
            auto [x1, y1] = Near(a);
            auto [x2, y2] = Near(b);
            const double len = std::hypot(x2 - x1, y2 - y1);
            if (len < 10) continue;
            const double h = Real(-1, 1) * len;
            const double cx = (x1 + x2) / 2 - h * (y2 - y1) / len;
            const double cy = (y1 + y2) / 2 + h * (x2 - x1) / len;
            const double r = std::hypot(x1 - cx, y1 - cy);
            if (cx - r < 1 || cy - r < 1) continue;
            t_.XArc(a, b, x1, y1, x2, y2, cx, cy, r, Int(10, 20), Int(8, 60));
        }
        const int ncircles = Int(0, 2);
        for (int i = 0; i < ncircles; ++i) {
            VrRecord* a = Pick();
            const double r = Int(8, 30);
            const double ax = a->cx / 1024.0, ay = a->cy / 1024.0;
            if (ay + 2 * r > 500) continue;
            t_.XArc(a, a, ax, ay, ax, ay, ax, ay + r, r, Int(10, 20), Int(20, 80), VR_CIRCLE);
        }
        // Two members of a line group meeting at a node.
        if (Int(0, 1)) {
            const double x = Int(60, 300), y = Int(60, 440);
            VrRecord* n = t_.XNode(x + 40, y);
            VrRecord* s = Pick();
            VrRecord* e = Pick();
            VrRecord* m1 = t_.XLine(s, n, x, y, x + 40, y);
            VrRecord* m2 = t_.XLine(n, e, x + 40, y, x + 80, y);
            VrRecord* g = t_.Group(VR_LINE_DS, s, e, 0, 0, 0, 0, {m1, m2});
            g->flags |= VR_FLAG_EXTENDED;
            g->ends.e = {JuncTest::P(x), JuncTest::P(y), JuncTest::P(x + 80), JuncTest::P(y)};
            JuncTest::V_Refresh_middle(g);
            // Ends of the members at s and e lie where the blobs are.
            m1->ends.e.x1 = s->cx;
            m1->ends.e.y1 = s->cy;
            m2->ends.e.x2 = e->cx;
            m2->ends.e.y2 = e->cy;
        }
    }

private:
    void Scatter() {
        if (objects_.empty()) return;
        if (first_heavy_ && Int(0, 3) != 0)
            V_Set_current_object(objects_[0]);
        else
            V_Set_current_object(objects_[static_cast<std::size_t>(Int(0, static_cast<int>(objects_.size()) - 1))]);
    }
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    double Real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
    VrRecord* Pick() { return blobs_[static_cast<std::size_t>(Int(0, static_cast<int>(blobs_.size()) - 1))]; }
    std::pair<double, double> Near(VrRecord* b) {
        return {b->cx / 1024.0 + Int(-3, 3), b->cy / 1024.0 + Int(-3, 3)};
    }

    JuncTest& t_;
    std::mt19937 rng_;
    std::vector<VrRecord*> blobs_;
    std::vector<VrRecord*> lines_;
    std::vector<VrObject*> objects_;
    bool first_heavy_ = false;
};

// Every record of the current list in chain order, with pointers named by
// their order of first appearance.
std::string Describe() {
    std::map<const void*, int> ids;
    auto id = [&](const void* p) {
        if (!p) return -1;
        auto it = ids.find(p);
        if (it != ids.end()) return it->second;
        const int n = static_cast<int>(ids.size());
        ids[p] = n;
        return n;
    };
    std::ostringstream out;
    for (VrRecord* o = V_Get_object_anchor()->next; o; o = o->next) {
        for (int t = 0; t < 15; ++t) {
            for (VrRecord* r = vrAsObject(o)->chains[t]; r; r = r->next) {
                out << id(r) << ' ' << t << ' ' << r->flags << ' ' << r->width << ' ';
                if (t == VR_BLOB || t == VR_NODE) {
                    out << r->cx << ',' << r->cy << " [";
                    const int n = t == VR_NODE ? 2 : r->nlinks;
                    for (int i = 0; i < n; ++i) out << id(V_Get_topo_ref(r, i)) << ' ';
                    out << "]\n";
                } else {
                    out << id(r->start) << ' ' << id(r->end) << ' ' << r->ends.e.x1 << ',' << r->ends.e.y1 << ' '
                        << r->ends.e.x2 << ',' << r->ends.e.y2 << ' ' << r->refx << ',' << r->refy << ' '
                        << r->shape.radius << ' ' << id(r->owners[0]) << ' ' << id(r->polyline) << '\n';
                }
            }
        }
    }
    return out.str();
}

class JuncRandomTest : public JuncTest {};

TEST_F(JuncRandomTest, RandomDrawingsComeOutConsistentAndTheSameEveryRun) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::string first;
        for (int run = 0; run < 2; ++run) {
            VrContext ctx(MakeConfig());
            VrContextScope scope(ctx);
            V_Set_coord_scale(1024);
            V_Set_current_object(V_New_object());
            RandomDrawing(*this, seed).Build();
            const int status = vrRunGuarded([] { juncproc(); });
            ASSERT_EQ(status, 0) << LogText();
            EXPECT_THAT(Check(351), ::testing::IsEmpty());
            const std::string text = Describe();
            if (run == 0)
                first = text;
            else
                EXPECT_EQ(text, first);
        }
    }
}

// The passes walk gathered scans and the through pass visits only the
// junctions the simple pass found with through-links: the records must come
// out as from live scans over every junction, also with the records spread
// over many objects.
TEST_F(JuncRandomTest, GatheredPassesGiveTheRecordsOfLiveScans) {
    int through = 0;
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        std::string live;
        for (const bool plain : {true, false}) {
            VrContext ctx(MakeConfig());
            VrContextScope scope(ctx);
            jpWalkOptions().plain = plain;
            V_Set_coord_scale(1024);
            std::vector<VrObject*> objects;
            // One object, a few, and enough for the passes to gather their
            // scans, spread evenly or mostly in the first (where the split
            // walks find their records without walking every chain).
            const int variant = static_cast<int>(seed % 4);
            const int count = variant == 0 ? 1 : variant == 1 ? 40 : 80;
            for (int i = 0; i < count; ++i) objects.push_back(V_New_object());
            V_Set_current_object(objects[0]);
            RandomDrawing drawing(*this, seed);
            drawing.Spread(objects, variant == 3);
            drawing.Build();
            if (plain) {
                V_Begin_scan(vrTypeBit(VR_BLOB) | vrTypeBit(VR_NODE), 0);
                while (VrRecord* j = V_Next_record())
                    if (classify_junction_links(j) && !jpState().through_list.empty() && !jpState().end_list.empty())
                        ++through;
                V_End_scan();
            }
            const int status = vrRunGuarded([] { juncproc(); });
            ASSERT_EQ(status, 0) << LogText();
            if (plain)
                live = Describe();
            else
                EXPECT_EQ(Describe(), live);
        }
    }
    EXPECT_GT(through, 20);  // the drawings do exercise the through pass
}

// The split states answer as a plain map of the same inserts and erases
// would, through growth and erases inside long probe runs; the split type
// answers from the filter of keys ever given an entry where it can, also for
// erased keys, keys of type 0 and keys never seen.
TEST_F(JuncRandomTest, SplitStatesAnswerAsAMap) {
    std::mt19937 rng(46);
    std::vector<VrRecord> records(20000);
    std::map<const VrRecord*, std::uint16_t> model;
    JpState& s = jpState();
    s = JpState{};
    for (int round = 0; round < 5; ++round) {
        for (int k = 0; k < 3000; ++k) {
            const VrRecord* r = &records[rng() % records.size()];
            const auto type = static_cast<std::uint16_t>(rng() % 4);
            jpSplit(r).split_type = type;
            model[r] = type;
        }
        for (int k = 0; k < 1500; ++k) {
            const VrRecord* r = &records[rng() % records.size()];
            s.split.erase(r);
            model.erase(r);
        }
        ASSERT_EQ(s.split.empty(), model.empty());
        std::size_t listed = 0;
        s.split.for_each([&](const VrRecord* r, const JpSplitState& st) {
            ++listed;
            ASSERT_EQ(model.count(r), 1u);
            ASSERT_EQ(st.split_type, model[r]);
        });
        ASSERT_EQ(listed, model.size());
        for (const VrRecord& r : records) {
            const auto it = model.find(&r);
            const JpSplitState* st = s.split.find(&r);
            ASSERT_EQ(st != nullptr, it != model.end());
            ASSERT_EQ(jpSplitType(&r), it == model.end() ? 0 : it->second);
        }
    }
    s = JpState{};
}

}  // namespace
}  // namespace tw::vr::testing
