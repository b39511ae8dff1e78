// DXF writer: file frame, HEADER, CLASSES, TABLES, BLOCKS and OBJECTS, and
// the layer, line type and colour of every entity record.
#include "exchange/dxf_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "entities/elem_list.h"
#include "exchange/cnv_params.h"
#include "platform/fileio/atomic_file.h"
#include "platform/fileio/path.h"
#include "platform/message/message_sink.h"

namespace tw::exchange {

namespace {

// One clock shared by all writers, since the static lives in this function. It is made on first
// use and replaced through SetClock, and WriteHeader reads the time from it.
std::function<std::time_t()>& Clock() {
    static std::function<std::time_t()> clock = [] { return std::time(nullptr); };
    return clock;
}

// The index is the line type number of an entity, 0 to 15. The second eight names reuse the
// patterns of the first eight, as WriteTables takes pattern k % 8: 9, HIDDENX2, is written with
// the pattern of 1, HIDDEN.
const char* const kLineTypeNames[16] = {
    "CONTINUOUS", "HIDDEN",   "DOT",   "DASHDOT",   "DIVIDE",   "DASHED",   "CENTER",   "PHANTOM",
    "BORDER2",    "HIDDENX2", "DOTX2", "DASHDOTX2", "DIVIDEX2", "DASHEDX2", "CENTERX2", "PHANTOMX2"};

// The two halves of an LTYPE record after its name. The description begins with the line break
// that ends the name, so WriteTables can join name, description and pattern with nothing between
// them.
struct LineTypePattern {
    const char* description;
    const char* pattern;
};
// Group 73 is the number of elements, 40 their total length, and each 49 one element: positive for
// a stroke, negative for a gap. The three must agree when a pattern is changed. For DASHDOT the
// four elements 6.0, -1.0, 0.5 and -1.0 add up in size to 8.5.
const LineTypePattern kLineTypePatterns[8] = {
    {"\n 70\n    64\n  3\nSolid line\n", " 72\n    65\n 73\n     0\n 40\n0.0\n"},
    {"\n 70\n    64\n  3\n_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _\n",
     " 72\n    65\n 73\n     2\n 40\n1.5\n 49\n1.0\n 49\n-0.5\n"},
    {"\n 70\n    64\n  3\n...............................................\n",
     " 72\n    65\n 73\n     2\n 40\n1.5\n 49\n0.5\n 49\n-1.0\n"},
    {"\n 70\n    64\n  3\n__ . __ . __ . __ . __ . __ . __ . __ . __ . __\n",
     " 72\n    65\n 73\n     4\n 40\n8.5\n 49\n6.0\n 49\n-1.0\n 49\n0.5\n 49\n-1.0\n"},
    {"\n 70\n    64\n  3\n__ . . __ . . __ . . __ . . __ . . __ . . __\n",
     " 72\n    65\n 73\n     6\n 40\n10.0\n 49\n6.0\n 49\n-1.0\n 49\n0.5\n 49\n-1.0\n 49\n0.5\n 49\n-1.0\n"},
    {"\n 70\n    64\n  3\n__ __ __ __ __ __ __ __ __ __ __ __ __ __ __\n",
     " 72\n    65\n 73\n     2\n 40\n3.0\n 49\n2.0\n 49\n-1.0\n"},
    {"\n 70\n    64\n  3\n____ _ ____ _ ____ _ ____ _ ____ _ ____ _ ____\n",
     " 72\n    65\n 73\n     4\n 40\n24.0\n 49\n20.0\n 49\n-1.0\n 49\n2.0\n 49\n-1.0\n"},
    {"\n 70\n    64\n  3\n_____ _ _ _____ _ _ _____ _ _ _____ _ _ ____\n",
     " 72\n    65\n 73\n     6\n 40\n27.0\n 49\n20.0\n 49\n-1.0\n 49\n2.0\n 49\n-1.0\n 49\n2.0\n 49\n-1.0\n"},
};

// Indexed by KindNumber. These names serve both as LAYER entries and as the layer of each entity,
// so the order has to follow the switch below.
const char* const kKindNames[8] = {"LINE", "ARC", "CIRCLE", "TEXT", "ARROW", "POLYLINE", "ELLIPSE", "HATCH"};

// Kind number of the entity-kind layer split; -1 for kinds never written.
int KindNumber(std::int32_t type) {
    switch (type) {
    case ELEM_LINE: return 0;
    case ELEM_ARC: return 1;
    case ELEM_CIRCLE: return 2;
    case ELEM_TEXT: return 3;
    case ELEM_ARROW: return 4;
    case ELEM_POLY: return 5;
    // Whole ellipses and elliptical arcs share one kind, and with it one layer.
    case ELEM_OVAL:
    case ELEM_EARC: return 6;
    case ELEM_FILL: return 7;
    default: return -1;
    }
}

// Turns a colour class of 0 to 7 into a DXF colour number, 3 into 5 for example. Anything outside
// the range becomes 7. The argument is wide so that the range test sees the value before any
// narrowing.
int ColourMap(long long c) {
    static const int map[8] = {7, 1, 3, 5, 2, 6, 4, 8};
    return c >= 0 && c < 8 ? map[c] : 7;
}

// Counts days in the Gregorian calendar from 1 March of year 0. The origin does not matter here,
// as DateValue takes the difference of two results.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    // January and February count with the year before, which puts the leap day at the end of the
    // counted year. 1 January 1981 is worked out in 1980.
    y -= m <= 2;
    // Division rounds toward zero, so a negative year is moved down by 399 first to land in the
    // right block of 400 years.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year from 1 March. For March the unsigned sum wraps round to 0 as intended;
    // January gives month 10 and so (153 * 10 + 2) / 5 = 306 days before its first day.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe);
}

std::string BaseName(const std::string& path) {
    const std::string name = FileNameOfPath(path);
    return name.substr(0, name.size() - ExtensionOfPath(name).size());
}

// Changes the letters a to z by value, so the result does not depend on the locale.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

}  // namespace

