// The open and save dialogs: the name that follows a type change, the checks
// of the name when OK is pressed, the information pane and the preview.
#include "dialogs/file_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QRegularExpression>
#include <QTest>

#include "app/dialog_driver.h"
#include "document/doc_fixture.h"
#include "platform/fileio/file_lock.h"
#include "platform/ui/string_table.h"
#include "settings/settings_test_support.h"

namespace tw::dialogs {
namespace {

namespace testing = app::testing;

class FileDialogTest : public document::testing::DocTest {
protected:
    void SetUp() override {
        DocTest::SetUp();
        ui::InstallProgramStrings();
        folder_ = QString::fromStdString(root_ + "/files");
        QDir().mkpath(folder_);
    }
    QString In(const char* name) const { return folder_ + "/" + name; }
    void Touch(const char* name) { settings::testing::Spit(In(name).toStdString(), "x"); }
    std::vector<unsigned> Ids() const {
        std::vector<unsigned> ids;
        for (const auto& m : messages_.Messages()) ids.push_back(m.id);
        return ids;
    }
    // Types name and presses OK; true when the dialog took the name.
    static bool Press(CZFileDialog& dialog, const QString& name) {
        dialog.FileNameBox()->setText(name);
        QMetaObject::invokeMethod(&dialog, "accept");
        return dialog.result() == QDialog::Accepted;
    }
    static QComboBox* Types(CZFileDialog& dialog) { return dialog.findChild<QComboBox*>("fileTypeCombo"); }

