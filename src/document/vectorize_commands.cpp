// The layer record's vectorize methods: the REDIT_CONVERT and REDIT_CONTOUR
// records filled from the settings or the conversion parameters, the run of
// the command inside the swap protocol, and the undo store's re-creation of
// vectorised lines, arcs and circles.
#include <cmath>
#include <cstring>
#include <memory>

#include "document/raster_layer.h"
#include "document/vectorize.h"
#include "entities/elem_basic.h"
#include "entities/elem_list.h"
#include "entities/factory.h"
#include "entities/line_tables.h"
#include "exchange/cnv_params.h"
#include "raster/convert_hooks.h"
#include "raster/edit_records.h"
#include "raster/raster_edit.h"
#include "settings/settings.h"
#include "settings/units.h"

using tw::document::ConvertState;
using tw::document::CurrentConvertState;
using tw::document::StyleFromWidth;

namespace {

// SwapIn and no display; SwapOut when it ends.
class Frame {
public:
    // A method declares its Frame before its Run, so the Run is destroyed first: the target is
    // cleared while the layer is still swapped in.
    explicit Frame(CRasterLayer& layer) : layer_(layer) {
        layer_.SwapIn();
        layer_.SetNoDisplay();
    }
    // A run may erase what it recognised from the pick.
    ~Frame() {
        // Runs on early returns too, such as the plain edge command in VectorizeEdges. The
        // selection flag is brought up to date after the swap out.
        layer_.SwapOut();
        layer_.UpdateSelectionFlag();
    }
    // A copy would swap the layer out a second time for one SwapIn.
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

private:
    CRasterLayer& layer_;
};

// The conversion's target and progress for one command; the target is
// cleared whatever the command did.
class Run {
public:
    // The target travels through the shared ConvertState, since neither FillCad nor FillMap puts
    // it in a record. Runs must not be nested: the destructor sets null and does not restore an
    // earlier target.
    explicit Run(tw::CElemList* target) {
        CurrentConvertState().convertTarget = target;
        // The hook is optional; without it the command runs with no progress reports.
        if (auto set = GetRasterConvertHooks().setProgressCallback)
            set([](int percent) { OnConvertProgress(percent); });
    }
    ~Run() { CurrentConvertState().convertTarget = nullptr; }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
};

// The records' pixels x 1024 to millimetres at the layer's resolution.
void SetDivisors(const CRasterLayer& layer) {
    // Must run before a conversion command. At 300 dpi there are 11.811 dots per millimetre, so
    // the divisor is about 12094.5, and a record value of 1024, one pixel, becomes 0.0847 mm.
    // Columns and rows keep separate divisors.
    double x = 0, y = 0;
    layer.GetDotsPerMm(&x, &y);
    ConvertState& s = CurrentConvertState();
    s.dotsPerMmX = x * 1024;
    s.dotsPerMmY = y * 1024;
}

// The fields in which the three callers of FillCad differ. They initialise it by position, so a
// change in the order of the fields must be followed there.
struct CadValues {
    int composedSegments;
    int promoteAlignments;
    int erase;
    int spatialGap;
    bool rectify;  // five vertices at (0, 0); else none
};

// The record keeps a pointer to the vertices, so the caller owns the array and must keep it alive
// until the command has returned.
void FillCad(reditConvert& r, const CadValues& v, gPoint (&vertices)[5]) {
    // Whatever is not set below stays zero; without rectify that leaves a vertex count of 0 and no
    // points.
    std::memset(&r, 0, sizeof r);
    r.orthoTolerance = 5.0;
    r.orthoUseWidth = 1;
    r.gridTolerance = 5.0;
    r.gridUseWidth = 1;
    r.composedSegments = v.composedSegments;
    r.function = OnVectorRecord;
    r.promoteAlignments = v.promoteAlignments;
    r.erase = v.erase;
    r.spatialGap = v.spatialGap;
    if (v.rectify) {
        MakeRectifyPolygon(0, 0, 0, 0, vertices);
        r.rectifyInfo.count = 5;
        r.rectifyInfo.flags1 = 0;
        r.rectifyInfo.flags2 = 1;
        r.rectifyInfo.points = vertices;
    }
}

// Stores the widths pointer without copying the array, which must therefore outlive the command.
// VectorizeForExport turns its pixel lengths into millimetres before they get here.
void FillMap(reditContour& r, double maxLineWidth, double* widths, int smoothing, int erase) {
    std::memset(&r, 0, sizeof r);
    r.lineWidthMax = maxLineWidth;
    r.widths = widths;
    r.smoothing = smoothing;
    r.textOption = 0.0;
    r.composeSegments = 1;
    r.layerFill = 1;
    r.textString = 1;
    r.function = OnVectorRecord;
    r.erase = erase;
    r.units = 'M';
}

// out must hold count values and count must stay within the table; callers pass 8 or 16, the size
// of their own arrays.
void CopyTableWidths(double* out, int count) {
    const tw::CLineWidthTable& table = tw::LineWidthTable();
    for (int i = 0; i < count; ++i) out[i] = table.widths[i];
}

// VectorizeRaster also passes its own status 1 through here to report a failure, which works only
// while REDIT_OK is a different value.
int Ok(int status) { return status == REDIT_OK ? 1 : 0; }

// Dots per millimetre of the column resolution (x, radii, widths) and of the
// row resolution (y).
struct Divisors {
    double x = 0;
    double y = 0;
};
// Plain dots per millimetre, without the factor 1024 of SetDivisors, because the line, arc and
// circle data are in whole pixels.
Divisors LayerDivisors(const CRasterLayer& layer) {
    Divisors d;
    layer.GetDotsPerMm(&d.x, &d.y);
    return d;
}

// What the batch conversion reads of the conversion parameters: lengths in
// pixels at their resolution; layer split 3 makes the sixteen layer widths
// the MAP width classes.
struct ExportConvertParams {
    int mapMode = 0;
    int smoothing = 5;
    double maxLineWidth = 0;
    // Only the value 3 is tested; with others VectorizeForExport takes the widths from the line
    // width table.
    int unit = 0;
    double widths[16] = {};
    double resolution = 0;  // dots per inch
};
ExportConvertParams ConversionParams() {
    const tw::exchange::CnvParamRecord& p = tw::exchange::CnvParams();
    ExportConvertParams out;
    out.mapMode = p.CNVMODE;
    out.smoothing = p.CNVSMOOTH;
    out.maxLineWidth = p.MAXLINEWIDTH;
    out.unit = p.CNVTYPE;
    for (int i = 0; i < 16; ++i) out.widths[i] = p.LAYERWIDTH[i];
    out.resolution = tw::exchange::CnvResolution();
    return out;
}

// dpi must be above 0. For example, 30 pixels at 300 dpi are 2.54 mm.
double PixelsToMM(double pixels, double dpi) { return tw::settings::UnitToMM(tw::settings::kUnitPixel, pixels, dpi); }

// Appends e with the layer's colour; the pick is erased in every case.
int AddAndErase(CRasterLayer& layer, tw::CElemList* target, std::unique_ptr<tw::CElement> e) {
    int ok = 0;
    if (e && target) {
        e->m_color = layer.m_nColor;
        // Ownership passes to the list only on a positive result. Until then e keeps the element,
        // so a refused one is freed on return.
        if (target->AddElement(e.get()) > 0) {
            e.release();
            ok = 1;
        }
    }
    // Also reached when there was nothing to add, so a result of 0 does not mean that the pick is
    // unchanged.
    layer.EraseSelection();
    return ok;
}

// The downcast is unchecked: T must be the class that CreateElement builds for type, as with
// CElemLine and ELEM_LINE.
template <class T>
std::unique_ptr<T> Make(std::int32_t type) {
    std::unique_ptr<tw::CElement> e = tw::CreateElement(type);
    if (!e) return nullptr;
    e->SetFlags(0);
    return std::unique_ptr<T>(static_cast<T*>(e.release()));
}

}  // namespace

