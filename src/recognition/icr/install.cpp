// The built-in recognizer handed to the raster engine.
#include "raster/convert_hooks.h"
#include "recognition/icr/recognizer.h"

void InstallBuiltInRecognizer() {
    // Starting from the hooks already installed keeps any that are not assigned below; the changed
    // set takes effect only with the final call.
    RasterRecognizerHooks h = GetRasterRecognizerHooks();
    h.convertText = icrConvertText;
    h.editReferences = icrEditReferences;
    h.init = icrInit;
    h.open = icrOpen;
    h.train = icrTrain;
    h.save = icrSave;
    h.close = icrClose;
    h.wordInit = icrWordInit;
    h.wordSave = icrWordSave;
    h.touchInit = icrTouchInit;
    SetRasterRecognizerHooks(h);
}
