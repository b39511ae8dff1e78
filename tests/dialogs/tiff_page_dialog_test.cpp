// The page choice of a multi-page TIFF file: its pages listed, the chosen one
// shown with its size, and the answer.
#include "dialogs/tiff_page_dialog.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "document/doc_fixture.h"
#include "exchange/bmp_writer.h"
#include "exchange/tiff_writer.h"

namespace tw::dialogs {
namespace {

// Writes a one-page black and white TIFF whose top blackRows rows are black. The bits start at 0,
// which is white by the colour table, and 0xFF makes eight black pixels.
void WritePage(const std::string& path, int w, int h, int blackRows) {
    MonoBitmapInfo info;
    info.header.biWidth = w;
    info.header.biHeight = h;
    // Rows of a DIB are padded to whole 32-bit words: 300 pixels take 331 / 32 = 10 words, 40
    // bytes; 50 pixels take 2 words, 8 bytes.
    const int stride = (w + 31) / 32 * 4;
    info.header.biSizeImage = static_cast<std::uint32_t>(stride * h);
    info.colors[0] = {255, 255, 255, 0};
    info.colors[1] = {0, 0, 0, 0};
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(stride * h), 0);
    // With a positive height the bottom row comes first in memory, so row y from the top is stored
    // as row h - 1 - y.
    for (int y = 0; y < blackRows; ++y)
        for (int x = 0; x < stride; ++x) bits[static_cast<std::size_t>((h - 1 - y) * stride + x)] = 0xFF;
    ASSERT_EQ(WriteDibTiff(path, PackMonoBitmapInfo(info).data(), bits.data(), 100, 100, 4, 0), 1);
}

class TiffPageDialog : public document::testing::DocTest {
public:
    void SetUp() override {
        DocTest::SetUp();
        // The three pages differ in size, so the size label alone tells which page is shown. The
        // black rows identify the second by its picture.
        WritePage(root_ + "/a.tif", 300, 200, 20);
        WritePage(root_ + "/b.tif", 120, 400, 200);
        WritePage(root_ + "/c.tif", 50, 50, 0);
        path_ = root_ + "/three.tif";
        // Joins the pages in this order with libtiff's tiffcp, which has to be on the path; SetUp
        // fails when the command does.
        const std::string command = "tiffcp " + root_ + "/a.tif " + root_ + "/b.tif " + root_ + "/c.tif " + path_;
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    std::string path_;
};

TEST_F(TiffPageDialog, ListsThePagesAndShowsTheChosenOne) {
    // The page is counted from 0 here and in Page(), while the list counts from 1: the 1 selects
    // the second row, and the third row reads 3.
    CDlgTiffPage dialog(path_, document::TiffPagePurpose::Open, 1);
    EXPECT_EQ(dialog.windowTitle(), "ﾍﾟｰｼﾞ指定読込");
    auto* list = dialog.findChild<QListWidget*>("3601");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(2)->text(), "ﾍﾟｰｼﾞ 3");
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_EQ(dialog.findChild<QLabel*>("3603")->text(), "120 x 400 ﾋﾟｸｾﾙ");
    // Page 2 is black in its upper half: the picture is tall, dark above and white below.
    const QImage& picture = dialog.Preview();
    ASSERT_FALSE(picture.isNull());
    // A page of 120 x 400 fills the height of the preview, so its width may stay below the limit.
    // The quarter points lie well inside the black and the white half.
    EXPECT_LE(picture.width(), CDlgTiffPage::kPreviewSize.width());
    EXPECT_EQ(picture.height(), CDlgTiffPage::kPreviewSize.height());
    EXPECT_LT(qGray(picture.pixel(picture.width() / 2, picture.height() / 4)), 128);
    EXPECT_EQ(qGray(picture.pixel(picture.width() / 2, picture.height() * 3 / 4)), 255);
    dialog.show();
    QTest::qWait(50);
    if (const char* dir = std::getenv("TW_SHOT_DIR")) dialog.grab().save(QString(dir) + "/tiff_page_dialog.png");

    // Changing the row is enough to update the size. OK then answers the row as it stands, 2 for
    // the third page.
    list->setCurrentRow(2);
    EXPECT_EQ(dialog.findChild<QLabel*>("3603")->text(), "50 x 50 ﾋﾟｸｾﾙ");
    QTest::mouseClick(dialog.findChild<QPushButton*>("1"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), CDlgTiffPage::kOk);
    EXPECT_EQ(dialog.Page(), 2);
}

TEST_F(TiffPageDialog, CancelAndTheReplacingForm) {
    CDlgTiffPage dialog(path_, document::TiffPagePurpose::Replace, 7);
    EXPECT_EQ(dialog.windowTitle(), "ﾍﾟｰｼﾞ指定保存");
    EXPECT_EQ(dialog.findChild<QListWidget*>("3601")->currentRow(), 2);  // past the last: the last
    dialog.show();
    QTest::mouseClick(dialog.findChild<QPushButton*>("2"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), CDlgTiffPage::kCancel);

    // A file that cannot be read gives a dialog with no pages. Its OK is disabled, since there is
    // no page to answer with.
    CDlgTiffPage none(root_ + "/missing.tif", document::TiffPagePurpose::Open, 0);
    EXPECT_EQ(none.PageCount(), 0);
    EXPECT_FALSE(none.findChild<QPushButton*>("1")->isEnabled());
}

}  // namespace
}  // namespace tw::dialogs
