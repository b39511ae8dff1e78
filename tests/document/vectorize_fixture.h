// Shared set-up of the vectorize tests: an active document with a current
// layer and its colour, settings that the test changes, an empty target list.
#pragma once

#include <gtest/gtest.h>

#include "document/vectorize.h"
#include "entities/elem_list.h"
#include "entities/line_width_table.h"
#include "entities/services.h"
#include "settings/active_document.h"

namespace vectorize_test {

struct FakeDocument : tw::settings::ActiveDocument {
    bool active = true;
    int CurrentLayer() const override { return 3; }
    int LayerColor(int layer) const override { return layer == 3 ? 7 : 1; }
};

struct FakeSettings : tw::raster::VectorizeServices {
    tw::raster::ConvertOptions options;
    bool edge = false;
    tw::raster::ExportConvertParams params;
    tw::raster::ConvertOptions Convert() const override { return options; }
    bool EdgeVectorize() const override { return edge; }
    tw::raster::ExportConvertParams ConversionParams() const override { return params; }
};

class VectorizeTest : public testing::Test {
protected:
    void SetUp() override {
        InstallDocument();
        tw::raster::InstallVectorizeServices(&settings_);
        tw::raster::ResetConvertState();
        tw::ResetBuildBodies();
        LineWidthTable().Init();
    }
    void TearDown() override {
        tw::settings::SetActiveDocumentSource(nullptr);
        tw::raster::InstallVectorizeServices(nullptr);
        tw::raster::ResetConvertState();
        tw::ResetBuildBodies();
    }
    void InstallDocument() {
        tw::settings::SetActiveDocumentSource([this]() -> tw::settings::ActiveDocument* {
            return doc_.active ? &doc_ : nullptr;
        });
    }
    // Dots per millimetre x 1024 of a resolution in dots per inch.
    static double Divisor(double dpi) { return dpi / 25.4 * 1024; }

    FakeDocument doc_;
    FakeSettings settings_;
    tw::CElemList list_;
};

}  // namespace vectorize_test