CDxfWriter::CDxfWriter() = default;
// Close also commits: a writer destroyed after a successful Write still puts its file in place.
CDxfWriter::~CDxfWriter() { Close(); }

// An empty function brings back the system time. The change reaches all writers, not just the
// object it is called on.
void CDxfWriter::SetClock(std::function<std::time_t()> clock) {
    Clock() = clock ? std::move(clock) : [] { return std::time(nullptr); };
}

// The day number for $TDCREATE and $TDUPDATE. The time of day is dropped and a fixed tiny fraction
// added: 1 January 1981 gives 2444606.000000005, the day after it 2444607.000000005.
double CDxfWriter::DateValue(std::time_t utc) {
    // Nine hours ahead of UTC, the time of Japan. gmtime_r then splits the shifted value, so the
    // time zone set on the machine has no influence: 15:00 UTC already counts as the next day.
    std::time_t t = utc + 9 * 3600;
    std::tm tm{};
    gmtime_r(&t, &tm);
    long long days = DaysFromCivil(tm.tm_year + 1900LL, static_cast<unsigned>(tm.tm_mon + 1),
                                   static_cast<unsigned>(tm.tm_mday)) -
                     DaysFromCivil(1981, 1, 1);
    return static_cast<double>(days) + 2444606.000000005;
}

bool CDxfWriter::Open(const std::string& path) {
    // A writer handles one file at a time; the file already open is left as it is.
    if (file_) return false;
    try {
        file_ = std::make_unique<AtomicFile>(path);
    } catch (const FileError&) {
        message::CurrentSink().Show(
            {50016, "ファイルを保存することができません", message::MB_OK | message::MB_ICONERROR, {}});
        return false;
    }
    // Until a Write succeeds, Close abandons the file.
    lastWriteOk_ = false;
    return true;
}

// True when the finished file is in place. Without a successful last Write the commit is skipped,
// and a commit that fails is reported through the result alone, with no message.
bool CDxfWriter::Close() {
    rasters_.clear();
    if (!file_) return false;
    bool placed = false;
    if (lastWriteOk_) {
        try {
            file_->Commit();
            placed = true;
        } catch (const FileError&) {
        }
    }
    file_.reset();  // abandons the temporary file unless committed
    lastWriteOk_ = false;
    return placed;
}

bool CDxfWriter::Write(const std::vector<DxfLayerInfo>& layers, CElemList* list, double W, double H) {
    if (!file_ || !list) return false;
    // Borrowed for the length of this call and set back to null below, because the caller's vector
    // may be gone afterwards.
    layers_ = &layers;
    W_ = W;
    H_ = H;
    // Lengths come in millimetres: CNVUNIT 0 keeps them, any other value turns them into inches.
    u_ = CnvParams().CNVUNIT == 0 ? 1.0 : 1.0 / 25.4;
    s_ = 1.0;
    // The inverse of the drawing scale, so the output has real sizes: at 1:100 the quotient is
    // 0.01 and s_ is 100. A zero in either number leaves the factor at 1, which also avoids
    // dividing by zero.
    if (applyScale_ && scaleNum_ != 0 && scaleDen_ != 0) s_ = 1.0 / (static_cast<double>(scaleNum_) / scaleDen_);
    // The stored bounds must be brought up to date before they are read, since the header takes
    // $EXTMIN, $EXTMAX and $INSBASE from them.
    list->UpdateBounds();
    const CDRect& b = list->GetStoredBounds();
    x1_ = b.x1, y1_ = b.y1, x2_ = b.x2, y2_ = b.y2;
    out_.clear();
    // Put flushes after appending a whole string, so the buffer can pass kFlushBytes by the length
    // of that string. The extra room spares a reallocation in the usual case.
    out_.reserve(kFlushBytes + 4096);
    failed_ = false;
    try {
        lastWriteOk_ = WriteFile(list);
        // The last bytes go out inside the try: a file error here sets the result to false again,
        // even though WriteFile has succeeded.
        Flush();
    } catch (const FileError&) {
        lastWriteOk_ = false;
    }
    // After a file error the buffer may still hold unwritten text, which must not run into a later
    // Write.
    out_.clear();
    out_.shrink_to_fit();
    layers_ = nullptr;
    return lastWriteOk_;
}

