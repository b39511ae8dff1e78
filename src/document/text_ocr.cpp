// Lettering recognition through the outside OCR library: the pick with a
// margin goes to a work TIFF of its own, the engine recognises it, the result
// dialog lets the user check the lines, and every line becomes a text entity.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/doc_services.h"
#include "document/layer_operations.h"
#include "document/raster_layer.h"
#include "document/sdr_doc.h"
#include "document/text_recognition.h"
#include "document/tool_view.h"
#include "entities/elem_list.h"
#include "entities/elem_text.h"
#include "entities/font_table.h"
#include "platform/message/message_sink.h"
#include "platform/text/cp932.h"
#include "recognition/ocr/ocr_engine.h"
#include "settings/active_document.h"
#include "settings/settings.h"
#include "settings/units.h"

namespace tw::document {

namespace {

constexpr int kTiff = 10;

RecognitionDialogs g_defaultDialogs;
RecognitionDialogs* g_dialogs = nullptr;

void ShowCannotSave() {
    message::CurrentSink().Show({50016, "ファイルを保存することができません", message::MB_OK | message::MB_ICONERROR, {}});
}

// The work file goes whatever the run did.
struct WorkFile {
    std::string path;
    ~WorkFile() {
        if (!path.empty()) ::unlink(path.c_str());
    }
};

// A device context of the first view that draws, prepared as the view's own,
// for the text blocks' measured widths; without one the widths stay as the
// library measured them.
struct ViewMeasure {
    ClientDc dc;
    CDrawContext ctx;
    bool ok = false;
    ViewMeasure() {
        CSdrDoc* doc = GetActiveSdrDoc();
        if (!doc) return;
        for (DocumentView* view : doc->GetViews()) {
            ToolView* tv = view ? view->GetToolView() : nullptr;
            if (!tv) continue;
            dc = tv->GetClientDc();
            if (!dc) continue;
            tv->SetupDrawContext(dc.get(), ctx);
            ctx.m_pDC = dc.get();
            ok = true;
            return;
        }
    }
    void MeasureWidth(CElemText& text) const {
        if (!ok) return;
        gdi::Size size{};
        if (text.CalcExtent(&ctx, size)) text.m_textWidth = ctx.LogicalToDocLength(size.cx);
    }
};

// Blanks alone, half or full width, or nothing: an invisible text that
// would catch picks and widen the extents.
bool NothingButBlanks(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
        } else if (text[i] == '\x81' && i + 1 < text.size() && text[i + 1] == '\x40') {
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

const std::string& VerticalFallback() {
    static const std::string name = text::Utf8ToCp932Lossy("@ＭＳ ゴシック");
    return name;
}

}  // namespace

RecogStringPage::RecogStringPage() {
    lf.lfHeight = 10;
    lf.lfWeight = gdi::FW_NORMAL;
    lf.lfCharSet = gdi::SHIFTJIS_CHARSET;
    lf.lfQuality = 1;
    lf.lfPitchAndFamily = 1;
    gdi::SetFaceName(lf, text::Utf8ToCp932Lossy("ＭＳ ゴシック"));
}

void InstallRecognitionDialogs(RecognitionDialogs* dialogs) { g_dialogs = dialogs; }
RecognitionDialogs& CurrentRecognitionDialogs() { return g_dialogs ? *g_dialogs : g_defaultDialogs; }

int LayerTextRecognition::RecognizeTextOcr(CRasterLayer& layer, CElemList* target) {
    return layer.RecognizeTextOcr(target);
}
int LayerTextRecognition::VectorizeText(CRasterLayer& layer, CElemList* target) { return layer.VectorizeText(target); }

LayerTextRecognition& TheLayerTextRecognition() {
    static LayerTextRecognition drivers;
    return drivers;
}

OcrWindow ComputeOcrWindow(double x1, double y1, double x2, double y2, bool region, double imageWidth,
                           double imageHeight) {
    const double w = x2 - x1, h = y2 - y1;
    OcrWindow out;
    if (!region) {
        out = {x1 - 0.1 * w, y1 - 0.1 * h, x2 + 0.1 * w, y2 + 0.1 * h};
    } else if (w > h) {
        const double d = (1.1 * w - h) / 2;
        out = {x1 - 0.1 * w, y1 - d, x2 + 0.1 * w, y2 + d};
    } else {
        const double d = (1.1 * h - w) / 2;
        out = {x1 - d, y1 - 0.1 * h, x2 + d, y2 + 0.1 * h};
    }
    if (out.x1 < 0) out.x1 = 0;
    if (out.y1 < 0) out.y1 = 0;
    if (imageWidth <= out.x2) out.x2 = imageWidth - 1;
    if (imageHeight <= out.y2) out.y2 = imageHeight - 1;
    return out;
}

double PageAspectFactor() {
    const settings::Settings& s = settings::CurrentSettings();
    const double w = settings::UnitToPixel(0, s.paper.width, s.dpi);
    const double h = settings::UnitToPixel(0, s.paper.height, s.dpi);
    return h > 0 && w > 0 ? w / h : 1.0;
}

}  // namespace tw::document

using namespace tw;
using namespace tw::document;

namespace {

// Steps shared by both entries: the window written to a work file of its
// own, the captured region for the dialog, the library's run.
int RecognizeWindow(CRasterLayer& layer, CElemList* target, bool region) {
    if (!layer.m_hSelection || !layer.m_hCurrent) return 0;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (!layer.GetPickImageBounds(&x1, &y1, &x2, &y2)) return 0;
    const OcrWindow w = ComputeOcrWindow(x1, y1, x2, y2, region, rastGetImageWidth(layer.m_hCurrent),
                                         rastGetImageHeight(layer.m_hCurrent));
    // A unique file, checked: a failed write must not leave the library an
    // earlier run's picture.
    WorkFile work{CSdrDoc::MakeTempTiffName()};
    if (work.path.empty()) {
        ShowCannotSave();
        return 0;
    }
    if (!ExportImageWindowAt(work.path.c_str(), layer.m_hSelection, kTiff, gExtents{w.x1, w.y1, w.x2, w.y2})) return 0;
    ocr::COcrEngine& engine = ocr::TheOcrEngine();
    if (!region) engine.SetSkewAngle(0);
    engine.CaptureRegion(
        [&layer](gdi::Dc& dc, int left, int top, int right, int bottom) {
            const gExtents source{static_cast<double>(left), static_cast<double>(top), static_cast<double>(right),
                                  static_cast<double>(bottom)};
            const gdi::Rect canvas{0, 0, right - left, bottom - top};
            layer.DrawToDC(dc, &source, &canvas, 2);
        },
        static_cast<int>(w.x1), static_cast<int>(w.y1), static_cast<int>(w.x2), static_cast<int>(w.y2));
    const int result = layer.RecognizeText(target, work.path.c_str());
    // The library erases nothing: with the erase setting on, the lettering
    // stays picked for 削除 to take away in one step.
    if (result && !settings::CurrentSettings().textConvert.erase) layer.DeselectAll();
    return result;
}

}  // namespace

int CRasterLayer::RecognizeTextOcr(CElemList* target) { return RecognizeWindow(*this, target, false); }

int CRasterLayer::RecognizeRegionOcr(CElemList* target) { return RecognizeWindow(*this, target, true); }

int CRasterLayer::RecognizeText(CElemList* target, const char* workFile) {
    ocr::COcrEngine& engine = ocr::TheOcrEngine();
    ViewMeasure measure;
    int placed = 0;
    if (!engine.Init()) {
        if (engine.ReportStartFailure()) g_bRecognitionNotStarted = 1;
        return 0;
    }
    engine.SetWorkImagePath(workFile ? workFile : "");
    if (engine.GetMode() == 2)
        engine.SelectAlnumCharKinds();
    else
        engine.SelectAllCharKinds();
    const std::string dic = ocr::COcrEngine::UserDicPath();
    {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(dic).parent_path(), ec);
    }
    const bool recognised = engine.EnsureUserDic(dic, 1) && engine.LoadUsrWrdDic(dic) &&
                            engine.LoadImage(workFile ? workFile : "", 1) &&
                            engine.SkewImage(engine.GetSkewAngle()) && (engine.SetRegion(0, 0, 65535, 65535), true) &&
                            engine.Recog() && engine.GetResult();
    if (!recognised && engine.ReportStartFailure()) g_bRecognitionNotStarted = 1;
    if (recognised) {
        // Also when nothing was read: the dialog says so, and its 更新 may
        // read again in another mode or direction.
        if (CurrentRecognitionDialogs().RunOcrResult(engine) == kDialogOk) {
            const ocr::COcrLines& lines = engine.GetLines();
            double dx = 0, dy = 0;
            GetDotsPerMm(&dx, &dy);
            const double r = PageAspectFactor();
            int layerIndex = 0;
            settings::GetActiveLayerIndex(layerIndex);
            const bool vertical = engine.GetMode() == 1 && engine.GetStyle() == 3;
            const double skew = engine.GetSkewAngle() * kPi / 180;
            for (int i = 0; i < lines.GetLineCount(); ++i) {
                const char* text = lines.GetLineText(i);
                const ocr::OcrLine* line = lines.GetLine(i);
                if (!text || !line || line->chars.empty() || NothingButBlanks(text)) continue;
                double w = 0, h = 0;
                lines.GetLineSize(i, &w, &h);
                auto e = std::make_unique<CElemText>();
                e->m_text = text;
                e->m_origin = 1;
                e->m_textWidth = w / dx;
                e->m_height = engine.GetUseFixedSize() == 1 ? engine.GetFixedSize() : h / dy;
                e->m_layer = layerIndex;
                e->m_color = m_nColor;
                gdi::LOGFONT lf = line->font;
                lf.lfHeight = -static_cast<int>(std::trunc((e->m_height * dy + 3) * r + 0.5));
                const ocr::OcrPoint c1 = line->chars.front().corners[1];
                if (!vertical) {
                    e->m_pos = {c1.x / dx, c1.y / dy};
                    e->m_font = GetDocFontTable().AddFont(lf);
                    e->m_dir = {std::cos(skew), std::sin(-skew)};
                    measure.MeasureWidth(*e);
                } else {
                    e->m_pos = {c1.x / dx, c1.y / dy - e->m_height};
                    const double down = 270 * kPi / 180;
                    const std::string face(gdi::FaceName(lf));
                    if (!face.empty() && face[0] == '@') {
                        e->m_font = GetDocFontTable().AddFont(lf);
                        e->m_dir = {std::cos(down), std::sin(-down)};
                    } else {
                        std::string name = "@" + face;
                        // The list holds the first 99 fonts the system names.
                        const std::vector<std::string> fonts = CurrentRecognitionDialogs().JapaneseFontNames();
                        const auto end = fonts.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(fonts.size(), 99));
                        const bool listed = std::find(fonts.begin(), end, name) != end;
                        if (!listed) name = VerticalFallback();
                        gdi::SetFaceName(lf, name);
                        e->m_font = GetDocFontTable().AddFont(lf);
                        e->m_dir = {std::cos(down), std::sin(-down)};
                        measure.MeasureWidth(*e);
                    }
                }
                // A line the list refuses is dropped; the others still go in.
                target->AddElement(std::move(e));
            }
            placed = 1;
        }
        if (placed) {
            if (engine.RegisterUserWords(engine.GetLines())) engine.UnloadUsrWrdDic();
        } else {
            engine.UnloadUsrWrdDic();
        }
    }
    engine.FreeImage();
    engine.End();
    return placed;
}
