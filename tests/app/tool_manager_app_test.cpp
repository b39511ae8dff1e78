// The tool manager inside the program: the context menus as the main window
// builds them, and the zoom window driven through the view and the
// command-line bar.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "app/child_frame.h"
#include "app/command_line_bar.h"
#include "app/dialog_driver.h"
#include "app_fixture.h"
#include "dialogs/bitmap_eraser_dialog.h"
#include "entities/elem_basic.h"
#include "support/modal_runner.h"
#include "settings/settings.h"
#include "tools/draw/dimension_tool.h"
#include "tools/draw/shape_tools.h"
#include "tools/op_cmd_manager.h"
#include "tools/tool_factory.h"
#include "tools/zoom_window.h"
#include "view/sdr_view.h"

namespace tw::app {
namespace {

using testing::AppTest;

// "depth|id|text" for an entry of the menu itself, "depth|id" for an item
// of a pop-up inside it (its text is menu 101's), "depth|title" for a
// pop-up and "depth|---" for a separator.
void Walk(const QList<QAction*>& actions, int depth, std::vector<std::string>& out) {
    for (QAction* a : actions) {
        const std::string d = std::to_string(depth);
        if (a->isSeparator()) {
            out.push_back(d + "|---");
        } else if (a->menu()) {
            out.push_back(d + "|" + a->menu()->title().toStdString());
            Walk(a->menu()->actions(), depth + 1, out);
        } else if (depth == 0) {
            out.push_back(d + "|" + a->objectName().toStdString() + "|" + a->text().toStdString());
        } else {
            out.push_back(d + "|" + a->objectName().toStdString());
        }
    }
}

// The context menus from the lists of their definition.
class Expected {
public:
    Expected& Item(int id, const char* text) {
        out.push_back("0|" + std::to_string(id) + "|" + text);
        return *this;
    }
    Expected& Sep() {
        out.push_back("0|---");
        return *this;
    }
    // A pop-up of ids; 0 is a separator, a negative number opens a nested
    // pop-up of that many ids titled nested.
    Expected& Popup(const char* title, std::vector<int> ids, const char* nested = nullptr) {
        out.push_back(std::string("0|") + title);
        int inner = 0;
        for (int id : ids) {
            const std::string depth = inner > 0 ? "2|" : "1|";
            if (id < 0) {
                out.push_back(std::string("1|") + nested);
                inner = -id;
                continue;
            }
            out.push_back(id == 0 ? depth + "---" : depth + std::to_string(id));
            if (inner > 0) --inner;
        }
        return *this;
    }
    Expected& Range(const char* title, int first, int last, std::vector<int> skip = {}) {
        std::vector<int> ids;
        for (int id = first; id <= last; ++id)
            if (std::find(skip.begin(), skip.end(), id) == skip.end()) ids.push_back(id);
        return Popup(title, ids);
    }
    Expected& Undo() { return Item(57643, "アンドゥ(&U)\tCtrl+Z").Item(57644, "リドゥ(&Y)\tCtrl+Y").Sep(); }
    Expected& Paste() { return Item(57637, "貼り付け(&P)\tCtrl+V"); }
    Expected& Drawing(const char* text = "文字入力と置換(&E)") {
        Range("直線入力(&L)", 33521, 33529).Range("円入力(&C)", 33540, 33550).Range("円弧入力(&A)", 33560, 33571);
        Range("寸法形状線(&D)", 33590, 33601, {33599}).Item(33610, text).Item(33528, "ポリライン入力(&W)");
        Item(33580, "３点楕円入力(&O)").Item(33581, "３点楕円弧入力(&N)").Item(33611, "ハッチング(&H)");
        return Range("ガイドライン入力(&G)", 33662, 33670);
    }
    Expected& SelectMode(const char* title) { return Popup(title, {33490, 0, 33487, 33486, 0, 33488, 33491}); }
    Expected& SelectRaster() {
        return Popup("選択(&S)", {33457, 33453, 33454, 33455, 33456, -2, 33462, 33463, 0, 33458, 33460, 0, 33481, 33483},
                     "文字(&C)");
    }
    Expected& SelectVector() { return Popup("選択(&S)", {33457, 33453, 33481, 33483}); }
    Expected& ImageRotation() { return Popup("イメージ回転(&I)", {33421, 33424, 33423}); }
    Expected& EndPoints(const char* join) {
        Range("端点移動(&K)", 33744, 33749).Item(33755, "角処理(&B)").Item(33750, "ポリライン編集(&0)");
        return Item(33761, join).Item(33751, "分解(&F)");
    }
    Expected& SelectionEdit() {
        Item(57635, "切り取り(&T)\tCtrl+X").Item(33351, "削除(&X)\tDel");
        Popup("コピー(&C)", {57634, 33359, 33358, 0, 33354, 33355, 33356, 0, 33357, 33352, 33353});
        Popup("移動(&M)", {33369, 33368, 0, 33365, 33366, 33367, 0, 33363, 33364});
        Paste().Item(33389, "移動とサイズ変更(&2)");
        return Popup("回転・反転(&S)", {33376, 0, 33377, 33378, 33379, 0, 33380, 33381, 0, 33382, 33383});
    }
    std::vector<std::string> out;
};

std::vector<std::string> ExpectedMenu(int id) {
    Expected e;
    switch (id) {
    case 103:
        e.Undo().Paste().Drawing().SelectMode("選択モード(&M)").SelectRaster();
        e.Item(33740, "全サイズ変更...(&Z)").ImageRotation().Item(33737, "水平補正(&H)").Item(33738, "垂直補正(&V)");
        break;
    case 104:
        e.Undo().Paste().EndPoints("連結(&J)").Drawing().SelectMode("選択モード(&M)").SelectVector();
        e.Item(33740, "全サイズ変更...(&Z)").ImageRotation().Item(33737, "水平補正(&H)").Item(33738, "垂直補正(&V)");
        break;
    case 105:
        e.Undo().SelectionEdit().Popup("ベクタ化(&V)", {33732, 33753}).Item(33387, "エッジ編集(&G)");
        e.Item(33764, "白黒反転(&4)").Item(33388, "消去(&E)").Drawing("文字入力と置換(&B)").Item(33612, "オフセット(&F)");
        e.SelectMode("選択モード(&N)").SelectRaster().Item(33740, "全サイズ変更(&Z)...").ImageRotation();
        e.Item(33737, "水平補正(&H)").Item(33738, "垂直補正(&Q)");
        break;
    case 106:
        e.Undo().SelectionEdit().Item(33390, "オブジェクトパネル(&O)...").Item(33386, "ラスタ化(&R)");
        e.EndPoints("連結(&L)").Drawing().Item(33612, "オフセット(&F)").SelectMode("選択モード(&N)").SelectVector();
        break;
    }
    return e.out;
}

TEST_F(AppTest, TheContextMenusAreBuiltFromTheirLists) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Send(57600));
    const char* titles[] = {"ラスタ編集", "ベクタ編集", "選択ラスタ編集", "選択ベクタ編集"};
    for (int id = 103; id <= 106; ++id) {
        QMenu* menu = Frame().ShowContextMenu(id, QPoint(200, 150));
        ASSERT_NE(menu, nullptr) << id;
        EXPECT_TRUE(menu->isVisible());
        EXPECT_EQ(menu->objectName().toStdString(), titles[id - 103]);
        EXPECT_EQ(menu->parentWidget(), &Frame()) << "the main window owns it";
        std::vector<std::string> built;
        Walk(menu->actions(), 0, built);
        EXPECT_EQ(built, ExpectedMenu(id)) << id;
        if (const char* dir = std::getenv("TW_SHOTS")) menu->grab().save(QDir(dir).filePath(QString("menu_%1.png").arg(id)));
        menu->hide();
    }
    QMenu* raster = Frame().ShowContextMenu(103, QPoint(10, 10));
    ASSERT_GE(raster->actions().size(), 4);
    EXPECT_EQ(raster->actions()[0]->text(), "アンドゥ(&U)\tCtrl+Z");
    EXPECT_EQ(raster->actions()[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(raster->actions()[1]->text(), "リドゥ(&Y)\tCtrl+Y");
    EXPECT_TRUE(raster->actions()[2]->isSeparator());
    EXPECT_EQ(raster->actions()[3]->text(), "貼り付け(&P)\tCtrl+V");
    raster->hide();
    EXPECT_EQ(Frame().ShowContextMenu(102, QPoint(10, 10)), nullptr);
}

// The eraser's frame on the drawing marks the editor's area while the panel
// is open, before any stroke and after a whole redraw, and goes with the
// panel when 終了 closes it.
TEST_F(AppTest, TheEraserFrameGoesWithItsPanel) {
    ASSERT_TRUE(Start());
    Frame().resize(900, 700);
    Frame().show();
    std::vector<std::pair<int, int>> ink;
    for (int x = 40; x < 160; ++x)
        for (int y = 60; y < 66; ++y) ink.push_back({x, y});
    const std::string page = root_ + "/page.tif";
    testing::WriteTiffPage(page, 200, 150, ink);
    ASSERT_NE(app_->Documents()->OpenDocumentFile(page), nullptr);
    auto* child = dynamic_cast<CChildFrame*>(Frame().MdiArea()->activeSubWindow());
    ASSERT_NE(child, nullptr);
    view::CSdrView* view = child->SdrView();
    auto settled = [&] {
        QCoreApplication::processEvents();
        view->Flush(true);
        return view->BackBuffer().copy();
    };
    const QImage before = settled();
    ASSERT_TRUE(app_->Router().Update(33388).Enabled());
    ASSERT_TRUE(Send(33388));
    dialogs::CDlgBitmapEraser* panel = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<dialogs::CDlgBitmapEraser*>(w); d && d->isVisible()) panel = d;
    ASSERT_NE(panel, nullptr);
    const QImage open = settled();
    EXPECT_NE(open, before) << "the frame shows";
    testing::SaveShot(view, "eraser_frame_open");
    view->InvalidateAll();
    EXPECT_EQ(settled(), open) << "a whole redraw keeps the frame";
    const QPointer<QWidget> shown(panel);  // the tool's end deletes its panel
    panel->findChild<QPushButton*>(QStringLiteral("2"))->click();
    const QImage closed = settled();
    EXPECT_TRUE(!shown || !shown->isVisible());
    EXPECT_NE(child->Document().GetCurCommandId(), 33388) << "the tool ended";
    EXPECT_EQ(closed, before) << "nothing of the frame is left";
    testing::SaveShot(view, "eraser_frame_closed");
}

class ZoomWindowAppTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_TRUE(Start());
        ASSERT_TRUE(Send(57600));
        auto* child = dynamic_cast<CChildFrame*>(Frame().MdiArea()->activeSubWindow());
        ASSERT_NE(child, nullptr);
        view_ = child->SdrView();
        doc_ = &child->Document();
        manager_ = dynamic_cast<tools::COpCmdManager*>(&doc_->Tools());
        ASSERT_NE(manager_, nullptr) << "the program installs the tool manager";
        bar_ = Frame().GetCommandLineBar();
        ASSERT_NE(bar_, nullptr);
        Frame().OnIdle();
    }
    QString Prompt() const { return bar_->findChild<QLabel*>("3513")->text(); }
    void Type(const QString& text) {
        auto* input = bar_->findChild<QLineEdit*>("3515");
        input->setText(text);
        QTest::keyClick(input, Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    void ClickAt(const CDPoint& doc) {
        gdi::Point p;
        view_->DocToClient(doc, p);
        QTest::mouseMove(view_->viewport(), QPoint(p.x, p.y));
        QTest::mouseClick(view_->viewport(), Qt::LeftButton, {}, QPoint(p.x, p.y));
        QCoreApplication::processEvents();
    }
    view::CSdrView* view_ = nullptr;
    document::CSdrDoc* doc_ = nullptr;
    tools::COpCmdManager* manager_ = nullptr;
    CCommandLineBar* bar_ = nullptr;
};

TEST_F(ZoomWindowAppTest, TheViewMenusZoomWindowZoomsToTwoCornersAndEnds) {
    const double fit = view_->GetZoom();
    const QString ready = Prompt();
    ASSERT_TRUE(Send(tools::kCmdZoomWindow));
    EXPECT_EQ(Prompt(), "部分拡大 : 1点目指定");
    EXPECT_EQ(doc_->GetCurCommandId(), tools::kCmdZoomWindow);
    ClickAt({50, 40});
    EXPECT_EQ(Prompt(), "部分拡大 : 2点目指定");
    ClickAt({150, 80});
    document::IntSize size;
    doc_->GetDrawingSize(size);
    const double expected = std::min(size.cx / 100.0, size.cy / 40.0);
    EXPECT_GT(expected, fit);
    EXPECT_NEAR(view_->GetZoom(), expected, 0.02 * expected);
    QCoreApplication::processEvents();  // the posted end of the tool
    EXPECT_EQ(manager_->m_pTemp, nullptr);
    EXPECT_EQ(doc_->GetCurCommandId(), manager_->m_nPrimaryCmd);
    EXPECT_EQ(Prompt(), ready) << "no tool: the command line is ready again";

    // Chosen again, a point typed without its comma shows the popup.
    ASSERT_TRUE(Send(tools::kCmdZoomWindow));
    Type("10");
    QWidget* popup = nullptr;
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == "309") popup = w;
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->findChild<QLabel*>("3517")->text(), "点入力フォーマットエラー");
    EXPECT_EQ(manager_->GetCurStep(), 0);
    EXPECT_EQ(manager_->m_nTempCmd, tools::kCmdZoomWindow);
    if (const char* dir = std::getenv("TW_SHOTS")) {
        bar_->grab().save(QDir(dir).filePath("zoom_command_line.png"));
        popup->grab().save(QDir(dir).filePath("zoom_input_error.png"));
    }
}

