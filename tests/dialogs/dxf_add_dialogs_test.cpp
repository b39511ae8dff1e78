// The DXF insertion's dialogs: the file choice (template 376) behind
// cu_ResourceLoad and dialog 373, their ranges and their buttons.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstdlib>

#include "dialogs/dxf_add_dialogs.h"
#include "platform/message/message_sink.h"
#include "support/modal_runner.h"

namespace tw::dialogs {
namespace {

using tw::testing::ScopedModalRunner;

// Does nothing unless TW_SHOTS names a folder, so a normal run writes no pictures. adjustSize
// comes first so that the grab shows the dialog at the size its layout wants.
void Shot(QWidget& dialog, const char* name) {
    if (const char* folder = std::getenv("TW_SHOTS")) {
        dialog.adjustSize();
        dialog.grab().save(QDir(folder).filePath(name));
    }
}

// The control number serves as the object name. The result is null when the dialog has no such
// box, and RangesOfBothDialogs relies on that.
QLineEdit* Edit(QWidget& d, int id) { return d.findChild<QLineEdit*>(QString::number(id)); }

// The rotation and scale values each dialog takes or refuses.
struct RangeCase {
    // Kept as text because it is typed into the box, which lets "abc" be a case too.
    const char* rotation;
    const char* scale;
    // True: OK ends the dialog with kOk and no message. False: the result is 0 and exactly one
    // message appears.
    bool taken;
};
// The limits themselves are taken: -360 and 360, 0.000001 and 10000. Each refused row has just one
// bad value, so its single message can only come from that box.
const RangeCase kRanges[] = {
    {"-360", "0.000001", true}, {"360", "10000", true},  {"360.5", "1", false},
    {"0", "0", false},          {"0", "10000.1", false}, {"abc", "1", false},
};

TEST(DxfAddDialogs, FileChoiceFillsTheRecordOnlyWhenAFileIsChosen) {
    message::RecordingSink sink;
    message::ScopedSink scoped(sink);
    tagQxDxf rec;
    rec.path = "/kept.dxf";
    {
        ScopedModalRunner runner([](ui::Dialog& d) {
            EXPECT_EQ(d.objectName(), "376");
            EXPECT_EQ(Edit(d, 3231)->text(), "0");
            EXPECT_EQ(Edit(d, 3249)->text(), "1");
            return ui::Dialog::kCancel;
        });
        tagQxDxf fresh;
        EXPECT_EQ(cu_ResourceLoad(&fresh), 0);
        EXPECT_EQ(fresh.path, "");
        // The checks inside the handler count only if it ran, so the number of runs is checked as
        // well.
        EXPECT_EQ(runner.runs, 1);
    }
    ScopedModalRunner runner([](ui::Dialog& d) {
        Shot(d, "i86_file_choice.png");
        for (const char* text : {"回転角", "倍率", "°"})
            EXPECT_TRUE([&] {
                for (auto* l : d.findChildren<QLabel*>())
                    if (l->text() == QString::fromUtf8(text)) return true;
                return false;
            }()) << text;
        EXPECT_EQ(d.findChild<QCheckBox*>("3250")->text(), "文字幅調整");
        Edit(d, 1152)->clear();
        EXPECT_EQ(ScopedModalRunner::PressOk(d), 0);  // no file: the choice stays
        Edit(d, 1152)->setText("/data/図面.dxf");
        Edit(d, 3231)->setText("-90");
        Edit(d, 3249)->setText("2.5");
        d.findChild<QCheckBox*>("3250")->setChecked(true);
        return ScopedModalRunner::PressOk(d);
    });
    ASSERT_NE(cu_ResourceLoad(&rec), 0);
    EXPECT_EQ(rec.path, "/data/図面.dxf");
    EXPECT_EQ(rec.rotation, -90.0);
    EXPECT_EQ(rec.scale, 2.5);
    EXPECT_EQ(rec.adjustTextLength, 1);
    // The sink has recorded since the start of the test, so this also shows that OK with an empty
    // file name is refused silently.
    EXPECT_TRUE(sink.Messages().empty());
}

TEST(DxfAddDialogs, RangesOfBothDialogs) {
    message::RecordingSink sink;
    message::ScopedSink scoped(sink);
    for (const RangeCase& c : kRanges) {
        SCOPED_TRACE(std::string(c.rotation) + " " + c.scale);
        CDlgDxfAddParam param;
        CDlgDxfFileChoice choice;
        for (ui::Dialog* d : {static_cast<ui::Dialog*>(&param), static_cast<ui::Dialog*>(&choice)}) {
            // Both dialogs and all rows share one sink; without this, the message of an earlier
            // refusal would be counted again.
            sink.Clear();
            ScopedModalRunner runner([&](ui::Dialog& dialog) {
                // Where there is a file name box it gets a name, so that a refusal can only come
                // from the rotation or the scale.
                if (Edit(dialog, CDlgDxfFileChoice::kFileName)) Edit(dialog, CDlgDxfFileChoice::kFileName)->setText("a.dxf");
                Edit(dialog, 3231)->setText(c.rotation);
                Edit(dialog, 3249)->setText(c.scale);
                return ScopedModalRunner::PressOk(dialog);
            });
            EXPECT_EQ(d->DoModal(), c.taken ? ui::Dialog::kOk : 0) << d->objectName().toStdString();
            EXPECT_EQ(sink.Messages().size(), c.taken ? 0u : 1u) << d->objectName().toStdString();
        }
    }
}

TEST(DxfAddDialogs, Dialog373) {
    CDlgDxfAddParam d;
    EXPECT_EQ(d.windowTitle(), "DXF/DWG追加パラメータ再設定");
    d.m_dRotation = 45;
    d.m_dScale = 0.5;
    ScopedModalRunner runner([](ui::Dialog& dialog) {
        Shot(dialog, "i86_dialog373.png");
        EXPECT_EQ(Edit(dialog, 3231)->text(), "45");
        EXPECT_EQ(Edit(dialog, 3249)->text(), "0.5");
        EXPECT_EQ(dialog.findChild<QPushButton*>("1")->text(), "OK");
        EXPECT_EQ(dialog.findChild<QPushButton*>("2")->text(), "ｷｬﾝｾﾙ");
        Edit(dialog, 3231)->setText("30");
        auto* open = dialog.findChild<QPushButton*>("57601");
        EXPECT_EQ(open->text(), "ファイルを開く");
        // A dialog's result is 0 from the start, so -1 is set first; the 0 expected below can then
        // only come from the click.
        dialog.setResult(-1);
        open->click();
        return dialog.result();
    });
    EXPECT_EQ(d.DoModal(), 0);
    // The button ends the dialog with 0 and not kOk, yet the 30 typed over 45 has reached the
    // member.
    EXPECT_EQ(d.m_dRotation, 30.0);
}

}  // namespace
}  // namespace tw::dialogs
