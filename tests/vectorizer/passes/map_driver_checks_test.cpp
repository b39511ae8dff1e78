// MAP mode end to end where the other tests look only at the outcome: the
// driver's consistency check after junction processing, a repeated
// topological pass, and the links a two-link junction must not hand on.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "vectorizer/passes/deseg_fixture.h"
#include "vectorizer/passes/map_deseg.h"
#include "vectorizer/passes/map_driver_fixture.h"
#include "vectorizer/store/consistency_checks.h"

namespace tw::vr::testing {
namespace {

using vrdraw::Picture;

// The driver checks the database after junction processing. The check walks
// it only while a faulty record is recorded (which the MAP driver does not
// clear before it), reports at warning level, and the run goes on: the
// status and the record stream are those of a clean run. The fault is made
// after junction processing, so only that check can see it.
class MapDriverChecks : public VrTest {};

TEST_F(MapDriverChecks, DatabaseIsCheckedAfterJunctionProcessing) {
    VrConfig config = MakeConfig();
    VrMapRun plain;
    plain.config = &config;
    Picture pic(vrdraw::WavyCrossing());
    const MapRun clean = RunMap(pic.p, plain);
    ASSERT_EQ(clean.status, R2V_OK);
    ASSERT_GE(clean.count(5), 1);
    struct Case {
        bool fault, faulty_record;
        bool reported;
    } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "fault " << c.fault << " faulty record " << c.faulty_record);
        std::filesystem::remove(folder_ + "/osr.err");
        messages_.clear();
        VrMapRun run = plain;
        run.after_pass = [&](const char* pass, VrDatabase* db) {
            if (std::string(pass) != "junction processing") return;
            VrStoreSaver saved;
            vrBeginRecordScan(db, vrTypeBit(VR_BLOB));
            VrRecord* blob = vrNextRecord();
            vrEndRecordScan();
            ASSERT_NE(blob, nullptr);
            if (c.fault) blob->pntlength = 0x8000;  // read as a negative weight
            if (c.faulty_record) vrSetFaultyRecord(blob, 1);
        };
        const MapRun out = RunMap(pic.p, run);
        EXPECT_EQ(out.status, R2V_OK);
        EXPECT_EQ(out.records, clean.records);
        bool invalid = false;
        for (const std::string& m : messages_) invalid = invalid || m.find("invalid pntlength") != std::string::npos;
        EXPECT_EQ(invalid, c.reported);
        EXPECT_EQ(LogText().find("Error found in call to DBG_vr_data_consistent") != std::string::npos, c.reported)
            << LogText();
    }
}

using vrdraw::Curve;
using vrdraw::Stroke;

// The largest distance from a point of the curve to the record's polygon
// (points at pixel centres): how much of the drawn line it leaves out.
double Missed(const MapRecord& r, const Curve& c, double t0 = 0, double t1 = 1) {
    double worst = 0;
    for (int i = 0; i <= 400; ++i) {
        auto [x, y] = c(t0 + (t1 - t0) * i / 400);
        double best = 1e30;
        for (int k = 0; k + 1 < r.count(); ++k) {
            best = std::min(best, vrdraw::SegmentDistance(x, y, r.x(k) + 0.5, r.y(k) + 0.5, r.x(k + 1) + 0.5,
                                                          r.y(k + 1) + 0.5));
        }
        worst = std::max(worst, best);
    }
    return worst;
}

// The single record of a closed contour runs all the way round, and each of
// two crossing lines is one record from end to end: a record close to the
// line but covering only part of it would leave the rest unconverted. (The
// point list's chords cut the wave crests by up to about 4 px, a stretch
// left out by far more.)
TEST(MapCorpusChecks, PointListsCoverTheWholeDrawnLine) {
    VrConfig config;
    config.log_folder = ::testing::TempDir();
    config.error_stream = [](std::string_view) {};
    config.debug_sink = [](std::string_view) {};
    VrMapRun run;
    run.config = &config;
    {
        Picture pic(vrdraw::Blank(320, 320));
        const Curve contour = [](double t) {
            const double a = 2 * std::numbers::pi * t, r = 120 + 10 * std::sin(7 * a);
            return std::pair{160 + r * std::cos(a), 160 + r * std::sin(a)};
        };
        Stroke(pic.p, contour, 3);
        const MapRun out = RunMap(pic.p, run);
        ASSERT_EQ(out.status, R2V_OK);
        ASSERT_EQ(out.records.size(), 1u);
        ASSERT_EQ(out.records[0].code, 5);
        const MapRecord& r = out.records[0];
        EXPECT_LE(Missed(r, contour), 6.0);
        // Closed: it ends where it starts.
        EXPECT_LE(std::hypot(r.x(0) - r.x(r.count() - 1), r.y(0) - r.y(r.count() - 1)), 1.5);
    }
    {
        Picture pic(vrdraw::Blank(520, 520));
        const auto [across, down] = vrdraw::CrossingWaves();
        Stroke(pic.p, across, 3);
        Stroke(pic.p, down, 3);
        const MapRun out = RunMap(pic.p, run);
        ASSERT_EQ(out.status, R2V_OK);
        ASSERT_EQ(out.records.size(), 2u);
        for (const MapRecord& r : out.records) ASSERT_EQ(r.code, 5);
        // Each record follows one line from one end to the other, through
        // the crossing; the stroke ends are a few pixels shorter.
        const bool first_across = Missed(out.records[0], across, 0.02, 0.98) < Missed(out.records[1], across, 0.02, 0.98);
        const MapRecord& a = out.records[first_across ? 0 : 1];
        const MapRecord& d = out.records[first_across ? 1 : 0];
        EXPECT_LE(Missed(a, across, 0.02, 0.98), 6.0);
        EXPECT_LE(Missed(d, down, 0.02, 0.98), 6.0);
    }
}