    QString folder_;
};

TEST_F(FileDialogTest, TheNameFollowsTheChosenType) {
    struct Case {
        bool open;
        const char* typed;
        int entry;  // of the type list
        const char* shown;
    };
    const Case cases[] = {
        {false, "plan", 3, "plan.rvz"},
        {false, "scan.tiff", 2, "scan.rvx"},
        {false, "scan.data", 2, "scan.data.rvx"},
        {false, "scan.TIF", 9, "scan.bmp"},
        {false, "scan.TIF", 5, "scan.cg4"},
        {false, "plan.rvx", 8, "plan.pcx"},
        {false, "", 2, "*.rvx"},
        {true, "plan.tif", 9, "plan"},  // all files: no extension
        {true, "plan.pcx", 4, "plan.rvd"},
        {true, "plan.g4", 6, "plan.g3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        CZFileDialog dialog(c.open, In("x"), c.open ? OpenFilters() : SaveFilters());
        dialog.show();
        dialog.FileNameBox()->setText(c.typed);
        testing::ChooseEntry(Types(dialog), c.entry);
        EXPECT_EQ(dialog.FileNameBox()->text(), c.shown);
        EXPECT_EQ(dialog.FileNameBox()->objectName(), "1152");
    }
}

TEST_F(FileDialogTest, SaveNamesAreCheckedWhenOkIsPressed) {
    for (const char* name : {"page.tif", "page.tiff", "page.rvx", "own.rvx", "held.rvx", "drawing.rvx"}) Touch(name);
    document::CSdrDoc doc;
    doc.SetPathName(In("own.rvx").toStdString());
    doc.m_bReadOnly = 1;
    const std::unique_ptr<FileLock> held = FileLock::Take(In("held.rvx").toStdString());
    ASSERT_NE(held, nullptr);
    struct Case {
        const char* typed;
        int type;
        int answer;
        bool accepted;
        std::vector<unsigned> messages;
        const char* boxAfter;  // the file-name box when refused
    };
    const Case cases[] = {
        {"page.tif", 1, 0, true, {}, nullptr},  // its page is updated: no question
        {"page.tiff", 1, message::IDNO, false, {50204}, "page.tiff"},
        {"page.rvx", 3, message::IDYES, true, {50204}, nullptr},
        {"new.rvx", 3, 0, true, {}, nullptr},
        {"plan.rvz", 1, 0, true, {}, nullptr},  // the typed extension wins
        {"drawing", 3, message::IDNO, false, {50204}, "drawing"},  // checked as drawing.rvx
        {"a>b", 3, 0, false, {50035}, "*.rvx"},
        {"held.rvx", 3, 0, false, {50211}, "held.rvx"},
        {"own.rvx", 3, 0, false, {50209}, "own.rvx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        messages_.Clear();
        if (c.answer) messages_.QueueAnswer(c.answer);
        CZFileDialog dialog(false, In("x"), SaveFilters(), nullptr, &doc);
        dialog.SetFilterIndex(c.type);
        dialog.show();
        EXPECT_EQ(Press(dialog, c.typed), c.accepted);
        EXPECT_EQ(Ids(), c.messages);
        if (c.accepted) {
            EXPECT_EQ(dialog.GetPathName(), In(c.typed));
        } else {
            EXPECT_EQ(dialog.FileNameBox()->text(), c.boxAfter);
        }
    }
}

TEST_F(FileDialogTest, OpenNamesAreCheckedWhenOkIsPressed) {
    for (const char* name : {"plan.rvx", "page.tif", "x.foo"}) Touch(name);
    // Pictures under names of no type: a CALS file as ImageMagick names it,
    // and a TIFF file.
    for (const char* name : {"CALS:scan.cal", "TIFF:page.dat"})
        ASSERT_EQ(std::system(("cd '" + folder_.toStdString() + "' && convert -size 40x20 xc:white -monochrome " + name)
                                  .c_str()),
                  0);
    struct Case {
        const char* typed;
        int type;
        bool accepted;
        std::vector<unsigned> messages;
    };
    const Case cases[] = {
        {"plan", 18, false, {50035}},     // all files and no extension
        {"x.foo", 18, false, {50036}},    // an unknown extension, though the file is there
        {"y.foo", 18, false, {50036}},    // ... before the file is looked for
        {"plan", 3, true, {}},            // plan.rvx is there
        {"missing", 3, false, {50035}},
        {"page.tif", 1, true, {}},
        {"page.tif", 18, true, {}},
        {"scan.cal", 1, true, {}},  // opened by its header whatever type is chosen
        {"scan.cal", 6, true, {}},
        {"scan.cal", 18, true, {}},
        {"page.dat", 18, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " " + std::to_string(c.type));
        messages_.Clear();
        CZFileDialogNew dialog(In("*.tif"));
        dialog.SetFilterIndex(c.type);
        dialog.show();
        EXPECT_EQ(Press(dialog, c.typed), c.accepted);
        EXPECT_EQ(Ids(), c.messages);
        if (c.accepted) {
            EXPECT_EQ(dialog.GetPathName(), In(c.typed));
        }
    }
}

// The batch conversion's input choice: several names typed in quotes come
// back as full paths, in the order typed, without the single-name checks.
TEST_F(FileDialogTest, MultipleChoiceAnswersEveryNameTyped) {
    for (const char* name : {"one.tif", "two.tif"}) Touch(name);
    CZFileDialog dialog(true, In("*.tif"), OpenFilters());
    dialog.SetMultipleChoice();
    dialog.show();
    EXPECT_TRUE(Press(dialog, "\"one.tif\" \"two.tif\""));
    EXPECT_EQ(dialog.GetPathNames(), QStringList({In("one.tif"), In("two.tif")}));
    EXPECT_TRUE(messages_.Messages().empty());
}

TEST_F(FileDialogTest, ThePaneShowsTheFileAndThePreviewItsFirstLayerWithoutAsking) {
    for (int k = 1; k <= 2; ++k)
        testing::WriteTiffPage(In(("p" + std::to_string(k) + ".tif").c_str()).toStdString(), 200, 100,
                               {{10 * k, 10}, {10 * k + 1, 10}});
    ASSERT_EQ(std::system(("tiffcp " + In("p1.tif") + " " + In("p2.tif") + " " + In("two.tif")).toStdString().c_str()),
              0);
    CZFileDialogNew dialog(In("*.tif"));
    dialog.resize(1000, 520);
    dialog.show();
    auto* check = dialog.findChild<QCheckBox*>("3502");
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->text(), "プレビュー(&V)");
    dialog.UpdateFileInfo(In("two.tif"));
    EXPECT_EQ(dialog.findChild<QLabel*>("3505")->text(), QStringLiteral("%1 bytes").arg(QFileInfo(In("two.tif")).size()));
    const QRegularExpression time(QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d (AM|PM)$"));
    for (const char* id : {"3506", "3507", "3508"})
        EXPECT_TRUE(time.match(dialog.findChild<QLabel*>(id)->text()).hasMatch()) << id;
    EXPECT_TRUE(dialog.PreviewArea()->Picture().isNull());  // the preview is off

    check->setChecked(true);  // the selected file is drawn at once
    const QImage picture = dialog.PreviewArea()->Picture();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), dialog.PreviewArea()->PictureSize());
    EXPECT_TRUE(messages_.Messages().empty());  // no page question
    const QRgb background = picture.pixel(0, 0);
    int ink = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) ink += picture.pixel(x, y) != background;
    EXPECT_GT(ink, 0);
    dialog.selectFile(In("two.tif"));
    QTest::qWait(300);  // the folder's listing
    testing::SaveShot(&dialog, "open_dialog_preview");

