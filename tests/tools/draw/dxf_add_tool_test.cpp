// The DXF insertion tool through the tool manager, with the file choice and
// dialog 373 answered by the modal runner: placement, rotation and scale,
// arcs, texts, polyline bulges, line types, one undo record a pick, the
// right-click dialog, a file that cannot be read, and the round trip of
// files our DXF writer made.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "dialogs/dxf_add_dialogs.h"
#include "entities/contour_search.h"
#include "entities/elem_basic.h"
#include "entities/elem_list.h"
#include "entities/elem_list_testing.h"
#include "entities/elem_poly.h"
#include "entities/elem_text.h"
#include "entities/font_table.h"
#include "exchange/cnv_params.h"
#include "exchange/dxf_import.h"
#include "exchange/dxf_writer.h"
#include "platform/fileio/file.h"
#include "settings/settings.h"
#include "support/dxf_text.h"
#include "support/modal_runner.h"
#include "tools/draw/draw_tools.h"
#include "tools/draw/dxf_add_tool.h"
#include "tools/manager_fixture.h"

namespace tw::tools::testing {
namespace {

using tw::testing::DxfFile;
using tw::testing::Pairs;
using tw::testing::Section;
using tw::testing::ScopedModalRunner;

// What the user does in the file choice.
struct Choice {
    std::string path;
    double rotation = 0;
    double scale = 1;
    bool adjust = false;
    bool cancel = false;
};

class DxfAddTest : public ManagerTest {
public:
    void SetUp() override {
        ManagerTest::SetUp();
        OpenSheet();
        Manager();
        RegisterDrawTools();
        char tmpl[] = "/tmp/tw_dxfadd_XXXXXX";
        dir_ = ::mkdtemp(tmpl);
    }
    void TearDown() override {
        exchange::DxfReleaseDatabase();
        factory_testing::ResetRegistrations();
        std::filesystem::remove_all(dir_);
        ManagerTest::TearDown();
    }
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // The runner's answers: the file choices in turn, then dialog 373's.
    int Act(ui::Dialog& d) {
        if (d.objectName() == "376") {
            ++choices;
            if (choices_.empty() || choices_.front().cancel) {
                if (!choices_.empty()) choices_.erase(choices_.begin());
                return ui::Dialog::kCancel;
            }
            const Choice c = choices_.front();
            choices_.erase(choices_.begin());
            d.findChild<QLineEdit*>("1152")->setText(QString::fromStdString(c.path));
            d.findChild<QLineEdit*>("3231")->setText(QString::number(c.rotation, 'g', 17));
            d.findChild<QLineEdit*>("3249")->setText(QString::number(c.scale, 'g', 17));
            d.findChild<QCheckBox*>("3250")->setChecked(c.adjust);
            return ScopedModalRunner::PressOk(d);
        }
        EXPECT_EQ(d.objectName(), "373");
        ++params;
        const auto script = params_.empty() ? std::function<int(ui::Dialog&)>() : params_.front();
        if (!params_.empty()) params_.erase(params_.begin());
        return script ? script(d) : ui::Dialog::kCancel;
    }
    // Starts the tool with the choices given; the tool's step.
    int StartWith(std::vector<Choice> choices) {
        choices_ = std::move(choices);
        // The menu command again while the tool runs changes nothing: a new
        // tool stands in for the next start.
        if (Manager().GetCurCommandId() == kCmdDxfAddFile) Manager().CreateOperation(kCmdDxfAddFile, 0);
        else if (!Start(kCmdDxfAddFile)) return -1;
        return Tool().GetStep();
    }
    COpDxfAdd& Dxf() { return dynamic_cast<COpDxfAdd&>(Tool()); }

