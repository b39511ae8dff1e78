// Shared set-up of the vectorize tests: an active document with a current
// layer and its colour, settings that the test changes, an empty target list.
#pragma once

#include <gtest/gtest.h>

#include "document/vectorize.h"
#include "entities/elem_list.h"
#include "entities/line_tables.h"
#include "entities/services.h"
#include "exchange/cnv_params.h"
#include "settings/active_document.h"
#include "settings/settings.h"

namespace vectorize_test {

struct FakeDocument : tw::settings::ActiveDocument {
    bool active = true;
    int CurrentLayer() const override { return 3; }
    int LayerColor(int layer) const override { return layer == 3 ? 7 : 1; }
};

class VectorizeTest : public testing::Test {
protected:
    void SetUp() override {
        InstallDocument();
        tw::settings::ResetSettings();
        tw::exchange::ResetCnvParams();
        tw::document::ResetConvertState();
        tw::LineWidthTable().Init();
    }
    void TearDown() override {
        tw::settings::SetActiveDocumentSource(nullptr);
        tw::settings::ResetSettings();
        tw::exchange::ResetCnvParams();
        tw::document::ResetConvertState();
    }
    void InstallDocument() {
        tw::settings::SetActiveDocumentSource([this]() -> tw::settings::ActiveDocument* {
            return doc_.active ? &doc_ : nullptr;
        });
    }
    // Dots per millimetre x 1024 of a resolution in dots per inch.
    static double Divisor(double dpi) { return dpi / 25.4 * 1024; }

    FakeDocument doc_;
    // The settings the vectorize methods read.
    tw::settings::ConvertSettings& options_ = tw::settings::CurrentSettings().convert;
    tw::CElemList list_;
};

}  // namespace vectorize_test