    // A file that is no drawing empties the preview; so does unchecking.
    Touch("text.tif");
    dialog.UpdateFileInfo(In("text.tif"));
    EXPECT_TRUE(dialog.PreviewArea()->Picture().isNull());
    EXPECT_EQ(dialog.findChild<QLabel*>("3505")->text(), "1 bytes");
    dialog.UpdateFileInfo(In("two.tif"));
    check->setChecked(false);
    EXPECT_TRUE(dialog.PreviewArea()->Picture().isNull());
}

TEST_F(FileDialogTest, ThePreviewOfADamagedFileIsEmptyAndShowsNoBox) {
    testing::WriteTiffPage(In("good.tif").toStdString(), 200, 100, {{10, 10}, {11, 10}});
    std::string tiff = settings::testing::Slurp(In("good.tif").toStdString());
    settings::testing::Spit(In("cut.tif").toStdString(), tiff.substr(0, tiff.size() / 2));
    settings::testing::Spit(In("bad.rvx").toStdString(), std::string(64, '\x7f'));
    settings::testing::Spit(In("bad.rvd").toStdString(), std::string(64, '\x7f'));
    settings::testing::Spit(In("bad.pcx").toStdString(), std::string(200, '\x0a'));
    CZFileDialogNew dialog(In("*.*"));
    dialog.show();
    dialog.findChild<QCheckBox*>("3502")->setChecked(true);
    for (const char* name : {"cut.tif", "bad.rvx", "bad.rvd", "bad.pcx"}) {
        SCOPED_TRACE(name);
        dialog.UpdateFileInfo(In("good.tif"));
        ASSERT_FALSE(dialog.PreviewArea()->Picture().isNull());
        dialog.UpdateFileInfo(In(name));
        EXPECT_TRUE(dialog.PreviewArea()->Picture().isNull());
        EXPECT_TRUE(Ids().empty()) << messages_.Messages()[0].text;
        EXPECT_EQ(dialog.findChild<QLabel*>("3505")->text(), QStringLiteral("%1 bytes").arg(QFileInfo(In(name)).size()));
        messages_.Clear();
    }
}

TEST_F(FileDialogTest, TheListShowsTheTypesFilesWhateverTheCaseOfTheirExtension) {
    for (const char* name : {"SCAN.TIF", "plan.Tif", "page.tif", "other.rvx", "page.tiff"}) Touch(name);
    CZFileDialogNew dialog(In("x"));
    dialog.show();
    auto* list = dialog.findChild<QListView*>("listView");
    ASSERT_NE(list, nullptr);
    auto listed = [&] {
        QStringList names;
        const QModelIndex root = list->rootIndex();
        for (int r = 0; r < list->model()->rowCount(root); ++r) names << list->model()->index(r, 0, root).data().toString();
        names.sort();
        return names;
    };
    // The listing comes in the background; a wait that reports through gtest.
    auto ExpectListed = [&](const QStringList& names) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return listed() == names; }, 5000)) << listed().join(' ').toStdString();
    };
    ExpectListed({"SCAN.TIF", "page.tif", "plan.Tif"});
    testing::ChooseEntry(Types(dialog), 2);
    ExpectListed({"other.rvx"});
    testing::ChooseEntry(Types(dialog), 0);
    ExpectListed({"SCAN.TIF", "page.tif", "plan.Tif"});
}

