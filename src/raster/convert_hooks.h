// The vectorizer's and the recognizer's entries as the raster engine calls
// them, installed by the layer that links them (tests install fakes). The
// vectorizer's CAD and MAP drivers, object snap and progress setter are installed from
// the start. An entry left null answers as a failed run: 24 for the
// vectorizers and the recognizer, "nothing found" for the object snap.
#pragma once

#include <cstdint>

#include "platform/rasterkit/rasterkit.h"
#include "raster/edit_records.h"

struct RasterConvertHooks {
    // rastCadConvert: 0 results produced, 20 nothing to convert, 24 internal
    // failure, 27 out of memory. The image keeps its pixels.
    int (*cadConvert)(TPicture* image, double orthoTolerance, int orthoUseWidth, double gridTolerance,
                      int gridUseWidth, int composedSegments, int promoteAlignments, ReditVectorCallback function,
                      const gPgon* rectifyInfo, int triangles, int spacingFromData, int dashedLines,
                      int spatialGap) = nullptr;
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
    // icrConvertText: 1 on success, 0 on failure.
    int (*convertText)(TPicture* image, int charAlignment, double spaceSize, void* callback, void* references,
                       int recogThresh, int icrflag, int maxSpaces, int minCharSize, int maxCharSize,
                       const char** ambiguous, int numAmbiguous, void* verify, int wordflag, int wordlowsim,
                       int wordhighsim, void* wordVerify, int touchflag) = nullptr;
    int (*editReferences)(void* w1, void* w2, void* w3, void* w4, void* w5) = nullptr;
    int (*init)(std::int16_t* orientations, int count) = nullptr;
    int (*open)(int loadAnyFile, const char* fileName, std::int32_t* fileId, std::int32_t* numOfChars,
                std::int32_t* flags, void** fileList) = nullptr;
    int (*train)(int fileId, int trainOn, void** fileList) = nullptr;
    int (*save)(const char* fileName, int fileId, std::int32_t* numOfChars, void** fileList) = nullptr;
    int (*close)(std::int32_t* fileId, void** fileList) = nullptr;
    int (*wordInit)(int dictCount, const char** dictNames, std::int32_t* errorFlags, int trainIndex,
                    const char* simFileName) = nullptr;
    int (*wordSave)(reditWordSave* record) = nullptr;
    int (*touchInit)(const char* cfgFileName, const char* refFileName) = nullptr;
};

// Installs the entries (a copy is kept); a default-constructed record
// removes them.
void SetRasterConvertHooks(const RasterConvertHooks& hooks);
void SetRasterRecognizerHooks(const RasterRecognizerHooks& hooks);
const RasterConvertHooks& GetRasterConvertHooks();
const RasterRecognizerHooks& GetRasterRecognizerHooks();

// The recognizer state the engine keeps for it: the list of open training
// files and the reference tables of the text conversion.
void*& RecognizerFileList();
void*& RecognizerReferences();