// A selection tool stands in for the one its folder registers.
class IdleTool : public tools::VCZOperate {
public:
    std::string GetToolName() const override { return "選択"; }
};

TEST_F(ZoomWindowAppTest, ARightClickNoToolTakesOpensTheContextMenuOverTheView) {
    tools::RegisterToolClass<IdleTool>("COpObjectSelect");
    manager_->SelectDefaultOperation();
    ASSERT_EQ(doc_->GetCurCommandId(), 33451);
    const QPoint at(120, 90);
    QTest::mouseMove(view_->viewport(), at);
    QTest::mouseClick(view_->viewport(), Qt::RightButton, {}, at);
    QMenu* shown = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible()) shown = menu;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->objectName(), "ラスタ編集");
    EXPECT_EQ(shown->pos(), view_->viewport()->mapToGlobal(at));
    // What is chosen reaches the drawing as an ordinary command: ベクタ選択.
    QAction* vector = nullptr;
    for (QAction* a : shown->actions())
        if (a->menu())
            for (QAction* item : a->menu()->actions())
                if (item->objectName() == "33486") vector = item;
    ASSERT_NE(vector, nullptr);
    shown->hide();
    vector->trigger();
    EXPECT_EQ(doc_->m_bVectorMode, 1);
    EXPECT_EQ(doc_->GetCurCommandId(), 33451);
    tools::factory_testing::ResetRegistrations();
}