bool CDxfWriter::WriteWithImages(const std::vector<DxfLayerInfo>& layers, CElemList* list, double W, double H,
                                 const std::vector<DxfRasterImage>& rasters, const std::string& targetPath) {
    // The path gives the image its name in WriteObjects; the file itself was chosen in Open.
    targetPath_ = targetPath;
    rasters_.clear();
    // One image: the first layer, whose raster the export merges from all layers.
    if (CnvParams().OUTRASTIMAGE && !rasters.empty()) rasters_.push_back(rasters.front());
    bool ok = Write(layers, list, W, H);
    // Emptied again so that a plain Write afterwards does not repeat the image.
    rasters_.clear();
    return ok;
}

// Writes the sections in the order DXF lays down for them. Tables come before the entities that
// name their layers and line types, and blocks before the INSERT records that refer to them.
bool CDxfWriter::WriteFile(CElemList* list) {
    // Without an image the objects would start with no root dictionary,
    // which readers refuse (ezdxf): they go with the image alone.
    const bool imageObjects = CnvParams().OUTRASTIMAGE && !rasters_.empty();
    WriteHeader();
    if (CnvParams().OUTRASTIMAGE) WriteClasses();
    WriteTables();
    WriteBlocks(list);
    WriteEntitiesSection(list);
    // WriteBlocks and WriteEntitiesSection report failure through failed_, not by a return value.
    // Stopping here leaves the text without its EOF, and Close then abandons it.
    if (failed_) return false;
    if (imageObjects) WriteObjects();
    Put("  0\nEOF\n");
    return !failed_;
}

// Decides two things that must agree: the version announced in $ACADVER and the subclass markers
// in the entity records.
bool CDxfWriter::Release14() const { return CnvParams().OUTTYPE == 0 || CnvParams().OUTTYPE == 1; }

// ---- output

void CDxfWriter::Put(const char* text) {
    // Texts are composed with a bare "\n" and each becomes CR LF here. A "\r\n" passed in would
    // come out with two carriage returns.
    for (const char* p = text; *p; ++p) {
        if (*p == '\n') out_ += '\r';
        out_ += *p;
    }
    if (out_.size() >= kFlushBytes) Flush();
}

void CDxfWriter::Put(const std::string& text) {
    for (char c : text) {
        if (c == '\n') out_ += '\r';
        out_ += c;
    }
    if (out_.size() >= kFlushBytes) Flush();
}

void CDxfWriter::Flush() {
    if (out_.empty()) return;
    // A file error thrown here passes up through the section writers to Write, which catches it.
    file_->File().Write(out_.data(), out_.size());
    out_.clear();
}

// to_chars writes a "." as decimal point whatever the locale, as DXF requires. The largest double
// needs 309 digits before the point, so 400 characters are enough.
std::string CDxfWriter::F10(double v) {
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 10);
    return std::string(buf, ec == std::errc() ? end : buf);
}

std::string CDxfWriter::F6(double v) {
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    return std::string(buf, ec == std::errc() ? end : buf);
}

std::string CDxfWriter::D(long long v) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, end);
}

// Pads on the left to six characters, the width the fixed integer values of the header use: 3
// becomes five spaces and "3". Longer numbers are not cut.
std::string CDxfWriter::D6(long long v) {
    std::string s = D(v);
    return s.size() < 6 ? std::string(6 - s.size(), ' ') + s : s;
}

std::string CDxfWriter::Hex(unsigned v) {
    char buf[16];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, 16);
    // to_chars gives lower-case digits, and the handles are written in upper case.
    return Upper(std::string(buf, end));
}

// ---- sections

