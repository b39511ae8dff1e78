// The object pipeline on kit images: noise and small objects, progress,
// shapes drawn with the kit, recovery after allocation failures, the
// width classes and vrtool.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string>

#include "platform/rasterkit/rasterkit.h"
#include "vectorizer/stages/analyser.h"
#include "vectorizer/stages/centre_line.h"
#include "vectorizer/stages/frame.h"
#include "vectorizer/stages/grabber.h"
#include "vectorizer/stages/internal/frame_rows.h"
#include "vectorizer/stages/object_pipeline.h"
#include "vectorizer/stages/thinning.h"
#include "vectorizer/stages/tracer.h"
#include "vectorizer/stages/vectorizers.h"
#include "vectorizer/stages/stages_fixture.h"
#include "vectorizer/store/context.h"
#include "vectorizer/store/error_report.h"
#include "vectorizer/store/recog_params.h"
#include "vectorizer/store/record_print.h"
#include "vectorizer/store/store.h"

extern char** environ;

namespace tw::vr {
namespace {

class Image {
public:
    Image(int rows, int columns) : p_(rastAllocImage(rows, columns)) { rastSetImageDPI(p_, 400, 400); }
    ~Image() { rastFreeImage(p_); }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    void Span(int row, int from, int to) { DrawSpanTPicture(p_, row, from, to, 1); }
    void Rect(int x0, int y0, int x1, int y1) {
        for (int y = y0; y <= y1; ++y) Span(y, x0, x1);
    }
    // Every pixel whose centre passes the test, over the box.
    void Fill(int x0, int y0, int x1, int y1, const std::function<bool(double, double)>& inside) {
        for (int y = y0; y <= y1; ++y) {
            int start = -1;
            for (int x = x0; x <= x1 + 1; ++x) {
                const bool in = x <= x1 && inside(x, y);
                if (in && start < 0) start = x;
                if (!in && start >= 0) {
                    Span(y, start, x - 1);
                    start = -1;
                }
            }
        }
    }
    const TPicture* get() const { return p_; }

private:
    TPicture* p_;
};

class R2vTest : public ::testing::Test {
protected:
    R2vTest() : ctx_(Config()), scope_(ctx_), param_(vrCreateVrRecogParam(1)) { param_->small_max = 0; }
    ~R2vTest() override {
        vrFreeR2vResult(result_);
        vrR2vClearRecovery();
        vrFreeVrRecogParam(param_);
    }
    static VrConfig Config() {
        VrConfig c;
        c.log_folder = ::testing::TempDir();
        return c;
    }
    VrR2vResult* Run(const Image& image, bool map = false, const VrProgressHook& hook = {}) {
        vrFreeR2vResult(result_);
        vrR2vClearRecovery();
        result_ = map ? vrMapR2v(image.get(), *param_, hook) : vrCadR2v(image.get(), *param_, hook);
        return result_;
    }
    std::vector<VrRecord*> All(int type) {
        std::vector<VrRecord*> out;
        for (VrRecord* o = result_->main->objects; o; o = o->next)
            for (VrRecord* r = vrAsObject(o)->chains[type]; r; r = r->next) out.push_back(r);
        return out;
    }
    std::vector<VrRecord*> Links() {
        std::vector<VrRecord*> out;
        for (int t : {VR_LINE, VR_BENT_LINE, VR_ARC, VR_CIRCLE, VR_CURVE})
            for (VrRecord* r : All(t)) out.push_back(r);
        return out;
    }
    std::string Dump() { return vrFormatDatabase(result_->main); }

    // Fails the n-th allocation for n = 1, 2, ... until a run completes:
    // every failure reports out of memory and leaves no block and no
    // recovery state behind.
    void FailEachAllocationInTurn(const Image& image, bool map) {
        bool completed = false;
        for (long n = 1; n < 20000 && !completed; ++n) {
            vrFreeR2vResult(result_);
            result_ = nullptr;
            vrR2vClearRecovery();
            const std::size_t base = ctx_.heap.live_blocks();
            ctx_.heap.fail_allocation(n);
            const int code = vrRunGuarded([&] {
                result_ = map ? vrMapR2v(image.get(), *param_) : vrCadR2v(image.get(), *param_);
            });
            ctx_.heap.fail_allocation(0);
            if (code == 0) {
                completed = true;
                vrFreeR2vResult(result_);
                result_ = nullptr;
                vrR2vClearRecovery();
            } else {
                EXPECT_EQ(code, VR_ERR_NO_MEMORY) << n;
                const VrR2vRecovery& rec = vrR2vRecovery();
                EXPECT_TRUE(!rec.result && !rec.database && !rec.pending && !rec.current);
            }
            ASSERT_EQ(ctx_.heap.live_blocks(), base) << "failure at allocation " << n << (map ? " MAP" : " CAD");
        }
        EXPECT_TRUE(completed);
    }