int CRasterLayer::VectorizeRaster(tw::CElemList* target, int composedSegments) {
    Frame frame(*this);
    SetDivisors(*this);
    const tw::settings::ConvertSettings& options = tw::settings::CurrentSettings().convert;
    reditConvert cad;
    reditContour map;
    // The records point into vertices and widths, and handle points at one of the records, so all
    // of them are declared outside the branches and live until the command has ended.
    gPoint vertices[5];
    double widths[8];
    std::uint32_t command;
    void* handle;
    if (options.mapMode == 0) {
        FillCad(cad,
                {composedSegments, options.promoteAlignments, options.erase, options.promoteAlignments ? 50 : 0,
                 true},
                vertices);
        command = REDIT_CONVERT, handle = &cad;
    } else {
        CopyTableWidths(widths, 8);
        FillMap(map, options.maxLineWidth, widths, options.smoothing, options.erase);
        command = REDIT_CONTOUR, handle = &map;
    }
    int status;
    {
        Run run(target);
        // Set beforehand, so that it still stands at the end unless something during the command
        // clears it.
        CurrentConvertState().nothingRecognised = 1;
        status = RasterLayerCommand(command, handle);
        // A command that ends well but leaves the flag standing makes the method return 0.
        // VectorizeForExport has no such test and returns 1 for any command that ends well.
        if (status == REDIT_OK && CurrentConvertState().nothingRecognised) status = 1;
    }
    return Ok(status);
}