TEST_F(ZoomWindowAppTest, ARectangleTooSmallIsRefusedWithItsMessageAndStillEndsTheTool) {
    const double zoom = view_->GetZoom();
    ASSERT_TRUE(Send(tools::kCmdZoomWindow));
    Type("10,10");
    Type("10.00001,10.00001");
    EXPECT_EQ(view_->GetZoom(), zoom);
    ASSERT_FALSE(sink_.Messages().empty());
    EXPECT_EQ(sink_.Messages().back().id, 50200u);
    QCoreApplication::processEvents();
    EXPECT_EQ(manager_->m_pTemp, nullptr);
}

// The polygon's radius, sides and rotation typed on the command line: the
// steps of the sides and the rotation have no caption, and still take them.
TEST_F(ZoomWindowAppTest, ThePolygonsValuesAreTypedThroughTheBar) {
    tw::testing::ScopedModalRunner cancel([](ui::Dialog& d) {
        d.OnCancel();
        return d.result();
    });
    ASSERT_TRUE(Send(tools::kCmdPolygon));
    EXPECT_EQ(cancel.runs, 1);
    auto* input = bar_->findChild<QLineEdit*>("3515");
    const struct {
        const char* typed;
        const char* prompt;  // after it
    } steps[] = {
        {nullptr, "多角形 : 形状値を入力"},
        {"10", "多角形 :"},
        {"6", "多角形 :"},
        {"30", "多角形 : 中心点を指定"},
    };
    for (const auto& step : steps) {
        if (step.typed) Type(QString::fromUtf8(step.typed));
        EXPECT_EQ(Prompt(), QString::fromUtf8(step.prompt)) << (step.typed ? step.typed : "");
        EXPECT_TRUE(input->isEnabled()) << step.prompt;
        EXPECT_TRUE(input->text().isEmpty());
    }
    Type("100,100");
    const CElemList& list = doc_->m_elemList;
    ASSERT_EQ(list.GetCount(), 6) << "six sides";
    const auto* first = dynamic_cast<const CElemLine*>(list.GetAt(0));
    ASSERT_NE(first, nullptr);
    EXPECT_NEAR(first->m_start.x, first->m_end.x, 1e-9) << "turned by 30 degrees, its first side stands upright";
    const double side = Distance(first->m_start, first->m_end);
    EXPECT_GT(side, 0);
    for (int i = 1; i < 6; ++i) {
        const auto* line = dynamic_cast<const CElemLine*>(list.GetAt(i));
        ASSERT_NE(line, nullptr);
        EXPECT_NEAR(Distance(line->m_start, line->m_end), side, 1e-9) << i;
    }
    EXPECT_EQ(cancel.runs, 1) << "no dialog after the first";
}

