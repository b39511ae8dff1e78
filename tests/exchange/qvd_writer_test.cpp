#include "exchange/qvd_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "dxf_fixture.h"
#include "exchange/cnv_params.h"
#include "platform/cadwriter/cadwriter.h"

namespace tw::exchange {
namespace {

namespace fs = std::filesystem;
using testing::Add;

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// One record per call: the entry number and what the tests look at.
struct Call {
    Call(int o, std::vector<double> n = {}, std::string t = {}, int c = 0, int l = 0)
        : ordinal(o), nums(std::move(n)), text(std::move(t)), colour(c), layer(l) {}
    int ordinal = 0;
    std::vector<double> nums;
    std::string text;
    int colour = 0;
    int layer = 0;
};

class Recorder : public cadwriter::QvdLibrary {
public:
    std::vector<Call> calls;
    int failOrdinal = 0;  // this entry refuses
    bool Rec(Call c) {
        const int o = c.ordinal;
        calls.push_back(std::move(c));
        return o != failOrdinal;
    }
    bool Begin() override { return Rec({1}); }
    bool SetScale(double s) override { return Rec({14, {s}}); }
    bool SetCreated(int y, int m, int d) override { return Rec({10, {double(y), double(m), double(d)}}); }
    bool SetUpdated(int y, int m, int d) override { return Rec({11, {double(y), double(m), double(d)}}); }
    bool DefineLayer(std::uint16_t i, const char* n, int mode) override { return Rec({12, {double(i), double(mode)}, n}); }
    bool SetCurrentLayer(int i) override { return Rec({13, {double(i)}}); }
    bool BeginGroup(const double* b, std::string n) override { return Rec({15, {b[0], b[1]}, n}); }
    bool EndGroup() override { return Rec({16}); }
    bool Line(const double* a, const double* b, std::uint8_t, std::uint8_t c, std::uint16_t l) override {
        return Rec({2, {a[0], a[1], b[0], b[1]}, "", c, l});
    }
    bool Circle(const double* c, double r, std::uint8_t, std::uint8_t co, std::uint16_t l) override {
        return Rec({3, {c[0], c[1], r}, "", co, l});
    }
    bool Arc(const double* c, double r, const double*, const double*, std::uint8_t, std::uint8_t co,
             std::uint16_t l) override {
        return Rec({4, {c[0], c[1], r}, "", co, l});
    }
    bool Text(const double* p, const char* t, const double* rec, std::uint8_t c, std::uint16_t l) override {
        Call call{5, {p[0], p[1]}, t, c, l};
        call.nums.insert(call.nums.end(), rec, rec + 9);
        return Rec(call);
    }
    bool Ellipse(const double* c, double a, double b, double ang, std::uint8_t, std::uint8_t co,
                 std::uint16_t l) override {
        return Rec({17, {c[0], c[1], a, b, ang}, "", co, l});
    }
    bool EllipticArc(const double* c, double a, double b, double ang, const double*, const double*, std::uint8_t,
                     std::uint8_t co, std::uint16_t l) override {
        return Rec({18, {c[0], c[1], a, b, ang}, "", co, l});
    }
    bool Image(const double*, const char* path, double, int, int) override { return Rec({6, {}, path}); }
    bool WriteDrawing(const char* path, int) override {
        if (failOrdinal == 7) return Rec({7, {}, path});
        std::ofstream(path) << "new";
        return Rec({7, {}, path});
    }
    bool End() override { return Rec({8}); }

    std::vector<int> Ordinals() const {
        std::vector<int> o;
        for (const Call& c : calls) o.push_back(c.ordinal);
        return o;
    }
    std::vector<Call> Of(int ordinal) const {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.ordinal == ordinal) out.push_back(c);
        return out;
    }
};

class QvdWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetCnvParams();
        dir_ = fs::temp_directory_path() / ("tw_qvd_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        path_ = (dir_ / "TMP1234.tmp").string();
        std::ofstream(path_) << "";
    }
    void TearDown() override {
        fs::remove_all(dir_);
        ResetCnvParams();
    }
    bool Write(CElemList& list, int raster = 0) {
        CQvdWriter w(&rec_);
        w.SetLayerCount(3);
        w.SetActiveLayer(1);
        return w.WriteQvdFile(testing::FixtureLayers(), &list, 297, 210, path_, raster);
    }
    CElemLine* Line(CElemList& list, int layer = 0, int colour = 0) {
        auto l = std::make_unique<CElemLine>();
        l->m_start = {1, 2};
        l->m_end = {3, 4};
        return Add(list, std::move(l), layer, colour);
    }
    Recorder rec_;
    fs::path dir_;
    std::string path_;
};