int CRasterLayer::VectorizeAll(tw::CElemList* target, int composedSegments, int pickMode) {
    // The selection is made before VectorizeRaster swaps the layer in.
    SelectAll(pickMode, 0);
    return VectorizeRaster(target, composedSegments);
}

int CRasterLayer::VectorizeEdges(tw::CElemList* target) {
    Frame frame(*this);
    double columnDpi = 0, rowDpi = 0;
    GetResolution(&columnDpi, &rowDpi);
    // The first value tells what the pointer holds: 1 nothing, 2 a reditConvert, 3 a reditContour.
    reditEdge edge{1, nullptr};
    // This path creates no Run and passes no record, so target is not used.
    if (tw::settings::CurrentSettings().edge != 1) return Ok(RasterLayerCommand(REDIT_EDGE, &edge));

    SetDivisors(*this);
    const tw::settings::ConvertSettings& options = tw::settings::CurrentSettings().convert;
    reditConvert cad;
    reditContour map;
    gPoint vertices[5];
    double widths[8];
    if (options.mapMode == 0) {
        // Without rectify the vertices stay unset and the record does not refer to them.
        FillCad(cad, {1, 1, options.erase, 50, false}, vertices);
        edge = {2, &cad};
    } else {
        CopyTableWidths(widths, 8);
        FillMap(map, options.maxLineWidth, widths, options.smoothing, options.erase);
        edge = {3, &map};
    }
    Run run(target);
    return Ok(RasterLayerCommand(REDIT_EDGE, &edge));
}