    std::string dir_;
    std::vector<Choice> choices_;
    std::vector<std::function<int(ui::Dialog&)>> params_;
    int choices = 0;
    int params = 0;
    ScopedModalRunner runner_{[this](ui::Dialog& d) { return Act(d); }};
};

::testing::AssertionResult Close(const CDPoint& a, const CDPoint& b, double tol = 1e-9) {
    if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ") is not (" << b.x << ", " << b.y << ")";
}

TEST_F(DxfAddTest, PlacementRotationAndScale) {
    const std::string file = Write("line.dxf", DxfFile(Pairs({"9 $INSBASE", "10 10", "20 0", "30 0"}), "",
                                                       Pairs({"0 LINE", "8 0", "10 10", "20 0", "11 20", "21 0"})));
    ASSERT_EQ(StartWith({{file, 90, 2}}), 1);
    EXPECT_EQ(choices, 1);
    EXPECT_EQ(Dxf().m_dRotation, 90.0);
    EXPECT_EQ(Dxf().m_dScale, 2.0);
    EXPECT_EQ(List().GetCount(), 0);  // the start places nothing
    Move({60, 60});
    EXPECT_TRUE(SamePoint(Dxf().Placement(), {60, 60}));
    Click({100, 100});
    ASSERT_EQ(List().GetCount(), 1);
    EXPECT_TRUE(LineAt(0, {100, 100}, {100, 80}));
    EXPECT_EQ(UndoKind(), document::UNDO_OFFSET);
    // Every pick adds another copy in a record of its own.
    Click({50, 120});
    ASSERT_EQ(List().GetCount(), 2);
    EXPECT_TRUE(LineAt(1, {50, 120}, {50, 100}));
    EXPECT_TRUE(UndoTakesBackLast(1));
    EXPECT_EQ(Tool().GetStep(), 1);
    EXPECT_EQ(Tool().GetStepPrompt(), "配置点を指定してください。");
    // Typed points go where clicks go.
    // Typed points go where clicks go (y counts up from the sheet's foot).
    Type("30,40");
    ASSERT_EQ(List().GetCount(), 3);
    EXPECT_TRUE(LineAt(2, {30, 214}, {30, 194}));
}

// A pick places the entities converted before it, unless what the
// conversion depends on changed since (here the current layer); the next
// pick converts again, and Esc while it does adds nothing.
TEST_F(DxfAddTest, PicksConvertWhenTheyMustAndEscStopsAConversion) {
    // One short line inserted 100 x 50 times: 5,000 lines.
    const std::string file =
        Write("grid.dxf", Pairs({"0 SECTION", "2 BLOCKS", "0 BLOCK", "2 B", "10 0", "20 0", "0 LINE", "8 0", "10 0",
                                 "20 0", "11 1", "21 0", "0 ENDBLK", "0 ENDSEC", "0 SECTION", "2 ENTITIES", "0 INSERT",
                                 "8 0", "2 B", "70 100", "71 50", "44 2", "45 2", "0 ENDSEC", "0 EOF"}));
    struct Poll : AbortPoll {
        bool stop = false;
        bool AbortRequested() override { return stop; }
    } poll;
    InstallAbortPoll(&poll);
    struct Uninstall {
        ~Uninstall() { InstallAbortPoll(nullptr); }
    } uninstall;
    ASSERT_EQ(StartWith({{file}}), 1);
    // OK in the right-click dialog converts again, now for the pointer's view.
    params_.push_back([](ui::Dialog& d) { return ScopedModalRunner::PressOk(d); });
    RightClick();
    ASSERT_EQ(Dxf().Converted().size(), 5000u);
    const CElement* first = Dxf().Converted().front().get();
    Click({10, 10});
    ASSERT_EQ(List().GetCount(), 5000);
    EXPECT_EQ(List().GetAt(0), first);  // placed as converted
    EXPECT_TRUE(LineAt(0, {10, 10}, {11, 10}));
    EXPECT_TRUE(LineAt(4999, {10 + 99 * 2, 10 - 49 * 2}, {11 + 99 * 2, 10 - 49 * 2}));

    poll.stop = true;
    Click({20, 20});
    EXPECT_EQ(List().GetCount(), 5000);
    EXPECT_EQ(Tool().GetStep(), 1);
    poll.stop = false;
    ASSERT_NE(doc_->AddLayer(nullptr, 3, 0), 0);
    doc_->SetActiveLayer(doc_->GetLayerCount() - 1, 0);
    ASSERT_NE(doc_->GetCurLayer(), 0);
    Click({20, 20});
    ASSERT_EQ(List().GetCount(), 10000);
    EXPECT_TRUE(LineAt(5000, {20, 20}, {21, 20}));
    EXPECT_EQ(List().GetAt(5000)->m_layer, doc_->GetCurLayer());
    EXPECT_EQ(List().GetAt(0)->m_layer, 0);
    EXPECT_TRUE(UndoTakesBackLast(5000));
}

TEST_F(DxfAddTest, ArcsTextsAndTheOutline) {
    const std::string file =
        Write("arc.dxf", DxfFile(Pairs({"9 $EXTMIN", "10 -5", "20 -5", "9 $EXTMAX", "10 5", "20 5"}), "",
                                 Pairs({"0 ARC", "8 0", "10 0", "20 0", "40 5", "50 0", "51 90", "0 TEXT", "8 0",
                                        "10 1", "20 2", "40 3.5", "41 0.8", "50 90", "1 AB"})));
    ASSERT_EQ(StartWith({{file}}), 1);
    const CDPoint corners[4] = {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}};
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(Close(Dxf().Outline()[i], corners[i])) << i;
    Click({0, 0});
    ASSERT_EQ(List().GetCount(), 2);
    const auto* arc = dynamic_cast<const CElemArc*>(List().GetAt(0));
    ASSERT_NE(arc, nullptr);
    EXPECT_TRUE(Close(arc->m_start, {5, 0}));
    EXPECT_TRUE(Close(arc->m_end, {0, -5}));
    EXPECT_EQ(arc->m_radius, 5.0);
    const auto* text = dynamic_cast<const CElemText*>(List().GetAt(1));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->m_height, 3.5);
    EXPECT_EQ(text->m_text, "AB");
    EXPECT_TRUE(Close(text->m_pos, {1, -2}));
    EXPECT_TRUE(Close(text->m_dir, {0, -1}));
    EXPECT_GT(text->m_textWidth, 0.0);
    EXPECT_EQ(GetDocFontTable().GetAt(text->m_font).lfCharSet, gdi::SHIFTJIS_CHARSET);

    // With the text-width option the height takes the width factor.
    List().RemoveAll();
    ASSERT_EQ(StartWith({{file, 0, 1, true}}), 1);
    Click({0, 0});
    ASSERT_EQ(List().GetCount(), 2);
    EXPECT_DOUBLE_EQ(dynamic_cast<const CElemText*>(List().GetAt(1))->m_height, 2.8);
}

