// Fuzzes the readers of the settings values. Each line of the input is the
// value of one key of the table below, in order; lines past it are text-stack
// items. Whatever the values, the readers must leave every setting in its
// range, the writers must store what was read, and after one round of writing
// and reading the values must stay as they are.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/log_font.h"
#include "settings/app_folders.h"
#include "settings/settings.h"

namespace {

using namespace tw::settings;

struct Key {
    const char* section;
    const char* name;
};
const Key kKeys[] = {
    {kPlacementSection, "WindowPos"}, {kSettingsSection, "Font"},        {kSettingsSection, "Unit"},
    {kSettingsSection, "DPI"},        {kSettingsSection, "Speckle"},     {kSettingsSection, "LineDeg"},
    {kSettingsSection, "SelTextSize"}, {kSettingsSection, "Edge"},       {kSettingsSection, "Plot"},
    {kSettingsSection, "WorkDirectory"}, {kSettingsSection, "LWidth"},   {kSettingsSection, "LWidthMax"},
    {kSettingsSection, "LPitch0"},    {kSettingsSection, "LPitch1"},     {kSettingsSection, "LPitch2"},
    {kSettingsSection, "LPitch3"},    {kSettingsSection, "LPitch4"},     {kSettingsSection, "LType"},
    {kSettingsSection, "Colors"},     {kSettingsSection, "DimnStyle"},   {kSettingsSection, "DimnFont"},
    {kSettingsSection, "HatchStyle"}, {kSettingsSection, "Convert"},     {kSettingsSection, "ConvertText"},
    {kSettingsSection, "ParamFileName"}, {kSettingsSection, "PntMode"},  {kTextStackSection, "TStackCount"},
    {kStatesSection, "DialogPos0"},
};
constexpr std::size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];

void Check(bool ok) {
    if (!ok) std::abort();
}