void CDxfWriter::WriteHeader() {
    // For positions on the drawing, which take both unit and scale. Sizes such as text height and
    // grid spacing below use u_ alone.
    const double us = u_ * s_;
    // Each piece ends with the "  9" that introduces the next variable. When one is added or
    // removed this chain must stay whole; the last piece ends with "  0" and ENDSEC instead.
    Put("  0\nSECTION\n  2\nHEADER\n  9\n");
    // AC1014 is the mark of release 14, AC1009 that of release 12.
    Put(Release14() ? "$ACADVER\n  1\nAC1014\n  9\n" : "$ACADVER\n  1\nAC1009\n  9\n");
    Put("$INSBASE\n 10\n" + F10(x1_ * us) + "\n 20\n" + F10((H_ - y2_) * us) + "\n  9\n");
    Put("$DWGCODEPAGE\n  3\ndos932\n  9\n");
    // The drawing's y runs downward and that of DXF upward, so y is taken from H_ and the two
    // bounds change places: the minimum comes from y2, the maximum from y1. With H_ 297 and y2 250
    // the lower edge is at 47.
    Put("$EXTMIN\n 10\n" + F10(x1_ * us) + "\n 20\n" + F10((H_ - y2_) * us) + "\n  9\n");
    Put("$EXTMAX\n 10\n" + F10(x2_ * us) + "\n 20\n" + F10((H_ - y1_) * us) + "\n  9\n");
    Put("$LIMMIN\n 10\n0.0\n 20\n0.0\n  9\n");
    Put("$LIMMAX\n 10\n" + F10(W_ * us) + "\n 20\n" + F10(H_ * us) + "\n  9\n");
    Put("$VIEWCTR\n 10\n" + F10(0) + "\n 20\n" + F10(0) + "\n  9\n$VIEWSIZE\n 40\n" + F10(0) + "\n  9\n");
    Put("$SNAPMODE\n 70\n     0\n  9\n$SNAPUNIT\n 10\n20.0\n 20\n20.0\n  9\n");
    Put("$SNAPBASE\n 10\n" + F6(0) + "\n");
    Put(" 20\n" + F6(0) + "\n  9\n");
    Put("$SNAPANG\n 50\n0.0\n  9\n");
    Put("$SNAPSTYLE\n 70\n     0\n  9\n$SNAPISOPAIR\n 70\n     0\n  9\n");
    Put("$GRIDMODE\n 70\n     0\n  9\n$GRIDUNIT\n");
    Put(" 10\n" + F6(10 * u_) + "\n");
    Put(" 20\n" + F6(10 * u_) + "\n  9\n");
    Put("$ORTHOMODE\n 70\n     0\n  9\n$REGENMODE\n 70\n     0\n  9\n");
    Put("$FILLMODE\n 70\n     1\n  9\n$QTEXTMODE\n 70\n     0\n  9\n");
    Put("$DRAGMODE\n 70\n     2\n  9\n$LTSCALE\n 40\n" + F10(1 / s_) + "\n  9\n");
    Put("$OSMODE\n 70\n     0\n  9\n$ATTMODE\n 70\n     1\n  9\n");
    Put("$TEXTSIZE\n 40\n" + F6(5 * u_) + "\n  9\n");
    Put("$TRACEWID\n 40\n0.05\n  9\n$TEXTSTYLE\n  7\nSTANDARD\n  9\n");
    // Layer "1" is one of the two entries WriteTables puts into each LAYER table, so the current
    // layer exists in all modes.
    Put("$CLAYER\n  8\n" + D(1) + "\n  9\n");
    Put("$CELTYPE\n  6\nBYLAYER\n  9\n");
    Put("$CECOLOR\n  62\n" + D(7) + "\n  9\n");
    Put("$DIMSCALE\n 40\n" + F10(1 / s_) + "\n  9\n");
    Put("$DIMASZ\n 40\n" + F10(5 * u_) + "\n  9\n");
    Put("$DIMEXO\n 40\n" + F10(1 * u_) + "\n  9\n");
    Put("$DIMDLI\n 40\n" + F6(10 * u_) + "\n  9\n");
    Put("$DIMRND\n 40\n0.0\n  9\n");
    Put("$DIMDLE\n 40\n0.0\n  9\n");
    Put("$DIMEXE\n 40\n" + F10(1 * u_) + "\n  9\n");
    Put("$DIMTP\n 40\n0.0\n  9\n$DIMTM\n 40\n0.0\n  9\n");
    Put("$DIMTXT\n 40\n" + F6(5 * u_) + "\n  9\n");
    Put("$DIMCEN\n 40\n0.09\n  9\n$DIMTSZ\n 40\n0.0\n  9\n");
    Put("$DIMTOL\n 70\n     0\n  9\n$DIMLIM\n 70\n     0\n  9\n");
    Put("$DIMTIH\n 70\n     0\n  9\n$DIMTOH\n 70\n     0\n  9\n");
    Put("$DIMSE1\n 70\n     0\n  9\n$DIMSE2\n 70\n     0\n  9\n");
    Put("$DIMTAD\n 70\n     1\n  9\n$DIMZIN\n 70\n     0\n  9\n");
    Put("$DIMBLK\n  1\n\n  9\n$DIMASO\n 70\n     1\n  9\n");
    Put("$DIMSHO\n 70\n     0\n  9\n$DIMPOST\n  1\n\n  9\n");
    Put("$DIMAPOST\n  1\n\n  9\n$DIMALT\n 70\n     0\n  9\n");
    Put("$DIMALTD\n 70\n" + D6(3) + "\n  9\n");
    Put("$DIMCLRD\n 70\n" + D6(1) + "\n  9\n");
    Put("$DIMCLRE\n 70\n" + D6(1) + "\n  9\n");
    Put("$DIMCLRT\n 70\n" + D6(1) + "\n  9\n");
    Put("$DIMALTF\n 40\n25.4\n  9\n$DIMLFAC\n 40\n1.0\n  9\n");
    Put("$DIMTOFL\n 70\n     0\n  9\n$DIMTVP\n 40\n0.0\n  9\n");
    Put("$DIMTIX\n 70\n     0\n  9\n$DIMSOXD\n 70\n     0\n  9\n");
    Put("$DIMSAH\n 70\n     0\n  9\n$LUNITS\n 70\n     2\n  9\n");
    Put("$LUPREC\n 70\n     4\n  9\n$AXISMODE\n 70\n     0\n  9\n");
    Put("$AXISUNIT\n 10\n0.0\n 20\n0.0\n  9\n$SKETCHINC\n 40\n0.1\n  9\n");
    Put("$FILLETRAD\n 40\n0.0\n  9\n$AUNITS\n 70\n");
    Put("     0\n");
    Put("  9\n");
    Put("$AUPREC\n 70\n     0\n  9\n$MENU\n  1\nACAD\n  9\n");
    Put("$ELEVATION\n 40\n0.0\n  9\n$THICKNESS\n 40\n0.0\n  9\n");
    Put("$VIEWDIR\n 10\n0.0\n 20\n0.0\n 30\n1.0\n  9\n$LIMCHECK\n 70\n     0\n  9\n");
    Put("$BLIPMODE\n 70\n     1\n  9\n$CHAMFERA\n 40\n0.0\n  9\n");
    Put("$CHAMFERB\n 40\n0.0\n  9\n$FASTZOOM\n 70\n     1\n  9\n");
    Put("$SKPOLY\n 70\n     0\n  9\n");
    // Read once, so creation and update carry the same date even when midnight passes in between.
    const std::string date = F10(DateValue(Clock()()));
    Put("$TDCREATE\n 40\n" + date + "\n  9\n");
    Put("$TDUPDATE\n 40\n" + date + "\n  9\n");
    Put("$TDINDWG\n 40\n0.0000000000\n  9\n$TDUSRTIMER\n 40\n0.0000000000\n  9\n$USRTIMER\n 70\n     1\n  9\n");
    Put("$ANGBASE\n 50\n0.0\n  9\n$ANGDIR\n 70\n     0\n  9\n");
    Put("$PDMODE\n 70\n     65\n  9\n$PDSIZE\n 40\n0.2\n  9\n");
    Put("$PLINEWID\n 40\n0.0\n  9\n$COORDS\n 70\n     2\n  9\n");
    Put("$USERI1\n 70\n     0\n  9\n$USERI2\n 70\n     0\n  9\n");
    Put("$USERI3\n 70\n     0\n  9\n$USERI4\n 70\n     0\n  9\n");
    Put("$USERI5\n 70\n     0\n  9\n$USERR1\n 40\n0.0\n  9\n");
    Put("$USERR2\n 40\n0.0\n  9\n$USERR3\n 40\n0.0\n  9\n");
    Put("$USERR4\n 40\n0.0\n  9\n$USERR5\n 40\n0.0\n  0\nENDSEC\n");
}

