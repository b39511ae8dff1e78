// The active drawing's commands through the program's router: the bar
// holder hears of each one first, the document's map runs and updates it;
// the cut file the raster layers use is the scratch folder's cut buffer.
#include <gtest/gtest.h>

#include "app/bar_holder.h"
#include "app_fixture.h"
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

}  // namespace
}  // namespace tw::app