    VrContext ctx_;
    VrContextScope scope_;
    vrRecogParam* param_;
    VrR2vResult* result_ = nullptr;
};

int ObjectCount(const VrDatabase* db) {
    int n = 0;
    for (const VrRecord* o = db->objects; o; o = o->next) ++n;
    return n;
}

TEST_F(R2vTest, NoiseIsSortedOut) {
    Image image(64, 64);
    image.Span(5, 5, 5);
    image.Span(5, 20, 20);
    image.Span(30, 40, 40);
    image.Rect(10, 40, 12, 42);
    VrR2vResult* r = Run(image);
    ASSERT_TRUE(r && r->main && r->small);
    EXPECT_EQ(r->main->objects, nullptr);
    EXPECT_EQ(r->small->objects, nullptr);
    EXPECT_EQ(r->main->kind, 1);
    EXPECT_EQ(r->main->cad_built, 1);
    EXPECT_EQ(vrR2vRecovery().result, r);  // stays registered for the driver's later passes

    image.Rect(30, 10, 34, 14);  // 5 x 5 survives
    r = Run(image);
    EXPECT_EQ(ObjectCount(r->main), 1);

    Image empty(32, 32);
    EXPECT_EQ(Run(empty), nullptr);
}

TEST_F(R2vTest, MapModeDatabases) {
    Image image(64, 64);
    image.Rect(10, 10, 50, 13);
    VrR2vResult* r = Run(image, true);
    ASSERT_TRUE(r && r->main);
    EXPECT_EQ(r->main->kind, 2);
    EXPECT_EQ(r->main->map_built, 1);
    EXPECT_EQ(r->main->cad_built, 0);
    EXPECT_EQ(ObjectCount(r->main), 1);
}

TEST_F(R2vTest, ProgressCountsPixelsInListOrder) {
    Image image(64, 64);
    image.Rect(5, 5, 14, 14);   // 100 pixels
    image.Rect(30, 5, 39, 34);  // 300 pixels
    std::vector<std::pair<double, double>> calls;
    Run(image, false, [&](double done, double total) { calls.push_back({done, total}); });
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[0] == std::make_pair(100.0, 400.0) || calls[0] == std::make_pair(300.0, 400.0));
    EXPECT_EQ(calls[1], std::make_pair(400.0, 400.0));
}

// The object search on grabbed lists.
TEST_F(R2vTest, ObjectSearchTable) {
    using stages_testing::FromArt;
    using stages_testing::Grab;
    // Objects of 1 pixel, 3 x 3, 6 x 2, 6 x 6 and 12 x 2 pixels.
    stages_testing::Pixels p = FromArt({"#...###......######", "....###......######", "....###.............", "",
                                        "######......############", "######......############", "######", "######",
                                        "######", "######"});
    struct Case {
        int noise_max, small_max, handling;
        int main, small_objects, kept;
    };
    const Case cases[] = {
        {0, 0, 2, 4, 0, 0},  // only the single pixel goes
        {3, 0, 2, 3, 0, 0},  // 3 x 3 is noise
        {3, 6, 2, 1, 2, 0},  // 6 x 6 and 6 x 2 to the small-object list
        {3, 6, 1, 1, 0, 2},  // ... or kept as raster
        {3, 6, 3, 1, 0, 0},  // ... or freed
        {0, 6, 0, 1, 0, 0},  // dropped in the first pass with the 3 x 3
    };
    for (const Case& c : cases) {
        VrGrabbedListPtr list = Grab(p);
        ASSERT_TRUE(list);
        ASSERT_EQ(list->object_count, 5);
        param_->noise_min = 0;
        param_->noise_max = static_cast<std::int16_t>(c.noise_max);
        param_->small_min = 0;
        param_->small_max = static_cast<std::int16_t>(c.small_max);
        param_->small_handling = static_cast<std::int16_t>(c.handling);
        VrObjectSearch* s = vrobjsch(list.get(), *param_);
        int main = 0, small = 0, kept = 0;
        for (VrGrabbedObject* o = list->first; o; o = o->next) ++main;
        for (VrGrabbedObject* o = s->small->first; o; o = o->next) ++small;
        for (VrGrabbedObject* o = s->small->kept_raster; o; o = o->next) ++kept;
        EXPECT_EQ(main, c.main) << c.noise_max << " " << c.small_max << " " << c.handling;
        EXPECT_EQ(list->object_count, main);
        EXPECT_EQ(small, c.small_objects);
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(s->small->object_count, small + kept);
        EXPECT_EQ(s->small->x2, list->x2);
        EXPECT_EQ(s->main, list.get());
        vrFreeGrabbedObjectList(s->small);
        V_Free(s);
    }
}

TEST_F(R2vTest, WidthClassNormalisation) {
    struct Case {
        std::vector<std::int32_t> in, out;
    };
    const Case cases[] = {
        {{30, 5, 5, 10, 2, 2, 32, 32, 99}, {2, 5, 10, 30, 32, -1, 32, 32, 99}},
        {{2, 2, 2, 2, 2, 2, 2, 2, 99}, {2, -1, 2, 2, 2, 2, 2, 2, 99}},
        {{8, 7, 6, 5, 4, 3, 2, 9, 99}, {2, 3, 4, 5, 6, 7, 8, 9, -1}},
        {{5, 0, 3, 3, 3, 3, 3, 3, 99}, {0, 0, 3, 3, 3, 3, 3, 3, 99}},  // copying stops at the first class not positive
    };
    for (const Case& c : cases) {
        std::vector<std::int32_t> a = c.in;
        EXPECT_EQ(vrNormalizeWidthClasses(a.data(), false), a.data());
        EXPECT_EQ(a, c.out);
    }
    for (bool map : {false, true}) {
        std::int32_t a[9] = {5, 10, -3, 20, 20, 20, 20, 20, 0};
        try {
            vrNormalizeWidthClasses(a, map);
            ADD_FAILURE() << "no report";
        } catch (const VrFatalError& e) {
            EXPECT_EQ(e.severity(), 6);
            EXPECT_EQ(e.code(), VR_ERR_INVALID);
            EXPECT_EQ(e.message(), map ? "vrMapR2v - Invalid Line Width" : "vrCadR2v - Invalid Line Width");
        }
        EXPECT_EQ(vrGetLastErrorCode(), 7);
    }
}

// A bar 200 x 5 px at any angle: one link record whose end points lie within
// 1 px of the bar's axis (the skeleton's tip at a slanted end runs into one
// corner; a free end is put on the fitted line), and so does its fit.
TEST_F(R2vTest, BarAtAnyAngleIsOneLink) {
    for (double deg = 0; deg < 180; deg += 1) {
        const double t = deg * M_PI / 180, ux = std::cos(t), uy = std::sin(t);
        const double cx = 160, cy = 160;
        auto off_axis = [&](double x, double y) { return std::abs(-(x - cx) * uy + (y - cy) * ux); };
        Image image(320, 320);
        image.Fill(0, 0, 319, 319, [&](double x, double y) {
            const double a = (x - cx) * ux + (y - cy) * uy;
            return std::abs(a) <= 100 && off_axis(x, y) <= 2.5;
        });
        Run(image);
        auto links = Links();
        ASSERT_EQ(links.size(), 1u) << deg << "\n" << Dump();
        const VrRecord* l = links[0];
        ASSERT_EQ(vrType(l), VR_LINE) << deg;
        const double dx = l->shape.dir.dx / 32767.0, dy = l->shape.dir.dy / 32767.0;
        for (auto [x, y] : {std::pair{vrX1(l), vrY1(l)}, std::pair{vrX2(l), vrY2(l)}}) {
            EXPECT_LE(off_axis(x, y), 1.0) << deg << " " << x << "," << y;
            const double along = (x - l->refx) * dx + (y - l->refy) * dy;
            EXPECT_LE(off_axis(l->refx + along * dx, l->refy + along * dy), 1.0) << deg;
            EXPECT_LE(std::abs((x - cx) * ux + (y - cy) * uy), 100.5) << deg;  // a pixel at the bar's end
        }
        EXPECT_GT(std::hypot(vrX2(l) - vrX1(l), vrY2(l) - vrY1(l)), 190) << deg;
    }
}

TEST_F(R2vTest, RingIsOneCircle) {
    Image image(200, 200);
    image.Fill(0, 0, 199, 199, [](double x, double y) {
        const double d = std::hypot(x - 100, y - 100);
        return d >= 58.5 && d <= 61.5;
    });
    Run(image);
    auto circles = All(VR_CIRCLE);
    ASSERT_EQ(circles.size(), 1u) << Dump();
    EXPECT_EQ(Links().size(), 1u) << Dump();
    EXPECT_NEAR(circles[0]->refx, 100, 1);
    EXPECT_NEAR(circles[0]->refy, 100, 1);
    EXPECT_NEAR(circles[0]->shape.radius, 60, 1);
}

// A filled dot of radius 8: no link record and one blob with one shape,
// centred within 1 px of the dot.
TEST_F(R2vTest, FilledDotIsOneBlobWithOneShape) {
    Image image(64, 64);
    image.Fill(0, 0, 63, 63, [](double x, double y) { return std::hypot(x - 30, y - 33) <= 8; });
    Run(image);
    EXPECT_TRUE(Links().empty()) << Dump();
    auto blobs = All(VR_BLOB);
    ASSERT_EQ(blobs.size(), 1u) << Dump();
    ASSERT_TRUE(blobs[0]->shapes) << Dump();
    EXPECT_EQ(blobs[0]->shapes->next, nullptr);
    EXPECT_NEAR(blobs[0]->cx, 30, 1);
    EXPECT_NEAR(blobs[0]->cy, 33, 1);
}

// A drawing with lines, a circle, a dot and a thick junction.
void DrawFixture(Image& image) {
    image.Rect(10, 10, 70, 12);
    image.Rect(40, 10, 42, 50);
    image.Fill(0, 0, 127, 127, [](double x, double y) {
        const double d = std::hypot(x - 100, y - 40);
        return (d >= 14.5 && d <= 16.5) || std::hypot(x - 20, y - 70) <= 6;
    });
    image.Rect(60, 90, 100, 92);
    image.Rect(75, 84, 85, 98);
}

TEST_F(R2vTest, SameImageSameDatabases) {
    Image image(128, 128);
    DrawFixture(image);
    Run(image);
    const std::string first = Dump();
    EXPECT_NE(first.find("CIRCLE"), std::string::npos) << first;
    for (bool map : {false, true}) {
        Run(image, map);
        const std::string a = Dump();
        Run(image, map);
        EXPECT_EQ(Dump(), a);
        if (!map) {
            EXPECT_EQ(a, first);
        }
    }
}

TEST_F(R2vTest, AllocationFailuresLeaveNothingBehind) {
    Image image(128, 128);
    DrawFixture(image);
    for (bool map : {false, true}) FailEachAllocationInTurn(image, map);
}

// Specks of up to a few dozen pixels, in runs broken now and then by a
// larger shape: the pipeline may take runs of small objects through the
// stages together, which must give the records of one object at a time.
void DrawSpecks(Image& image, unsigned seed) {
    std::mt19937 rng(seed);
    for (int cy = 0; cy < 12; ++cy)
        for (int cx = 0; cx < 12; ++cx) {
            const int x0 = 4 + 16 * cx, y0 = 4 + 16 * cy;
            if (rng() % 9 == 0) {
                image.Rect(x0, y0, x0 + 10, y0 + 3 + static_cast<int>(rng() % 6));
                continue;
            }
            const int w = 1 + static_cast<int>(rng() % 8), h = 1 + static_cast<int>(rng() % 8);
            for (int y = y0; y < y0 + h; ++y)
                for (int x = x0; x < x0 + w; ++x)
                    if (rng() % 4) image.Span(y, x, x);
        }
}

class SpeckTest : public R2vTest {
protected:
    // The main database made by hand, every object through the whole stage
    // chain before the next one starts.
    std::string OneAtATime(const Image& image, bool map) {
        const VrGrabDrop noise = vrSearchNoise(*param_);
        VrGrabbedListPtr list = vrGrabObjectsFromImage(image.get(), &noise);
        VrObjectSearch* search = vrobjsch(list.get(), *param_);
        VrDatabase* db = vrCreateVrDatabaseHandle();
        for (VrGrabbedObject* o = list->first; o;) {
            VrGrabbedObject* next = o->next;
            o->next = o->prev = nullptr;
            VrFramePtr frame = VrFrameCreator(*o);
            vrFreeGrabbedObject(o);
            VrTraceGraphPtr graph;
            {
                const frame_rows::Vouch vouch(frame.get());
                graph = VrTracer(VrThinning(vrConnect(vrCenterLocate(VrDistTransform(std::move(frame))))));
            }
            if (graph) VrAnalyzer(graph.get(), *param_);
            vrLinkObject(map ? vrMapVectorizer(std::move(graph), *param_) : vrCadVectorizer(std::move(graph), *param_), db);
            o = next;
        }
        list->first = nullptr;
        vrFreeGrabbedObjectList(search->small);
        V_Free(search);
        std::string out = vrFormatDatabase(db);
        vrFreeDatabase(db);
        return out;
    }
};

TEST_F(SpeckTest, SpecksGiveTheRecordsOfOneObjectAtATime) {
    for (unsigned seed : {1u, 2u, 3u}) {
        Image image(200, 200);
        DrawSpecks(image, seed);
        for (bool map : {false, true}) {
            const std::string expected = OneAtATime(image, map);
            Run(image, map);
            ASSERT_TRUE(result_ && result_->main);
            EXPECT_GT(ObjectCount(result_->main), 60) << seed;
            EXPECT_EQ(Dump(), expected) << "seed " << seed << (map ? " MAP" : " CAD");
        }
    }
}

TEST_F(SpeckTest, FailuresAmongSpecksLeaveNothingBehind) {
    Image image(200, 200);
    DrawSpecks(image, 4);
    std::vector<std::pair<double, double>> calls;
    Run(image, false, [&](double done, double total) { calls.push_back({done, total}); });
    ASSERT_FALSE(calls.empty());
    for (std::size_t i = 1; i < calls.size(); ++i) EXPECT_LT(calls[i - 1].first, calls[i].first);
    EXPECT_EQ(calls.back().first, calls.back().second);
    FailEachAllocationInTurn(image, false);
}

// Runs vrtool with the arguments; its exit status and standard output (and
// its standard error into *err when given).
std::pair<int, std::vector<std::string>> RunVrtool(const std::filesystem::path& tool, std::vector<std::string> args,
                                                   std::string* err = nullptr) {
    // Per process: the runner starts the tests that call vrtool side by side.
    const std::string stem = ::testing::TempDir() + "vrtool_" + std::to_string(getpid());
    const std::string out_path = stem + "_out.txt";
    const std::string err_path = stem + "_err.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string t = tool.string();
    std::vector<char*> argv{t.data()};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    int status = -1;
    if (posix_spawn(&pid, t.c_str(), &actions, nullptr, argv.data(), environ) == 0 && waitpid(pid, &status, 0) == pid &&
        WIFEXITED(status))
        status = WEXITSTATUS(status);
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream in(out_path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (err) {
        std::ifstream e(err_path);
        err->assign(std::istreambuf_iterator<char>(e), {});
    }
    std::remove(out_path.c_str());
    std::remove(err_path.c_str());
    return {status, lines};
}

// A little-endian TIFF of 16 x 16 1-bit pixels, uncompressed, in one strip of
// 32 bytes at strip_offset, followed by the data bytes given.
std::string SmallTiff(std::uint32_t strip_offset, const std::string& data) {
    std::string t("II*\0\x08\0\0\0", 8);
    auto put16 = [&](unsigned v) { t += {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)}; };
    auto put32 = [&](std::uint32_t v) {
        put16(v & 0xffff);
        put16(v >> 16);
    };
    const struct {
        unsigned tag, type;
        std::uint32_t value;
    } entries[] = {{256, 3, 16}, {257, 3, 16}, {258, 3, 1}, {259, 3, 1}, {262, 3, 0},
                   {273, 4, strip_offset}, {278, 3, 16}, {279, 4, 32}};
    put16(std::size(entries));
    for (const auto& e : entries) {
        put16(e.tag);
        put16(e.type);
        put32(1);
        put32(e.value);  // a short sits in the low half
    }
    put32(0);
    return t + data;
}

// A TIFF whose strip lies past the end of the file, or is cut short: the kit
// returns what it could read with error 11, and vrtool refuses it in every
// mode with a message and status 2 instead of converting a wrong picture.
TEST_F(R2vTest, VrtoolRefusesDamagedImageData) {
    const std::filesystem::path tool = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "vrtool";
    if (!std::filesystem::exists(tool)) GTEST_SKIP() << "vrtool not built";
    const std::size_t header = SmallTiff(0, "").size();
    const struct {
        const char* name;
        std::string bytes;
    } files[] = {{"strip past the end", SmallTiff(4096, "")},
                 {"strip cut short", SmallTiff(static_cast<std::uint32_t>(header), std::string(10, '\xff'))}};
    for (const auto& f : files) {
        const std::string path = ::testing::TempDir() + "vrtool_damaged_" + std::to_string(getpid()) + ".tif";
        std::ofstream(path, std::ios::binary) << f.bytes;
        for (const char* mode : {"", "--map", "--cad", "--contour"}) {
            SCOPED_TRACE(::testing::Message() << f.name << " " << mode);
            std::vector<std::string> args{path};
            if (*mode) args.insert(args.begin(), mode);
            std::string err;
            const auto [status, lines] = RunVrtool(tool, args, &err);
            EXPECT_EQ(status, 2);
            EXPECT_TRUE(lines.empty());
            EXPECT_NE(err.find("damaged image data"), std::string::npos) << err;
        }
        std::remove(path.c_str());
    }
}

// vrtool on two bars: per object one OBJECT line, two end blobs and one line
// along the bar's axis.
TEST_F(R2vTest, VrtoolPrintsRecords) {
    const std::filesystem::path tool = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "vrtool";
    if (!std::filesystem::exists(tool)) GTEST_SKIP() << "vrtool not built";
    const std::string tif = (std::filesystem::path(TW_TEST_DATA_DIR) / "vectorizer" / "bars.tif").string();
    for (bool map : {false, true}) {
        auto [status, lines] = RunVrtool(tool, map ? std::vector<std::string>{"--map", tif} : std::vector<std::string>{tif});
        EXPECT_EQ(status, 0);
        int objects = 0, blobs = 0;
        std::vector<std::vector<int>> line_records;
        for (const std::string& l : lines) {
            std::istringstream in(l);
            std::string kind;
            in >> kind;
            std::vector<int> v;
            for (int x; in >> x;) v.push_back(x);
            if (kind == "OBJECT") ++objects;
            if (kind == "BLOB") ++blobs;
            if (kind == "LINE") line_records.push_back(v);
            EXPECT_TRUE(kind == "OBJECT" || kind == "BLOB" || kind == "LINE") << l;
        }
        EXPECT_EQ(objects, 2);
        EXPECT_EQ(blobs, 4);
        ASSERT_EQ(line_records.size(), 2u);
        for (const auto& v : line_records) {
            ASSERT_EQ(v.size(), 6u);
            if (v[1] < 20) {  // the horizontal bar, axis row 11.5, columns 10-69
                EXPECT_LE(std::abs(v[1] * 2 - 23), 3);
                EXPECT_LE(std::abs(v[3] * 2 - 23), 3);
                EXPECT_LE(std::min(v[0], v[2]), 14);
                EXPECT_GE(std::max(v[0], v[2]), 65);
            } else {  // the vertical bar, axis column 21.5, rows 20-35
                EXPECT_LE(std::abs(v[0] * 2 - 43), 3);
                EXPECT_LE(std::abs(v[2] * 2 - 43), 3);
                EXPECT_GE(std::max(v[1], v[3]), 31);
            }
        }
    }
    EXPECT_EQ(RunVrtool(tool, {}).first, 1);
    EXPECT_EQ(RunVrtool(tool, {::testing::TempDir() + "no-such-file.tif"}).first, 2);
    EXPECT_EQ(RunVrtool(tool, {(std::filesystem::path(TW_TEST_DATA_DIR) / "vectorizer" / "README.md").string()}).first, 2);
}

}  // namespace
}  // namespace tw::vr