void CDxfWriter::WriteClasses() {
    struct ClassRecord {
        const char* record;
        const char* name;
        const char* flags;
        const char* wasProxy;
        const char* isEntity;
    };
    // The last value tells entities from objects: 1 for IMAGE, which stands in the ENTITIES
    // section, and 0 for the three whose records WriteObjects writes.
    static const ClassRecord kClasses[4] = {
        {"RASTERVARIABLES", "AcDbRasterVariables", "        0", "     0", "     0"},
        {"IMAGEDEF", "AcDbRasterImageDef", "        0", "     0", "     0"},
        {"IMAGEDEF_REACTOR", "AcDbRasterImageDefReactor", "        1", "     0", "     0"},
        {"IMAGE", "AcDbRasterImage", "      127", "     0", "     1"},
    };
    Put("  0\nSECTION\n  2\nCLASSES\n");
    for (const ClassRecord& c : kClasses)
        Put(std::string("  0\nCLASS\n  1\n") + c.record + "\n  2\n" + c.name + "\n  3\nISM\n 90\n" + c.flags +
            "\n280\n" + c.wasProxy + "\n281\n" + c.isEntity + "\n");
    Put("  0\nENDSEC\n");
}

// The layer's own name, or the given entry number when it has none or the index is out of range:
// an unnamed layer 3 with entry number 5 becomes "5". WriteTables and LayerOf must pass the same
// number for a layer, or its entities would name a layer the table lacks.
std::string CDxfWriter::DocLayerName(int layer, int entryNumber) const {
    if (layers_ && layer >= 0 && layer < static_cast<int>(layers_->size()) && !(*layers_)[layer].name.empty())
        return (*layers_)[layer].name;
    return D(entryNumber);
}

// The name of the active layer for the layer split of one layer; its entry number 2 when empty.
std::string CDxfWriter::ActiveLayerName() const { return DocLayerName(activeLayer_, 2); }

