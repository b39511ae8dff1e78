// The CAD driver end to end where a drawing cannot build the database state:
// records are added after a pass through the run's pass observer. Also the
// caller's plain callback, which the other driver tests replace by a receiver.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "vectorizer/passes/cad_driver_fixture.h"
#include "vectorizer/passes/junctions_fixture.h"
#include "vectorizer/store/error_report.h"

namespace tw::vr::testing {
namespace {

using vrdraw::Picture;

// One horizontal bar, so that the passes run on a database of its own.
TPicture* OneBar() {
    TPicture* p = vrdraw::Blank(200, 100);
    vrdraw::Bar(p, 20, 50, 180, 50, 3);
    return p;
}

class CadDriverChecks : public JuncTest {
protected:
    VrCadRun Run() {
        VrCadRun run;
        run.config = &config_;
        return run;
    }

    // Runs build on the driver's database (its first object current) after
    // the named pass.
    static VrPassObserver InjectAfter(const char* pass, std::function<void()> build) {
        return [pass, build](const char* name, VrDatabase* db) {
            if (std::string(name) != pass) return;
            VrStoreSaver saved;
            V_Set_object_list(db->objects);
            V_Set_current_object(db->objects);
            build();
        };
    }

    VrConfig config_ = MakeConfig();
};

// Alignment promotion lists at most 1024 composed links at a junction; one
// more is an internal failure, which ends the run with 24, not 27.
TEST_F(CadDriverChecks, TooManyComposedLinksAtAJunctionEndTheRunWith24) {
    struct Case {
        int links;
        int status;
        bool overflow;
    } cases[] = {{1025, R2V_FAILED, true}, {1024, R2V_OK, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.links);
        std::filesystem::remove(folder_ + "/osr.err");
        Picture img(OneBar());
        VrCadRun run = Run();
        run.after_pass = InjectAfter("spatial desegmentation", [&] {
            VrRecord* j = Blob(300, 300);
            VrRecord* owner = V_Create_record(VR_LINE_DS);
            owner->start = j;
            V_Link_record(owner);
            for (int i = 0; i < c.links; ++i) {
                VrRecord* l = Link(VR_LINE, j, nullptr, 300, 300, 310, 320 + i % 50);
                l->owners[0] = owner;
                vrSetOwnership(l, 1);
            }
        });
        const CadRun r = RunCad(img.p, run);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(LogText().find("promote alignments line list overflow") != std::string::npos, c.overflow)
            << LogText();
        if (c.overflow) {
            EXPECT_TRUE(r.records.empty());
        }
    }
}

// The driver's composed-segments switch: a split owner with its three pieces
// and an ordinary line, added after junction processing, come out as the
// owner and the line (1) or as the three pieces and the line (0).
TEST_F(CadDriverChecks, ComposedSegmentsSwitchPicksOwnerOrPieces) {
    for (int composed = 0; composed < 2; ++composed) {
        SCOPED_TRACE(composed);
        Picture img(OneBar());
        VrCadRun run = Run();
        run.after_pass = InjectAfter("junction processing", [&] {
            VrRecord* a = XBlob(300, 300);
            VrRecord* b = XBlob(390, 300);
            VrRecord* owner = XLine(a, b, 300, 300, 390, 300, 10, 90, VR_LINE_DS);
            for (int i = 0; i < 3; ++i) {
                VrRecord* piece = XLine(nullptr, nullptr, 300 + 30 * i, 300, 330 + 30 * i, 300, 10, 30);
                piece->owners[0] = owner;
                vrSetOwnership(piece, 1);
            }
            XLine(a, nullptr, 300, 300, 300, 350, 10, 50);
        });
        VrCadParams params;
        params.composed_segments = composed;
        const CadRun r = RunCad(img.p, run, params);
        ASSERT_EQ(r.status, R2V_OK);
        std::vector<std::vector<std::int32_t>> added;
        int bar = 0;
        for (const VecRecord& rec : r.records) {
            EXPECT_EQ(rec.code, 1);
            if (rec.payload[0] >= P(290)) {
                added.push_back(rec.payload);
            } else {
                ++bar;
            }
        }
        EXPECT_EQ(bar, 1);  // the drawn bar is not affected either way
        std::sort(added.begin(), added.end());
        std::vector<std::vector<std::int32_t>> expected;
        if (composed) {
            expected = {{P(300), P(300), P(300), P(350), 2048}, {P(300), P(300), P(390), P(300), 2048}};
        } else {
            expected = {{P(300), P(300), P(300), P(350), 2048},
                        {P(300), P(300), P(330), P(300), 2048},
                        {P(330), P(300), P(360), P(300), 2048},
                        {P(360), P(300), P(390), P(300), 2048}};
        }
        EXPECT_EQ(added, expected);
    }
}

// A fatal report from inside the object pipeline, at its n-th progress
// report, while grabbed objects wait and the database is half built: code 6
// gives 27, any other 24, and the next run gives the clean run's records
// (under ASan, with nothing left behind).
int g_reports = 0;
int g_fail_at = 0;
int g_fail_code = 0;
void FailAtReport(int percent) {
    if (percent > 90 || ++g_reports != g_fail_at) return;  // the passes report 91 on
    if (g_fail_code == VR_ERR_NO_MEMORY) vrReportError("SOURCE\\test", 1, 6, VR_ERR_NO_MEMORY, "injected");
    Err_Rtn("injected", 58);
}

TEST_F(CadDriverChecks, FatalReportInsideThePipelineUnwindsTheRun) {
    // Separate objects, so that the pipeline reports between them.
    TPicture* p = vrdraw::Blank(300, 240);
    for (int i = 0; i < 8; ++i) vrdraw::Bar(p, 20, 20 + 12 * i, 120 + 10 * i, 20 + 12 * i, 3);
    vrdraw::Ring(p, 200, 160, 50, 3);
    vrdraw::Bar(p, 20, 200, 120, 230, 2);
    Picture img(p);
    g_reports = 0;
    g_fail_at = 0;
    r2vSetProgressCallback(FailAtReport);
    const CadRun clean = RunCad(img.p, Run());
    const int in_pipeline = g_reports;
    r2vSetProgressCallback(nullptr);
    ASSERT_EQ(clean.status, R2V_OK);
    ASSERT_GE(in_pipeline, 4);
    struct Case {
        int code;
        int status;
    } cases[] = {{VR_ERR_INVALID, R2V_FAILED}, {VR_ERR_NO_MEMORY, R2V_NO_MEMORY}};
    for (const Case& c : cases) {
        for (int at : {1, in_pipeline / 2, in_pipeline - 1}) {
            SCOPED_TRACE(::testing::Message() << "code " << c.code << " at report " << at);
            g_reports = 0;
            g_fail_at = at;
            g_fail_code = c.code;
            r2vSetProgressCallback(FailAtReport);
            const CadRun failed = RunCad(img.p, Run());
            r2vSetProgressCallback(nullptr);
            EXPECT_EQ(failed.status, c.status);
            EXPECT_TRUE(failed.records.empty());
            EXPECT_EQ(RunCad(img.p, Run()).records, clean.records);
        }
    }
}

std::vector<std::int32_t> g_codes;
int Collect(std::int32_t code, const void*) {
    g_codes.push_back(code);
    return 0;
}

// rastCadConvert with the caller's function: nothing to convert and noise
// alone never call it; a bar calls it once, with a line.
TEST(CadDriverEntry, CallerFunctionIsCalledOnlyForRecords) {
    VrConfig config;
    config.log_folder = MakeScratchFolder();
    config.error_stream = [](std::string_view) {};
    config.debug_sink = [](std::string_view) {};
    const VrConfig installed = vrInstalledConfig();
    vrInstallConfig(config);
    struct Case {
        const char* name;
        std::function<void(TPicture*)> draw;
        int status;
        std::vector<std::int32_t> codes;
    } cases[] = {
        {"blank", [](TPicture*) {}, R2V_NOTHING, {}},
        {"noise",
         [](TPicture* p) {
             for (int i = 0; i < 5; ++i) vrdraw::Bar(p, 10 + 15 * i, 20, 12 + 15 * i, 20, 2);
         },
         R2V_OK,
         {}},
        {"bar", [](TPicture* p) { vrdraw::Bar(p, 10, 50, 90, 50, 3); }, R2V_OK, {1}},
    };
    gPgon rectify = ProgramRectify();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture img(vrdraw::Blank(100, 100));
        c.draw(img.p);
        g_codes.clear();
        EXPECT_EQ(rastCadConvert(img.p, 5, 1, 5, 1, 1, 1, Collect, &rectify, 0, 0, 0, 50), c.status);
        EXPECT_EQ(g_codes, c.codes);
    }
    vrInstallConfig(installed);
    std::filesystem::remove_all(config.log_folder);
}

}  // namespace
}  // namespace tw::vr::testing
