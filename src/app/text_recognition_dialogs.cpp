#include "app/text_recognition_dialogs.h"

#include "dialogs/ocr_dialogs.h"
#include "platform/qt/font_map.h"
#include "recognition/ocr/ocr_engine.h"

namespace tw::app {

int AppRecognitionDialogs::RunOcrResult(ocr::COcrEngine& engine) {
    dialogs::CDlgOcrImage dialog(engine);
    return dialog.DoModal() == ui::Dialog::kOk ? document::kDialogOk : document::kDialogCancel;
}

std::vector<std::string> AppRecognitionDialogs::JapaneseFontNames() { return qtgdi::JapaneseFontNames(); }

}  // namespace tw::app