// The LAYER entries here and the names LayerOf returns follow the same two settings, CNVTYPE and
// ENABLELAYER, so a change to one switch needs the matching change in the other.
void CDxfWriter::WriteTables() {
    const CnvParamRecord& p = CnvParams();
    Put("  0\nSECTION\n  2\nTABLES\n");

    Put("  0\nTABLE\n  2\nLTYPE\n 70\n    16\n");
    // The 16 passes match the count of 16 announced in the line above.
    for (int k = 0; k < 16; ++k)
        Put(std::string("  0\nLTYPE\n  2\n") + kLineTypeNames[k] + kLineTypePatterns[k % 8].description +
            kLineTypePatterns[k % 8].pattern);
    Put("  0\nENDTAB\n");

    // Entries 2 to n - 1 of the LAYER table.
    std::vector<std::string> entries;
    const int layerCount = layers_ ? static_cast<int>(layers_->size()) : 0;
    switch (p.CNVTYPE) {
    case 0: entries.push_back(p.ENABLELAYER ? ActiveLayerName() : "2"); break;
    case 1:
        // With names, document layer i becomes entry i + 2, after the fixed "0" and "1". Without
        // names the layers go by number and 0 and 1 are there already, so five layers add "2", "3"
        // and "4".
        if (p.ENABLELAYER)
            for (int i = 0; i < layerCount; ++i) entries.push_back(DocLayerName(i, i + 2));
        else
            for (int i = 2; i < layerCount; ++i) entries.push_back(D(i));
        break;
    case 2:
        // Without names the kinds 0 and 1 use the fixed entries, and i + 2 adds "2" to "5".
        for (int i = 0; i < (p.ENABLELAYER ? 6 : 4); ++i) entries.push_back(p.ENABLELAYER ? kKindNames[i] : D(i + 2));
        break;
    default:
        if (!p.ENABLELAYER) entries.push_back("2");
        break;
    }
    // The announced count: mode 1 without names announces the layer count,
    // mode 3 with names announces 3 though it lists two entries.
    long long n = static_cast<long long>(entries.size()) + 2;
    if (p.CNVTYPE == 1 && !p.ENABLELAYER) n = layerCount;
    if (p.CNVTYPE == 3) n = 3;
    Put("  0\nTABLE\n  2\nLAYER\n 70\n  " + D(n) + "\n");
    Put("  0\nLAYER\n  2\n0\n 70\n    64\n 62\n     7\n  6\nCONTINUOUS\n");
    Put("  0\nLAYER\n  2\n1\n 70\n    64\n 62\n     7\n  6\nCONTINUOUS\n");
    for (const std::string& e : entries) Put("  0\nLAYER\n  2\n" + e + "\n 70\n    64\n 62\n     7\n  6\nCONTINUOUS\n");
    Put("  0\nENDTAB\n");

    // The style STANDARD is the one $TEXTSTYLE names in the header.
    Put("  0\nTABLE\n  2\nSTYLE\n 70\n     1\n");
    Put("  0\nSTYLE\n  2\nSTANDARD\n 70\n    64\n 40\n0.0\n 41\n1.0\n");
    Put(" 71\n     0\n 42\n" + F6(5.0) + "\n  3\nTXT\n  4\nBIGFONT\n 50\n0.0\n");
    Put("  0\nENDTAB\n");

    Put("  0\nTABLE\n  2\nVIEW\n 70\n     0\n  0\nENDTAB\n");
    Put("  0\nENDSEC\n");
}

// Writes the small circle block CI in every file and, with OUTBLOCK set, one block for each group.
// A block is opened by a group head, takes the members after it and is closed by the next head or
// the end of the list.
void CDxfWriter::WriteBlocks(CElemList* list) {
    Put("  0\nSECTION\n  2\nBLOCKS\n");
    Put("  0\nBLOCK\n  8\n0\n  2\nCI\n 70\n   0\n 10\n0.0\n 20\n0.0\n");
    Put("  0\nCIRCLE\n  8\n0\n  62\n0\n 10\n0.0\n 20\n0.0\n 40\n" + F10(0.1666666666 * u_) + "\n");
    Put("  0\nENDBLK\n  8\n" + D(0) + "\n");
    if (CnvParams().OUTBLOCK) {
        const std::string layer = ActiveLayerName();
        bool open = false;
        // Counts the group heads from 0. WriteEntitiesSection counts them in the same way over the
        // same list, so that INSERT of Group0 finds the block Group0; a condition added to one
        // loop belongs in the other too.
        int k = 0;
        for (int i = 0; i < list->GetCount() && !failed_; ++i) {
            const CElement* e = list->GetAt(i);
            if (!e) continue;
            if (e->IsGroupHead()) {
                // The list has no end mark for a group, so the block before is closed when a new
                // head turns up.
                if (open) Put("  0\nENDBLK\n  8\n" + layer + "\n");
                CDRect box{0, 0, 0, 0};
                int last = i;
                list->GetGroupBounds(i, box, &last);
                const std::string name = "Group" + D(k++);
                // The base point is the lower left corner of the group's box. The INSERT uses the
                // same point, so the two cancel out and the entities stay where their coordinates
                // put them.
                Put("  0\nBLOCK\n  8\n" + layer + "\n  2\n" + name + "\n  3\n" + name + "\n 10\n" + F10(box.x1) +
                    "\n 20\n" + F10(H_ - box.y2) + "\n");
                open = true;
                if (!WriteEntities(e)) failed_ = true;
            } else if (e->IsGroupMember() && open) {
                if (!WriteEntities(e)) failed_ = true;
            }
            // A member with no head before it belongs to no block: it is
            // written in the ENTITIES section like any other entity.
        }
        // The last group has no head after it to close its block.
        if (open) Put("  0\nENDBLK\n  8\n" + layer + "\n");
    }
    Put("  0\nENDSEC\n");
}