// With the text-width option an aligned or fit TEXT is placed at the
// length its file gives (from its point 10 to its point 11) in the texts'
// font; without it, at its own height.
TEST_F(DxfAddTest, TheTextWidthOptionPlacesAlignedAndFitTextsAtTheirLength) {
    const std::string file = Write(
        "fit.dxf", DxfFile("", "", Pairs({"0 TEXT", "8 0", "40 2.5", "1 AB", "72 3", "10 0", "20 0", "11 30", "21 0",
                                          "0 TEXT", "8 0", "40 3", "72 5", "10 0", "20 10", "11 20", "21 10"}) +
                                       "1\n\x90\x7D\x96\xCA%%C5\n"));  // 図面φ5
    for (const bool adjust : {false, true}) {
        SCOPED_TRACE(adjust);
        List().RemoveAll();
        // Chosen again once the tool knows the view it measures in.
        ASSERT_EQ(StartWith({{file}}), 1);
        Move({0, 0});
        params_.push_back([](ui::Dialog& d) {
            d.findChild<QPushButton*>("57601")->click();
            return d.result();
        });
        choices_ = {{file, 0, 1, adjust}};
        RightClick();
        ASSERT_EQ(Dxf().m_nAdjustText, adjust ? 1 : 0);
        Click({0, 0});
        ASSERT_EQ(List().GetCount(), 2);
        const auto& aligned = dynamic_cast<const CElemText&>(*List().GetAt(0));
        const auto& fit = dynamic_cast<const CElemText&>(*List().GetAt(1));
        if (!adjust) {
            EXPECT_EQ(aligned.m_height, 2.5);
            EXPECT_EQ(fit.m_height, 3.0);
            EXPECT_LT(aligned.m_textWidth, 10.0);
            continue;
        }
        EXPECT_NEAR(aligned.m_textWidth, 30.0, 0.9);
        EXPECT_NEAR(fit.m_textWidth, 20.0, 0.6);
        EXPECT_TRUE(Close(fit.m_pos, {0, -10}));
        EXPECT_EQ(fit.m_text, "\x90\x7D\x96\xCA\x83\xD3" "5");
    }
}

TEST_F(DxfAddTest, PolylineArcsAreFlattenedInTenDegreeSteps) {
    struct Case {
        const char* bulge;
        int inserted;
    };
    const Case cases[] = {{"0.5", 10}, {"0.414213562373095", 8}, {"0.01", 0}, {"-0.5", 10}, {"2", 25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bulge);
        List().RemoveAll();
        const std::string file =
            Write("poly.dxf", DxfFile("", "",
                                      Pairs({"0 POLYLINE", "8 0", "66 1", "70 0", "30 1.5", "0 VERTEX", "8 0", "10 0",
                                             "20 0"}) +
                                          "42\n" + c.bulge + "\n" +
                                          Pairs({"0 VERTEX", "8 0", "10 10", "20 0", "42 3", "0 SEQEND"})));
        ASSERT_EQ(StartWith({{file}}), 1);
        Click({0, 0});
        ASSERT_EQ(List().GetCount(), 1);
        const auto* poly = dynamic_cast<const CElemPoly*>(List().GetAt(0));
        ASSERT_NE(poly, nullptr);
        ASSERT_EQ(poly->m_pts.size(), static_cast<std::size_t>(2 + c.inserted));
        EXPECT_EQ(poly->m_open, 1);
        EXPECT_EQ(poly->m_elevation, 1.5);
        EXPECT_EQ(poly->m_hasElevation, 1);
        EXPECT_TRUE(Close(poly->m_pts.back(), {10, 0}));  // an open polyline's last bulge bends nothing
        if (c.inserted == 0) continue;
        // Every inserted point lies on the arc's circle, 10 degrees on from
        // the one before (y up, so turned back here).
        const double b = std::stod(c.bulge);
        const double t = 4 * std::atan(std::fabs(b));
        const double r = 5 / std::sin(t / 2);
        const double side = b > 0 ? 1 : -1;
        const CDPoint centre(5, side * r * std::cos(t / 2));
        for (int i = 1; i <= c.inserted; ++i) {
            const CDPoint p(poly->m_pts[static_cast<std::size_t>(i)].x, -poly->m_pts[static_cast<std::size_t>(i)].y);
            EXPECT_NEAR(PointDistance(p, centre), r, 1e-9) << i;
            const double a0 = std::atan2(0 - centre.y, 0 - centre.x);
            double turned = std::atan2(p.y - centre.y, p.x - centre.x) - a0;
            turned = std::remainder(turned, 2 * kPi) * side;
            if (turned < 0) turned += 2 * kPi;
            EXPECT_NEAR(turned, i * kPi / 18, 1e-9) << i;
        }
    }
}

// ezdxf's stadium: (0, 0) to (40, 0), a half circle to (40, 10), back to
// (0, 10) and a half circle on the closing segment to the start.
TEST_F(DxfAddTest, TheClosingSegmentOfAClosedPolylineTakesItsBulge) {
    ASSERT_EQ(StartWith({{std::string(TW_TEST_DATA_DIR) + "/dxf_import/asdrawn_r2018.dxf"}}), 1);
    Click({0, 0});
    const CElemPoly* poly = nullptr;
    for (int i = 0; i < List().GetCount() && !poly; ++i) poly = dynamic_cast<const CElemPoly*>(List().GetAt(i));
    ASSERT_NE(poly, nullptr);
    EXPECT_EQ(poly->m_open, 0);
    // Each half circle inserts 18 points, 10 degrees apart: in double
    // precision the last step falls a hair short of the half turn, so the
    // 18th lies on the next vertex.
    ASSERT_EQ(poly->m_pts.size(), 4u + 18u + 18u);
    double left = 0;
    int onLeftEnd = 0;
    for (const CDPoint& p : poly->m_pts) {
        const CDPoint up(p.x, -p.y);
        if (up.x < -1e-6) {
            EXPECT_NEAR(PointDistance(up, {0, 5}), 5.0, 1e-9);
            ++onLeftEnd;
        } else if (up.x > 40 + 1e-6) {
            EXPECT_NEAR(PointDistance(up, {40, 5}), 5.0, 1e-9);
        }
        left = std::min(left, up.x);
    }
    EXPECT_EQ(onLeftEnd, 17);
    EXPECT_NEAR(left, -5.0, 1e-9);
    EXPECT_TRUE(Close(poly->m_pts[20], {40, -10}));
    EXPECT_TRUE(Close(poly->m_pts[21], {0, -10}));
    EXPECT_TRUE(Close(poly->m_pts.back(), {0, 0}, 1e-9));
}

