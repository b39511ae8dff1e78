// Counts of a busy junction's owners for overlap resolution.
#pragma once

#include <unordered_map>

#include "vectorizer/store/store.h"

namespace tw::vr {

// While the pair sweep runs, how often each owner is named by the links of a
// busy junction, counted in one walk of its list: answering "does the owner
// pass" by walking the list per pair made the sweep quadratic at junctions of
// thousands of links. Any rule that changes something drops every count.
class OwnerCounts {
public:
    static constexpr int kBusy = 64;

    // V_Owner_passes_junction, from the counts.
    bool Passes(VrRecord* owner, VrRecord* j) {
        if (vrIsExtended(owner) || owner->start == j || owner->end == j) return false;
        auto it = counts_.find(j);
        if (it == counts_.end()) it = counts_.emplace(j, Count(j)).first;
        const auto found = it->second.find(owner);
        return found != it->second.end() && found->second >= 2;
    }
    void Clear() { counts_.clear(); }

private:
    static std::unordered_map<const VrRecord*, int> Count(VrRecord* j) {
        std::unordered_map<const VrRecord*, int> out;
        for (int i = 0;; ++i) {
            VrRecord* link = V_Get_topo_ref(j, i);
            if (!link) break;
            for (int k = 0; k < 4 && link->owners[k]; ++k) ++out[link->owners[k]];
        }
        return out;
    }

    std::unordered_map<const VrRecord*, std::unordered_map<const VrRecord*, int>> counts_;
};

}  // namespace tw::vr
