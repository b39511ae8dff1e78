// The active-document facades and their no-document values.
#include "settings/active_document.h"

#include "settings/settings.h"
#include "settings/units.h"

namespace tw::settings {

namespace {
struct FacadeState {
    std::function<ActiveDocument*()> source;
    bool ocr = false;
};
FacadeState& State() {
    static FacadeState state;
    return state;
}
}  // namespace

void SetActiveDocumentSource(std::function<ActiveDocument*()> source) { State().source = std::move(source); }

ActiveDocument* GetActiveDoc() { return State().source ? State().source() : nullptr; }

void GetDocResolution(double& dpi) {
    ActiveDocument* doc = GetActiveDoc();
    dpi = doc ? doc->Resolution() : CurrentSettings().dpi;
}

void GetDocScale(int& num, int& den) {
    if (ActiveDocument* doc = GetActiveDoc()) return doc->GetScale(num, den);
    num = den = 1;
}

bool SetDocScale(int num, int den) {
    ActiveDocument* doc = GetActiveDoc();
    if (!doc) return false;
    doc->SetScale(num, den);
    return true;
}

void GetOriginCoords(int& x, int& y) {
    if (ActiveDocument* doc = GetActiveDoc()) return doc->GetSurveyOrigin(x, y);
    x = y = 0;
}

bool SetOriginCoords(int x, int y) {
    ActiveDocument* doc = GetActiveDoc();
    if (!doc) return false;
    doc->SetSurveyOrigin(x, y);
    return true;
}

void GetCoordOrigin(double& x, double& y, double& third, int& mode) {
    if (ActiveDocument* doc = GetActiveDoc()) return doc->GetCoordOrigin(x, y, third, mode);
    x = y = third = 0;
    mode = 0;
}

bool SetCoordOrigin(double x, double y, double third, int mode) {
    ActiveDocument* doc = GetActiveDoc();
    if (!doc) return false;
    doc->SetCoordOrigin(x, y, third, mode);
    return true;
}

void GetGridInterval(int& x, int& y) {
    if (ActiveDocument* doc = GetActiveDoc()) return doc->GetGridInterval(x, y);
    x = y = 0;
}

bool SetGridInterval(int x, int y) {
    ActiveDocument* doc = GetActiveDoc();
    if (!doc) return false;
    doc->SetGridInterval(x, y);
    return true;
}

void GetUnitRange(int /*unit*/, double& smallest, double& largest, double dpi) {
    if (ActiveDocument* doc = GetActiveDoc()) return doc->GetInputLimits(smallest, largest);
    smallest = UnitToMM(kUnitPixel, 1, dpi);
    largest = UnitToMM(kUnitPixel, 1000000, dpi);
}

tools::VCZOperate* GetActiveOperation() {
    ActiveDocument* doc = GetActiveDoc();
    return doc ? doc->ActiveOperation() : nullptr;
}

bool GetSelectMode(int& mode) {
    ActiveDocument* doc = GetActiveDoc();
    mode = doc ? doc->VectorMode() : 0;
    return doc != nullptr;
}

bool GetActiveLayerIndex(int& index) {
    ActiveDocument* doc = GetActiveDoc();
    index = doc ? doc->CurrentLayer() : 0;
    return doc != nullptr;
}

bool GetLayerVisibility(std::uint8_t* flags) {
    ActiveDocument* doc = GetActiveDoc();
    if (!doc || !flags) return false;
    int n = doc->LayerCount();
    if (n > 64) n = 64;
    for (int i = 0; i < n; ++i) flags[i] = doc->LayerVisible(i) ? 1 : 0;
    return true;
}

bool IsLayerVisible(int layer) {
    ActiveDocument* doc = GetActiveDoc();
    if (!doc || layer < 0 || layer >= doc->LayerCount()) return false;
    return doc->LayerVisible(layer);
}

void SetOcrAvailable(bool available) { State().ocr = available; }
bool IsOcrAvailable() { return State().ocr; }

}  // namespace tw::settings
