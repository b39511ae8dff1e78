// The forced checks after every pass of a MAP conversion. From polyline
// building until junction processing, a crossover whose arm is a curve holds
// the curve's end record as that arm while its node lists the curve itself
// (junction processing puts the end record into the node, then the curve
// back), so the checks report the node as not pointing to its link. That
// report is expected exactly for that layout; any other is a fault.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "vectorizer/store/consistency_checks.h"
#include "vectorizer/store/database.h"
#include "vectorizer/store/store.h"

namespace tw::vr::testing {

// The report of each crossover arm that is a curve's end record while the
// arm's node lists the curve and the connecting line, the curve and its end
// record ending at that node.
inline std::vector<std::string> CurveArmReports(VrDatabase* db) {
    std::vector<std::string> out;
    for (VrObject* o = db ? db->objects : nullptr; o; o = vrAsObject(o->next)) {
        for (VrRecord* x = o->chains[VR_CROSSOVER]; x; x = x->next) {
            VrRecord* iv = x->intvec;
            if (!iv) continue;
            struct Arm {
                VrRecord* node;
                VrRecord* link;
                const char* node_name;
                const char* link_name;
            };
            for (const Arm a : {Arm{iv->start, x->link1, "node1", "link1"}, Arm{iv->end, x->link2, "node2", "link2"}}) {
                if (!a.node || !a.link || vrType(a.node) != VR_NODE) continue;
                VrRecord* curve = a.link->start;
                if (!curve || vrType(curve) != VR_CURVE) continue;
                const bool first = curve->line1 == a.link;
                if (!first && curve->line2 != a.link) continue;
                if ((first ? curve->start : curve->end) != a.node || a.link->end != a.node) continue;
                VrRecord* l0 = a.node->links[0];
                VrRecord* l1 = a.node->links[1];
                if (!((l0 == curve && l1 == iv) || (l0 == iv && l1 == curve))) continue;
                char buf[160];
                std::snprintf(buf, sizeof buf, "DBG: %s 0x%lx does not point to %s 0x%lx\n", a.node_name,
                              static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(a.node)), a.link_name,
                              static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(a.link)));
                out.emplace_back(buf);
            }
        }
    }
    return out;
}

// Collects the checks' reports (install Sink as the configuration's debug
// sink and After as the pass observer, with the checks forced for the run).
class EveryPassChecks {
public:
    void Sink(std::string_view s) { pending_.emplace_back(s); }

    void After(const char* pass, VrDatabase* db) {
        Flush(std::string("before ") + pass);
        vrCheckNow(db);
        for (const std::string& expected : CurveArmReports(db)) {
            const auto it = std::find(pending_.begin(), pending_.end(), expected);
            if (it == pending_.end()) continue;
            pending_.erase(it);
            ++curve_arm_reports_;
        }
        Flush(std::string("after ") + pass);
    }

    // Every report not explained by a curve arm, prefixed by where it came.
    std::vector<std::string> Unexplained() {
        Flush("at the end");
        return unexplained_;
    }
    int CurveArmReportCount() const { return curve_arm_reports_; }

private:
    void Flush(const std::string& where) {
        for (const std::string& m : pending_) unexplained_.push_back(where + ": " + m);
        pending_.clear();
    }

    std::vector<std::string> pending_;
    std::vector<std::string> unexplained_;
    int curve_arm_reports_ = 0;
};

}  // namespace tw::vr::testing