TEST_F(DxfAddTest, LineTypes) {
    settings::CurrentSettings().lineType = 5;
    const std::string ltypes = "0\nTABLE\n2\nLTYPE\n0\nLTYPE\n2\nHIDDEN2\n70\n0\n73\n0\n0\nLTYPE\n2\nhidden\n70\n0\n"
                               "73\n0\n0\nLTYPE\n2\nMINE\n70\n0\n73\n0\n0\nLTYPE\n2\nDOT\n70\n0\n73\n0\n0\nENDTAB\n"
                               "0\nTABLE\n2\nLAYER\n0\nLAYER\n2\nL\n70\n0\n62\n7\n6\nDOT\n0\nENDTAB\n";
    // (layer, line type): an entity on layer L without a line type of its
    // own, or BYLAYER, draws in L's DOT; layer 0 is not in the table.
    const std::pair<const char*, const char*> lines[] = {
        {"0", "HIDDEN2"}, {"0", "DASHED"}, {"0", "hidden"}, {"0", "MINE"}, {"0", ""},
        {"L", ""},        {"L", "BYLAYER"}, {"L", "ByLayer"}, {"L", "HIDDEN2"}, {"0", "BYLAYER"},
    };
    std::string entities;
    for (const auto& [layer, lt] : lines) {
        entities += Pairs({"0 LINE", "10 0", "20 0", "11 1", "21 1"}) + "8\n" + layer + "\n";
        if (*lt) entities += std::string("6\n") + lt + "\n";
    }
    ASSERT_EQ(StartWith({{Write("lt.dxf", DxfFile("", ltypes, entities))}}), 1);
    Click({10, 10});
    const int expected[] = {1, 5, 0, 0, 5, 2, 2, 2, 1, 5};
    ASSERT_EQ(List().GetCount(), static_cast<int>(std::size(expected)));
    for (int i = 0; i < List().GetCount(); ++i) {
        int type = -1, width = -1;
        List().GetAt(i)->GetLineStyle(&type, &width);
        EXPECT_EQ(type, expected[i]) << i;
        EXPECT_EQ(width, 0) << i;
    }
}

TEST_F(DxfAddTest, ControlCodesInTexts) {
    // Code page 932: ± 81 7D, ° 81 8B, and the program's diameter sign φ 83 D3.
    const std::pair<const char*, std::string> cases[] = {
        {"%%p0.1", "\x81\x7D" "0.1"},
        {"%%P0.1 %%c10 45%%D", "\x81\x7D" "0.1 \x83\xD3" "10 45\x81\x8B"},
        {"%%uIT%%U %%oX%%O", "IT X"},
        {"\x90\x7D%%C5", "\x90\x7D\x83\xD3" "5"},  // after a double-byte character
        {"100% %%x %%", "100% %%x %%"},                // not a code: as typed
    };
    std::string entities;
    for (const auto& [in, out] : cases)
        entities += Pairs({"0 TEXT", "8 0", "10 0", "20 0", "40 3"}) + "1\n" + in + "\n";
    ASSERT_EQ(StartWith({{Write("codes.dxf", DxfFile("", "", entities))}}), 1);
    Click({0, 0});
    ASSERT_EQ(List().GetCount(), static_cast<int>(std::size(cases)));
    for (int i = 0; i < List().GetCount(); ++i) {
        const auto* text = dynamic_cast<const CElemText*>(List().GetAt(i));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->m_text, cases[i].second) << cases[i].first;
    }
}

