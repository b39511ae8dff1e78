// The program-wide settings variables and their keys in "QXSTUDIO.INI":
// readers that apply the documented defaults and ranges, and the writers.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/gdi/log_font.h"
#include "settings/line_tables.h"

namespace tw::settings {

inline constexpr const char* kSettingsSection = "TracewrightSettings";
inline constexpr const char* kPlacementSection = "Settings";
inline constexpr const char* kTextStackSection = "TextStack";
inline constexpr const char* kStatesSection = "States";
// The work-folder value that means "none set".
inline constexpr const char* kNoWorkFolder = "\\";

// The main frame placement record (WINDOWPLACEMENT's fields).
struct WindowPlacement {
    std::uint32_t length = 44;
    std::uint32_t flags = 0;
    std::uint32_t showCmd = 0;
    std::int32_t minX = 0, minY = 0;
    std::int32_t maxX = 0, maxY = 0;
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct DimensionStyle {
    int terminal = 0;  // 0 arrow, 1 slash, 2 circle
    double terminalLength = 5.0;
    double distance = 2.0;
    double extension = 2.0;
    double markerSize = 10.0;
    double arrowAngle = 20.0;
    double slashAngle = 60.0;
};

// The "Convert" group: what raster-to-vector conversion reads.
struct ConvertSettings {
    int mapMode = 0;  // 0 CAD, 1 MAP
    int smoothing = 5;
    double maxLineWidth = 5.0;  // mm
    int erase = 1;
    double straightenAngle = 5.0;    // degrees
    double straightenLength = 10.0;  // mm
    int straightenLines = 0;
    int promoteAlignments = 1;
};

struct TextConvertSettings {
    int train = 1;
    int erase = 1;
    double alignment = 0.0;  // percent
    double space = 1.0;      // percent
    double minSize = 0.0;    // millimetres; 8 pixels at the resolution once read
    double maxSize = 0.0;    // millimetres; 80 pixels
    int confirm = 0;
    int threshold = 90;
};

struct PointModeSettings {
    int on = 0;
    int searchSize = 1;  // 0 "大", 1 "中", 2 "小"
    std::uint32_t kinds = 15;
};

// "paper.ini": the paper of new documents, 56 bytes little-endian.
struct PaperSettings {
    static constexpr std::int32_t kTag = 8195;
    static constexpr int kFileBytes = 56;
    static constexpr std::int32_t kMaxSide = 100000;  // mm: far past any sheet a scanner or plotter takes
    std::int32_t index = 4;  // 0-11 the standard sheets, 12 the user's size
    std::int32_t width = 297;
    std::int32_t height = 210;
    std::int32_t orientation = 1;  // 1 landscape, 0 portrait
    std::int32_t reserved = 1;     // carried through unchanged
    double margins[4] = {0.0, 0.0, 0.0, 0.0};  // left, top, right, bottom, mm
};

// Every settings variable with its built-in default. Texts are UTF-8 except
// the dimension font face, which is code page 932 like every LOGFONT.
struct Settings {
    std::string font;  // "Font": carried from start to close; at most 63 bytes in code page 932
    int unit = 0;
    double dpi = 200.0;
    double speckleWidth = 5.0, speckleHeight = 5.0;
    double lineDeg = 45.0;
    double selTextMin = 8.0, selTextMax = 80.0;
    int edge = 0;
    int plot = 1;
    int surveyMode = 1;
    std::string workDirectory = kNoWorkFolder;
    // The program's one line-width table and dash table.
    CLineWidthTable lineWidths;
    CDashTable dashes;
    int lineType = 0;
    int lineWidthIndex = 0;
    int colors[5] = {0, 0, 4, 12, 0};
    int paletteFixed[2] = {0, 10};
    DimensionStyle dim;
    gdi::LOGFONT dimFont = DefaultDimensionFont();
    double hatch[28];
    ConvertSettings convert;
    TextConvertSettings textConvert;
    std::string paramFileName;
    PointModeSettings pointMode;
    PaperSettings paper;

    Settings();
    static gdi::LOGFONT DefaultDimensionFont();
};

// The process-wide settings; ResetSettings restores the built-in defaults
// and forgets the settings file as read.
Settings& CurrentSettings();
void ResetSettings();

// The settings file is read once, at start-up (InitSettings) or at the first
// key read, and again only here; the writers keep what was read in step with
// what they save. A change made by hand meanwhile is seen after a reload.
void ReloadSettingsFile();

// The hatch lists used when "HatchStyle" is missing and when it is malformed.
extern const double kHatchDefaults[28];
extern const double kHatchMalformedDefaults[28];

// One key of the settings file, whole (paths of any length among them); empty
// when missing. A field of fixed size is cut by its own reader.
std::string ReadSetting(const char* section, const char* key);
// Writes one key; a null key with a null text deletes the section, a null
// text the key. False when the file cannot be written.
bool WriteSetting(const char* section, const char* key, const char* text);
// Makes a section hold exactly these keys, in this order (none: the section
// goes), in one save of the file; a section that holds them already leaves
// the file untouched. Lists rewritten at every exit (the recent files, the
// toolbar layout) cost nothing when they did not change.
bool WriteSection(const char* section, const std::vector<std::pair<std::string, std::string>>& keys);

bool ReadWindowPos(WindowPlacement& wp);
bool WriteWindowPos(const WindowPlacement& wp);
void ReadFontSetting();
bool WriteFontSetting(const std::string& face);

void ReadDefaultSettings();
bool WriteDefaultSettings();
void ReadLineSettings();
bool WriteLineSettings();
void DefaultLinePitch(int lineType, int out[6]);
void ReadColorSettings();
bool WriteColorSettings();
bool WriteAllColorSettings();
void ReadDimSettings();
bool WriteDimSettings();
void ReadHatchSettings();
bool WriteHatchSettings();
void ReadConvertSettings();
bool WriteConvertSettings();
void ReadTextConvertSettings();
bool WriteTextConvertSettings();
void ReadParamFileName();
void ReadWorkDirectory();
bool WriteWorkDirectory(const std::string& folder);
void ReadPointModeSettings();
bool WritePointModeSettings();
void ReadTextStack(std::vector<std::string>& items);
bool WriteTextStack(const std::vector<std::string>& items);
bool ReadDialogPos(int& x, int& y);
bool WriteDialogPos(int x, int y);

// "paper.ini" of the user folder. Load: false when the file cannot be opened
// (a FIFO or a device is not opened); a file of another tag or size leaves the
// defaults, an index outside 0-12 reads as 4, a width or height outside
// 1-kMaxSide mm gives both sides their defaults, and margins that are not
// finite, are negative, or meet across the sheet (as the new-document dialog
// checks them) all read as 0. Save: false when the file cannot be written.
bool LoadPaperSettings();
bool SavePaperSettings();
// The "Font" value from the first 32 bytes of the data folder's "vdxffnt.ini",
// up to a zero byte or a line end; false when the file cannot be opened (a
// FIFO or a device is not opened).
bool LoadDxfFontName();

// The readers the main frame runs at its creation, in their order.
void ReadAllSettings();

// Start-up: finds the folders, supplies the user folder, reads "paper.ini",
// the "vdxffnt.ini" face and the point-mode keys. With empty arguments the
// data and user folders are found as FindDataFolder/DefaultUserFolder say.
void InitSettings(const std::string& dataFolder = {}, const std::string& userFolder = {});

// A value in thousandths as the settings file stores it: cut toward zero, but
// a product within rounding noise of an integer keeps that integer, so a value
// read from the file is written back unchanged.
int ToThousandths(double value);

}  // namespace tw::settings
