// REDIT_CONVERT_TEXT: extraction, the split of touching characters,
// recognition with verification and learning, reading frames, and the
// strings of each orientation, word-checked on request, handed to the
// caller's text callback.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "raster/convert_hooks.h"
#include "recognition/icr/classify.h"
#include "recognition/icr/extraction.h"
#include "recognition/icr/icr_internal.h"
#include "recognition/icr/icr_state.h"
#include "recognition/icr/recognizer.h"
#include "recognition/icr/string_assembly.h"
#include "recognition/icr/testing.h"
#include "recognition/icr/touch_split.h"
#include "recognition/icr/word_check.h"

using namespace icr;

namespace {

// Runs one text conversion. icrConvertText packs its arguments into Options, extracts the
// characters, splits touching ones on request and gives them to Convert, which recognises them all
// before it assembles a string and then calls the caller's callback once per orientation. Step
// carries the outcome back, and only Done becomes 1. The preview in the shared recognizer state is
// filled just for the verify call, which receives two drawing functions with it; the optional
// colour here replaces black for extraction when it is set.
std::optional<int> g_forcedColour;

struct Options {
    IcrAssemblyOptions assembly;
    IcrTextFunction callback = nullptr;
    int recogThresh = 0;
    int icrflag = 0;
    int minCharSize = 0, maxCharSize = 0;
    const char** ambiguous = nullptr;
    int numAmbiguous = 0;
    IcrVerifyFunction verify = nullptr;
    int wordflag = 0;
    IcrWordCheckOptions words;
    int touchflag = 0;
};

enum class Step { Done, Stopped, Failed };

struct GcDeleter {
    void operator()(RastGC* gc) const { rastFreeGC(gc); }
};

// Quarter turns take the box side that is the character's height: a box 12 wide and 30 high gives
// 30 at 0 degrees and 12 at 90. Other angles fall back to size, and a single row of pixels gives
// 1.
int HeightFor(int angle, const IcrBox& box, int size) {
    int h = size;
    if (angle == 0 || angle == 180) h = box.ymax - box.ymin;
    if (angle == 90 || angle == 270) h = box.xmax - box.xmin;
    return std::max(1, h);
}

bool Ambiguous(const char* id, const Options& o) {
    if (!o.ambiguous) return false;
    // The list ends at numAmbiguous entries or at the first null or empty one, whichever comes
    // first.
    for (int i = 0; i < o.numAmbiguous && o.ambiguous[i] && o.ambiguous[i][0]; ++i)
        if (std::strncmp(id, o.ambiguous[i], kIdLength) == 0) return true;
    return false;
}

// Classification, verification and learning of one character. Raises
// std::bad_alloc.
Step Recognise(const IcrChar& ch, IcrResult& r, const Options& o) {
    IcrState& s = Icr();
    IcrRef pattern;
    IcrBox box;
    // Outside the size limits the user set: no id, nothing asked or learned.
    if (!Normalise(ch.points, o.minCharSize, o.maxCharSize, &pattern, &box)) return Step::Done;
    const IcrMatch m = Classify(pattern, s.files, s.rotTables);
    std::memcpy(r.id, m.id, kIdLength);
    r.confidence = m.confidence;
    r.angle = m.angle;
    r.size = m.size;
    r.height = HeightFor(r.angle, box, r.size);

    // Nobody is asked here, so an empty id becomes '?'; otherwise AssembleStrings would leave the
    // character out.
    if (!o.verify || o.wordflag) {
        if (!r.id[0]) r.id[0] = '?';
        return Step::Done;
    }
    // A confidence equal to the threshold still asks.
    if (r.confidence > o.recogThresh && !Ambiguous(r.id, o)) return Step::Done;

    s.preview.cx = box.cx;
    s.preview.cy = box.cy;
    s.preview.size = std::max(1, r.size);
    s.preview.points = ch.points;
    // One byte longer than an id, so the text handed to verify ends in a zero even when the id
    // fills its field.
    char id[kIdLength + 1] = {};
    std::memcpy(id, r.id, kIdLength);
    double size = r.height, angle = r.angle;
    int train = 0;
    const int mode = o.icrflag && TrainableFile() ? 1 : 3;
    const int answer = o.verify(mode, id, kIdLength, &size, &angle, r.confidence, DrawPreviewContext,
                                DrawPreviewCharacter, &train);
    s.preview = {};
    if (answer == 0) return Step::Stopped;
    // Rejected: the empty id keeps the character out of the strings, and nothing is learned.
    if (answer < 0) {
        std::memset(r.id, 0, kIdLength);
        train = 0;
        size = 0;
    } else {
        std::memcpy(r.id, id, kIdLength);
    }
    const int newAngle = TruncInt(angle);
    // A size changed by the user wins over the angle; if only the angle changed, the height is
    // read again from the box, so going from 0 to 90 degrees may turn 30 into 12.
    if (size != r.height) {
        r.size = r.height = TruncInt(size);
    } else if (newAngle != r.angle) {
        r.height = HeightFor(newAngle, box, r.size);
    }
    r.angle = newAngle;
    r.height = std::max(1, r.height);
    // Learned only after the corrections above, so the pattern carries the id, angle and size the
    // user confirmed.
    if (train && o.icrflag) {
        std::memcpy(pattern.id, r.id, kIdLength);
        pattern.orient = static_cast<std::int16_t>(r.angle);
        pattern.size = static_cast<std::int16_t>(r.size);
        LearnReference(pattern);
    }
    return Step::Done;
}

// Recognition onward, on the extracted characters. Raises std::bad_alloc.
Step Convert(std::vector<IcrChar>& chars, const Options& o) {
    std::vector<IcrResult> results(chars.size());
    for (std::size_t i = 0; i < chars.size(); ++i)
        if (Recognise(chars[i], results[i], o) == Step::Stopped) return Step::Stopped;
    ComputeReadingFrames(chars, results);
    // A copy, so that a callback that replaces the list through icrInit cannot disturb this loop.
    const std::vector<std::int16_t> orientations = Icr().orientations;
    bool first = true;
    for (std::int16_t orientation : orientations) {
        std::vector<IcrString> strings;
        try {
            strings = AssembleStrings(chars, results, orientation, o.assembly);
            if (o.wordflag) CheckWords(strings, orientation, o.words);
        } catch (const std::bad_alloc&) {
            Icr().preview = {};
            rastReportError(19, "ERROR: Memory allocation error\n");
            return Step::Failed;
        }
        if (!o.callback) return Step::Failed;
        std::vector<char*> texts;
        std::vector<double> heights;
        std::vector<gPoint> origins;
        for (IcrString& str : strings) {
            // These pointers lead into strings, which lives only for this pass, so the callback's
            // arrays are valid only during its call.
            texts.push_back(str.text.data());
            heights.push_back(str.height);
            origins.push_back(str.origin);
        }
        const int count = static_cast<int>(strings.size());
        // Called even when an orientation has no strings, with count 0 and null arrays; the last
        // argument is 1 for the first orientation only.
        o.callback(count, count ? texts.data() : nullptr, count ? heights.data() : nullptr,
                   count ? origins.data() : nullptr, orientation, first ? 1 : 0);
        first = false;
    }
    return Step::Done;
}

}  // namespace