TEST_F(DxfAddTest, TheStatusBarNamesWhatWasLeftOut) {
    ASSERT_EQ(StartWith({{std::string(TW_TEST_DATA_DIR) + "/dxf_import/asdrawn_r2018.dxf"}}), 1);
    const std::string note = "追加しない図形：ELLIPSE 1、SPLINE 1、HATCH 1、DIMENSION 1、POINT 2、ATTRIB 1";
    ASSERT_FALSE(host_.status.empty());
    EXPECT_EQ(host_.status.back(), "配置点を指定してください。　" + note);
    Move({30, 30});
    EXPECT_EQ(host_.status.back(), "配置点を指定してください。　" + note);
    Click({30, 30});
    EXPECT_EQ(host_.status.back(), "配置点を指定してください。　" + note);

    // Kinds outside the list go together; a drawing that had all taken says nothing.
    const std::string other =
        Write("other.dxf", DxfFile("", "", Pairs({"0 SOLID", "8 0", "0 3DFACE", "8 0", "0 POINT", "8 0", "0 LINE",
                                                  "8 0", "11 1"})));
    ASSERT_EQ(StartWith({{other}}), 1);
    EXPECT_EQ(host_.status.back(), "配置点を指定してください。　追加しない図形：POINT 1、その他 2");
    // Inserts of blocks the file does not hold are counted as the read drops them.
    const std::string missing = Write(
        "missing.dxf", DxfFile("", "", Pairs({"0 INSERT", "2 Z", "0 POINT", "8 0", "0 INSERT", "2 Y", "0 LINE", "11 1"})));
    ASSERT_EQ(StartWith({{missing}}), 1);
    EXPECT_EQ(host_.status.back(), "配置点を指定してください。　追加しない図形：POINT 1、ブロックのない挿入 2");
    // So are blocks too deep to take and entities placed past the doubles.
    std::string blocks = "0\nSECTION\n2\nBLOCKS\n";
    for (int i = 1; i <= 33; ++i)
        blocks += "0\nBLOCK\n2\nD" + std::to_string(i) + "\n0\nINSERT\n2\nD" + std::to_string(i + 1) + "\n0\nENDBLK\n";
    blocks += "0\nBLOCK\n2\nD34\n0\nLINE\n8\n0\n11\n10\n0\nENDBLK\n0\nENDSEC\n";
    const std::string deep = Write("deep.dxf", blocks + Section("ENTITIES", Pairs({"0 INSERT", "2 D1", "0 INSERT",
                                                                                 "2 D34", "41 1e308", "0 LINE",
                                                                                 "8 0", "11 1"})) +
                                                   "0\nEOF\n");
    ASSERT_EQ(StartWith({{deep}}), 1);
    EXPECT_EQ(host_.status.back(),
              "配置点を指定してください。　追加しない図形：32段より深いブロック 1、座標があふれる図形 1");
    // And inserts of a block inside itself, directly or through another.
    const std::string self = Write(
        "self.dxf", Section("BLOCKS", "0\nBLOCK\n2\nA\n0\nINSERT\n2\nA\n0\nINSERT\n2\nB\n0\nLINE\n8\n0\n11\n1\n"
                                      "0\nENDBLK\n0\nBLOCK\n2\nB\n0\nINSERT\n2\nA\n0\nENDBLK\n") +
                        Section("ENTITIES", "0\nINSERT\n2\nA\n") + "0\nEOF\n");
    ASSERT_EQ(StartWith({{self}}), 1);
    EXPECT_EQ(host_.status.back(), "配置点を指定してください。　追加しない図形：ブロック内の自身の挿入 2");
    // A text longer than a text entity takes is cut, and said so.
    const std::string longText = Write(
        "long.dxf", DxfFile("", "", Pairs({"0 TEXT", "8 0", "40 2.5"}) + "1\n" + std::string(3'000'000, 'A') + "\n"));
    ASSERT_EQ(StartWith({{longText}}), 1);
    EXPECT_EQ(host_.status.back(), "配置点を指定してください。　長すぎて切り詰めた文字列：1");
    const int before = List().GetCount();
    Click({0, 0});
    ASSERT_EQ(List().GetCount(), before + 1);
    EXPECT_EQ(dynamic_cast<const CElemText&>(*List().GetAt(before)).m_text, std::string(4096, 'A'));
    const std::string plain = Write("plain.dxf", DxfFile("", "", Pairs({"0 LINE", "8 0", "11 1"})));
    ASSERT_EQ(StartWith({{plain}}), 1);
    EXPECT_EQ(host_.status.back(), "配置点を指定してください。");
}

// ezdxf writes $EXTMIN 1e20 and $EXTMAX -1e20 when it does not know them:
// the outline is the rectangle of the entities read, and follows the cursor.
TEST_F(DxfAddTest, TheOutlineOfAFileWithoutExtentsIsTheRectangleOfItsEntities) {
    ASSERT_EQ(StartWith({{std::string(TW_TEST_DATA_DIR) + "/dxf_import/noextents_r2018.dxf"}}), 1);
    // The text at (12, 32) reaches 2.5 mm higher with its characters.
    const CDPoint corners[4] = {{10, 5}, {60, 5}, {60, 34.5}, {10, 34.5}};
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(Close(Dxf().Outline()[i], corners[i], 1e-9)) << i;
    // Drawn where the entities go: its lower left corner 10 mm right of and
    // 5 mm above the cursor (the view shows 40 x 25 mm).
    View().image.fill(Qt::white);
    Move({-8, 24});
    auto dark = [&](const CDPoint& p) { return View().image.pixel(int(p.x * 4), int(p.y * 4)) != qRgb(255, 255, 255); };
    int bottom = 0, left = 0;
    // Dotted: every pixel along an edge counts.
    for (double x = 4; x <= 38; x += 0.25) bottom += dark({x, 19}) ? 1 : 0;
    for (double y = 2; y <= 17; y += 0.25) left += dark({2, y}) ? 1 : 0;
    EXPECT_GT(bottom, 136 / 4);
    EXPECT_GT(left, 60 / 4);
    for (const CDPoint& p : {CDPoint(20, 10), CDPoint(1, 10), CDPoint(20, 20.5)}) EXPECT_FALSE(dark(p)) << p.x << " " << p.y;
    Click({-8, 24});
    EXPECT_TRUE(LineAt(0, {2, 19}, {42, 19}));

    // A file without $EXTMIN and $EXTMAX (LibreCAD's sheets) the same: the
    // arc's reach, not the 100 x 100 mm of the header's defaults.
    const std::string bare = Write(
        "bare.dxf", DxfFile("", "", Pairs({"0 ARC", "8 0", "10 0", "20 0", "40 10", "50 0", "51 90", "0 TEXT", "8 0",
                                           "10 10", "20 -4", "40 2", "1 AB"})));
    ASSERT_EQ(StartWith({{bare}}), 1);
    const CDPoint bareCorners[4] = {{0, -4}, {12, -4}, {12, 10}, {0, 10}};
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(Close(Dxf().Outline()[i], bareCorners[i], 1e-9)) << i;
}

