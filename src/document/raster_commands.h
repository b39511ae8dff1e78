// What the raster image and vectorize commands of the document reach
// upwards: the text recognition drivers of the layer, the capture of the view
// the recognition dialogs show, and the values of the resize-all and
// radius-and-centre dialogs. The program installs the drivers and the
// capture; tests install fakes; without them the defaults below serve.
#pragma once

#include "geometry/point.h"

struct CRasterLayer;

namespace tw {
class CElemList;
}

namespace tw::document {

class DocumentView;

// The layer's lettering recognition: each recognises the pick of layer into
// target and answers 1 when text entities were added.
class TextRecognition {
public:
    virtual ~TextRecognition() = default;
    // The outside OCR library.
    virtual int RecognizeTextOcr(CRasterLayer& layer, CElemList* target) {
        (void)layer;
        (void)target;
        return 0;
    }
    // The built-in recognizer.
    virtual int VectorizeText(CRasterLayer& layer, CElemList* target) {
        (void)layer;
        (void)target;
        return 0;
    }
    // The recognition's angle value back to 0.0.
    virtual void ResetAngle() {}
    // The region tool's built-in run over the layer's pick at the region's
    // angle (RegionRecognition), the layer's display suppressed meanwhile:
    // 1 on success.
    virtual int VectorizeRegionText(CRasterLayer& layer, CElemList* target) {
        (void)layer;
        (void)target;
        return 0;
    }
    // The region tool's OCR run over the pick made square, at the skew the
    // tool set: 1 when the result dialog ended with OK.
    virtual int RecognizeRegionOcr(CRasterLayer& layer, CElemList* target) {
        (void)layer;
        (void)target;
        return 0;
    }
};

// Installs drivers (null: the defaults); the caller keeps ownership.
void InstallTextRecognition(TextRecognition* drivers);
TextRecognition& TextDrivers();

// Set by the recognition confirmation dialogs when the user cancels; the
// text command clears it before the recognition and reads it afterwards.
extern int g_bRecognitionCancelled;
// Set by the OCR drivers when recognition could not start (the library or
// its language data missing), after telling the user why; the commands
// clear it before the recognition and then keep the pick as it was.
extern int g_bRecognitionNotStarted;

// The picture of the view that the recognition dialogs show while the text
// command runs. Capture takes the view's client area (view may be null: then
// nothing is captured); Release drops the picture.
class ViewCapture {
public:
    virtual ~ViewCapture() = default;
    virtual void Capture(DocumentView* view) { (void)view; }
    virtual void Release() {}
};

void InstallViewCapture(ViewCapture* capture);
ViewCapture& CurrentViewCapture();

// Dialog 375 (resize the whole drawing): in, the document's paper and
// orientation with the active layer's resolution and pixel size; out on OK,
// the paper index, orientation, size in mm and one resolution for both axes.
struct ResizeAllValues {
    int paperIndex = 4;  // 0-11 the paper table, 12 the user size
    int landscape = 1;
    double widthMm = 0.0;
    double heightMm = 0.0;
    double dpi = 200.0;
    double dpiY = 200.0;  // shown only; the resize takes dpi for both
    double pixelWidth = 0.0;
    double pixelHeight = 0.0;
    double ratio = 1.0;  // pixel height / pixel width
};

// Dialog 311 "半径と中心": the range it checks against (sheet mm divided by
// the drawing scale), the resolution, the unit choice, the radius and the
// centre with y measured upwards from the sheet's lower edge.
struct RadiusCenterValues {
    CDPoint rangeMin;
    CDPoint rangeMax;
    double dpi = 200.0;
    double dpiY = 200.0;
    int unit = 0;
    double radius = 0.0;
    CDPoint centre;
};

// The unit choice of the radius-and-centre dialog, kept between uses.
extern int g_nRadiusCenterUnit;

}  // namespace tw::document
