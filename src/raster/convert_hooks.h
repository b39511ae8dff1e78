// The vectorizer's and the recognizer's entries as the raster engine calls
// them. Nothing is installed until the program's wiring (or a test) installs
// them: the vectorizer's through VectorizerConvertHooks, fakes in tests. An
// entry left null answers as a failed run: 24 for the vectorizers and the
// recognizer, "nothing found" for the object snap.
#pragma once

#include <cstdint>

#include "platform/rasterkit/rasterkit.h"
#include "raster/edit_records.h"
#include "vectorizer/vectorizer.h"

struct RasterConvertHooks {
    // rastCadConvert: 0 results produced, 20 nothing to convert, 24 internal
    // failure, 27 out of memory. The image keeps its pixels.
    int (*cadConvert)(TPicture* image, const tw::vr::VrCadParams& params) = nullptr;
    // rastMapConvert, the same results.
    int (*mapConvert)(TPicture* image, double lineWidthMax, const double* widths, double smoothing,
                      int composeSegments, int layerFill, int textString, double textOption, char units,
                      ReditVectorCallback function) = nullptr;
    // rastObjectSnap: non-zero with the point (relative to the image) and its
    // kind when one was found within the tolerance.
    int (*objectSnap)(TPicture* image, const gPoint* point, double tolerance, std::uint32_t mode, gPoint* snap,
                      std::uint32_t* type) = nullptr;
    // r2vSetProgressCallback.
    void (*setProgressCallback)(void (*progress)(int percent)) = nullptr;
};

struct RasterRecognizerHooks {
    // icrConvertText on the engine's copy of the pick: 1 on success, 0 on
    // failure.
    int (*convertText)(TPicture* image, int charAlignment, double spaceSize, IcrTextFunction callback,
                       int recogThresh, int icrflag, int maxSpaces, int minCharSize, int maxCharSize,
                       const char** ambiguous, int numAmbiguous, IcrVerifyFunction verify, int wordflag,
                       int wordlowsim, int wordhighsim, IcrWordVerifyFunction wordVerify, int touchflag) = nullptr;
    // The training files are the recognizer's own: these entries reach them
    // through the recognizer's state, not through the engine.
    int (*editReferences)(const reditICREdit* record) = nullptr;
    int (*init)(std::int16_t* orientations, int count) = nullptr;
    int (*open)(int loadAnyFile, const char* fileName, std::int32_t* fileId, std::int32_t* numOfChars,
                std::int32_t* flags) = nullptr;
    int (*train)(int fileId, int trainOn) = nullptr;
    int (*save)(const char* fileName, int fileId, std::int32_t* numOfChars) = nullptr;
    int (*close)(std::int32_t* fileId) = nullptr;
    // Word dictionaries: 0, 1 when a dictionary could not be opened, 2
    // without memory.
    int (*wordInit)(int dictCount, const char** dictNames, std::int32_t* errorFlags, int trainIndex,
                    const char* simFileName) = nullptr;
    // 0, or non-zero when writing the trained dictionary failed.
    int (*wordSave)(reditWordSave* record) = nullptr;
    // Touching-character patterns: 0 loaded, 1 none (released), 2 without
    // memory.
    int (*touchInit)(const char* cfgFileName, const char* refFileName) = nullptr;
};

// The vectorizer's drivers, object snap and progress setter.
RasterConvertHooks VectorizerConvertHooks();

// Installs the entries (a copy is kept, and kept across an engine reset); a
// default-constructed record removes them.
void SetRasterConvertHooks(const RasterConvertHooks& hooks);
void SetRasterRecognizerHooks(const RasterRecognizerHooks& hooks);
const RasterConvertHooks& GetRasterConvertHooks();
const RasterRecognizerHooks& GetRasterRecognizerHooks();

// The images the recognizer's preview of a character draws from while a
// text conversion runs: the current image (without the pick) and the pick.
const TPicture* RasterPreviewCurrent();
const TPicture* RasterPreviewPicked();