TEST_F(DxfAddTest, EntitiesOnLayersThatAreOffAreLeftOut) {
    ASSERT_EQ(StartWith({{std::string(TW_TEST_DATA_DIR) + "/dxf_import/layers_r2000.dxf"}}), 1);
    Click({0, 100});
    ASSERT_EQ(List().GetCount(), 2);
    EXPECT_TRUE(LineAt(0, {0, 95}, {10, 95}));
}

TEST_F(DxfAddTest, RightClickDialog) {
    const std::string file = Write("a.dxf", DxfFile("", "", Pairs({"0 LINE", "8 0", "10 0", "20 0", "11 10", "21 0"})));
    const std::string other = Write("b.dxf", DxfFile("", "", Pairs({"0 CIRCLE", "8 0", "10 0", "20 0", "40 3"})));
    ASSERT_EQ(StartWith({{file}}), 1);

    // OK with new values: still step 1, the next pick uses them.
    params_.push_back([](ui::Dialog& d) {
        EXPECT_EQ(d.findChild<QLineEdit*>("3231")->text(), "0");
        d.findChild<QLineEdit*>("3231")->setText("90");
        d.findChild<QLineEdit*>("3249")->setText("0.5");
        return ScopedModalRunner::PressOk(d);
    });
    RightClick();
    EXPECT_EQ(Tool().GetStep(), 1);
    EXPECT_TRUE(SamePoint(Dxf().Placement(), {0, 0}));
    Click({20, 20});
    ASSERT_EQ(List().GetCount(), 1);
    EXPECT_TRUE(LineAt(0, {20, 20}, {20, 15}));

    // A value out of range keeps the dialog open with the range message.
    params_.push_back([](ui::Dialog& d) {
        d.findChild<QLineEdit*>("3249")->setText("0");
        EXPECT_EQ(ScopedModalRunner::PressOk(d), 0);
        d.findChild<QLineEdit*>("3231")->setText("-361");
        d.findChild<QLineEdit*>("3249")->setText("1");
        EXPECT_EQ(ScopedModalRunner::PressOk(d), 0);
        return ui::Dialog::kCancel;
    });
    RightClick();
    EXPECT_EQ(messages_.Messages().size(), 2u);
    // Cancel: step 0; the next pick opens the file choice again.
    EXPECT_EQ(Tool().GetStep(), 0);
    EXPECT_EQ(Tool().GetStepPrompt(), "DXF/DWGファイルを指定してください。");
    choices_ = {{other}};
    Click({40, 40});
    EXPECT_EQ(choices, 2);
    EXPECT_EQ(List().GetCount(), 1);  // that pick only loads
    EXPECT_EQ(Tool().GetStep(), 1);

    // "ファイルを開く": another file, with the values of its choice.
    params_.push_back([](ui::Dialog& d) {
        d.findChild<QPushButton*>("57601")->click();
        return d.result();
    });
    choices_ = {{file, 0, 2}};
    RightClick();
    EXPECT_EQ(choices, 3);
    EXPECT_EQ(Dxf().m_dScale, 2.0);
    Click({60, 60});
    ASSERT_EQ(List().GetCount(), 2);
    EXPECT_TRUE(LineAt(1, {60, 60}, {80, 60}));
}

TEST_F(DxfAddTest, ChoicesCancelledAndFilesThatCannotBeRead) {
    ASSERT_EQ(StartWith({{"", 0, 1, false, true}}), 0);
    EXPECT_TRUE(messages_.Messages().empty());
    const std::string good = Write("g.dxf", DxfFile("", "", Pairs({"0 LINE", "8 0", "11 5"})));
    // A binary file cut inside a value.
    const std::string cutBinary("AutoCAD Binary DXF\r\n\x1a\0\0\0SECTION\0\x02\0ENTITIES\0\0\0LINE\0\x0a\0\0\0", 54);
    // A one-line block inserted 2001 x 2000 times: beyond the entity limit,
    // the one limit a file meets, which the status bar names.
    const std::string tooLarge =
        Write("many.dxf", Section("BLOCKS", "0\nBLOCK\n2\nB\n0\nLINE\n8\n0\n11\n1\n0\nENDBLK\n") +
                              Section("ENTITIES", "0\nINSERT\n2\nB\n70\n2001\n71\n2000\n") + "0\nEOF\n");
    const std::string tooMany = "DXF/DWGファイルを指定してください。　図形が多すぎます（4,000,000 を超えます）";
    for (const std::string& bad :
         {Write("x.dwg", DxfFile("", "", "")), Write("cut.dxf", "0\nSECTION\n2\nENTITIES\n0\nLINE\n"),
          Write("cut_bin.dxf", cutBinary), dir_ + "/missing.dxf", tooLarge}) {
        SCOPED_TRACE(bad);
        messages_.Clear();
        ASSERT_EQ(StartWith({{bad}}), 0);
        ASSERT_EQ(messages_.Messages().size(), 1u);
        EXPECT_EQ(messages_.Messages()[0].id, 50015u);
        EXPECT_EQ(messages_.Messages()[0].type & message::MB_ICONMASK, message::MB_ICONERROR);
        ASSERT_FALSE(host_.status.empty());
        if (bad == tooLarge) {
            EXPECT_EQ(host_.status.back(), tooMany);
        }
        else EXPECT_EQ(host_.status.back(), "DXF/DWGファイルを指定してください。");
    }
    // "ファイルを開く" with a file that fails keeps the drawing loaded before.
    ASSERT_EQ(StartWith({{good}}), 1);
    params_.push_back([](ui::Dialog& d) {
        d.findChild<QPushButton*>("57601")->click();
        return d.result();
    });
    choices_ = {{dir_ + "/missing.dxf", 0, 3}};
    RightClick();
    EXPECT_EQ(Tool().GetStep(), 1);
    Click({0, 50});
    ASSERT_EQ(List().GetCount(), 1);
    EXPECT_TRUE(LineAt(0, {0, 50}, {15, 50}));
    // The same with the file too large: nothing of it reaches the drawing.
    params_.push_back([](ui::Dialog& d) {
        d.findChild<QPushButton*>("57601")->click();
        return d.result();
    });
    choices_ = {{tooLarge, 0, 3}};
    messages_.Clear();
    RightClick();
    ASSERT_EQ(messages_.Messages().size(), 1u);
    EXPECT_EQ(messages_.Messages()[0].id, 50015u);
    EXPECT_EQ(Tool().GetStep(), 1);
    Click({0, 80});
    ASSERT_EQ(List().GetCount(), 2);
    EXPECT_TRUE(LineAt(0, {0, 50}, {15, 50}));
    EXPECT_TRUE(LineAt(1, {0, 80}, {15, 80}));

    // 600,000 bare LINEs (4.2 MB), refused once for what they would take
    // beside their file, are placed like any drawing within the limit.
    std::string bare;
    for (int i = 0; i < 600000; ++i) bare += "0\nLINE\n";
    ASSERT_EQ(StartWith({{Write("bare.dxf", DxfFile("", "", bare))}}), 1);
    EXPECT_EQ(host_.status.back(), "配置点を指定してください。");
    Click({0, 100});
    EXPECT_EQ(List().GetCount(), 2 + 600000);
    EXPECT_TRUE(LineAt(2 + 599999, {0, 100}, {0, 100}));
}