void CDxfWriter::WriteEntitiesSection(CElemList* list) {
    Put("  0\nSECTION\n  2\nENTITIES\n");
    if (!rasters_.empty()) WriteImage();
    const bool blocks = CnvParams().OUTBLOCK != 0;
    const std::string layer = ActiveLayerName();
    // Plays the part of open in WriteBlocks: once a head has been met, members were written into a
    // block there and are passed over here. The two flags must change at the same point, or
    // members would appear twice or not at all.
    bool headSeen = false;
    int k = 0;
    for (int i = 0; i < list->GetCount() && !failed_; ++i) {
        const CElement* e = list->GetAt(i);
        if (!e) continue;
        if (blocks && e->IsGroupHead()) {
            CDRect box{0, 0, 0, 0};
            int last = i;
            list->GetGroupBounds(i, box, &last);
            Put("  0\nINSERT\n  8\n" + layer + "\n  2\nGroup" + D(k++) + "\n 10\n" + F10(box.x1) + "\n 20\n" +
                F10(H_ - box.y2) + "\n");
            headSeen = true;
            // The head's own shape is already in the block, so the INSERT stands for it as well.
            continue;
        }
        if (blocks && e->IsGroupMember() && headSeen) continue;
        // A failure ends the loop through its condition, and WriteFile gives up after this
        // section.
        if (!WriteEntities(e)) failed_ = true;
    }
    Put("  0\nENDSEC\n");
}

// The records refer to each other by fixed handles: 100 is the root dictionary, 103 the image
// dictionary, 200 and up the image definitions, 300 and up their reactors, 400 the raster
// variables and 600 the multiline style. A handle changed in one place must be changed wherever it
// is named.
void CDxfWriter::WriteObjects() {
    Put("  0\nSECTION\n  2\nOBJECTS\n");
    const std::string N = BaseName(targetPath_);
    const std::size_t images = rasters_.size();
    if (images > 0) {
        Put("  0\nDICTIONARY\n  5\n" + Hex(0x100) + "\n100\nAcDbDictionary\n");
        Put("  3\nACAD_GROUP\n350\n" + Hex(0x101) + "\n");
        Put("  3\nACAD_MLINESTYLE\n350\n" + Hex(0x500) + "\n");
        Put("  3\nACAD_IMAGE_VARS\n350\n" + Hex(0x400) + "\n");
        Put("  3\nACAD_IMAGE_DICT\n350\n" + Hex(0x103) + "\n");
        Put("  0\nDICTIONARY\n  5\n" + Hex(0x103) + "\n");
        Put("102\n{ACAD_REACTORS\n330\n" + Hex(0x100) + "\n102\n}\n100\nAcDbDictionary\n");
        for (std::size_t i = 0; i < images; ++i) {
            // A single image goes by the name of the target file in capitals; several would get
            // "_0", "_1" and so on. The definitions below number their files in the same way.
            std::string entry = images == 1 ? Upper(N) : Upper(N) + "_" + D(static_cast<long long>(i));
            Put("  3\n" + entry + "\n350\n" + Hex(0x200 + static_cast<unsigned>(i)) + "\n");
        }
    }
    Put("  0\nMLINESTYLE\n  5\n" + Hex(0x600) + "\n");
    Put("102\n{ACAD_REACTORS\n330\n" + Hex(0x500) + "\n102\n}\n");
    Put("100\nAcDbMlineStyle\n  2\nSTANDARD\n 70\n     0\n  3\n\n 62\n   256\n 51\n90.0\n 52\n90.0\n 71\n     2\n"
        " 49\n0.5\n 62\n   256\n  6\nBYLAYER\n 49\n-0.5\n 62\n   256\n  6\nBYLAYER\n");
    for (std::size_t i = 0; i < images; ++i) {
        const DxfRasterImage& r = rasters_[i];
        // Both handles grow with the image index, so definition and reactor of one image pair up:
        // 200 with 300, 201 with 301.
        const unsigned def = 0x200 + static_cast<unsigned>(i), reactor = 0x300 + static_cast<unsigned>(i);
        Put("  0\nIMAGEDEF\n  5\n" + Hex(def) + "\n102\n{ACAD_REACTORS\n330\n" + Hex(0x103) + "\n330\n" + Hex(reactor) +
            "\n102\n}\n");
        Put("100\nAcDbRasterImageDef\n 90\n        0\n");
        // The image is named by a path relative to the drawing, so the TIFF has to lie in the same
        // folder under the same base name.
        Put(images == 1 ? "  1\n.\\" + N + ".tif\n" : "  1\n.\\" + N + "_" + D(static_cast<long long>(i)) + ".tif\n");
        // The size in pixels from the size in millimetres: 210 mm at 0.1 mm a pixel gives 2100. A
        // pixel size of 0 or less gives 0 instead of a division by it.
        const double pw = r.mmPerPixelX > 0 ? r.widthMM / r.mmPerPixelX : 0;
        const double ph = r.mmPerPixelY > 0 ? r.heightMM / r.mmPerPixelY : 0;
        Put(" 10\n" + F6(pw) + "\n 20\n" + F6(ph) + "\n 11\n" + F6(r.mmPerPixelX) + "\n 21\n" + F6(r.mmPerPixelY) +
            "\n");
        Put("280\n     1\n281\n     5\n");
    }
    // The multiline style dictionaries go with each image's reactor: without
    // an image the section holds only the style and the raster variables.
    for (std::size_t i = 0; i < images; ++i) {
        Put("  0\nIMAGEDEF_REACTOR\n  5\n" + Hex(0x300 + static_cast<unsigned>(i)) + "\n");
        Put("100\nAcDbRasterImageDefReactor\n 90\n        2\n330\n0\n");
        Put("  0\nDICTIONARY\n  5\n" + Hex(0x500) + "\n");
        Put("102\n{ACAD_REACTORS\n330\n" + Hex(0x100) + "\n102\n}\n100\nAcDbDictionary\n");
        Put("  0\nDICTIONARY\n  5\n" + Hex(0x102) + "\n");
        Put("102\n{ACAD_REACTORS\n330\n" + Hex(0x100) + "\n102\n}\n");
        Put("100\nAcDbDictionary\n3\nSTANDARD\n350\n" + Hex(0x600) + "\n");
    }
    // The handle that ACAD_IMAGE_VARS in the root dictionary points to.
    Put("  0\nRASTERVARIABLES\n  5\n" + Hex(0x400) + "\n");
    Put("102\n{ACAD_REACTORS\n330\n" + Hex(0x100) + "\n102\n}\n");
    Put("100\nAcDbRasterVariables\n 90\n          0\n 70\n     1\n 71\n     1\n 72\n     0\n");
    Put("  0\nENDSEC\n");
}

