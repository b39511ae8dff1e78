/*
 * Builds small databases by hand and checks how the store scans, fills, folds, unlinks and frees
 * them. The current object is shared state: tests select it before the record helpers run, because
 * records go into whichever object is current. Passes given a database work on its objects, yet
 * must leave the store's own list and current object as they found them. The last tests count live
 * heap blocks around a full release and force an allocation to fail.
 */
#include <gmock/gmock.h>

#include "vectorizer/passes/deseg_fold.h"
#include "vectorizer/passes/extended_conversion.h"
#include "vectorizer/passes/hole_filling.h"
#include "vectorizer/store/database.h"
#include "vectorizer/store/error_report.h"
#include "vectorizer/store/grabbed_objects.h"
#include "vectorizer/store/store_fixture.h"

namespace tw::vr::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

class DatabaseTest : public VrTest {
protected:
    // A database of two objects, each with a plain line, a desegmented line
    // and an absorbed line.
    VrDatabase* TwoObjectDatabase(std::vector<VrRecord*>* visible) {
        VrDatabase* db = vrCreateVrDatabaseHandle();
        for (int k = 0; k < 2; ++k) {
            VrObject* o = vrAsObject(V_Create_record(VR_OBJECT));
            vrLinkObject(o, db);
            // Must come before the helpers, which add to the current object. The second object is
            // still current on return, so a caller that needs another one has to set it again.
            V_Set_current_object(o);
            VrRecord* a = Blob(0, 10 * k);
            VrRecord* b = Blob(10, 10 * k);
            VrRecord* line = Link(VR_LINE, a, b, 0, 10 * k, 10, 10 * k);
            VrRecord* absorbed = Link(VR_LINE, a, b, 0, 10 * k, 10, 10 * k);
            VrRecord* group = Group(VR_LINE_DS, a, b, 0, 10 * k, 10, 10 * k, {absorbed});
            // Neither this arc nor the absorbed line goes into visible, because the scan is
            // expected to return neither.
            Link(VR_ARC, a, b, 0, 10 * k, 10, 10 * k);
            visible->push_back(line);
            visible->push_back(group);
        }
        return db;
    }
};

TEST_F(DatabaseTest, RecordScanSkipsAbsorbedRecordsInEveryObject) {
    std::vector<VrRecord*> visible;
    VrDatabase* db = TwoObjectDatabase(&visible);
    std::vector<VrRecord*> seen;
    vrBeginRecordScan(db, 0x22);
    // The scan position is kept by the store, not passed in, so begin and end must bracket the
    // loop. A null record ends it after four hits: one line and one group from each of the two
    // objects.
    while (VrRecord* r = vrNextRecord()) {
        seen.push_back(r);
        EXPECT_EQ(vrOwnership(r), 0);
    }
    vrEndRecordScan();
    EXPECT_THAT(seen, UnorderedElementsAre(visible[0], visible[1], visible[2], visible[3]));
    vrFreeDatabase(db);
}

TEST_F(DatabaseTest, EntryPointsRestoreTheStoresListAndCurrentObject) {
    std::vector<VrRecord*> visible;
    VrObject* mine = object_;
    VrDatabase* db = TwoObjectDatabase(&visible);
    // Building the database left its second object current. Resetting both gives the store a known
    // state to compare with after each entry point.
    V_Set_object_list(mine);
    V_Set_current_object(mine);
    vrFillHoles(db);
    EXPECT_EQ(V_Get_object_anchor()->next, mine);
    EXPECT_EQ(V_Get_current_object(), mine);
    vrForceChecks(true);
    EXPECT_EQ(DBG_check_database_handle(db, 350), 1);
    EXPECT_EQ(V_Get_object_anchor()->next, mine);
    EXPECT_EQ(V_Get_current_object(), mine);
    // Each object holds a VR_LINE_DS group, so the answer is 1 here and must drop to 0 after the
    // fold.
    EXPECT_EQ(vrHasDesegResults(db), 1);
    vrFoldDesegResults(db);
    vrKeepBestSubrecords(db);
    EXPECT_EQ(V_Get_object_anchor()->next, mine);
    EXPECT_EQ(V_Get_current_object(), mine);
    EXPECT_EQ(vrHasDesegResults(db), 0);  // folded
    vrFreeDatabase(db);
}

TEST_F(DatabaseTest, OneObjectsHolesAreFilledThroughAWorkingCopy) {
    VrObject* other = V_New_object();  // heads the list; the pass must not see it
    V_Set_current_object(other);
    VrRecord* elsewhere = Blob(0, 0);
    // A link that starts and ends at the same blob counts twice in nlinks, which is why 2 is
    // expected below for the untouched object.
    Link(VR_BENT_LINE, elsewhere, elsewhere, 0, 0, 0, 0, 20, 5);
    V_Set_current_object(object_);
    VrRecord* j = Blob(50, 50);
    Link(VR_BENT_LINE, j, j, 50, 50, 50, 50, 20, 5);
    vrFillObjectHoles(object_);
    EXPECT_EQ(j->nlinks, 0);
    EXPECT_EQ(elsewhere->nlinks, 2);
    EXPECT_EQ(object_->chains[VR_BENT_LINE], nullptr);
    // The object must still sit behind other in the store's list, so working through a copy may
    // not disturb its neighbours' links.
    EXPECT_EQ(object_->prev, other);
    EXPECT_EQ(V_Get_object_anchor()->next, other);
}