int CRasterLayer::VectorizeForExport(tw::CElemList* target, int composedSegments, int pickMode,
                                     int useConversionParams) {
    const tw::settings::ConvertSettings& options = tw::settings::CurrentSettings().convert;
    const ExportConvertParams params = ConversionParams();
    // The parameters' lengths are pixels at their resolution; before any
    // conversion has set it, this image's column resolution stands in
    // (dividing by 0 would hand the engine an infinite width).
    double paramsDpi = params.resolution;
    // Written as a negation so that a resolution that is not a number is replaced too.
    if (!(paramsDpi > 0)) {
        double rowDpi = 0;
        GetResolution(&paramsDpi, &rowDpi);
    }
    int mapMode = options.mapMode, smoothing = options.smoothing;
    double maxLineWidth = options.maxLineWidth;
    // The switch covers the mode, the smoothing and the largest width. The class widths further
    // down follow the parameters' unit whatever its value.
    if (useConversionParams) {
        mapMode = params.mapMode;
        smoothing = params.smoothing;
        maxLineWidth = PixelsToMM(params.maxLineWidth, paramsDpi);
    }

    SelectAll(pickMode, 0);
    Frame frame(*this);
    SetDivisors(*this);
    reditConvert cad;
    reditContour map;
    gPoint vertices[5];
    double widths[16];
    std::uint32_t command;
    void* handle;
    if (mapMode == 0) {
        // Erase is fixed at 1 in both modes here; the erase setting is not consulted.
        FillCad(cad, {composedSegments, 0, 1, 0, true}, vertices);
        command = REDIT_CONVERT, handle = &cad;
    } else {
        if (params.unit == 3) {
            for (int i = 0; i < 16; ++i) widths[i] = PixelsToMM(params.widths[i], paramsDpi);
        } else {
            CopyTableWidths(widths, 16);
        }
        FillMap(map, maxLineWidth, widths, smoothing, 1);
        command = REDIT_CONTOUR, handle = &map;
    }
    Run run(target);
    CurrentConvertState().nothingRecognised = 1;
    return Ok(RasterLayerCommand(command, handle));
}

void CRasterLayer::GetDotsPerMm(double* x, double* y) const {
    GetResolution(x, y);
    *x /= 25.4;
    *y /= 25.4;
}

int CRasterLayer::AddLineEntity(tw::CElemList* target, const RasterLineData* data) {
    const Divisors d = LayerDivisors(*this);
    auto line = Make<tw::CElemLine>(tw::ELEM_LINE);
    if (line && data) {
        // Each axis is divided by its own resolution; lengths without an axis, such as the width,
        // use the columns'.
        line->m_start = {data->x1 / d.x, data->y1 / d.y};
        line->m_end = {data->x2 / d.x, data->y2 / d.y};
        StyleFromWidth(line->m_style, data->width / d.x);
    }
    // Null data gives an empty pointer: nothing is added, but the pick is still erased.
    return AddAndErase(*this, target, data ? std::move(line) : nullptr);
}

int CRasterLayer::AddArcEntity(tw::CElemList* target, const RasterArcData* data) {
    const Divisors d = LayerDivisors(*this);
    auto arc = Make<tw::CElemArc>(tw::ELEM_ARC);
    if (arc && data) {
        const double r = data->radius;
        arc->m_center = {data->cx / d.x, data->cy / d.y};
        arc->m_radius = r / d.x;
        // The ends are computed in pixels and scaled afterwards. The sine is subtracted because
        // rows count downwards: centre (100, 100), radius 50 and angle pi/2 give pixel (100, 50),
        // above the centre.
        arc->m_start = {(data->cx + std::cos(data->startAngle) * r) / d.x,
                        (data->cy - std::sin(data->startAngle) * r) / d.y};
        arc->m_end = {(data->cx + std::cos(data->endAngle) * r) / d.x, (data->cy - std::sin(data->endAngle) * r) / d.y};
        StyleFromWidth(arc->m_style, data->width / d.x);
    }
    return AddAndErase(*this, target, data ? std::move(arc) : nullptr);
}

int CRasterLayer::AddCircleEntity(tw::CElemList* target, const RasterCircleData* data) {
    const Divisors d = LayerDivisors(*this);
    auto circle = Make<tw::CElemCirc>(tw::ELEM_CIRCLE);
    if (circle && data) {
        circle->m_center = {data->cx / d.x, data->cy / d.y};
        circle->m_radius = data->radius / d.x;
        StyleFromWidth(circle->m_style, data->width / d.x);
    }
    return AddAndErase(*this, target, data ? std::move(circle) : nullptr);
}
