// The recognition dialogs the document's text drivers open, over the
// program's dialog classes.
#pragma once

#include "document/text_recognition.h"

namespace tw::app {

class AppRecognitionDialogs : public document::RecognitionDialogs {
public:
    int RunOcrResult(ocr::COcrEngine& engine) override;
    std::vector<std::string> JapaneseFontNames() override;
    int RunRecogString(document::RecogStringPage& page) override;
    int RunRecogImage(document::RecogImagePage& page) override;
    int ConfirmChar(IcrDrawFunction context, IcrDrawFunction character, std::string& ch, double& angle,
                    int confidence) override;
};

}  // namespace tw::app
