// The owner counts of a busy junction against the store's own walk of its
// links: every owner, also after changes once the counts are dropped.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "vectorizer/passes/internal/owner_counts.h"
#include "vectorizer/store/store_fixture.h"

namespace tw::vr::testing {
namespace {

class OwnerCountsTest : public VrTest {};

TEST_F(OwnerCountsTest, AnswersAsTheWalkOfTheJunctionDoes) {
    std::mt19937 rng(1215);
    for (int size : {64, 65, 150, 400}) {
        SCOPED_TRACE(size);
        VrRecord* blob = V_Create_record(VR_BLOB);
        std::vector<VrRecord*> owners;
        for (int i = 0; i < 12; ++i) owners.push_back(V_Create_record(VR_LINE_DS));
        owners[0]->start = blob;  // ends at the junction: never passes
        owners[1]->end = blob;
        owners[2]->flags |= VR_FLAG_EXTENDED;  // extended: never passes
        VrRecord* stranger = V_Create_record(VR_LINE_DS);
        std::vector<VrRecord*> links;
        for (int i = 0; i < size; ++i) {
            VrRecord* l = V_Create_record(VR_LINE);
            // Most links have no owner; a few have one named twice.
            const int n = std::uniform_int_distribution<int>(0, 9)(rng) < 6 ? 0 : std::uniform_int_distribution<int>(1, 4)(rng);
            for (int k = 0; k < n; ++k)
                l->owners[k] = owners[std::uniform_int_distribution<std::size_t>(0, owners.size() - 1)(rng)];
            V_Add_topo_ref(blob, l);
            links.push_back(l);
        }
        auto check = [&] {
            OwnerCounts counts;
            for (VrRecord* o : owners) EXPECT_EQ(counts.Passes(o, blob), V_Owner_passes_junction(o, blob) == 1);
            EXPECT_FALSE(counts.Passes(stranger, blob));
        };
        check();
        // The walk ends at the first empty slot: owners named only beyond it do not count.
        V_Set_topo_ref(blob, size / 2, nullptr);
        check();
        // A sweep that keeps its counts sees a change only once they are dropped.
        OwnerCounts counts;
        for (VrRecord* o : owners) counts.Passes(o, blob);
        for (int i = 0; i < size / 2; ++i) links[static_cast<std::size_t>(i)]->owners[0] = owners[3];
        counts.Clear();
        for (VrRecord* o : owners) EXPECT_EQ(counts.Passes(o, blob), V_Owner_passes_junction(o, blob) == 1);
        EXPECT_TRUE(counts.Passes(owners[3], blob));
    }
}

}  // namespace
}  // namespace tw::vr::testing