TEST_F(QvdWriterTest, CallsComeInTheLibrarysOrderAndTheFileTakesThePath) {
    CnvParams().CNVTYPE = 1;
    CElemList list;
    Line(list);
    ASSERT_TRUE(Write(list));
    EXPECT_EQ(rec_.Ordinals(), (std::vector<int>{1, 14, 10, 11, 12, 12, 12, 13, 2, 7, 8}));
    EXPECT_EQ(rec_.Of(13)[0].nums[0], 1);  // the active layer
    EXPECT_EQ(rec_.Of(7)[0].text, (dir_ / "TMP1234.qvd").string());
    EXPECT_EQ(Slurp(path_), "new");
    EXPECT_FALSE(fs::exists(dir_ / "TMP1234.qvd"));
    // Mapped point: y from the sheet's bottom, unscaled.
    EXPECT_EQ(rec_.Of(2)[0].nums, (std::vector<double>{1, 208, 3, 206}));
}

TEST_F(QvdWriterTest, AttributesFollowTheSplitMode) {
    struct Case {
        int cnvtype;
        int colourIndex;
        int expectLineColour, expectLineLayer, expectArrowLayer, expectTextLayer;
    };
    // Colour index 6 is colour number 4, passed as 5; kind split: arrow 5, text 4.
    for (const Case& c : {Case{1, 6, 5, 2, 2, 2}, Case{2, 6, 1, 1, 5, 4}, Case{0, 8, 4, 1, 1, 1}}) {
        SCOPED_TRACE(c.cnvtype);
        CnvParams().CNVTYPE = c.cnvtype;
        rec_.calls.clear();
        CElemList list;
        Line(list, 1, c.colourIndex);
        auto arrow = std::make_unique<CElemArrow>();
        Add(list, std::move(arrow), 1, c.colourIndex);
        auto text = std::make_unique<CElemText>();
        text->m_text = "A";
        text->m_textWidth = 1;
        Add(list, std::move(text), 1, c.colourIndex);
        ASSERT_TRUE(Write(list));
        const auto lines = rec_.Of(2);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0].colour, c.expectLineColour);
        EXPECT_EQ(lines[0].layer, c.expectLineLayer);
        EXPECT_EQ(lines[1].layer, c.expectArrowLayer);
        EXPECT_EQ(rec_.Of(5)[0].layer, c.expectTextLayer);
    }
    CnvParams().CNVTYPE = 2;
    rec_.calls.clear();
    CElemList list;
    ASSERT_TRUE(Write(list));
    const auto kinds = rec_.Of(12);
    ASSERT_EQ(kinds.size(), 9u);
    EXPECT_EQ(kinds[3].text, "TEXT");
    EXPECT_EQ(kinds[4].text, "ARROW");
}

TEST_F(QvdWriterTest, PolylinesGiveOneLinePerSegment) {
    CElemList list;
    for (int open : {0, 1}) {
        auto p = std::make_unique<CElemPoly>();
        p->m_pts = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
        p->m_open = open;
        Add(list, std::move(p));
    }
    ASSERT_TRUE(Write(list));
    const auto lines = rec_.Of(2);
    ASSERT_EQ(lines.size(), 7u);  // closed 4, open 3
    EXPECT_EQ(lines[3].nums, (std::vector<double>{0, 200, 0, 210}));  // the closing segment
}

TEST_F(QvdWriterTest, GroupsBecomeBlocksWithOutblock) {
    CnvParams().OUTBLOCK = 1;
    CElemList list;
    Line(list)->SetGroupHead();
    Line(list)->SetGroupMember();
    Line(list)->SetGroupHead();
    Line(list)->SetGroupMember();
    Line(list);
    ASSERT_TRUE(Write(list));
    std::vector<int> body;
    for (int o : rec_.Ordinals())
        if (o == 15 || o == 16 || o == 2) body.push_back(o);
    EXPECT_EQ(body, (std::vector<int>{15, 2, 2, 16, 15, 2, 2, 16, 2}));
    EXPECT_EQ(rec_.Of(15)[0].text, "Group0");
    EXPECT_EQ(rec_.Of(15)[1].text, "Group1");
    EXPECT_EQ(rec_.Of(15)[0].nums, (std::vector<double>{1, 206}));  // (x1, H - y2)

    // Without the option groups are plain entities.
    CnvParams().OUTBLOCK = 0;
    rec_.calls.clear();
    ASSERT_TRUE(Write(list));
    EXPECT_TRUE(rec_.Of(15).empty());
    EXPECT_TRUE(rec_.Of(16).empty());
}

