/*
 * Tests the database checker by building a small correct drawing, damaging one thing in it and
 * comparing the exact messages that come out. CheckTest holds a chain of blobs, a node and links;
 * StructureCheckTest adds a crossover, a curve and a polyline to it. Further tests cover the entry
 * points that walk the data only once a faulty record is set, the cost of checking a long blob,
 * and the layout of the dump files. The named records are shared fixture state, so a test that
 * seeds several faults must rebuild or repair them between checks.
 */
#include <gmock/gmock.h>

#include <fstream>
#include <sstream>

#include "vectorizer/store/consistency_checks.h"
#include "vectorizer/store/database.h"
#include "vectorizer/store/error_report.h"
#include "vectorizer/store/store_fixture.h"

namespace tw::vr::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The base drawing is a chain along y = 0: A, L1, B, L2, C, L3, N, L4, D, with the closed link O
// at D. That makes ten records, a number the dump test relies on.
class CheckTest : public VrTest {
public:
    CheckTest() { BuildBase(); }
    // Kept apart from the constructor so that a test can build the drawing again in a new object.
    // Each call points the members at the new records.
    void BuildBase() {
        a_ = Name(Blob(0, 0), "A");
        b_ = Name(Blob(10, 0), "B");
        c_ = Name(Blob(20, 0), "C");
        d_ = Name(Blob(40, 0), "D");
        n_ = Name(Node(30, 0), "N");
        l1_ = Name(Link(VR_LINE, a_, b_, 0, 0, 10, 0), "L1");
        l2_ = Name(Link(VR_ARC, b_, c_, 10, 0, 20, 0), "L2");
        l3_ = Name(Link(VR_LINE, c_, n_, 20, 0, 30, 0), "L3");
        l4_ = Name(Link(VR_LINE, n_, d_, 30, 0, 40, 0), "L4");
        loop_ = Name(Link(VR_BENT_LINE, d_, d_, 40, 0, 40, 0), "O");
    }
    // Binary mode keeps line ends unchanged for exact comparison. A file that cannot be opened
    // reads as an empty string.
    std::string Read(const std::string& name) {
        std::ifstream in(folder_ + "/" + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    VrRecord *a_, *b_, *c_, *d_, *n_, *l1_, *l2_, *l3_, *l4_, *loop_;
};

TEST_F(CheckTest, CleanDatabasePasses) {
    EXPECT_THAT(Check(), IsEmpty());
    EXPECT_THAT(Check(1), IsEmpty());
}

TEST_F(CheckTest, WithoutAFaultyRecordNothingIsWalked) {
    // Two faults are present, so the result 1 and the empty message list and log show that the
    // walk was skipped, not that it found nothing.
    a_->width = 8;
    l1_->start = nullptr;
    messages_.clear();
    EXPECT_EQ(DBG_check_database(350), 1);
    VrDatabase* db = vrCreateVrDatabaseHandle();
    db->objects = object_;
    EXPECT_EQ(DBG_vr_data_consistent("SOURCE\\rastmap", 653, db), 1);
    EXPECT_THAT(messages_, IsEmpty());
    EXPECT_EQ(LogText(), "");
}

TEST_F(CheckTest, EachSeededFaultGivesOnlyItsMessage) {
    const struct {
        const char* name;
        // The seed receives the fixture as an argument and reads its members when called, so it
        // damages the records built for its own case.
        std::function<void(CheckTest&)> seed;
        std::vector<std::string> expected;
    } cases[] = {
        {"blob with 12 links and no continue record",
         [](CheckTest& t) {
             // Eleven links are really added; the count is then raised to 12 by hand, so no
             // continue record is made to match it.
             VrRecord* z = t.Name(t.Blob(100, 100), "Z");
             for (int i = 0; i < 11; ++i) t.Link(VR_LINE, z, t.Blob(200, i), 100, 100, 200, i);
             z->nlinks = 12;
         },
         {"DBG: blob Z has insufficient continue records\n"}},
        {"line listed once by a foreign junction",
         [](CheckTest& t) { V_Add_topo_ref(t.c_, t.l1_); },
         {"DBG: link L1 does not point back to junction C\n"}},
        {"line listed once by two foreign junctions",
         [](CheckTest& t) {
             V_Add_topo_ref(t.c_, t.l1_);
             V_Add_topo_ref(t.d_, t.l1_);
         },
         // blob chain order: the latest blob first
         {"DBG: link L1 does not point back to junction D\n", "DBG: link L1 does not point back to junction C\n"}},
        {"line listed twice by a foreign junction",
         [](CheckTest& t) {
             // A second foreign entry silences the message that a single one causes, so the
             // expected list is empty.
             V_Add_topo_ref(t.c_, t.l1_);
             V_Add_topo_ref(t.c_, t.l1_);
         },
         {}},
        {"owner slots R, empty, S",
         [](CheckTest& t) {
             // Leaves a gap in the owner list: R in slot 0, nothing in slot 1, S in slot 2.
             VrRecord* r = t.Group(VR_LINE_DS, t.a_, t.b_, 0, 0, 10, 0, {t.l1_});
             VrRecord* s = t.Group(VR_LINE_DS, t.a_, t.b_, 0, 0, 10, 0, {t.l1_});
             t.l1_->owners[1] = nullptr;
             t.l1_->owners[2] = s;
             (void)r;
         },
         // checked once from each blob that lists the line
         {"DBG: line L1 has NULL owner\n", "DBG: line L1 has NULL owner\n"}},
        {"blob of width 8", [](CheckTest& t) { t.a_->width = 8; }, {"DBG: record A has invalid width 0x8\n"}},
        {"closed link listed once",
         [](CheckTest& t) {
             // O starts and ends at D, so D has to list it twice. Removing its references and
             // adding one back leaves it one short.
             V_Remove_topo_references(t.d_, t.loop_);
             V_Add_topo_ref(t.d_, t.loop_);
         },
         {"DBG: junction D does not point to link O enough times\n"}},
        {"broken chain", [](CheckTest& t) { t.l1_->prev = t.l4_; },
         {"DBG: element L1 does not point to previous element L3\n"}},
        {"node link without back reference",
         [](CheckTest& t) { t.l4_->start = t.c_; },
         {"DBG: link L4 does not point back to junction N\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Dropping the old list keeps the previous case's damage out of this check. The new object
        // must be current before BuildBase, because records are linked into the current object.
        V_Set_object_list(nullptr);
        object_ = V_New_object();
        V_Set_current_object(object_);
        BuildBase();
        c.seed(*this);
        // The whole list is compared, so an extra message or a different order fails too.
        EXPECT_EQ(Check(), c.expected);
    }
}

TEST_F(CheckTest, TooManyReferencesCountOnlyInEarlyPhases) {
    V_Add_topo_ref(a_, l1_);
    V_Add_topo_ref(a_, l1_);  // listed three times: odd, so no back-reference message
    // The argument decides whether surplus entries matter: the same three entries pass at 350 and
    // are reported at 214.
    EXPECT_THAT(Check(350), IsEmpty());
    EXPECT_THAT(Check(214), ElementsAre("DBG: junction A points to link L1 too many times\n"));
}

// A long blob is checked in a few walks of its references, however many
// links it has, and still gives its one message.
TEST_F(CheckTest, ALongBlobIsCheckedInAFewWalks) {
    constexpr int kBlocks = 100;
    VrRecord* z = Name(Blob(100, 100), "Z");
    // One link short of filling the inline slots and all 100 continue records; the reference to L1
    // added next takes the last place.
    for (int i = 0; i < VR_INLINE_LINKS + kBlocks * VR_CONTINUE_LINKS - 1; ++i)
        Link(VR_LINE, z, Blob(200, i % 1000), 100, 100, 200, i % 1000);
    V_Add_topo_ref(z, l1_);
    // Building the blob also walks continue records, so the counter is reset to measure the check
    // alone.
    ctx_.store.continue_steps = 0;
    EXPECT_THAT(Check(), ElementsAre("DBG: link L1 does not point back to junction Z\n"));
    // Allows ten walks over 100 continue records, 1000 steps. Starting a new walk for each link
    // would go far beyond that.
    EXPECT_LE(ctx_.store.continue_steps, 10u * kBlocks);
}

TEST_F(CheckTest, FaultyRecordMakesTheEntryPointWalkAndWarn) {
    a_->width = 8;
    VrDatabase* db = vrCreateVrDatabaseHandle();
    db->objects = object_;
    // The record set here is B while the damage is in A: setting it only turns the walk on, and
    // the walk covers the other records too.
    vrSetFaultyRecord(b_, 2);
    EXPECT_EQ(vrGetFaultyRecord(), b_);
    EXPECT_EQ(DBG_vr_data_consistent("SOURCE\\rastmap", 653, db), 0);
    EXPECT_THAT(Messages(), ElementsAre("DBG: record A has invalid width 0x8\n"));
    EXPECT_NE(LogText().find("in SOURCE\\vrdebug, line 95 (warning level)\n"
                             "     Error found in call to DBG_vr_data_consistent \nat indicated file and line\n"),
              std::string::npos);
    vrClearFaultyRecord();
    // A still has width 8; the result is 1 again because clearing the faulty record stops the
    // walk.
    EXPECT_EQ(DBG_vr_data_consistent("x", 1, db), 1);
    // Freeing a database also frees its objects, so the fixture's list is detached first.
    db->objects = nullptr;
    vrFreeDatabase(db);
}

#ifdef TW_RECORD_CHECK
// The record check of a TW_RECORD_CHECK build, where every pass ends with it
// (so the record-stream test and the bench run it over whole conversions):
// it must see a write to another type's room and pass untouched records.
// Built in the record-check test binary; the rooms share memory elsewhere.
TEST_F(CheckTest, RecordCheckCatchesAWriteToAnotherTypesRoom) {
    VrDatabase* db = vrCreateVrDatabaseHandle();
    db->objects = object_;
    EXPECT_EQ(vrCheckRecordRooms(db), 0);
    EXPECT_EQ(vrCheckRecordRooms(db), 0);  // poisoned rooms are untouched rooms
    a_->polyline = l1_;                     // a blob's link field
    l2_->nlinks = 1;                        // an arc's junction field
    // Two records were each written once outside their own fields. The next call returns 0, so
    // damage is counted only once.
    EXPECT_EQ(vrCheckRecordRooms(db), 2);
    EXPECT_EQ(vrCheckRecordRooms(db), 0);
    db->objects = nullptr;
    vrFreeDatabase(db);
}
#endif

// Adds a second row at y = 50 with one crossover, curve and polyline, all correct, so that each
// fault seeded later gives a single message.
class StructureCheckTest : public CheckTest {
public:
    StructureCheckTest() {
        e1_ = Name(Blob(0, 50), "E1");
        e2_ = Name(Blob(40, 50), "E2");
        VrRecord* x = Name(Blob(20, 50), "X");
        n1_ = Name(V_Create_record(VR_NODE), "N1");
        n2_ = Name(V_Create_record(VR_NODE), "N2");
        // Both nodes sit on the centre of blob X: the crossover splits the line from E1 to E2
        // there, and IV joins the two halves.
        for (VrRecord* n : {n1_, n2_}) {
            n->width = 20;
            n->cx = 20;
            n->cy = 50;
        }
        VrRecord* link1 = Link(VR_LINE, e1_, n1_, 0, 50, 20, 50);
        VrRecord* link2 = Link(VR_LINE, n2_, e2_, 20, 50, 40, 50);
        iv_ = Name(V_Create_record(VR_LINE), "IV");
        iv_->width = 20;
        iv_->start = n1_;
        iv_->end = n2_;
        n1_->links[1] = iv_;
        n2_->links[1] = iv_;
        xo_ = Name(V_Create_record(VR_CROSSOVER), "XO");
        xo_->link1 = link1;
        xo_->link2 = link2;
        xo_->intvec = iv_;
        xo_->blob = x;
        V_Link_record(xo_);
        // The blob must list its crossover twice; the last step of the test below leaves one entry
        // and expects a message.
        V_Add_topo_ref(x, xo_);
        V_Add_topo_ref(x, xo_);

        curve_ = Name(Link(VR_CURVE, e1_, e2_, 0, 50, 40, 50), "CV");
        // These lines start at the curve record itself, not at a junction, and the check requires
        // that pointer back.
        for (VrRecord** end : {&curve_->line1, &curve_->line2}) {
            *end = V_Create_record(VR_LINE);
            (*end)->width = 20;
            (*end)->start = curve_;
        }
        Name(curve_->line1, "CL1");
        curve_->line1->end = e1_;
        curve_->line2->end = e2_;

        poly_ = Name(V_Create_record(VR_POLYLINE), "PL");
        poly_->width = 20;
        poly_->start = e1_;
        poly_->end = e2_;
        VrListlink* ring[2];
        for (int i = 0; i < 2; ++i) {
            ring[i] = V_Create_listlink();
            ring[i]->member = Link(VR_LINE, e1_, e2_, 0, 50, 40, 50);
            ring[i]->member->polyline = poly_;
            ring[i]->member->listlink = ring[i];
            vrSetOwnership(ring[i]->member, 1);
        }
        // With two members the ring closes on itself: each one is both next and previous of the
        // other. The member count has to equal the ring's length.
        ring[0]->next = ring[0]->prev = ring[1];
        ring[1]->next = ring[1]->prev = ring[0];
        poly_->first_listlink = ring[0];
        poly_->member_count = 2;
        V_Link_record(poly_);
    }
    VrRecord *e1_, *e2_, *n1_, *n2_, *iv_, *xo_, *curve_, *poly_;
};

TEST_F(StructureCheckTest, CrossoversCurvesAndPolylines) {
    EXPECT_THAT(Check(), IsEmpty());
    iv_->end = nullptr;
    EXPECT_THAT(Check(), ElementsAre("DBG: intvec IV points to null node2\n"));
    // Each fault is undone before the next is seeded, otherwise its message would appear again.
    iv_->end = n2_;
    curve_->line1->start = nullptr;
    EXPECT_THAT(Check(), ElementsAre("DBG: curve line1 CL1 does not point back to curve CV\n"));
    curve_->line1->start = curve_;
    poly_->member_count = 3;
    EXPECT_THAT(Check(), ElementsAre("DBG: polyline PL has invalid listlink chain \n"));
    poly_->member_count = 2;
    V_Remove_topo_references(Refs(xo_->blob)[0]->blob, xo_);
    V_Add_topo_ref(xo_->blob, xo_);
    EXPECT_THAT(Check(), ElementsAre("DBG: junction X points to crossover XO an invalid nr of times\n"));
}

TEST_F(CheckTest, DumpsWriteHeaderWordsAndTrailer) {
    vrSetDumpExtent(200, 300);
    vrDumpDatabase();
    const std::string dump = Read("dump.va");
    // The header holds the extent in hexadecimal: 200 is 0xc8 and 300 is 0x12c.
    const std::string header = "0x00000000:  0x0000c8 0x00012c";
    EXPECT_EQ(dump.rfind(header, 0), 0u);
    EXPECT_EQ(Read("dump2.va"), header + "\n\n\n");
    EXPECT_EQ(dump.substr(dump.size() - 3), "\n\n\n");
    // Each line has one colon after its address; the header's own is subtracted.
    const std::size_t lines = std::count(dump.begin(), dump.end(), ':') - 1;
    EXPECT_EQ(lines, 10u * 5u);  // ten records, twenty words four to a line
    // The trailing blank keeps the header's address, which is followed by a colon, from matching.
    EXPECT_NE(dump.find("0x00000000 "), std::string::npos);

    vrSetOwnership(l1_, 1);
    vrDumpFreeRecords();
    // Both dumps write dump.va, so it is read before the next call replaces it. Owned L1 leaves
    // the free dump, 9 * 5 = 45 lines, and is alone in the absorbed one.
    const std::string free_dump = Read("dump.va");
    EXPECT_EQ(std::count(free_dump.begin(), free_dump.end(), ':') - 1, 9 * 5);
    vrDumpAbsorbedRecords();
    const std::string absorbed = Read("dump.va");
    EXPECT_EQ(std::count(absorbed.begin(), absorbed.end(), ':') - 1, 5);
}

}  // namespace
}  // namespace tw::vr::testing