// Scratch folders on a memory file system where there is one: every input
// writes the settings file a dozen times.
void SetUpFolders() {
    static bool done = false;
    if (done) return;
    done = true;
    std::string tmpl = (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/tw_fuzz_settings_XXXXXX");
    static std::string root = ::mkdtemp(tmpl.data());
    std::atexit([] { std::filesystem::remove_all(root); });
    MakeUserFolder(root + "/data/", root + "/user/");
}

// Everything the readers give.
struct Snapshot {
    Settings s;
    bool hasPlacement = false;
    WindowPlacement wp;
    std::vector<std::string> stack;
    bool hasDialog = false;
    int dialogX = -1, dialogY = -1;
};

Snapshot ReadEverything() {
    Snapshot r;
    ReadAllSettings();
    ReadPointModeSettings();
    r.hasPlacement = ReadWindowPos(r.wp);
    ReadTextStack(r.stack);
    r.hasDialog = ReadDialogPos(r.dialogX, r.dialogY);
    r.s = CurrentSettings();
    return r;
}

void WriteEverything(const Snapshot& r) {
    if (r.hasPlacement) Check(WriteWindowPos(r.wp));
    Check(WriteFontSetting(r.s.font));
    Check(WriteDefaultSettings());
    Check(WriteLineSettings());
    Check(WriteAllColorSettings());
    Check(WriteDimSettings());
    Check(WriteHatchSettings());
    Check(WriteConvertSettings());
    Check(WriteTextConvertSettings());
    Check(WritePointModeSettings());
    Check(WriteTextStack(r.stack));
    if (r.hasDialog) Check(WriteDialogPos(r.dialogX, r.dialogY));
}

void CheckRanges(const Snapshot& r) {
    const Settings& s = r.s;
    Check(s.unit >= 0 && s.unit <= 4);
    Check(s.dpi >= 30 && s.dpi <= 2000);
    Check(s.speckleWidth >= 0 && s.speckleWidth <= 1000 && s.speckleHeight >= 0 && s.speckleHeight <= 1000);
    Check(s.selTextMin >= 8 && s.selTextMin <= 400 && s.selTextMax >= 8 && s.selTextMax <= 400);
    Check(s.edge == 0 || s.edge == 1);
    Check(s.plot == 0 || s.plot == 1);
    Check(s.lineType >= 0 && s.lineType <= 4);
    Check(s.lineWidthIndex >= 0 && s.lineWidthIndex < tw::CLineWidthTable::kCount);
    for (int i = 0; i < 4; ++i) Check(s.colors[i] >= 0 && s.colors[i] <= 14);
    Check(s.convert.mapMode == 0 || s.convert.mapMode == 1);
    Check(s.convert.smoothing >= 1 && s.convert.smoothing <= 10);
    Check(s.convert.maxLineWidth >= 0.3 && s.convert.maxLineWidth <= 10);
    Check(s.font.size() <= 63);
    Check(!s.workDirectory.empty() && s.workDirectory.size() <= 255);
    Check(s.workDirectory.back() == '/' || s.workDirectory.back() == '\\');
    Check(!s.paramFileName.empty());
    for (const std::string& item : r.stack) Check(!item.empty() && item.size() <= 254);
}

// A text as the profile gives it back once it no longer changes: blanks
// around it and pairs of quotes are not kept by a write and a read.
std::string Settled(std::string_view v) {
    for (;;) {
        const std::size_t before = v.size();
        while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
        while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
        if (v.size() == before) return std::string(v);
    }
}

void CheckSame(const Snapshot& a, const Snapshot& b) {
    const Settings &x = a.s, &y = b.s;
    Check(x.unit == y.unit && x.dpi == y.dpi && x.speckleWidth == y.speckleWidth && x.speckleHeight == y.speckleHeight);
    Check(x.lineDeg == y.lineDeg && x.selTextMin == y.selTextMin && x.selTextMax == y.selTextMax);
    Check(x.edge == y.edge && x.plot == y.plot && x.lineType == y.lineType && x.lineWidthIndex == y.lineWidthIndex);
    for (int i = 0; i < tw::CLineWidthTable::kCount; ++i) Check(x.lineWidths.widths[i] == y.lineWidths.widths[i]);
    for (int i = 0; i + 1 < tw::CLineWidthTable::kCount; ++i)
        Check(x.lineWidths.thresholds[i] == y.lineWidths.thresholds[i]);
    for (int t = 0; t < tw::CDashTable::kTypes; ++t)
        for (int j = 0; j < tw::CDashTable::kEntries; ++j) Check(x.dashes.Get(t, j) == y.dashes.Get(t, j));
    for (int i = 0; i < 5; ++i) Check(x.colors[i] == y.colors[i]);
    Check(x.dim.terminal == y.dim.terminal && x.dim.terminalLength == y.dim.terminalLength &&
          x.dim.distance == y.dim.distance && x.dim.extension == y.dim.extension &&
          x.dim.markerSize == y.dim.markerSize && x.dim.arrowAngle == y.dim.arrowAngle &&
          x.dim.slashAngle == y.dim.slashAngle);
    Check(x.dimFont.lfHeight == y.dimFont.lfHeight && x.dimFont.lfWidth == y.dimFont.lfWidth &&
          x.dimFont.lfWeight == y.dimFont.lfWeight && x.dimFont.lfItalic == y.dimFont.lfItalic &&
          x.dimFont.lfUnderline == y.dimFont.lfUnderline && x.dimFont.lfStrikeOut == y.dimFont.lfStrikeOut);
    Check(Settled(tw::gdi::FaceName(x.dimFont)) == Settled(tw::gdi::FaceName(y.dimFont)));
    for (int i = 0; i < 28; ++i) Check(x.hatch[i] == y.hatch[i]);
    Check(x.convert.mapMode == y.convert.mapMode && x.convert.smoothing == y.convert.smoothing &&
          x.convert.maxLineWidth == y.convert.maxLineWidth && x.convert.erase == y.convert.erase &&
          x.convert.straightenAngle == y.convert.straightenAngle &&
          x.convert.straightenLength == y.convert.straightenLength &&
          x.convert.straightenLines == y.convert.straightenLines &&
          x.convert.promoteAlignments == y.convert.promoteAlignments);
    const TextConvertSettings &t = x.textConvert, &u = y.textConvert;
    Check(t.train == u.train && t.erase == u.erase && t.alignment == u.alignment && t.space == u.space &&
          t.minSize == u.minSize && t.maxSize == u.maxSize && t.confirm == u.confirm && t.threshold == u.threshold);
    Check(x.pointMode.on == y.pointMode.on && x.pointMode.searchSize == y.pointMode.searchSize &&
          x.pointMode.kinds == y.pointMode.kinds);
    Check(Settled(x.font) == Settled(y.font));
    Check(Settled(x.workDirectory) == Settled(y.workDirectory));
    Check(a.hasPlacement == b.hasPlacement);
    if (a.hasPlacement)
        Check(a.wp.flags == b.wp.flags && a.wp.showCmd == b.wp.showCmd && a.wp.minX == b.wp.minX &&
              a.wp.minY == b.wp.minY && a.wp.maxX == b.wp.maxX && a.wp.maxY == b.wp.maxY && a.wp.left == b.wp.left &&
              a.wp.top == b.wp.top && a.wp.right == b.wp.right && a.wp.bottom == b.wp.bottom);
    Check(a.stack.size() == b.stack.size());
    for (std::size_t i = 0; i < a.stack.size(); ++i) Check(Settled(a.stack[i]) == Settled(b.stack[i]));
    Check(a.hasDialog == b.hasDialog && (!a.hasDialog || (a.dialogX == b.dialogX && a.dialogY == b.dialogY)));
}

// Reads what the settings file holds now, from the defaults.
Snapshot ReadFresh() {
    ResetSettings();
    return ReadEverything();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SetUpFolders();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string sections[4];
    std::size_t pos = 0;
    int stackItem = 0;
    for (std::size_t i = 0; pos <= input.size() && stackItem < 64; ++i) {
        std::size_t nl = input.find('\n', pos);
        std::string_view value = input.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? input.size() + 1 : nl + 1;
        const Key key = i < kKeyCount ? kKeys[i] : Key{kTextStackSection, nullptr};
        const std::string name = key.name ? key.name : "TStackItem" + std::to_string(++stackItem);
        const int s = key.section == kPlacementSection ? 0 : key.section == kSettingsSection ? 1
                      : key.section == kTextStackSection ? 2 : 3;
        sections[s] += name + "=" + std::string(value) + "\n";
    }
    {
        std::ofstream out(Folders().settingsFile, std::ios::binary | std::ios::trunc);
        out << "[" << kPlacementSection << "]\n" << sections[0] << "[" << kSettingsSection << "]\n" << sections[1]
            << "[" << kTextStackSection << "]\n" << sections[2] << "[" << kStatesSection << "]\n" << sections[3];
    }
    const Snapshot first = ReadFresh();
    CheckRanges(first);
    // What was read can be stored, and settles after one round.
    ::unlink(Folders().settingsFile.c_str());
    WriteEverything(first);
    const Snapshot second = ReadFresh();
    CheckRanges(second);
    ::unlink(Folders().settingsFile.c_str());
    WriteEverything(second);
    const Snapshot third = ReadFresh();
    CheckSame(second, third);
    return 0;
}
