// A context per test with a scratch log folder, and builders for small
// record databases in the plain layout.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "vectorizer/store/consistency_checks.h"
#include "vectorizer/store/context.h"
#include "vectorizer/store/store.h"

namespace tw::vr::testing {

// mkdtemp writes the unique name over the six X characters, so it needs a buffer it may change.
// Without a folder no test could check its log, hence the abort.
inline std::string MakeScratchFolder() {
    std::string templ = (std::filesystem::temp_directory_path() / "vrtestXXXXXX").string();
    if (!mkdtemp(templ.data())) std::abort();
    return templ;
}

// A constant clock makes any time written to the log predictable. tm_mon counts from zero, so 11
// is December, and tm_wday is set by hand because nothing here derives it.
inline std::tm FixedTime() {
    std::tm tm{};
    tm.tm_year = 126;  // 2026
    tm.tm_mon = 11;
    tm.tm_mday = 4;
    tm.tm_hour = 9;
    tm.tm_min = 5;
    tm.tm_sec = 7;
    tm.tm_wday = 5;
    return tm;
}

class VrTest : public ::testing::Test {
public:
    VrTest() : folder_(MakeScratchFolder()), ctx_(MakeConfig()), scope_(ctx_) {
        // The members are complete before this body runs, so ctx_ is already the current context
        // for these calls.
        object_ = V_New_object();
        V_Set_current_object(object_);
    }
    ~VrTest() override { std::filesystem::remove_all(folder_); }

    // The callbacks capture this, so a context built from the config must not outlive the fixture.
    // Each call uses the same folder, so a second context shares the log of the first.
    VrConfig MakeConfig() {
        VrConfig c;
        c.log_folder = folder_;
        c.clock = FixedTime;
        c.error_stream = [this](std::string_view s) { stderr_text_ += s; };
        c.debug_sink = [this](std::string_view s) { messages_.emplace_back(s); };
        return c;
    }