// A small grid of inserts whose copies come to 490,000 lines, refused once
// for what they would take beside their file, is placed.
TEST_F(DxfAddTest, AGridOfInsertsIsPlacedWhateverItExpandsTo) {
    const std::string grid =
        Write("grid.dxf", Section("BLOCKS", "0\nBLOCK\n2\nB\n0\nLINE\n8\n0\n11\n1\n0\nENDBLK\n") +
                              Section("ENTITIES", "0\nINSERT\n2\nB\n70\n700\n71\n700\n44\n2\n45\n2\n") + "0\nEOF\n");
    ASSERT_EQ(StartWith({{grid}}), 1);
    EXPECT_TRUE(messages_.Messages().empty());
    Click({10, 200});
    ASSERT_EQ(List().GetCount(), 490000);
    EXPECT_TRUE(LineAt(0, {10, 200}, {11, 200}));
    EXPECT_TRUE(LineAt(489999, {10 + 699 * 2, 200 - 699 * 2}, {11 + 699 * 2, 200 - 699 * 2}));
    EXPECT_TRUE(UndoTakesBackLast(490000));
}

// Entities that memory cannot be had for, as they are converted or as the
// drawing takes them, are left out and counted; the rest are placed.
TEST_F(DxfAddTest, WhatMemoryCannotBeHadForIsLeftOutAndCounted) {
    std::string lines;
    for (int i = 0; i < 5; ++i) {
        const std::string y = std::to_string(i);
        lines += Pairs({"0 LINE", "8 0", "10 0", "11 1"}) + "20\n" + y + "\n21\n" + y + "\n";
    }
    const std::string file = Write("five.dxf", DxfFile("", "", lines));
    struct Reset {
        ~Reset() {
            dxf_add_testing::FailNthConversion(0);
            elem_list_testing::FailNthAppend(0);
        }
    } reset;
    ASSERT_EQ(StartWith({{file}}), 1);
    // OK in the right-click dialog converts again, for the pointer's view.
    dxf_add_testing::FailNthConversion(2);
    params_.push_back([](ui::Dialog& d) { return ScopedModalRunner::PressOk(d); });
    RightClick();
    EXPECT_EQ(Dxf().Converted().size(), 4u);
    EXPECT_EQ(host_.status.back(), "配置点を指定してください。　追加しない図形：メモリ不足の図形 1");
    elem_list_testing::FailNthAppend(3);
    Click({0, 0});
    ASSERT_EQ(List().GetCount(), 3);
    EXPECT_TRUE(LineAt(0, {0, 0}, {1, 0}));
    EXPECT_TRUE(LineAt(1, {0, -2}, {1, -2}));
    EXPECT_TRUE(LineAt(2, {0, -4}, {1, -4}));
    EXPECT_EQ(host_.status.back(), "配置点を指定してください。　追加しない図形：メモリ不足の図形 2");
    EXPECT_TRUE(UndoTakesBackLast(3));
    // The next pick converts again, and finds memory for all.
    Click({0, 0});
    EXPECT_EQ(List().GetCount(), 3 + 5);
    EXPECT_EQ(host_.status.back(), "配置点を指定してください。");
}

// Writes list as our writer does, inserts the file at the corner of the
// list's bounds and compares what came back.
TEST_F(DxfAddTest, BinaryAndAsciiFilesOfADrawingImportEqual) {
    // Each entity's stored bytes, in list order.
    auto placed = [&](const std::string& name) {
        List().RemoveAll();
        EXPECT_EQ(StartWith({{std::string(TW_TEST_DATA_DIR) + "/dxf_import/" + name, 30, 1.5}}), 1) << name;
        Click({100, 100});
        std::vector<std::pair<int, std::vector<std::uint8_t>>> out;
        for (int i = 0; i < List().GetCount(); ++i) {
            MemoryFile f;
            List().GetAt(i)->WriteBody(f);
            out.emplace_back(List().GetAt(i)->GetType(), f.Bytes());
        }
        return out;
    };
    for (const char* release : {"r12", "r2000", "r2018"}) {
        SCOPED_TRACE(release);
        const auto text = placed(std::string("same_") + release + ".dxf");
        EXPECT_GE(text.size(), 15u);
        EXPECT_EQ(placed(std::string("same_") + release + "_bin.dxf"), text);
    }
}