// A balloon whose points are typed, zoomed in so far that its pen is
// several pixels wide: what the placement redraws is what a whole redraw
// shows. The pen's outer rows once lay past the redrawn box, on the right
// and bottom edges, and stayed missing until the next redraw.
TEST_F(ZoomWindowAppTest, ABalloonTypedZoomedInIsDrawnWholeAtOnce) {
    const struct {
        int zooms;
        int widthIndex;
        CDPoint start;  // from the centre, in mm
    } cases[] = {
        {9, 0, {-20, -30}},  // the leader from above: the lowest arc
        {9, 0, {-20, 30}},   // from below: the rightmost arc
        {8, 2, {30, 10}},    // a wider pen: every side
    };
    const int saved = settings::CurrentSettings().lineWidthIndex;
    CDPoint extent;
    doc_->GetRasterExtent(extent);
    const double fit = view_->GetZoom();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(++n);
        settings::CurrentSettings().lineWidthIndex = c.widthIndex;
        while (view_->GetZoom() > fit) ASSERT_TRUE(Send(view::kCmdZoomOut));
        for (int i = 0; i < c.zooms; ++i) ASSERT_TRUE(Send(view::kCmdZoomIn));
        doc_->m_elemList.SetCount(0);
        view_->InvalidateAll();
        view_->Flush(true);
        ASSERT_TRUE(Send(33598));
        auto* tool = dynamic_cast<tools::COpDimension*>(manager_->GetCurOperation());
        ASSERT_NE(tool, nullptr);
        tool->m_nLabelMode = 1;  // continuous numbers, no dialog
        CDPoint centre;
        view_->ClientToDoc({view_->viewport()->width() / 2, view_->viewport()->height() / 2}, centre);
        const CDPoint start = centre + c.start;
        // The pointer left the rubber band beside the circle.
        gdi::Point p;
        view_->DocToClient(centre + CDPoint{4, 3}, p);
        QTest::mouseMove(view_->viewport(), QPoint(p.x, p.y));
        Type(QString("%1,%2").arg(start.x).arg(extent.y - start.y));
        QTest::mouseMove(view_->viewport(), QPoint(p.x + 5, p.y + 3));
        Type(QString("%1,%2").arg(centre.x).arg(extent.y - centre.y));
        ASSERT_EQ(doc_->m_elemList.GetCount(), 5) << "leader, two barbs, circle and label";
        ASSERT_EQ(manager_->GetCurStep(), 0);
        const QImage placed = view_->BackBuffer().copy();
        view_->InvalidateAll();
        view_->Flush(true);
        const QImage whole = view_->BackBuffer().copy();
        int differ = 0;
        QRect where;
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x)
                if (placed.pixel(x, y) != whole.pixel(x, y)) {
                    ++differ;
                    where |= QRect(x, y, 1, 1);
                }
        EXPECT_EQ(differ, 0) << "pixels from (" << where.x() << ", " << where.y() << "), " << where.width() << " x "
                             << where.height();
        if (const char* dir = std::getenv("TW_SHOTS"))
            placed.save(QDir(dir).filePath(QString("balloon_typed_%1.png").arg(n)));
    }
    settings::CurrentSettings().lineWidthIndex = saved;
}

}  // namespace
}  // namespace tw::app
