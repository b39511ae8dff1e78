// The active drawing's commands through the program's router: the bar
// holder hears of each one first, the document's map runs and updates it;
// the cut file the raster layers use is the scratch folder's cut buffer;
// a command's note in the status bar outlives the pointer's moves.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <functional>

#include "app/bar_holder.h"
#include "app/child_frame.h"
#include "app/doc_manager.h"
#include "app_fixture.h"
#include "dialog_driver.h"
#include "platform/ui/status_bar.h"
#include "document/doc_commands.h"
#include "document/layer_services.h"
#include "settings/temp_folder.h"

namespace tw::app {
namespace {

using testing::AppTest;

struct BarSpy : BarHolder {
    std::vector<int> executed;
    void OnCommandExecuted(int id) override { executed.push_back(id); }
};

TEST_F(AppTest, DocumentCommandsRunThroughTheDocumentAfterTheBarHoldersNotice) {
    ASSERT_TRUE(Start({}));
    ASSERT_TRUE(Send(57600));
    ASSERT_NE(app_->Documents()->ActiveDocument(), nullptr);
    document::ResetCommandState();
    BarSpy bars;
    Frame().SetBarHolder(&bars);
    EXPECT_EQ(app_->Router().Update(33792).Check(), 0);
    EXPECT_TRUE(Send(33792));
    EXPECT_EQ(document::g_wPointMode, 4);
    EXPECT_EQ(app_->Router().Update(33792).Check(), 1);
    EXPECT_EQ(bars.executed, std::vector<int>{33792});
    // Nothing copied yet: paste is disabled and does not run.
    EXPECT_FALSE(app_->Router().Update(57637).Enabled());
    EXPECT_FALSE(Send(57637));
    Frame().SetBarHolder(nullptr);
    document::ResetCommandState();
}

TEST_F(AppTest, TheLayersCutFileIsTheScratchFoldersCutBuffer) {
    ASSERT_TRUE(Start({}));
    ASSERT_FALSE(settings::TempFolder().empty());
    EXPECT_EQ(document::CutFilePath(), settings::TempFolder() + "/_C_U_T.$$$");
}

// 全ラスタのベクタ化 that picks nothing says so; the tool's prompt, shown
// again at every move of the pointer over the drawing, waits until the next
// click or command.
TEST_F(AppTest, ACommandsNoteStaysUntilTheNextClickOrCommand) {
    ASSERT_TRUE(Start({}));
    Frame().show();
    const std::string page = data_ + "page.tif";
    testing::WriteTiffPage(page, 64, 32, {{5, 5}, {6, 5}, {7, 5}});
    ASSERT_NE(app_->Documents()->OpenDocumentFile(page), nullptr);
    document::CSdrDoc* doc = app_->Documents()->ActiveDocument();
    ASSERT_NE(doc, nullptr);
    QWidget* viewport = static_cast<QAbstractScrollArea*>(app_->Documents()->ActiveFrame()->View())->viewport();
    ui::StatusBar* bar = Frame().GetStatusBar();
    const QString note = QStringLiteral("全ラスタのベクタ化：ベクタ化するラスタがありません。");
    auto mouse = [&](QEvent::Type type, int x) {
        const QPointF at(x, 20);
        QMouseEvent e(type, at, viewport->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &e);
    };
    const struct {
        const char* what;
        std::function<void()> end;
    } ends[] = {
        {"a click", [&] {
             mouse(QEvent::MouseButtonPress, 30);
             mouse(QEvent::MouseButtonRelease, 30);
         }},
        {"a command", [&] { EXPECT_TRUE(Send(33792)); }},
    };
    for (const auto& end : ends) {
        SCOPED_TRACE(end.what);
        doc->m_bPickRemove = 1;  // the pick takes nothing
        ASSERT_TRUE(Send(33733));
        EXPECT_EQ(bar->PaneText(0), note);
        for (int x : {10, 40, 60}) mouse(QEvent::MouseMove, x);
        EXPECT_EQ(bar->PaneText(0), note) << "the pointer's moves left the note";
        end.end();
        mouse(QEvent::MouseMove, 50);
        EXPECT_NE(bar->PaneText(0), note);
        EXPECT_FALSE(bar->PaneText(0).isEmpty());
    }
    document::ResetCommandState();
}

}  // namespace
}  // namespace tw::app
