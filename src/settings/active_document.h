// Values of the active document for code that holds no document pointer
// (dialogs, tools, the recognizer), with the values they give when no
// document is open. The document layer installs the source at start-up.
#pragma once

#include <cstdint>
#include <functional>

namespace tw::tools {
class VCZOperate;  // the current tool; defined by the tool framework
}

namespace tw::settings {

// The active document as every layer below the document sees it: the
// facades below, the entity code (layer visibility, the layer and colour of
// new elements) and the settings. Implemented by the document layer; every
// member reads or sets the document's own value. The defaults are those of an
// empty document, so test doubles override only what they use.
class ActiveDocument {
public:
    virtual ~ActiveDocument() = default;
    virtual double Resolution() const { return 200; }  // m_dDpiX
    virtual void GetScale(int& num, int& den) const { num = den = 1; }
    virtual void SetScale(int, int) {}
    virtual void GetSurveyOrigin(int& x, int& y) const { x = y = 0; }
    virtual void SetSurveyOrigin(int, int) {}
    virtual void GetCoordOrigin(double& x, double& y, double& third, int& mode) const {
        x = y = third = 0;
        mode = 0;
    }
    virtual void SetCoordOrigin(double, double, double, int) {}
    virtual void GetGridInterval(int& x, int& y) const { x = y = 0; }
    virtual void SetGridInterval(int, int) {}
    // Input limits in millimetres (GetInputLimits with unit 0).
    virtual void GetInputLimits(double& smallest, double& largest) const { smallest = largest = 0; }
    virtual tools::VCZOperate* ActiveOperation() const { return nullptr; }
    virtual int VectorMode() const { return 0; }
    virtual int CurrentLayer() const { return 0; }
    virtual int LayerCount() const { return 1; }
    virtual bool LayerVisible(int layer) const { return layer >= 0 && layer < LayerCount(); }
    virtual int LayerColor(int /*layer*/) const { return 0; }
};

// The source of the active document: null (no main window, no active child
// frame, no document) makes every facade give its default.
void SetActiveDocumentSource(std::function<ActiveDocument*()> source);
ActiveDocument* GetActiveDoc();

void GetDocResolution(double& dpi);  // the default resolution of the settings without a document
void GetDocScale(int& num, int& den);  // 1, 1
bool SetDocScale(int num, int den);
void GetOriginCoords(int& x, int& y);  // 0, 0
bool SetOriginCoords(int x, int y);
void GetCoordOrigin(double& x, double& y, double& third, int& mode);  // all zero
bool SetCoordOrigin(double x, double y, double third, int mode);
void GetGridInterval(int& x, int& y);  // 0, 0
bool SetGridInterval(int x, int y);
// Always millimetres, whatever unit is passed; without a document 1 and
// 1,000,000 pixels at dpi.
void GetUnitRange(int unit, double& smallest, double& largest, double dpi);
tools::VCZOperate* GetActiveOperation();
bool GetSelectMode(int& mode);
bool GetActiveLayerIndex(int& index);
// One byte per layer (the caller's array holds 64); false for a null array.
bool GetLayerVisibility(std::uint8_t* flags);
// 0 also for a layer number outside the document's layers.
bool IsLayerVisible(int layer);

// Whether start-up found the recognition library.
void SetOcrAvailable(bool available);
bool IsOcrAvailable();

}  // namespace tw::settings