class DxfRoundTripTest : public DxfAddTest {};

TEST_F(DxfRoundTripTest, FilesOfOurWriterComeBack) {
    CElemList source;
    auto add = [&](std::unique_ptr<CElement> e) { source.AddElement(std::move(e)); };
    auto line = std::make_unique<CElemLine>();
    line->m_start = {10.123456, 20.5};
    line->m_end = {100.25, 60.75};
    add(std::move(line));
    auto circle = std::make_unique<CElemCirc>();
    circle->m_center = {80, 80};
    circle->m_radius = 12.345678;
    add(std::move(circle));
    auto arc = std::make_unique<CElemArc>();
    arc->m_center = {50, 50};
    arc->m_radius = 10;
    arc->m_start = {60, 50};
    arc->m_end = {50, 40};
    add(std::move(arc));
    auto open = std::make_unique<CElemPoly>();
    open->m_pts = {{10, 100}, {40, 110.5}, {70, 100}};
    add(std::move(open));
    auto closed = std::make_unique<CElemPoly>();
    closed->m_pts = {{150, 100}, {190, 100}, {170, 130}};
    closed->m_open = 0;
    add(std::move(closed));

    CDRect bounds;
    bounds.SetEmpty();
    for (int i = 0; i < source.GetCount(); ++i) {
        CDRect box;
        if (source.GetAt(i)->GetBounds(box)) bounds.Union(box);
    }
    for (int outType : {0, 2}) {
        SCOPED_TRACE(outType == 0 ? "R14" : "R12J");
        exchange::ResetCnvParams();
        exchange::CnvParams().OUTTYPE = outType;
        const std::string path = dir_ + "/round.dxf";
        exchange::CDxfWriter writer;
        ASSERT_TRUE(writer.Open(path));
        ASSERT_TRUE(writer.Write({{1, 0, "0"}}, &source, 297, 210));
        ASSERT_TRUE(writer.Close());

        List().RemoveAll();
        ASSERT_EQ(StartWith({{path}}), 1);
        Click({bounds.x1, bounds.y2});
        ASSERT_EQ(List().GetCount(), source.GetCount());
        for (int i = 0; i < source.GetCount(); ++i) {
            const CElement* a = source.GetAt(i);
            const CElement* b = List().GetAt(i);
            ASSERT_EQ(a->GetType(), b->GetType()) << i;
            switch (a->GetType()) {
            case ELEM_LINE: {
                auto* x = static_cast<const CElemLine*>(a);
                auto* y = static_cast<const CElemLine*>(b);
                EXPECT_TRUE(Close(x->m_start, y->m_start, 1e-6));
                EXPECT_TRUE(Close(x->m_end, y->m_end, 1e-6));
                break;
            }
            case ELEM_CIRCLE: {
                auto* x = static_cast<const CElemCirc*>(a);
                auto* y = static_cast<const CElemCirc*>(b);
                EXPECT_TRUE(Close(x->m_center, y->m_center, 1e-6));
                EXPECT_NEAR(x->m_radius, y->m_radius, 1e-6);
                break;
            }
            case ELEM_ARC: {
                auto* x = static_cast<const CElemArc*>(a);
                auto* y = static_cast<const CElemArc*>(b);
                EXPECT_TRUE(Close(x->m_center, y->m_center, 1e-6));
                EXPECT_NEAR(x->m_radius, y->m_radius, 1e-6);
                const bool same = Close(x->m_start, y->m_start, 1e-6) && Close(x->m_end, y->m_end, 1e-6);
                const bool swapped = Close(x->m_start, y->m_end, 1e-6) && Close(x->m_end, y->m_start, 1e-6);
                EXPECT_TRUE(same || swapped) << "(" << y->m_start.x << ", " << y->m_start.y << ") (" << y->m_end.x
                                             << ", " << y->m_end.y << ")";
                break;
            }
            case ELEM_POLY: {
                auto* x = static_cast<const CElemPoly*>(a);
                auto* y = static_cast<const CElemPoly*>(b);
                ASSERT_EQ(x->m_pts.size(), y->m_pts.size());
                for (std::size_t k = 0; k < x->m_pts.size(); ++k) EXPECT_TRUE(Close(x->m_pts[k], y->m_pts[k], 1e-6)) << k;
                EXPECT_EQ(x->m_open, y->m_open);
                break;
            }
            default: break;
            }
        }
    }
    exchange::ResetCnvParams();
}

}  // namespace
}  // namespace tw::tools::testing
namespace tw::tools::testing {
namespace {
TEST_F(DxfAddTest, OutlineFollowsTheCursor) {
    const std::string file = Write("o.dxf", DxfFile(Pairs({"9 $EXTMIN", "10 0", "20 0", "9 $EXTMAX", "10 5", "20 5"}), "",
                                                    Pairs({"0 LINE", "8 0", "11 5"})));
    ASSERT_EQ(StartWith({{file}}), 1);
    View().image.fill(Qt::white);
    Move({10, 20});
    auto dark = [&](int x, int y) { return View().image.pixel(x, y) != qRgb(255, 255, 255); };
    int count = 0;
    for (int x = 40; x <= 60; ++x) count += dark(x, 80) ? 1 : 0;
    EXPECT_GT(count, 5);
}
}  // namespace
}  // namespace tw::tools::testing