TEST_F(DatabaseTest, ObjectsLinkAtTheHeadAndTheFirstCanBeRemoved) {
    VrDatabase* db = vrCreateVrDatabaseHandle();
    EXPECT_EQ(vrHasDesegResults(db), 0);
    VrObject* o1 = vrAsObject(V_Create_record(VR_OBJECT));
    VrObject* o2 = vrAsObject(V_Create_record(VR_OBJECT));
    vrLinkObject(o1, db);
    vrLinkObject(o2, db);
    // Each new object goes in front: after o1 and then o2 the list reads o2, o1.
    EXPECT_EQ(db->objects, o2);
    EXPECT_EQ(o1->prev, o2);
    EXPECT_EQ(vrVrObjectEmpty(o2), 1);
    vrRemoveFirstObject(db);
    EXPECT_EQ(db->objects, o1);
    // The new head must lose its back pointer, or it would still refer to the removed object.
    EXPECT_EQ(o1->prev, nullptr);
    vrRemoveFirstObject(db);
    EXPECT_EQ(db->objects, nullptr);
    // Removing from an empty list must be harmless.
    vrRemoveFirstObject(db);
    EXPECT_EQ(vrVrObjectEmpty(nullptr), 1);
    // A null object counts as empty but is logged as a warning. Searching from the level onwards
    // keeps the timestamp and line number out of the match.
    EXPECT_NE(LogText().find("(warning level)\n     vrVrObjectEmpty\n"), std::string::npos);
    vrFreeDatabase(db);
}

TEST_F(DatabaseTest, FreeingReleasesEveryRecordOnce) {
    // Taken before the first allocation of the test, so whatever the fixture already holds is part
    // of the count.
    const std::size_t baseline = ctx_.heap.live_blocks();
    VrDatabase* db = vrCreateVrDatabaseHandle();
    VrObject* o = vrAsObject(V_Create_record(VR_OBJECT));
    vrLinkObject(o, db);
    V_Set_current_object(o);
    VrRecord* a = Blob(0, 0);
    VrRecord* b = Blob(40, 0);
    a->shapes = vrCreateShape(SHAPE_POLYGON, 3, 7);
    for (int i = 0; i < 12; ++i) {
        VrRecord* l = Link(VR_LINE, a, b, 0, 0, 40, 0);
        l->regres = V_Create_regres();
    }
    VrRecord* curve = Link(VR_CURVE, a, b, 0, 0, 40, 0);
    // The two lines are reachable only through the curve, so freeing the curve has to release them
    // and the regres of the first.
    curve->line1 = V_Create_record(VR_LINE);
    curve->line1->regres = V_Create_regres();
    curve->line2 = V_Create_record(VR_LINE);
    curve->blocks = vrAllocZeroed<VrPointBlock>();
    VrRecord* poly = Link(VR_POLYLINE, a, b, 0, 0, 40, 0);
    VrListlink* l1 = V_Create_listlink();
    VrListlink* l2 = V_Create_listlink();
    // Closes a ring of two, l1 to l2 and back. A walk that waits for a null next would never end.
    l1->next = l1->prev = l2;
    l2->next = l2->prev = l1;
    poly->first_listlink = l1;
    poly->member_count = 2;
    VrRecord* style = V_Create_record(VR_LINESTYLE);
    style->first_listlink = V_Create_listlink();
    style->first_listlink->next = style->first_listlink->prev = style->first_listlink;
    style->member_count = 1;
    V_Link_record(style);
    VrRecord* x = V_Create_record(VR_CROSSOVER);
    x->intvec = V_Create_record(VR_LINE);
    x->intvec->start = V_Create_record(VR_NODE);
    x->intvec->end = V_Create_record(VR_NODE);
    V_Link_record(x);
    VrRecord* iv = Link(VR_INTVEC, a, b, 0, 0, 40, 0);
    iv->regres = V_Create_regres();
    VrRecord* g = Link(VR_ARC_DS, a, b, 0, 0, 40, 0);
    g->regres = V_Create_regres();
    auto* grabbed = vrNewGrabbedObject();
    grabbed->first_strip = vrNewRunStrip();
    grabbed->first_strip->first_block = vrNewRunBlock(vrRunBlockCapacity(0));
    // A second object without strips covers the empty case in the chain.
    grabbed->next = vrNewGrabbedObject();
    db->raster_objects = grabbed;

    auto* result = vrAllocZeroed<VrR2vResult>();
    result->main = db;
    result->small = vrCreateVrDatabaseHandle();
    // The object o is still current and about to be freed, so the store's pointers are cleared
    // first.
    V_Set_object_list(nullptr);
    V_Set_current_object(nullptr);
    vrFreeR2vResult(result);
    EXPECT_EQ(ctx_.heap.live_blocks(), baseline);
}

TEST_F(DatabaseTest, NoMemoryForAHandleIsFatal) {
    ctx_.heap.fail_allocation(1);
    try {
        vrCreateVrDatabaseHandle();
        FAIL();
    } catch (const VrFatalError& e) {
        EXPECT_EQ(e.message(), "vrCreateVrDatabaseHandle() - out of memory");
        EXPECT_EQ(e.code(), 6);
    }
}

}  // namespace
}  // namespace tw::vr::testing
