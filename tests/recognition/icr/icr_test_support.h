// Shared set-up of the recognizer's tests: the kit's error hook recorded, the
// recognizer's state and the engine reset, the built-in recognizer installed.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/rasterkit/rasterkit.h"
#include "raster/convert_hooks.h"
#include "raster/engine_state.h"
#include "recognition/icr/icr_state.h"
#include "recognition/icr/recognizer.h"
#include "recognition/icr/testing.h"

namespace icr_test {

inline std::vector<std::pair<int, std::string>>& Errors() {
    static std::vector<std::pair<int, std::string>> errors;
    return errors;
}
inline void RecordError(int number, const char* text) { Errors().push_back({number, text ? text : ""}); }

// The last error handed to the kit's hook, or (0, "").
inline std::pair<int, std::string> LastError() {
    return Errors().empty() ? std::pair<int, std::string>{0, ""} : Errors().back();
}

inline void ResetAll() {
    icr::ResetIcr();
    icr_testing::ClearExtractionColour();
    tw::raster::ResetEngine();
    SetRasterRecognizerHooks({});
    InstallBuiltInRecognizer();
    Errors().clear();
    rastErrorNumber = 0;
    rastSetErrorHook(RecordError);
}

class IcrTest : public testing::Test {
protected:
    void SetUp() override { ResetAll(); }
    void TearDown() override {
        rastSetErrorHook(nullptr);
        rastErrorNumber = 0;
        icr::ResetIcr();
        icr_testing::ClearExtractionColour();
        tw::raster::ResetEngine();
        SetRasterRecognizerHooks({});
    }
};

// An id of up to 8 characters as the recognizer holds it.
inline std::string IdOf(const char* id) { return std::string(id, strnlen(id, 8)); }

}  // namespace icr_test