TEST_F(FileDialogTest, TheAddressBoxTakesTheDialogsWidth) {
    const QString folder = folder_ + "/図面/第二工場";
    QDir().mkpath(folder);
    CZFileDialogNew dialog(folder + "/*.tif");
    dialog.show();  // at the size it opens with
    QTest::qWait(300);
    testing::SaveShot(&dialog, "open_dialog");
    auto* address = dialog.findChild<QComboBox*>("lookInCombo");
    auto* lastButton = dialog.findChild<QWidget*>("detailModeButton");
    auto* pane = dialog.findChild<QWidget*>("327");
    ASSERT_TRUE(address && lastButton && pane);
    // The row of the address reaches over the information pane to the
    // dialog's right edge, and the pane starts below it.
    EXPECT_EQ(lastButton->geometry().right(), pane->geometry().right());
    EXPECT_GT(pane->geometry().top(), address->geometry().bottom());
    // The folder is shown whole: its text, the icon and the arrow fit.
    const int needed = QFontMetrics(address->font()).horizontalAdvance(QDir::toNativeSeparators(folder)) + 60;
    EXPECT_GE(address->width(), needed) << address->width() << " of " << dialog.width();
    // The file list keeps the room it has without the pane.
    CZFileDialog plain(true, folder + "/*.tif", OpenFilters());
    plain.show();
    EXPECT_GE(dialog.findChild<QWidget*>("listView")->width(), plain.findChild<QWidget*>("listView")->width() - 2);
}

TEST_F(FileDialogTest, TheDialogsOfferTheTypesThisPlatformReadsAndWrites) {
    // The table's texts in its order; the types without a reader or writer
    // here (".B4", ".rnl", ".dsi", ".c4", ".img", ".rlc", ".mmr", ".cit")
    // are left out.
    const QStringList both = {"TIFF ﾌｧｲﾙ(*.tif)",          "TIFF ﾌｧｲﾙ(*.tiff)",         "TracewrightV4 ﾌｧｲﾙ (*.rvx)",
                              "TracewrightV3 ﾌｧｲﾙ (*.rvz)", "TracewrightV2 ﾌｧｲﾙ (*.rvd)", "CALS G4 ﾌｧｲﾙ (*.cg4)",
                              "G3 ﾌｧｲﾙ(*.g3)",              "G4 ﾌｧｲﾙ (*.g4)",            "PC Paint ﾌｧｲﾙ(*.pcx)"};
    const std::vector<int> types = {1, 2, 3, 4, 5, 6, 7, 8, 14};
    auto texts = [](CZFileDialog& d) {
        QStringList t;
        for (int i = 0; i < Types(d)->count(); ++i) t << Types(d)->itemText(i);
        return t;
    };
    // Opening, CALS files named ".cal" are listed with the ".cg4" ones.
    QStringList opened = both;
    opened[5] = "CALS G4 ﾌｧｲﾙ (*.cg4 *.cal)";
    CZFileDialogNew open(In("*.tif"));
    EXPECT_EQ(texts(open), opened << "すべてのﾌｧｲﾙ(*.*)");
    open.SetFilterIndex(6);
    EXPECT_EQ(open.findChild<QFileSystemModel*>()->nameFilters(), QStringList({"*.cg4", "*.cal"}));
    CZFileDialog save(false, In("plan.rvx"), SaveFilters());
    EXPECT_EQ(texts(save), QStringList(both) << "Bitmap ﾌｧｲﾙ (*.bmp)");
    // Each entry keeps its place in the type table.
    for (std::size_t i = 0; i < types.size(); ++i) {
        save.SetFilterIndex(types[i]);
        EXPECT_EQ(Types(save)->currentIndex(), static_cast<int>(i));
        EXPECT_EQ(save.GetFilterIndex(), types[i]);
    }
}

TEST_F(FileDialogTest, SaveDialogLooksRight) {
    CZFileDialog dialog(false, In("plan.rvx"), SaveFilters());
    dialog.SetFilterIndex(6);
    dialog.resize(800, 480);
    dialog.show();
    EXPECT_EQ(dialog.GetFilterIndex(), 6);
    QTest::qWait(300);
    testing::SaveShot(&dialog, "save_dialog");
}

}  // namespace
}  // namespace tw::dialogs