class MapPassChecks : public DesegTest {
protected:
    MapPassChecks() { Set_locational_type_mask(0x232); }

    // Three collinear 40 px lines through blobs, along y.
    std::vector<VrRecord*> Row(int y) {
        std::vector<VrRecord*> blobs, lines;
        for (int i = 0; i <= 3; ++i) blobs.push_back(Blob(10 + 40 * i, y));
        for (int i = 0; i < 3; ++i) lines.push_back(Traced(blobs[i], blobs[i + 1], 10 + 40 * i, y, 50 + 40 * i, y));
        return lines;
    }
    static int Absorbed(const std::vector<VrRecord*>& lines) {
        int n = 0;
        for (VrRecord* l : lines) n += vrOwnership(l) != 0;
        return n;
    }
    static int Occurrences(const std::string& s, const std::string& what) {
        int n = 0;
        for (auto p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
        return n;
    }
};

// A second topological pass warns and still desegments: lines added after
// the first are composed by the second.
TEST_F(MapPassChecks, SecondTopologicalPassWarnsAndDesegmentsAgain) {
    VrDatabase* db = vrCreateVrDatabaseHandle();
    db->kind = 2;
    db->xmax = 1000;
    db->ymax = 1000;
    V_Set_object_list(nullptr);
    vrLinkObject(object_, db);
    vrRecogParam* p = vrCreateVrRecogParam(2);
    p->line_widths[0] = 2;
    p->line_widths[1] = -1;
    const std::vector<VrRecord*> first = Row(50);
    VrMapTopoDeseg(db, p);
    EXPECT_EQ(Absorbed(first), 3);
    EXPECT_EQ(Occurrences(LogText(), "DesegVec set when DesegVec already done"), 0);

    V_Set_object_list(db->objects);
    V_Set_current_object(db->objects);
    const int groups = static_cast<int>(Scan(vrTypeBit(VR_LINE_DS)).size());
    const std::vector<VrRecord*> second = Row(150);
    ASSERT_EQ(Absorbed(second), 0);
    VrMapTopoDeseg(db, p);
    EXPECT_EQ(Occurrences(LogText(), "VR - VrMapTopoDeseg: DesegVec set when DesegVec already done"), 1);
    V_Set_object_list(db->objects);
    V_Set_current_object(db->objects);
    EXPECT_EQ(Absorbed(second), 3);
    EXPECT_EQ(static_cast<int>(Scan(vrTypeBit(VR_LINE_DS)).size()), groups + 1);
    vrFreeDatabase(db);
    vrFreeVrRecogParam(p);
    object_ = nullptr;
}

// At a two-link junction the other link is taken whatever the angle only
// when it is free: an absorbed link whose owner does not end at the junction
// is passed over, so the chain stops there.
TEST_F(MapPassChecks, TwoLinkJunctionPassesOverAnAbsorbedLink) {
    VrRecord* a = Blob(10, 50);
    VrRecord* j = Blob(50, 50);
    VrRecord* b = Blob(50, 10);
    VrRecord* c = Blob(90, 10);
    VrRecord* l1 = Traced(a, j, 10, 50, 50, 50);
    VrRecord* l2 = Traced(j, b, 50, 50, 50, 10);
    VrRecord* l3 = Traced(b, c, 50, 10, 90, 10);
    VrPolyChain chain;
    Start_polyline_chain(l1, &chain);
    VrRecord* next = nullptr;
    int dir = -1;
    ASSERT_EQ(Next_chain_link(j, l1, 0, 0, &chain, VR_ANGLE_30, VR_ANGLE_20, &next, &dir), 1);
    ASSERT_EQ(next, l2);
    // Composed with the line beyond b: the owner runs from j, so it is
    // offered in the link's place.
    VrRecord* owner = Deseg(VR_LINE_DS, j, c, 50, 50, 90, 10, {l2, l3});
    next = nullptr;
    EXPECT_EQ(Next_chain_link(j, l1, 0, 0, &chain, VR_ANGLE_30, VR_ANGLE_20, &next, &dir), 1);
    EXPECT_EQ(next, owner);
    // An owner that does not end at j: nothing is offered.
    owner->start = b;
    EXPECT_EQ(Next_chain_link(j, l1, 0, 0, &chain, VR_ANGLE_30, VR_ANGLE_20, &next, &dir), 2);
    owner->start = j;
}

}  // namespace
}  // namespace tw::vr::testing
