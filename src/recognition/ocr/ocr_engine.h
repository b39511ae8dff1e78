// COcrEngine: the program's one link to the outside OCR library libocrsys.so
// (platform/ocr/ocrsys.h), loaded from the program's folder. It keeps the
// recognition parameters and their registry values, the user dictionary, the
// skew angle of the work image, the captured region and the result lines.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/dib.h"
#include "recognition/ocr/ocr_lines.h"

namespace tw::ocr {

// The parameter record handed to YndRecog: 48 bytes, little-endian, no gaps.
struct OcrRecogParams {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    std::uint16_t region = 0;      // PRM_REGION
    std::uint16_t mode = 0;        // PRM_MODE: 1 Japanese, 2 alphanumeric, 3 both
    std::uint16_t style = 0;       // PRM_STYLE: 2 horizontal, 3 vertical
    std::uint16_t dangumi = 0;     // PRM_DANGUMI
    std::uint16_t kasure = 0;      // PRM_KASURE
    std::uint16_t wordCheck = 0;   // PRM_WORD_CHECK
    std::uint16_t charKind = 0;    // PRM_CHAR_KIND: 1 all, 2 alphanumeric
    std::uint16_t classes = 0;     // the PRM_CHAR_ class bits
    std::uint16_t crIns = 0;       // PRM_CR_INS
    std::uint16_t crDerimit = 0;   // PRM_CR_DERIMIT
    std::uint16_t spaceChar = 0;   // PRM_SPACE_CHAR
    std::uint16_t spaceLine = 0;   // PRM_SPACE_LINE
    std::uint16_t halfSymbol = 0;  // PRM_HALF_SYMBOL
    std::uint16_t halfAlpha = 0;   // PRM_HALF_ALPHA
    std::uint16_t halfNum = 0;     // PRM_HALF_NUM
    std::uint16_t halfKata = 0;    // PRM_HALF_KATA

    void SetDefaults();
    // The record's bytes as the library reads them.
    std::vector<std::uint8_t> Bytes() const;
};

// The registry key of the parameters, and the key Rerecognize also writes
// PRM_MODE and PRM_STYLE into when it exists.
inline constexpr const char* kOcrKey = "Software\\Brindale\\Tracewright\\Ver4.0\\JP_OCX";
inline constexpr const char* kOcrSeniorKey = "Software\\Kelvo\\TracewrightSenior\\Ver4.0\\JP_OCX";

// Draws the region (left, top, right, bottom) of the layer's image into dc at
// (0, 0, width, height).
using RegionDraw = std::function<void(gdi::Dc& dc, int left, int top, int right, int bottom)>;

class COcrEngine {
public:
    COcrEngine();
    virtual ~COcrEngine();
    COcrEngine(const COcrEngine&) = delete;
    COcrEngine& operator=(const COcrEngine&) = delete;

    // The library file; by default libocrsys.so in the program's folder.
    void SetLibraryPath(std::string path) { libraryPath_ = std::move(path); }
    std::string LibraryPath() const;
    // The work image the drivers wrote (a unique scratch name); Rerecognize reads it again.
    void SetWorkImagePath(std::string path) { workImage_ = std::move(path); }
    const std::string& WorkImagePath() const { return workImage_; }
    // userFolder + "Ocrsys/DIC/UserWord.dic".
    static std::string UserDicPath();

    // Loads the library and starts it; a library that cannot be loaded, or
    // whose start fails for a reason it names, leaves StartFailure set.
    int Init();
    void End();
    int LoadImage(const std::string& path, int mode);
    int SkewImage(double angle);
    void FreeImage();
    void SetRegion(int left, int top, int right, int bottom);
    // A failed run whose recognition could not start sets StartFailure.
    int Recog();
    int GetResult();
    void FreeResult();
    int CheckUsrDic(const std::string& path);
    int CreateUsrDic(const std::string& path);
    int LoadUsrWrdDic(const std::string& path);
    int AppendUsrWord(const std::string& word);
    void UnloadUsrWrdDic();

    int EnsureUserDic(const std::string& path, int recreate);
    int RegisterUserWords(const COcrLines& lines);

    // The region (in pixels of the layer's image) drawn into a monochrome
    // bitmap; 0 when the bitmap cannot be made.
    int CaptureRegion(const RegionDraw& draw, int left, int top, int right, int bottom);
    const gdi::Dib& GetBitmap() const { return bitmap_; }
    void GetImageExtent(int* width, int* height) const;
    void GetImageOffset(int* x, int* y) const;
    void SetImageOffset(int x, int y);

    COcrLines& GetLines() { return lines_; }
    const OcrRecogParams& Params() const { return params_; }

    int GetMode() const { return params_.mode; }
    void SetMode(int mode) { params_.mode = static_cast<std::uint16_t>(mode); }
    int GetStyle() const { return params_.style; }
    int GetCharKind() const { return params_.charKind; }
    void SelectAllCharKinds();
    void SelectAlnumCharKinds();
    int GetUseFixedSize() const { return useFixedSize_; }
    void SetUseFixedSize(int flag) { useFixedSize_ = flag == 1 ? 1 : 0; }
    double GetFixedSize() const { return fixedSize_; }
    void SetFixedSize(double size) { fixedSize_ = size; }
    double GetSkewAngle() const { return skewAngle_; }
    void SetSkewAngle(double angle) { skewAngle_ = angle; }

    void LoadSettings();
    void SaveSettings();

    int Rerecognize(int japanese, int alphanumeric, int both, int horizontal, int vertical);

    // Why the run since the last Init could not start recognition (the
    // library missing, its language data missing), "" when it could.
    const std::string& StartFailure() const { return startFailure_; }
    // Tells the user once per run that recognition could not start, and why;
    // true when there was such a failure.
    bool ReportStartFailure();

private:
    // What the library says about its last start, when it says anything.
    std::string LibraryStartError() const;

    void* Entry(const char* name) const;

    std::vector<OcrCharRecord> result_;
    bool hasResult_ = false;
    double skewAngle_ = 0;
    int offsetX_ = 0, offsetY_ = 0;
    gdi::Dib bitmap_;
    int extentW_ = 0, extentH_ = 0;
    COcrLines lines_;
    void* module_ = nullptr;
    int initialised_ = 0;
    OcrRecogParams params_{};
    int useFixedSize_ = 0;
    double fixedSize_ = 3.0;
    std::string libraryPath_;
    std::string workImage_;
    std::string startFailure_;
    bool startFailureShown_ = false;
};

// The program's engine.
COcrEngine& TheOcrEngine();

// Section "General", key "ProgramDir" of the library's settings file; returns 1.
int WriteOcrSysIni(const std::string& iniPath, const std::string& programDir);

// The full-width form of a code page 932 text.
std::string ToFullWidth(std::string_view text);

}  // namespace tw::ocr
