/*
 * Runs the four CAD passes (topological, bends, blob shapes, spatial) on small hand-built
 * databases and checks the records, done flags and log messages they leave. The fixture links one
 * object into a database, the helpers lay blobs, straight pieces and arcs into the current object,
 * and a test then calls a pass and reads the result back by record type. The record scans go over
 * the store's object list, not the database's, so helpers that must see the whole database swap
 * the lists for a moment and put the old one back. The passes report misuse through the log, which
 * is why many tests look for a line number together with a message.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "vectorizer/passes/cad_deseg.h"
#include "vectorizer/passes/deseg_fixture.h"
#include "vectorizer/passes/vector_deseg.h"
#include "vectorizer/store/error_report.h"

namespace tw::vr::testing {
namespace {

class CadDesegTest : public DesegTest {
protected:
    // The base setting is vectors and arcs on, gap 0 and solid triangles off. Tests change single
    // switches from here, so a new default in this constructor shifts what many of them exercise.
    CadDesegTest() {
        db_ = vrCreateVrDatabaseHandle();
        vrLinkObject(object_, db_);
        db_->xmax = 1000;
        db_->ymax = 1000;
        param_ = vrCreateVrRecogParam(1);
        param_->deseg_vec = 1;
        param_->deseg_arc = 1;
        param_->spatial_gap = 0;
        param_->solid_triangles = 0;
    }

    // Records of the whole database, one line each, without addresses.
    std::string Describe() {
        // The store's list may be empty here, so the null case is kept apart before the cast. The
        // saved head goes back after the scan, because later calls in the test still work on the
        // store's list.
        VrObject* saved = V_Get_object_anchor()->next ? vrAsObject(V_Get_object_anchor()->next) : nullptr;
        V_Set_object_list(db_->objects);
        std::ostringstream s;
        for (VrRecord* r : Scan(0x7ffe))
            s << vrType(r) << ' ' << vrOwnership(r) << ' ' << r->ends.p.x1 << ',' << r->ends.p.y1 << ' '
              << r->ends.p.x2 << ',' << r->ends.p.y2 << ' ' << Owners(r).size() << '\n';
        V_Set_object_list(saved);
        return s.str();
    }

    // OfType sees the store's list only. Once the spatial pass has put another object into the
    // database, a plain OfType could miss it, so the database's list is installed for the length
    // of the call.
    std::vector<VrRecord*> AllOfType(int type) {
        VrObject* saved = vrAsObject(V_Get_object_anchor()->next);
        V_Set_object_list(db_->objects);
        std::vector<VrRecord*> out = OfType(type);
        V_Set_object_list(saved);
        return out;
    }

    // Follows the database's own list directly, so it needs no swap of the store's list.
    int Objects() const {
        int n = 0;
        for (VrObject* o = db_->objects; o; o = vrAsObject(o->next)) ++n;
        return n;
    }

    // The two parts are searched for separately in the whole log text, so an entry from an earlier
    // call in the same test counts as well.
    bool Logged(int line, const std::string& message) {
        const std::string log = LogText();
        return log.find("in SOURCE\\vrcadds, line " + std::to_string(line)) != std::string::npos &&
               log.find(message) != std::string::npos;
    }

    // A horizontal line at y cut into pieces of the given length by blobs.
    std::vector<VrRecord*> Pieces(int y, int x0, int length, int count, int width = 10) {
        // Neighbouring pieces share a blob, which is what lets a pass chain them. Pieces(100, 10,
        // 100, 3) makes four blobs at x = 10, 110, 210 and 310 and the three pieces between them,
        // returned from left to right.
        std::vector<VrRecord*> out;
        VrRecord* a = Blob(x0, y);
        for (int i = 0; i < count; ++i) {
            VrRecord* b = Blob(x0 + length * (i + 1), y);
            out.push_back(Traced(a, b, x0 + length * i, y, x0 + length * (i + 1), y, width));
            a = b;
        }
        return out;
    }

    // A closed circle of arcs that share their end blobs. Each arc runs from blob i + 1 back to
    // blob i, so the angle falls along every piece, and the modulo lets the last piece end the
    // ring at blob 0.
    std::vector<VrRecord*> Ring(int cx, int cy, int r, int pieces) {
        std::vector<VrRecord*> blobs, arcs;
        for (int i = 0; i < pieces; ++i) {
            const double t = 2 * M_PI * i / pieces;
            // Blob centres are whole pixels, so they lie only nearly on the circle: with centre
            // (600, 400), radius 100 and 8 pieces, blob 1 lands on (671, 471). The arcs get the
            // exact angles. The last one starts at 2 pi, not 0, which keeps its sweep at one step.
            blobs.push_back(Blob(static_cast<int>(std::lround(cx + r * std::cos(t))),
                                 static_cast<int>(std::lround(cy + r * std::sin(t)))));
        }
        for (int i = 0; i < pieces; ++i)
            arcs.push_back(TracedArc(blobs[(i + 1) % pieces], blobs[i], cx, cy, r, 2 * M_PI * (i + 1) / pieces,
                                     2 * M_PI * i / pieces));
        return arcs;
    }

    VrDatabase* db_;
    vrRecogParam* param_;
};

TEST_F(CadDesegTest, TopologicalPassLaysRecordsOverChains) {
    const std::vector<VrRecord*> line = Pieces(100, 10, 100, 3);
    // A vertical crossing at each inner blob.
    for (int i = 1; i <= 2; ++i) {
        // The end of piece i - 1 is the blob at x = 10 + 100 * i, so the crossing lines meet the
        // long line in a blob that already exists instead of adding a second one on the same spot.
        VrRecord* j = line[i - 1]->end;
        Traced(Blob(10 + 100 * i, 50), j, 10 + 100 * i, 50, 10 + 100 * i, 100);
        Traced(j, Blob(10 + 100 * i, 150), 10 + 100 * i, 100, 10 + 100 * i, 150);
    }
    const std::vector<VrRecord*> ring = Ring(600, 400, 100, 8);
    EXPECT_EQ(VrCadTopoDeseg(db_, param_), db_);
    EXPECT_EQ(db_->cad_vec_topo_deseg_done, 1);
    EXPECT_EQ(db_->cad_arc_topo_deseg_done, 1);
    const std::vector<VrRecord*> lines = OfType(VR_LINE_DS);
    ASSERT_EQ(lines.size(), 1u) << "the long line; the crossings have two pieces only";
    // The long line runs from x = 10 to x = 310. The sum 320 holds whichever end the record stores
    // first.
    EXPECT_EQ(lines[0]->ends.p.x1 + lines[0]->ends.p.x2, 320);
    EXPECT_EQ(OfType(VR_CIRCLE_DS).size(), 1u);
    // Each piece must now count as owned, by the one record laid over it; the pieces themselves
    // stay in the database.
    for (VrRecord* p : line) EXPECT_EQ(vrOwnership(p), 1);
    for (VrRecord* r : Scan(0x0e)) EXPECT_EQ(r->flags & VR_FLAG_PASS_MARKS, 0) << "pass marks cleared";
    EXPECT_TRUE(Check().empty());
    EXPECT_TRUE(LogText().empty());
}

// The pass goes past objects it would only clear the marks of without making
// each the store's list: every kind of small object, next to those it must
// not pass, ends as the per-object pass leaves it, and so does the context.
TEST_F(CadDesegTest, SmallObjectsEndAsThePerObjectPassLeavesThem) {
    auto build = [&](int kind, VrObject* o) {
        // New records go into the current object, so it has to be switched before anything is
        // built. The test sets it back to the fixture's object at its end.
        V_Set_current_object(o);
        switch (kind) {
            case 0:  // a speckle
                Traced(Blob(10, 10), Blob(16, 10), 10, 10, 16, 10);
                break;
            case 1:  // two pieces: no chain of three
                Pieces(50, 10, 20, 2);
                break;
            case 2:  // three pieces: a chain
                Pieces(80, 10, 20, 3);
                break;
            case 3:  // a bent piece: an arc seed
                Traced(Blob(10, 120), Blob(30, 125), 10, 120, 30, 125, 10, VR_BENT_LINE);
                break;
            case 4: {  // a loop at one blob, and a closed group there
                VrRecord* j = Blob(10, 160);
                // Start and end are the same blob, so this piece leads back to where it began. The
                // record after it has equal end points and no pieces of its own.
                Traced(j, j, 10, 160, 20, 165);
                Link(VR_LINE_DS, j, j, 10, 160, 10, 160);
                break;
            }
            case 5: {  // a piece with a second owner
                VrRecord* l = Pieces(200, 10, 20, 1)[0];
                // The owner slots are filled by hand, with plain lines that have no end blobs.
                // This gives a piece with two owners without any pass having run.
                l->owners[0] = Link(VR_LINE, nullptr, nullptr, 10, 200, 30, 200);
                l->owners[1] = Link(VR_LINE, nullptr, nullptr, 10, 200, 30, 200);
                break;
            }
            case 7:  // a ring of arcs
                Ring(600, 400, 100, 8);
                break;
            default:  // an empty object
                break;
        }
        // Pass marks to clear, but for those that keep seeds out.
        if (kind != 7)
            for (int t = 0; t < 15; ++t)
                for (VrRecord* r = o->chains[t]; r; r = r->next) r->flags |= 0x285;
    };
    // Turns an object into text that can be compared between two separately built copies.
    // Addresses differ between them, so links and owners appear as their record types, with -1 for
    // an empty slot, and the read mark only as set or not set.
    auto describe = [](const VrObject* o) {
        std::ostringstream s;
        for (int t = 0; t < 15; ++t)
            for (const VrRecord* r = o->chains[t]; r; r = r->next) {
                s << t << ' ' << r->flags << ' ' << (r->read_mark != 0);
                if (t == VR_BLOB || t == VR_NODE) {  // a junction's room holds its centre and links
                    s << ' ' << r->cx << ',' << r->cy << ' ' << r->nlinks;
                    // Only the links held in the record itself are listed. A junction with more
                    // than VR_INLINE_LINKS of them is still compared by its full count, printed
                    // just before.
                    for (int i = 0; i < std::min<int>(r->nlinks, VR_INLINE_LINKS); ++i)
                        s << ' ' << (r->links[i] ? vrType(r->links[i]) : -1);
                } else {
                    s << ' ' << r->ends.p.x1 << ',' << r->ends.p.y1 << ' ' << r->ends.p.x2 << ',' << r->ends.p.y2
                      << ' ' << vrOwnership(r);
                    for (const VrRecord* w : r->owners) s << ' ' << (w ? vrType(w) : -1);
                }
                s << '\n';
            }
        return s.str();
    };
    for (const int arcs : {1, 0}) {
        param_->deseg_arc = arcs;
        // Kind 6 has no case of its own and gives the empty object. The lists mix objects with and
        // without work for the pass, so that it has to step over some both before and after those
        // it handles.
        for (const std::vector<int>& kinds : {std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 0}, std::vector<int>{2, 6, 1}}) {
            VrDatabase* db = vrCreateVrDatabaseHandle();
            std::vector<VrObject*> whole, alone;
            for (int kind : kinds) {
                // Each kind is built twice by the same code: one copy goes into the database for
                // the whole pass, the other stays outside for the per-object pass. A difference at
                // the end can then come only from the passes.
                whole.push_back(vrAsObject(V_Create_record(VR_OBJECT)));
                build(kind, whole.back());
                alone.push_back(vrAsObject(V_Create_record(VR_OBJECT)));
                build(kind, alone.back());
            }
            for (auto it = whole.rbegin(); it != whole.rend(); ++it) vrLinkObject(*it, db);
            // Both runs start from the same fit limit and type mask, set again before the second
            // one. Without that, the per-object run would begin with what the whole pass left, and
            // comparing the two end states would prove nothing.
            Set_vec_fit_limit(7);
            Set_locational_type_mask(0x100);
            VrCadTopoDeseg(db, param_);
            const std::int16_t limit = Get_vec_fit_limit();
            const std::uint16_t mask = vrLocReadState().type_mask;
            Set_vec_fit_limit(7);
            Set_locational_type_mask(0x100);
            {
                VrStoreSaver saved;  // the per-object pass leaves its copy as the list
                for (VrObject* o : alone) VrCadTopoDesegObject(o, param_);
            }
            EXPECT_EQ(Get_vec_fit_limit(), limit);
            EXPECT_EQ(vrLocReadState().type_mask, mask);
            for (std::size_t k = 0; k < kinds.size(); ++k) {
                EXPECT_EQ(describe(whole[k]), describe(alone[k])) << "arcs " << arcs << " kind " << kinds[k];
            }
            // The whole pass steps over objects on its own, so this makes sure no scan is left
            // standing on one of them.
            EXPECT_EQ(V_Get_scan_object(), nullptr);
        }
    }
    V_Set_current_object(object_);
}

TEST_F(CadDesegTest, ArcsWithoutVectorsWarnAndLeaveNoLineRecords) {
    Pieces(100, 10, 100, 3);
    Ring(600, 400, 100, 8);
    param_->deseg_vec = 0;
    VrCadTopoDeseg(db_, param_);
    EXPECT_TRUE(Logged(302, "VR - VrCadTopoDeseg: Attempting to deseg arcs without desegmenting vectors"));
    EXPECT_EQ(db_->cad_vec_topo_deseg_done, 0);
    EXPECT_EQ(db_->cad_arc_topo_deseg_done, 1);
    EXPECT_TRUE(OfType(VR_LINE_DS).empty());
    EXPECT_EQ(OfType(VR_CIRCLE_DS).size(), 1u);
    // Ownership 0 means the pieces are free again, as if no line record had been laid over them.
    for (VrRecord* l : OfType(VR_LINE)) EXPECT_EQ(vrOwnership(l), 0);
    EXPECT_TRUE(Check().empty());
}

TEST_F(CadDesegTest, DroppingLineResultsFreesTheLinksOnlyTheyOwned) {
    const std::vector<VrRecord*> p = Pieces(100, 10, 50, 3);
    VrRecord* ds = Deseg(VR_LINE_DS, p[0]->start, p[2]->end, 10, 100, 160, 100, {p[0], p[1], p[2]});
    // The middle piece now has two owners, the line record and this arc record, while the outer
    // pieces have the line record alone. Dropping the line results must therefore free p[0] but
    // keep p[1] owned.
    VrRecord* arc = Group(VR_ARC_DS, p[1]->start, p[2]->end, 60, 100, 160, 100, {p[1]});
    (void)ds;
    Drop_line_deseg_results();
    EXPECT_TRUE(OfType(VR_LINE_DS).empty());
    EXPECT_EQ(vrOwnership(p[0]), 0);
    EXPECT_TRUE(Owners(p[0]).empty());
    EXPECT_EQ(vrOwnership(p[1]), 1) << "still owned by the arc record";
    EXPECT_EQ(Owners(p[1]), std::vector<VrRecord*>{arc});
}

TEST_F(CadDesegTest, SwitchesAndSecondRunsWarnAndGoOn) {
    Pieces(100, 10, 100, 3);
    VrCadTopoDeseg(db_, param_);
    const std::size_t first = OfType(VR_LINE_DS).size();
    // The done flags only cause warnings and do not stop the pass, so it works through the same
    // object again and may add to the records of the first run.
    VrCadTopoDeseg(db_, param_);
    EXPECT_TRUE(Logged(311, "VR - VrCadTopoDeseg: DesegVec set when DesegVec already done"));
    EXPECT_TRUE(Logged(316, "VR - VrCadTopoDeseg: DesegArc set when DesegArc already done"));
    EXPECT_EQ(first, 1u);
    EXPECT_GE(OfType(VR_LINE_DS).size(), first) << "the chains ran again";

    param_->deseg_vec = 0;
    param_->deseg_arc = 0;
    VrCadTopoDeseg(db_, param_);
    EXPECT_TRUE(Logged(307, "VR - VrCadTopoDeseg: Neither DesegVec set nor DesegArc set"));
    // This message comes from the per-object function, so with both switches off the database pass
    // still goes on into its objects after its own warning.
    EXPECT_TRUE(Logged(89, "VR - VrCadTopoDesegObject: Neither DesegVec nor DesegArc set in recognition parameter structure"));
    VrCadSpatialDeseg(db_, param_);
    EXPECT_TRUE(Logged(382, "VR - VrCadSpatialDeseg: Neither DesegVec nor DesegArc set"));
    param_->deseg_vec = 1;
    param_->deseg_arc = 1;
    // The first of these two calls sets the spatial done flags, and the second one finds them set
    // and warns.
    VrCadSpatialDeseg(db_, param_);
    VrCadSpatialDeseg(db_, param_);
    EXPECT_TRUE(Logged(386, "VR - VrCadSpatialDeseg: DesegVec set and DesegVec already done"));
    EXPECT_TRUE(Logged(390, "VR - VrCadSpatialDeseg: DesegArc set and DesegArc already done"));
}

TEST_F(CadDesegTest, AParameterRecordOfTheMapKindIsFatal) {
    Pieces(100, 10, 100, 3);
    param_->kind = 2;
    const std::string before = Describe();
    // The guard turns the fatal error into a return code, so the test can go on and compare the
    // records with the text taken before. All three entry points must refuse the parameter record
    // and change nothing.
    EXPECT_EQ(vrRunGuarded([&] { VrCadTopoDeseg(db_, param_); }), VR_ERR_INVALID);
    EXPECT_TRUE(Logged(292, "VR - VrCadTopoDeseg: Recognition parameter structure not of CAD type"));
    EXPECT_EQ(vrRunGuarded([&] { VrCadSpatialDeseg(db_, param_); }), VR_ERR_INVALID);
    EXPECT_TRUE(Logged(376, "VR - VrCadSpatialDeseg: Recognition parameter structure not of CAD type"));
    EXPECT_EQ(vrRunGuarded([&] { VrCadTopoDesegObject(object_, param_); }), VR_ERR_INVALID);
    EXPECT_TRUE(Logged(85, "VR - VrCadTopoDesegObject: Recognition parameter structure not of CAD type"));
    EXPECT_EQ(Describe(), before);
    EXPECT_EQ(vrAsObject(V_Get_object_anchor()->next), object_) << "the store's list is back";
}

TEST_F(CadDesegTest, ADatabaseWithoutObjectsOnlyGetsItsFlags) {
    VrDatabase* empty = vrCreateVrDatabaseHandle();
    param_->solid_triangles = 1;
    EXPECT_EQ(VrCadBlobShapes(empty, param_), empty);
    EXPECT_EQ(VrCadReclassifyBends(empty, param_), empty);
    EXPECT_EQ(empty->blob_shapes_done, 1);
    EXPECT_EQ(empty->bends_reclassified, 1);
    EXPECT_EQ(empty->objects, nullptr);
    // The four flags are added up so that one check covers them all: the blob and bend passes must
    // not mark the topological or spatial work as done.
    EXPECT_EQ(empty->cad_vec_topo_deseg_done + empty->cad_arc_topo_deseg_done + empty->cad_vec_spatial_deseg_done +
                  empty->cad_arc_spatial_deseg_done,
              0);

    param_->solid_triangles = 0;
    VrCadBlobShapes(db_, param_);
    EXPECT_EQ(db_->blob_shapes_done, 0) << "switch 0: untouched";
}

TEST_F(CadDesegTest, ASpatialRunThatCreatesNothingLeavesTheFoldedList) {
    const std::vector<VrRecord*> line = Pieces(100, 10, 100, 3);
    VrCadTopoDeseg(db_, param_);
    ASSERT_EQ(OfType(VR_LINE_DS).size(), 1u);
    VrCadSpatialDeseg(db_, param_);
    EXPECT_EQ(db_->cad_vec_spatial_deseg_done, 1);
    EXPECT_EQ(db_->cad_arc_spatial_deseg_done, 1);
    // The database still starts with the fixture's object and has no second one: a container is
    // added only when the spatial pass has new records to store.
    EXPECT_EQ(db_->objects, object_);
    EXPECT_EQ(Objects(), 1);
    EXPECT_TRUE(AllOfType(VR_LINE_DS).empty()) << "folded";
    EXPECT_EQ(AllOfType(VR_LINE).size(), 1u) << "one line in place of the three pieces";
    EXPECT_EQ(Qt_get_current(), nullptr) << "the index is freed";
    EXPECT_TRUE(Check().empty());
}

TEST_F(CadDesegTest, SpatialRatiosAreTwentyAndFive) {
    // Three touching pieces: chain ratios 18 (refused) and 24 (taken), no topological pass before.
    Pieces(100, 10, 12, 3);
    // With 12 and 16 px a piece, the chains are 36 and 48 long, and their ratios 18 and 24 are
    // half of that. The limit of 20 lies between them, so only the line at y = 300 may give a
    // record.
    Pieces(300, 10, 16, 3);
    VrCadSpatialDeseg(db_, param_);
    ASSERT_EQ(Objects(), 2) << "a container for the spatial results";
    const std::vector<VrRecord*> made = AllOfType(VR_LINE_DS);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->ends.p.y1, 300);
    // The container stands at the head of the database's list, in front of the fixture's object,
    // and the new record is the first in its chain.
    EXPECT_EQ(db_->objects->chains[VR_LINE_DS], made[0]);
}

TEST_F(CadDesegTest, ArcsFromThreeLinesOnlyAcrossAGap) {
    // A flat arc drawn as three short lines, turned so that they merge into one arc.
    auto row = [this] {
        std::vector<VrRecord*> blobs;
        for (int i = 0; i < 4; ++i) {
            const double t = -M_PI / 2 - (i - 1.5) * 0.1;
            // The points lie on a circle of radius 300 around (300, 600), 0.1 rad apart, and run
            // from right to left: (345, 303), (315, 300), (285, 300), (255, 303). Each chord is
            // about 30 px long.
            blobs.push_back(Blob(static_cast<int>(std::lround(300 + 300 * std::cos(t))),
                                 static_cast<int>(std::lround(600 + 300 * std::sin(t)))));
        }
        for (int i = 0; i < 3; ++i)
            Traced(blobs[i], blobs[i + 1], blobs[i]->cx, blobs[i]->cy, blobs[i + 1]->cx, blobs[i + 1]->cy);
    };
    row();
    param_->deseg_vec = 0;  // keep the lines apart for the arc step
    VrCadSpatialDeseg(db_, param_);
    EXPECT_TRUE(AllOfType(VR_ARC).empty()) << "gap 0: no arcs from lines";

    param_->spatial_gap = 50;
    // The same database is used again. The arc flag from the run with gap 0 does not keep the pass
    // from working, so the wider gap alone makes the difference.
    VrCadSpatialDeseg(db_, param_);
    EXPECT_EQ(AllOfType(VR_ARC).size(), 1u);
    EXPECT_TRUE(AllOfType(VR_LINE).empty());
    // Check reads the store's list, so the database's list is installed first; otherwise objects
    // that the spatial pass added might not be checked.
    V_Set_object_list(db_->objects);
    EXPECT_TRUE(Check().empty());
}

TEST_F(CadDesegTest, BendsAreReclassifiedInEveryObject) {
    VrRecord* s = Blob(200, 200);
    VrRecord* t = Blob(210, 190);
    VrRecord* b = Link(VR_BENT_LINE, s, t, 200, 200, 210, 190);
    // With its centre at (200, 190) and radius 10, both ends of the bend lie exactly on the
    // circle. The line at (200, 200) leaves to the left and the one at (210, 190) upwards, each
    // tangent to it, as in a rounded right-angled corner.
    b->refx = 200;
    b->refy = 190;
    b->shape.radius = 10;
    Link(VR_LINE, s, Blob(100, 200), 200, 200, 100, 200);
    Link(VR_LINE, t, Blob(210, 90), 210, 190, 210, 90);
    VrObject* second = V_New_object();
    vrLinkObject(second, db_);
    VrCadReclassifyBends(db_, param_);
    EXPECT_EQ(vrType(b), VR_ARC);
    // The bend is retyped in place: the same record now heads the arc chain, so pointers to it
    // stay valid.
    EXPECT_EQ(object_->chains[VR_ARC], b);
    EXPECT_EQ(db_->bends_reclassified, 1);
}

TEST_F(CadDesegTest, TheSameRecordsOnEveryRun) {
    auto run = [this] {
        // Each run must start from nothing, or the second would work on top of the first one's
        // records. The old records go first, then the chain heads, and then the link to any object
        // that the spatial pass put beside the fixture's own.
        for (VrRecord* r : Scan(0x7fff)) V_Delete_record(r);
        for (int i = 0; i < 15; ++i) object_->chains[i] = nullptr;
        db_->objects = object_;
        object_->next = nullptr;
        *db_ = VrDatabase{};
        // Assigning a fresh VrDatabase also clears the object list, the size and the done flags,
        // so the list and the limits have to be set after it.
        db_->objects = object_;
        db_->xmax = 1000;
        db_->ymax = 1000;
        Pieces(100, 10, 100, 3);
        Pieces(300, 10, 16, 3);
        Ring(600, 400, 100, 8);
        param_->spatial_gap = 30;
        VrCadTopoDeseg(db_, param_);
        VrCadReclassifyBends(db_, param_);
        VrCadSpatialDeseg(db_, param_);
        return Describe();
    };
    // C++ does not fix which of the two calls goes first. That does not matter, since each one
    // rebuilds the database before it runs the passes.
    EXPECT_EQ(run(), run());
}

}  // namespace
}  // namespace tw::vr::testing
