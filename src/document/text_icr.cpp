// Lettering recognition with the built-in recognizer: REDIT_CONVERT_TEXT
// runs the recognizer over the pick and calls back with each orientation's
// strings and with every doubtful character. The document command offers the
// strings one by one, the region tool all together on a preview; each
// confirmed string becomes a text entity and corrections go back into the
// recognizer's references.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/doc_services.h"
#include "document/raster_layer.h"
#include "document/region_recognition.h"
#include "document/sdr_doc.h"
#include "document/text_recognition.h"
#include "document/tool_view.h"
#include "document/vectorize.h"
#include "entities/elem_list.h"
#include "entities/elem_text.h"
#include "raster/convert_hooks.h"
#include "raster/edit_records.h"
#include "raster/raster_edit.h"
#include "recognition/client/icr_client.h"
#include "settings/active_document.h"
#include "settings/settings.h"
#include "settings/text_style.h"
#include "settings/units.h"

namespace tw::document {

namespace {

const settings::TextConvertSettings& Options() { return settings::CurrentSettings().textConvert; }

// −trunc((h + 3) × r + 0.5): the font height of a string of mean character height h pixels.
int FontHeight(double h, double r) { return -static_cast<int>(std::trunc((h + 3) * r + 0.5)); }

// size counts the terminator: a buffer of 4 takes at most 3 bytes of text plus the zero. A null
// buffer or a size below 1 is left untouched.
void CopyChar(char* id, int size, const std::string& ch) {
    if (!id || size <= 0) return;
    const std::size_t n = std::min<std::size_t>(ch.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(id, ch.data(), n);
    id[n] = '\0';
}

// A recognised string as a text entity of the running conversion's target:
// 0 when it could not be made or added (the entity is then dropped).
int Place(const gdi::LOGFONT& lf, const std::string& text, const gPoint& point, int orientation,
          const double* fixedHeight) {
    // The target and the dots per millimetre come from the shared conversion state, so RunText
    // must have filled them in before a callback gets here.
    ConvertState& s = CurrentConvertState();
    auto e = std::make_unique<CElemText>();
    if (!e->FromOcrText(s.convertTarget, lf, text, {point.x, point.y}, orientation, s.dotsPerMmX, s.dotsPerMmY))
        return 0;
    // The override comes after FromOcrText so that the fixed height replaces the one the entity
    // was built with.
    if (fixedHeight) e->m_height = *fixedHeight;
    // Ownership moves into AddElement; a result of zero or less counts as failure, and the callers
    // then end their loop.
    if (!s.convertTarget || s.convertTarget->AddElement(std::move(e)) <= 0) return 0;
    return 1;
}

// The view the region's preview is laid out for.
ToolView* ActiveToolView() {
    CSdrDoc* doc = GetActiveSdrDoc();
    return doc ? doc->FirstToolView() : nullptr;
}

}  // namespace

gdi::LOGFONT ConfirmedFont(const gdi::LOGFONT& dialogFont, int orientation) {
    gdi::LOGFONT lf = dialogFont;
    // LOGFONT measures escapement in tenths of a degree, so an orientation of 90 becomes 900.
    lf.lfEscapement = static_cast<int>(std::trunc(orientation * 10 + 0.5));
    const settings::TextStyle& style = settings::CurrentTextStyle();
    // With a fixed text size in the style, the height chosen in the dialog is overridden by the
    // style's millimetre size converted to pixels.
    if (style.bFixedTextSize)
        lf.lfHeight = static_cast<int>(std::trunc(
            settings::UnitToPixel(settings::kUnitMM, style.dFixedTextSize, settings::CurrentSettings().dpi) + 0.5));
    return lf;
}

// RunText hands this angle to the recognizer for whole-document runs as well as regions, so a
// leftover region angle would turn a later run.
void LayerTextRecognition::ResetAngle() { CurrentRegion().angle = 0.0; }

int LayerTextRecognition::VectorizeRegionText(CRasterLayer& layer, CElemList* target) {
    return layer.VectorizeRegionText(target);
}

int LayerTextRecognition::RecognizeRegionOcr(CRasterLayer& layer, CElemList* target) {
    return layer.RecognizeRegionOcr(target);
}

int LayoutRegionStrings(int count, char** strings, const double* heights, const gPoint* points,
                        std::vector<gdi::Point>& positions, std::vector<gdi::LOGFONT>& fonts) {
    (void)strings;
    // A negative count is treated as zero, giving two empty vectors instead of a huge allocation.
    positions.assign(static_cast<std::size_t>(std::max(count, 0)), gdi::Point{});
    fonts.assign(static_cast<std::size_t>(std::max(count, 0)), gdi::LOGFONT{});
    RegionRecognition& region = CurrentRegion();
    const ConvertState& s = CurrentConvertState();
    // The font the recognised-string page starts from.
    gdi::LOGFONT lf = RecogStringPage().lf;
    ToolView* view = ActiveToolView();
    // Down the glyphs of the region's turned lines.
    const double downX = std::sin(region.angle), downY = std::cos(region.angle);
    for (int i = 0; i < count; ++i) {
        // The lettering's own height and lower-left corner on the preview
        // (the origin is its last row of ink, whose lower edge lies a pixel
        // further down): the dialog draws the string's glyphs that tall from
        // there. A cell the page's shape scales, hung from that corner,
        // stood above the lettering and larger.
        const CDPoint low{(points[i].x + downX) / s.dotsPerMmX, (points[i].y + downY) / s.dotsPerMmY};
        // The top lies heights[i] pixels from the bottom, against the down direction. At angle 0,
        // with 10 dots per millimetre and a height of 20, it is 2 mm above the low point.
        const CDPoint high{low.x - heights[i] * downX / s.dotsPerMmX, low.y - heights[i] * downY / s.dotsPerMmY};
        gdi::Point at{}, top{};
        // Without a view both points stay at zero; the font height then falls to its minimum of 1
        // and the position is just the negated least corner.
        if (view) {
            view->DocToLogical(low, at);
            view->DocToLogical(high, top);
        }
        // The distance between the two mapped points is the on-screen height at whatever angle the
        // line runs. It is kept at 1 or more because a LOGFONT height of 0 asks for a default
        // size, and the minus sign asks for character height instead of cell height.
        lf.lfHeight = -std::max(1, static_cast<int>(std::lround(std::hypot(at.x - top.x, at.y - top.y))));
        // The factor is 1800 divided by pi, turning radians into tenths of a degree: 0.1 rad gives
        // 57 after truncation.
        lf.lfEscapement = static_cast<int>(std::trunc(region.angle * 572.9577951308232));
        fonts[static_cast<std::size_t>(i)] = lf;
        // Positions are made relative to the region's least corner, so they count from the
        // preview's origin and not the view's.
        positions[static_cast<std::size_t>(i)] = {at.x - region.leastCorner.x, at.y - region.leastCorner.y};
    }
    return 1;
}

}  // namespace tw::document

using namespace tw;
using namespace tw::document;

// Returns 0 to report a stop or a string that could not be placed, and 1 otherwise. Strings are
// placed as they are confirmed, so a stop at the third leaves the first two in the target.
int OnTextString(int count, char** strings, double* heights, gPoint* points, int orientation, int first) {
    (void)first;
    RecognitionDialogs& dialogs = CurrentRecognitionDialogs();
    ConvertState& s = CurrentConvertState();
    // One page serves the whole loop, so font changes made in the dialog for one string are the
    // starting point for the next; text, position and usually height are set anew.
    RecogStringPage page;
    int skipped = 0;
    // Clears the flag ConvertTextWith raised before the command, which is how that function learns
    // that strings arrived, even if the user then skips them all.
    if (count > 0) s.nothingRecognised = 0;
    const double r = PageAspectFactor();
    for (int i = 0; i < count; ++i) {
        page.count = count;
        page.current = i + 1;
        page.text = strings[i] ? strings[i] : "";
        // A computed height of 0 keeps the page's previous height. With a mean height of 17 and a
        // factor of 1, the height is -20.
        if (const int h = FontHeight(heights[i], r)) page.lf.lfHeight = h;
        const int answer = dialogs.RunRecogString(page);
        if (answer == kRecogStop) {
            g_bRecognitionCancelled = 1;
            return 0;
        }
        // Any answer other than stop or OK passes over this one string; the count decides below
        // whether the whole batch was turned down.
        if (answer != kDialogOk) {
            ++skipped;
            continue;
        }
        const std::string text = page.text;
        // The font is read after the dialog has closed, so the user's choices there are included
        // before orientation and fixed size are applied.
        const gdi::LOGFONT lf = ConfirmedFont(page.lf, orientation);
        const settings::TextStyle& style = settings::CurrentTextStyle();
        const bool fixed = style.bFixedTextSize != 0;
        const double fixedHeight = style.dFixedTextSize;
        // The recognizer's references get the confirmed text before the entity is placed, so they
        // are updated even if placing then fails.
        recognition::RelabelReferences(strings[i] ? strings[i] : "", text, static_cast<double>(orientation));
        if (!Place(lf, text, points[i], orientation, fixed ? &fixedHeight : nullptr)) return 0;
    }
    // Skipping all strings counts as cancelling, while skipping two of three does not.
    if (count > 0 && skipped == count) g_bRecognitionCancelled = 1;
    return 1;
}

int OnRegionTextString(int count, char** strings, double* heights, gPoint* points, int orientation, int first) {
    (void)first;
    // An empty batch leaves nothingRecognised raised, so it does not count as a result.
    if (count <= 0) return 0;
    CurrentConvertState().nothingRecognised = 0;
    RegionRecognition& region = CurrentRegion();
    std::vector<gdi::Point> positions;
    std::vector<gdi::LOGFONT> fonts;
    // Positions and fonts are worked out for the preview only; the entities further down use the
    // original points and a height computed again from the pixels.
    LayoutRegionStrings(count, strings, heights, points, positions, fonts);
    const double r = PageAspectFactor();
    RecogImagePage page;
    page.width = region.width;
    page.height = region.height;
    // The page points at the region's own images and does not copy them, so the region must not be
    // replaced while the dialog is open.
    page.before = &region.before;
    page.base = &region.base;
    for (int i = 0; i < count; ++i) {
        RecogImageItem item;
        item.x = positions[static_cast<std::size_t>(i)].x;
        item.y = positions[static_cast<std::size_t>(i)].y;
        item.lf = fonts[static_cast<std::size_t>(i)];
        item.text = strings[i] ? strings[i] : "";
        // Same formula as FontHeight but without truncation: a height of 17 with a factor of 1
        // gives -20.5 here and -20 there.
        item.height = -((heights[i] + 3) * r + 0.5);
        // The training option is only the starting value; the item's flag is read again after the
        // dialog to decide on relabelling.
        item.learn = Options().train;
        page.items.push_back(std::move(item));
    }
    // Nothing has been placed yet, so cancelling leaves the target untouched. The cancel flag
    // carries the news, as the return value is still 1.
    if (CurrentRecognitionDialogs().RunRecogImage(page) != kDialogOk) {
        g_bRecognitionCancelled = 1;
        return 1;
    }
    // Both limits are checked so that a page coming back with fewer items than strings is not read
    // past its end.
    for (int i = 0; i < count && i < static_cast<int>(page.items.size()); ++i) {
        const RecogImageItem& item = page.items[static_cast<std::size_t>(i)];
        if (!item.text.empty() && item.learn)
            recognition::RelabelReferences(strings[i] ? strings[i] : "", item.text, region.angle * 180 / kPi);
        // An empty text entity could neither be seen nor picked.
        if (item.text.empty()) continue;
        gdi::LOGFONT lf = item.lf;
        // The item's font was sized for the preview's scale, so its height is replaced with the
        // one derived from the raster; face and escapement stay as in the item.
        lf.lfHeight = FontHeight(heights[i], r);
        // No fixed height is passed, so the text style's fixed size is not applied to region
        // strings. The first failure ends the loop, leaving earlier strings in place.
        if (!Place(lf, item.text, points[i], orientation, nullptr)) return 0;
    }
    return 1;
}

int OnVerifyChar(int mode, char* id, int idSize, double* size, double* angle, int confidence,
                 IcrDrawFunction drawContext, IcrDrawFunction drawCharacter, int* train) {
    (void)mode;
    (void)size;
    // Training is off unless a path below turns it on, so an early return cannot leave the
    // caller's old value behind.
    if (train) *train = 0;
    // Without both drawing functions there is nothing to show the user, so the character is
    // answered with a question mark and accepted without a dialog.
    if (!drawContext || !drawCharacter) {
        CopyChar(id, idSize, "?");
        return 1;
    }
    std::string ch = id ? id : "";
    // The dialog works on a copy of the angle, and this callback does not hand a changed angle
    // back; the region variant does.
    double a = angle ? *angle : 0.0;
    const int result = CurrentRecognitionDialogs().ConfirmChar(drawContext, drawCharacter, ch, a, confidence);
    // The character is copied back whatever the answer, cut to the engine's buffer size.
    CopyChar(id, idSize, ch);
    // An accepted character is learned only as far as the training option says.
    if (result == 1 && train) *train = Options().train;
    return result;
}

int OnRegionVerifyChar(int mode, char* id, int idSize, double* size, double* angle, int confidence,
                       IcrDrawFunction drawContext, IcrDrawFunction drawCharacter, int* train) {
    (void)mode;
    (void)size;
    if (train) *train = 0;
    const settings::TextConvertSettings& o = Options();
    // With confirm set, a non-empty character at or above the threshold is accepted unseen and
    // marked for training: at a threshold of 80, a confidence of 85 passes and 79 goes to the
    // dialog. With confirm off, the dialog is asked at any confidence.
    if (id && id[0] && o.confirm && confidence >= o.threshold) {
        if (train) *train = 1;
        return 1;
    }
    if (!drawContext || !drawCharacter) {
        CopyChar(id, idSize, "?");
        return 1;
    }
    std::string ch = id ? id : "";
    double a = angle ? *angle : 0.0;
    const int result = CurrentRecognitionDialogs().ConfirmChar(drawContext, drawCharacter, ch, a, confidence);
    CopyChar(id, idSize, ch);
    if (angle) *angle = a;
    // Acceptance here trains regardless of the training option, unlike in the document callback.
    if (result == 1 && train) *train = 1;
    return result;
}

namespace {

// Display suppressed and the layer's engine state swapped in for the run.
class TextFrame {
public:
    explicit TextFrame(CRasterLayer& layer) : layer_(layer) {
        // The flag is raised before the swap and lowered after the swap back, so both swaps happen
        // with display suppressed.
        layer_.m_bNoDisplay = 1;
        layer_.SwapIn();
        layer_.SetNoDisplay();
    }
    ~TextFrame() {
        // The target belongs to the caller, so the shared pointer is cleared on leaving and cannot
        // outlast the run.
        CurrentConvertState().convertTarget = nullptr;
        layer_.SwapOut();
        layer_.m_bNoDisplay = 0;
    }
    TextFrame(const TextFrame&) = delete;
    TextFrame& operator=(const TextFrame&) = delete;

private:
    CRasterLayer& layer_;
};

// Returns 1 if a callback reported strings and 0 if none did; the engine's own status goes out
// separately through status, for the caller to weigh.
int ConvertTextWith(CElemList* target, IcrTextFunction strings, IcrVerifyFunction verify, int* status) {
    double dpi = 0;
    settings::GetDocResolution(dpi);
    const settings::TextConvertSettings& o = Options();
    reditConvertText r{};
    r.charAlignment = o.alignment;
    r.spaceSize = o.space;
    r.recogThresh = 100.0;
    r.ambiguous = nullptr;
    r.numAmbiguous = 0;
    r.callback = strings;
    r.icrflag = o.train;
    r.delraster = o.erase;
    r.maxSpaces = 1;
    // Size limits are set in millimetres but the engine record takes whole pixels, so the values
    // are converted at the document resolution and the fraction is dropped.
    r.minCharSize = static_cast<std::int32_t>(settings::UnitToPixel(settings::kUnitMM, o.minSize, dpi));
    r.maxCharSize = static_cast<std::int32_t>(settings::UnitToPixel(settings::kUnitMM, o.maxSize, dpi));
    r.ptrVerifyFunction = verify;
    r.wordflag = 0;
    r.wordlowsim = 0;
    r.wordhighsim = 100;
    r.ptrWordVerifyFunction = nullptr;
    r.touchflag = 0;
    ConvertState& s = CurrentConvertState();
    // Must be set before the command runs, because the string callbacks place their entities
    // through this shared pointer during the call.
    s.convertTarget = target;
    // The hook may be absent, in which case the run simply goes without progress reports. The
    // lambda captures nothing, so it leaves no reference to this call behind.
    if (auto set = GetRasterConvertHooks().setProgressCallback) set([](int percent) { OnConvertProgress(percent); });
    // Raised just before the command and cleared by the string callbacks, so it must not be reset
    // after the command returns.
    s.nothingRecognised = 1;
    *status = RasterLayerCommand(REDIT_CONVERT_TEXT, &r);
    return s.nothingRecognised ? 0 : 1;
}

int RunText(CRasterLayer& layer, CElemList* target, bool region) {
    // Declared first so that it is destroyed last: the swap back happens after the recognizer's
    // orientations are restored.
    TextFrame frame(layer);
    double columns = 0, rows = 0;
    layer.GetResolution(&columns, &rows);
    ConvertState& s = CurrentConvertState();
    // Resolution is per inch and the entities are in millimetres: 300 dots per inch gives about
    // 11.81 per millimetre. The callbacks divide by these values, so they are set before the
    // conversion starts.
    s.dotsPerMmX = columns / 25.4;
    s.dotsPerMmY = rows / 25.4;
    recognition::CIcrClient& icr = recognition::IcrClient();
    // Limits the recognizer to one angle, converted from radians to degrees. The setting sits in
    // the shared client, so it needs the matching restore after the conversion.
    icr.SetSingleOrientation(CurrentRegion().angle * 180 / kPi);
    int status = 0;
    int result = region ? ConvertTextWith(target, OnRegionTextString, OnRegionVerifyChar, &status)
                        : ConvertTextWith(target, OnTextString, OnVerifyChar, &status);
    // A region run fails on any non-zero engine status even if strings arrived; a document run is
    // judged by the strings alone.
    if (region && status != 0) result = 0;
    icr.RestoreOrientations();
    return result;
}

}  // namespace

int CRasterLayer::VectorizeText(CElemList* target) { return RunText(*this, target, false); }

int CRasterLayer::VectorizeRegionText(CElemList* target) { return RunText(*this, target, true); }