int icrConvertText(TPicture* image, int charAlignment, double spaceSize, IcrTextFunction callback, int recogThresh,
                   int icrflag, int maxSpaces, int minCharSize, int maxCharSize, const char** ambiguous,
                   int numAmbiguous, IcrVerifyFunction verify, int wordflag, int wordlowsim, int wordhighsim,
                   IcrWordVerifyFunction wordVerify, int touchflag) {
    std::unique_ptr<RastGC, GcDeleter> gc(rastAllocGC());
    if (!gc || !rastSetGCColor(gc.get(), 1)) return 0;
    if (g_forcedColour) gc->color = *g_forcedColour;

    Options o;
    o.assembly.charAlignment = std::max(0, charAlignment);
    o.assembly.spaceSize = spaceSize;
    o.assembly.maxSpaces = maxSpaces;
    o.callback = callback;
    o.recogThresh = recogThresh;
    o.icrflag = icrflag;
    o.minCharSize = minCharSize;
    o.maxCharSize = maxCharSize;
    o.ambiguous = ambiguous;
    o.numAmbiguous = numAmbiguous;
    o.verify = verify;
    o.wordflag = wordflag;
    o.words.lowSim = wordlowsim;
    o.words.highSim = wordhighsim;
    o.words.verify = wordVerify;
    o.touchflag = touchflag;

    try {
        std::vector<IcrChar> chars;
        // Finding no characters gives 0 as well, and the callback is then not called.
        if (!ExtractCharacters(image, gc->color, &chars) || chars.empty()) return 0;
        if (o.touchflag && Icr().touch.Available() && !SplitTouching(chars, o.minCharSize, o.maxCharSize)) return 0;
        return Convert(chars, o) == Step::Done ? 1 : 0;
    } catch (const std::bad_alloc&) {
        // The exception may have left a partly filled preview from Recognise.
        Icr().preview = {};
        rastReportError(19, "ERROR: Out of memory in Character Recognition");
        return 0;
    }
}

void icr_testing::ForceExtractionColour(int colour) { g_forcedColour = colour; }
void icr_testing::ClearExtractionColour() { g_forcedColour.reset(); }
