// Our reader of DXF files, ASCII and binary (R12 to current), in place of the
// DXF/DWG conversion library: an analyse step that finds the file's version, a
// read step that loads the drawing, and lookups of header values, layers, line
// types and the entity sequence. Entities come out in the old style the import
// expects: LWPOLYLINE as POLYLINE with VERTEX records and a SEQEND, MTEXT as
// one TEXT per line without its formatting codes, INSERTs exploded through
// their blocks (nested ones too). Every text comes out as code page 932 bytes.
// DWG files are refused.
//
// Version numbers (from $ACADVER; a file without it counts as R12):
//   AC1009 and older 3, AC1012 4, AC1014 5, AC1015 6, AC1018 7,
//   AC1021 8, AC1024 9, AC1027 10, AC1032 11.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dxfread/entity_list.h"

namespace tw::dxfread {

// Table kinds of a lookup.
inline constexpr int kTableLineType = 2;
inline constexpr int kTableLayer = 3;

// One header variable's value under one group code: texts for the string
// groups, an integer for 5 (a hexadecimal handle), 60-99 and 170-179, a
// double for the others.
struct HeaderValue {
    std::string text;
    std::int32_t integer = 0;
    double real = 0.0;
};

struct LayerRecord {
    std::string name;
    std::int32_t colour = 7;  // negative: the layer is off
    std::string lineType;
    std::int32_t flags = 0;
};

struct LineTypeRecord {
    std::string name;
    std::int32_t flags = 0;
    std::string description;
    std::int32_t alignment = 65;
    std::uint16_t dashCount = 0;
    double patternLength = 0.0;
    // The record's groups from its description on, in file order (49 are
    // the dash lengths).
    std::vector<std::pair<int, double>> groups;
};

// What a read left out of the entities, for the import's note.
struct ReadNotes {
    std::size_t missingBlockInserts = 0;  // INSERT records naming no block
    // Block copies not taken, 32 blocks deep already (each time one is met).
    std::size_t tooDeepInserts = 0;
    // Inserts of a block inside itself, directly or through others (each
    // INSERT record once).
    std::size_t selfInserts = 0;
    // Entities whose values overflowed once placed (each placed copy).
    std::size_t notFinite = 0;
    // Block copies' entities for which memory could not be had (a polyline
    // counts once, its vertices go with it).
    std::size_t noMemory = 0;
    std::size_t cutTexts = 0;  // texts cut to kMaxTextBytes
};

class Drawing {
public:
    int version = 0;
    ReadNotes notes;
    // The most the reader held at once for the file's own records, in bytes
    // (its store, heads and inserts): the blocks' copies come after.
    std::size_t heldBytes = 0;
    // Null when the header has no value of the variable under that code.
    const HeaderValue* FindHeader(std::string_view name, int code) const;
    // Null when the table has no record of that name (exact, case kept).
    const LayerRecord* FindLayer(std::string_view name) const;
    const LineTypeRecord* FindLineType(std::string_view name) const;
    const EntityList& Entities() const { return entities; }

    std::map<std::string, std::map<int, HeaderValue>, std::less<>> header;
    std::map<std::string, LayerRecord, std::less<>> layers;
    std::map<std::string, LineTypeRecord, std::less<>> lineTypes;
    EntityList entities;
};

// The status a step leaves.
inline constexpr int kStatusSuccess = 100;
inline constexpr int kStatusUnreadable = 101;  // missing, empty or unreadable file
inline constexpr int kStatusNotDxf = 102;      // DWG or not DXF at all
inline constexpr int kStatusDamaged = 103;     // a DXF file that does not parse
inline constexpr int kStatusVersion = 104;     // a release the table does not know
inline constexpr int kStatusTooLarge = 105;    // beyond the entity limit
inline constexpr int kStatusCancelled = 106;
inline constexpr int kStatusNoMemory = 107;    // memory for the read itself could not be had

struct Status {
    int finished = 0;
    int cancelled = 0;
    int code = 0;
    int version = 0;
    std::string message;  // English, for the log: what went wrong and where
};

// The limit on entity records, exploded blocks included: a file beyond it
// is refused as too large. Nothing else refuses a file for its size.
inline constexpr std::size_t kMaxEntities = 4'000'000;
// What the reader means to hold for a file's own records at most, in bytes:
// 4 times its size and 100 MB (heldBytes). The copies its blocks' inserts
// make are what the drawing holds, however many.
std::size_t MemoryBudget(std::size_t fileBytes);
// The longest text an entity takes, in bytes (code page 932); a longer one
// is cut there. The program's own texts are typed in fields of at most 256
// bytes; this keeps every TEXT and MTEXT line a drawing holds in practice,
// while a text of millions of characters, measured and drawn as one line,
// held the program for seconds with Esc unheard.
inline constexpr std::size_t kMaxTextBytes = 4096;

// The width of a text (code page 932) one unit high in the program's font;
// 0 when it cannot be measured.
using TextMeasure = std::function<double(std::string_view)>;

struct ReadOptions {
    // ADJUST_TEXTLEN: a TEXT whose file fixes its length (aligned, 72 = 3,
    // or fit, 72 = 5: from its point 10 to its point 11) gets the width
    // factor that makes it that long in the program's font, which takes a
    // text's height times the width factor as the height it draws.
    bool adjustTextLength = false;
    // None: each byte half the height wide, as ＭＳ ゴシック draws them.
    TextMeasure measure;
};

// One database. Analyse and Read run to their end before they return, so the
// status is final at once. Both answer 0 when the step was accepted (its
// outcome is then in the status), another value when it could not start:
// the control file is missing or unreadable.
class Engine {
public:
    // Polled now and then during a read; true cancels it.
    using AbortPoll = std::function<bool()>;

    void SetAbortPoll(AbortPoll poll) { abort_ = std::move(poll); }
    const AbortPoll& GetAbortPoll() const { return abort_; }
    // How the read measures texts for the text-length adjustment.
    void SetTextMeasure(TextMeasure measure) { measure_ = std::move(measure); }
    int Analyse(const std::string& logPath, const std::string& sourcePath, const std::string& controlPath);
    int Read(const std::string& logPath, const std::string& sourcePath, const std::string& controlPath);
    const Status& GetStatus() const { return status_; }
    // The drawing of the last successful read; null when there is none.
    const Drawing* GetDatabase() const { return drawing_.get(); }
    void Release() { drawing_.reset(); }
    // The control file's keys as the last step read them (values without
    // their leading blank).
    const std::map<std::string, std::string>& Control() const { return control_; }

private:
    int Run(bool read, const std::string& logPath, const std::string& sourcePath, const std::string& controlPath);

    AbortPoll abort_;
    TextMeasure measure_;
    Status status_;
    std::unique_ptr<Drawing> drawing_;
    std::map<std::string, std::string> control_;
};

// The version number of an $ACADVER text, 0 when the table does not know it.
int VersionOf(std::string_view acadver);

// Parses DXF text into a drawing (the read step without files). On failure
// the status code and message say why and out is left empty.
Status ParseDxf(std::string_view bytes, Drawing& out, const Engine::AbortPoll& abort = {},
                const ReadOptions& options = {});

namespace dxfread_testing {
// Lowers the text cap for a test; 0 puts kMaxTextBytes back.
void SetMaxTextBytes(std::size_t bytes);
}  // namespace dxfread_testing

}  // namespace tw::dxfread
