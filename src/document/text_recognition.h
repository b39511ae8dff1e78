// The layer's lettering recognition: the drivers of the built-in recognizer
// and of the outside OCR library, and the dialogs they open. The document
// links no GUI, so the dialogs come through RecognitionDialogs, which the
// program installs; without it every dialog answers cancel.
#pragma once

#include <string>
#include <vector>

#include "document/raster_commands.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/log_font.h"
#include "raster/edit_records.h"

namespace tw::ocr {
class COcrEngine;
}

namespace tw::document {

inline constexpr int kDialogOk = 1;
inline constexpr int kDialogCancel = 2;
// "中止" of the recognised-string dialog.
inline constexpr int kRecogStop = 3129;

// The recognised-string dialog's values, kept for all strings of one call
// so that a font chosen for one string stays for the next.
struct RecogStringPage {
    RecogStringPage();
    int count = 0;
    int current = 0;   // 1-based, shown as "current/count"
    std::string text;  // code page 932: in the recognised string, out the confirmed one
    gdi::LOGFONT lf;
};

// One string of the recognition-image dialog: its preview position (pixels
// of the preview), font, text (code page 932), height and learn flag.
struct RecogImageItem {
    int x = 0, y = 0;
    gdi::LOGFONT lf;
    std::string text;
    double height = 0;
    int learn = 0;
};

// The region's size with its picture before and the base the strings are
// drawn over (the dialog may redraw the base).
struct RecogImagePage {
    int width = 0, height = 0;
    const gdi::Dib* before = nullptr;
    gdi::Dib* base = nullptr;
    std::vector<RecogImageItem> items;
};

class RecognitionDialogs {
public:
    virtual ~RecognitionDialogs() = default;
    // "文字認識イメージ" of the OCR library over the engine's lines: kDialogOk
    // or kDialogCancel.
    virtual int RunOcrResult(ocr::COcrEngine& engine) {
        (void)engine;
        return kDialogCancel;
    }
    // The full names (code page 932) of the fonts of the Japanese character
    // set, as the system lists them.
    virtual std::vector<std::string> JapaneseFontNames() { return {}; }
    // "認識文字列": kDialogOk, kDialogCancel or kRecogStop.
    virtual int RunRecogString(RecogStringPage& page) {
        (void)page;
        return kDialogCancel;
    }
    // "文字認識イメージ" of the built-in recognizer: kDialogOk or kDialogCancel.
    virtual int RunRecogImage(RecogImagePage& page) {
        (void)page;
        return kDialogCancel;
    }
    // "文字単位認識": 1 accept, 0 cancel, -1 ignore; character and angle
    // (degrees) come back as the user left them.
    virtual int ConfirmChar(IcrDrawFunction context, IcrDrawFunction character, std::string& ch, double& angle,
                            int confidence) {
        (void)context;
        (void)character;
        (void)ch;
        (void)angle;
        (void)confidence;
        return 0;
    }
};

// Installs the dialogs (null: the defaults); the caller keeps ownership.
void InstallRecognitionDialogs(RecognitionDialogs* dialogs);
RecognitionDialogs& CurrentRecognitionDialogs();

// The program's drivers over the layer record's methods.
class LayerTextRecognition : public TextRecognition {
public:
    int RecognizeTextOcr(CRasterLayer& layer, CElemList* target) override;
    int VectorizeText(CRasterLayer& layer, CElemList* target) override;
    void ResetAngle() override;
    int VectorizeRegionText(CRasterLayer& layer, CElemList* target) override;
    int RecognizeRegionOcr(CRasterLayer& layer, CElemList* target) override;
};
LayerTextRecognition& TheLayerTextRecognition();

// The export window of the OCR path around the pick's bounds (pixels): a
// tenth of the bounds' size on every side (region: the longer side's tenth
// along it, the other side widened to match), clamped to the image.
struct OcrWindow {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
OcrWindow ComputeOcrWindow(double x1, double y1, double x2, double y2, bool region, double imageWidth,
                           double imageHeight);

// Paper width over paper height, both in pixels at the default resolution.
double PageAspectFactor();

// The font of a string confirmed in the recognised-string dialog: the
// dialog's font turned to the orientation (degrees), at the fixed text size
// (a positive cell height) when that is on.
gdi::LOGFONT ConfirmedFont(const gdi::LOGFONT& dialogFont, int orientation);

// The preview of the region's strings: per string the lower-left corner of
// its lettering on the preview and a font as tall as the lettering, turned
// with the region.
int LayoutRegionStrings(int count, char** strings, const double* heights, const gPoint* points,
                        std::vector<gdi::Point>& positions, std::vector<gdi::LOGFONT>& fonts);

}  // namespace tw::document

// The recognizer's callbacks of REDIT_CONVERT_TEXT: strings of the document
// command and of the region tool, and the confirmation of doubtful characters.
int OnTextString(int count, char** strings, double* heights, gPoint* points, int orientation, int first);
int OnRegionTextString(int count, char** strings, double* heights, gPoint* points, int orientation, int first);
int OnVerifyChar(int mode, char* id, int idSize, double* size, double* angle, int confidence,
                 IcrDrawFunction drawContext, IcrDrawFunction drawCharacter, int* train);
int OnRegionVerifyChar(int mode, char* id, int idSize, double* size, double* angle, int confidence,
                       IcrDrawFunction drawContext, IcrDrawFunction drawCharacter, int* train);