// ---- entity header

std::string CDxfWriter::LayerOf(const Entity& ent) const {
    const CnvParamRecord& p = CnvParams();
    // CNVTYPE chooses what the layers stand for: 0 puts all entities on one layer, 1 follows the
    // document's layers, 2 the kind of entity, and other values the line width.
    switch (p.CNVTYPE) {
    case 0: return p.ENABLELAYER ? ActiveLayerName() : "2";
    // The + 2 is the entry number WriteTables gives the same layer, so an unnamed layer gets the
    // same substitute name in both places.
    case 1: return p.ENABLELAYER ? DocLayerName(ent.layer, ent.layer + 2) : D(ent.layer);
    case 2: {
        int kind = KindNumber(ent.type);
        // With names, a kind without a number falls back to LINE, which keeps the index inside the
        // table.
        return p.ENABLELAYER ? std::string(kKindNames[kind < 0 ? 0 : kind]) : D(kind);
    }
    // Texts are kept together on layer "2"; other entities take the number of their width as layer
    // name.
    default: return ent.type == ELEM_TEXT ? "2" : D(ent.widthIndex);
    }
}

const char* CDxfWriter::LineTypeOf(const Entity& ent) const {
    // Texts are drawn solid whatever type they carry, and the range test keeps the index within
    // the 16 names.
    if (ent.type == ELEM_TEXT || ent.lineType < 0 || ent.lineType > 15) return "CONTINUOUS";
    return kLineTypeNames[ent.lineType];
}

int CDxfWriter::ColourOf(const Entity& ent) const {
    const CnvParamRecord& p = CnvParams();
    switch (p.CNVTYPE) {
    case 0:
    case 1: return ColourMap(ent.colourClass);
    // Split by kind, the entity's own colour is not used: fills get 8, all else 7.
    case 2: return ent.type == ELEM_FILL ? 8 : 7;
    default:
        if (ent.type == ELEM_TEXT || ent.widthIndex < 0 || ent.widthIndex > 15) return 7;
        // Split by width, the colour comes from the settings for that width and passes through the
        // same map as a colour class. The test above limits the index to 0 to 15.
        return ColourMap(p.LAYERCOL[ent.widthIndex]);
    }
}

// Begins an entity record with the groups shared by all kinds; the caller adds the geometry after
// it. subclass may be null, and then the marker for the kind is left out.
void CDxfWriter::WriteEntityHeader(const char* record, const Entity& ent, const char* subclass) {
    const bool r14 = Release14();
    std::string h = std::string("  0\n") + record + "\n";
    // Readers of release 14 expect the subclass markers.
    if (r14) h += "100\nAcDbEntity\n";
    h += "  8\n" + LayerOf(ent) + "\n  6\n" + LineTypeOf(ent) + "\n 62\n" + D(ColourOf(ent)) + "\n";
    // This marker follows layer, line type and colour because those belong to AcDbEntity, while
    // the groups after it belong to the named subclass.
    if (r14 && subclass) h += std::string("100\n") + subclass + "\n";
    Put(h);
}

}  // namespace tw::exchange