    std::string LogText() const {
        std::FILE* f = std::fopen((folder_ + "/osr.err").c_str(), "rb");
        // A log that was never written reads as empty text, so a search in it simply finds
        // nothing.
        if (!f) return {};
        std::string s;
        char buf[4096];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, f)) s.append(buf, n);
        std::fclose(f);
        return s;
    }

    // Returns the record so that a builder call can be wrapped in place. The name is tied to the
    // address, not to the record's content.
    VrRecord* Name(VrRecord* r, const std::string& name) {
        names_[reinterpret_cast<std::uintptr_t>(r)] = name;
        return r;
    }

    // The checks' messages with every known record address replaced by its name.
    std::vector<std::string> Messages() const {
        std::vector<std::string> out;
        static const std::regex hex("0x([0-9a-f]+)");
        for (const std::string& m : messages_) {
            std::string s;
            auto begin = std::sregex_iterator(m.begin(), m.end(), hex);
            std::size_t last = 0;
            for (auto it = begin; it != std::sregex_iterator(); ++it) {
                s += m.substr(last, it->position() - last);
                const auto value = std::stoull((*it)[1].str(), nullptr, 16);
                auto found = names_.find(static_cast<std::uintptr_t>(value));
                // An address without a name stays as it was printed. With the record at 0x1f0
                // named a, the text "x 0x1f0 y" becomes "x a y".
                s += found != names_.end() ? found->second : it->str();
                last = it->position() + it->length();
            }
            s += m.substr(last);
            out.push_back(s);
        }
        return out;
    }

    VrRecord* Blob(int cx, int cy, int width = 20) {
        VrRecord* b = V_Create_record(VR_BLOB);
        b->cx = cx;
        b->cy = cy;
        b->width = static_cast<std::uint16_t>(width);
        b->pntlength = 10;
        V_Link_record(b);
        return b;
    }

    VrRecord* Node(int cx, int cy) {
        VrRecord* n = V_Create_record(VR_NODE);
        n->cx = cx;
        n->cy = cy;
        n->width = 20;
        n->pntlength = 10;
        V_Link_record(n);
        return n;
    }

    // A node has two slots: the first link goes to links[0] and any later one to links[1],
    // replacing what was there. A blob's list grows through V_Add_topo_ref.
    static void Attach(VrRecord* j, VrRecord* link) {
        if (vrType(j) == VR_BLOB) {
            V_Add_topo_ref(j, link);
        } else {
            (j->links[0] ? j->links[1] : j->links[0]) = link;
        }
    }

    // A link from junction a at (x1, y1) to junction b at (x2, y2), listed by both.
    VrRecord* Link(int type, VrRecord* a, VrRecord* b, int x1, int y1, int x2, int y2, int width = 20, int points = 20) {
        VrRecord* l = V_Create_record(type);
        l->start = a;
        l->end = b;
        vrSetStartPoint(l, x1, y1);
        vrSetEndPoint(l, x2, y2);
        l->refx = (x1 + x2) / 2;
        l->refy = (y1 + y2) / 2;
        l->width = static_cast<std::uint16_t>(width);
        l->pntlength = static_cast<std::uint16_t>(points);
        // A null junction leaves that end free. If a and b are the same junction, it lists the
        // link twice.
        if (a) Attach(a, l);
        if (b) Attach(b, l);
        V_Link_record(l);
        return l;
    }

    // A desegmentation result over members, each listing it as its next owner.
    VrRecord* Group(int type, VrRecord* a, VrRecord* b, int x1, int y1, int x2, int y2,
                    std::vector<VrRecord*> members, int points = 40) {
        // Unlike Link, this does not attach the result to its junctions, so a and b keep the
        // references they had.
        VrRecord* g = V_Create_record(type);
        g->start = a;
        g->end = b;
        vrSetStartPoint(g, x1, y1);
        vrSetEndPoint(g, x2, y2);
        g->width = 20;
        g->pntlength = static_cast<std::uint16_t>(points);
        g->regres = V_Create_regres();
        g->regres->n = points;
        for (VrRecord* m : members) {
            // The new owner goes into the first null slot, after those already there. Each member
            // must still have a null slot, since that is what ends the search.
            int k = 0;
            while (m->owners[k]) ++k;
            m->owners[k] = g;
            vrSetOwnership(m, 1);
        }
        V_Link_record(g);
        return g;
    }

    std::vector<VrRecord*> Refs(VrRecord* j) {
        std::vector<VrRecord*> out;
        // Both slots of a node are asked for, whether filled or not, so its result always has two
        // entries.
        const int n = vrType(j) == VR_NODE ? 2 : j->nlinks;
        for (int i = 0; i < n; ++i) out.push_back(V_Get_topo_ref(j, i));
        return out;
    }

    std::vector<VrRecord*> Scan(std::uint16_t mask, int skip = 0) {
        std::vector<VrRecord*> out;
        // The scan position is not passed between these calls but kept behind them, so the scan is
        // closed before returning.
        V_Begin_scan(mask, skip);
        while (VrRecord* r = V_Next_record()) out.push_back(r);
        V_End_scan();
        return out;
    }

    // Runs the forced checks over the current list and returns their messages.
    std::vector<std::string> Check(std::uint16_t phase = 350) {
        // Drops what earlier calls left, so the result holds only the messages of this run.
        messages_.clear();
        vrForceChecks(true);
        DBG_check_database(phase);
        vrForceChecks(false);
        return Messages();
    }

    // The order of the members matters. folder_ must exist before ctx_, because MakeConfig reads
    // it, and the text and message buffers come before ctx_ so that they outlive it while its
    // callbacks can still write to them. scope_ comes after ctx_ and is therefore closed first.
    std::string folder_;
    std::string stderr_text_;
    std::vector<std::string> messages_;
    std::map<std::uintptr_t, std::string> names_;
    VrContext ctx_;
    VrContextScope scope_;
    VrObject* object_ = nullptr;
};

}  // namespace tw::vr::testing