TEST_F(QvdWriterTest, TextsPassTheirRecordAndInnerBreaksAsFileSeparators) {
    CElemList list;
    auto t = std::make_unique<CElemText>();
    t->m_text = "ABC";
    t->m_textWidth = 15;
    t->m_height = 5;
    t->m_pos = {10, 20};
    Add(list, std::move(t));
    auto two = std::make_unique<CElemText>();
    two->m_text = "AB\r\nCD\r\n";
    two->m_textWidth = 4;
    two->m_height = 2;
    Add(list, std::move(two));
    ASSERT_TRUE(Write(list));
    const auto texts = rec_.Of(5);
    ASSERT_EQ(texts.size(), 2u);
    const std::vector<double>& n = texts[0].nums;
    ASSERT_EQ(n.size(), 11u);
    const std::vector<double> expected = {10, 190, 1, -0.0, 5, 3.6, 1.4, 1.4, kPi / 2, 0, 0};
    for (std::size_t i = 0; i < n.size(); ++i) EXPECT_NEAR(n[i], expected[i], 1e-12) << i;
    EXPECT_TRUE(std::signbit(n[3]));
    EXPECT_EQ(texts[0].text, "ABC");
    EXPECT_EQ(texts[1].text, "AB\x1CnCD");
    EXPECT_DOUBLE_EQ(texts[1].nums[4], 2.0);  // width 4 over the 2 bytes of the longest line
}

TEST_F(QvdWriterTest, ScaleAppliesToPointsAndRadiiOnly) {
    CElemList list;
    auto c = std::make_unique<CElemCirc>();
    c->m_center = {10, 10};
    c->m_radius = 2;
    Add(list, std::move(c));
    CQvdWriter w(&rec_);
    w.SetDrawingScale(1, 2);
    w.SetLayerCount(1);
    ASSERT_TRUE(w.WriteQvdFile(testing::FixtureLayers(), &list, 297, 210, path_, 0));
    EXPECT_EQ(rec_.Of(14)[0].nums[0], 2.0);
    EXPECT_EQ(rec_.Of(3)[0].nums, (std::vector<double>{20, 400, 4}));
}

TEST_F(QvdWriterTest, RasterFlagPassesTheTiffBesideThePathAndDeletesIt) {
    const fs::path tiff = dir_ / "TMP1234.tif";
    std::ofstream(tiff) << "tiff";
    CElemList list;
    ASSERT_TRUE(Write(list, 0));
    EXPECT_TRUE(rec_.Of(6).empty());
    EXPECT_TRUE(fs::exists(tiff));  // untouched without the flag
    rec_.calls.clear();
    ASSERT_TRUE(Write(list, 1));
    ASSERT_EQ(rec_.Of(6).size(), 1u);
    EXPECT_EQ(rec_.Of(6)[0].text, tiff.string());
    EXPECT_FALSE(fs::exists(tiff));
}

TEST_F(QvdWriterTest, AFailingWriterLeavesThePathAsItWas) {
    CElemList list;
    Line(list);
    for (int ordinal : {1, 12, 2, 7}) {
        SCOPED_TRACE(ordinal);
        std::ofstream(path_) << "old";
        rec_.calls.clear();
        rec_.failOrdinal = ordinal;
        EXPECT_FALSE(Write(list));
        EXPECT_EQ(Slurp(path_), "old");
        EXPECT_FALSE(fs::exists(dir_ / "TMP1234.qvd"));
        EXPECT_EQ(rec_.Ordinals().back(), 8);  // the library is always ended
    }
}

TEST_F(QvdWriterTest, TheTextWriterWritesThroughTheExport) {
    CElemList list;
    Line(list);
    CQvdWriter w;
    w.SetLayerCount(3);
    ASSERT_TRUE(w.WriteQvdFile(testing::FixtureLayers(), &list, 297, 210, path_, 0));
    const std::string text = Slurp(path_);
    EXPECT_EQ(text.rfind("QVDTEXT 1\n1 begin\n14 scale 1\n", 0), 0u);
    EXPECT_NE(text.find("\n2 line 1 208 3 206 1 1 1\n"), std::string::npos);
    EXPECT_NE(text.find("\nEND 7\n"), std::string::npos);
}

}  // namespace
}  // namespace tw::exchange
