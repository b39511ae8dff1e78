// Values of the active document for code that holds no document pointer
// (dialogs, tools, the recognizer), with the values they give when no
// document is open. The document layer installs the source at start-up.
#pragma once

#include <cstdint>
#include <functional>

namespace tw::settings {

class VCZOperate;  // the current tool; defined by the tool framework

// What the facades need of the active document. Implemented by the document
// layer; every member reads or sets the document's own value.
class ActiveDocument {
public:
    virtual ~ActiveDocument() = default;
    virtual double Resolution() const = 0;  // m_dDpiX
    virtual void GetScale(int& num, int& den) const = 0;
    virtual void SetScale(int num, int den) = 0;
    virtual void GetSurveyOrigin(int& x, int& y) const = 0;
    virtual void SetSurveyOrigin(int x, int y) = 0;
    virtual void GetCoordOrigin(double& x, double& y, double& third, int& mode) const = 0;
    virtual void SetCoordOrigin(double x, double y, double third, int mode) = 0;
    virtual void GetGridInterval(int& x, int& y) const = 0;
    virtual void SetGridInterval(int x, int y) = 0;
    // Input limits in millimetres (GetInputLimits with unit 0).
    virtual void GetInputLimits(double& smallest, double& largest) const = 0;
    virtual VCZOperate* ActiveOperation() const = 0;
    virtual int VectorMode() const = 0;
    virtual int CurrentLayer() const = 0;
    virtual int LayerCount() const = 0;
    virtual bool LayerVisible(int layer) const = 0;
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
VCZOperate* GetActiveOperation();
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
