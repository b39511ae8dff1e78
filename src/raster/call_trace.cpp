// The RASTTRACE call trace: one block of lines per RasterEdit call. Numbers
// are formatted without the C library's locale ("%f" as six decimals,
// "%3.22f" as twenty-two).
#include "raster/call_trace.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <variant>

#include "raster/command_handlers.h"
#include "raster/engine_state.h"
#include "raster/rasterize_commands.h"
#include "raster/warp.h"

namespace {

using Arg = std::variant<double, long long, std::string>;

void AppendDouble(std::string& out, double v, int precision) {
    char buf[512];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision);
    out.append(buf, r.ec == std::errc() ? r.ptr : buf);
}

// Replaces each conversion of pattern (%f, %3.22f, %d, %u, %ld, %s) by the
// next argument.
class Writer {
public:
    void Line(const char* pattern, std::initializer_list<Arg> args = {}) {
        auto next = args.begin();
        for (const char* p = pattern; *p; ++p) {
            if (*p != '%') {
                text_ += *p;
                continue;
            }
            const char* q = p + 1;
            while (*q && std::strchr("0123456789.l", *q)) ++q;
            if (!*q || next == args.end()) {
                text_ += *p;
                continue;
            }
            const Arg& a = *next++;
            int precision = std::strncmp(p, "%3.22f", 6) == 0 ? 22 : 6;
            switch (*q) {
                case 'f':
                    AppendDouble(text_, std::holds_alternative<double>(a) ? std::get<double>(a)
                                        : static_cast<double>(std::get<long long>(a)), precision);
                    break;
                case 'd':
                case 'u':
                    text_ += std::to_string(std::holds_alternative<long long>(a) ? std::get<long long>(a)
                                            : static_cast<long long>(std::get<double>(a)));
                    break;
                case 's':
                    text_ += std::holds_alternative<std::string>(a) ? std::get<std::string>(a) : std::string();
                    break;
                default:
                    text_.append(p, q + 1);
            }
            p = q;
        }
        text_ += '\n';
    }
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

long long I(long long v) { return v; }

// Records of commands without a handler.
#pragma pack(push, 4)
struct CanvasRecord {
    double width;
    double height;
};
struct RotateAllRecord {
    double angle;
    gPoint point;
};
#pragma pack(pop)
std::string S(const char* s) { return s ? std::string(s) : std::string(); }
std::string Name(const char (&fn)[kReditPathSize]) { return std::string(fn, strnlen(fn, sizeof fn)); }

// The record of a call, or zeros when the caller passed none.
template <class T>
T Rec(const void* h) {
    T t{};
    if (h) std::memcpy(&t, h, sizeof t);
    return t;
}

void Points(Writer& w, const gPoint* pts, int n) {
    for (int i = 0; pts && i < n; ++i) {
        w.Line("    G_XPOINT(&aPoints[%d]) = %f;", {I(i), pts[i].x});
        w.Line("    G_YPOINT(&aPoints[%d]) = %f;", {I(i), pts[i].y});
    }
}

void Extents(Writer& w, const char* x0, const char* y0, const char* x1, const char* y1, const gExtents& e) {
    w.Line(x0, {e.xmin});
    w.Line(y0, {e.ymin});
    w.Line(x1, {e.xmax});
    w.Line(y1, {e.ymax});
}

void Polygon(Writer& w, const void* h, const char* count, const char* list, const char* call) {
    auto p = Rec<gPgon>(h);
    Points(w, p.points, p.count);
    w.Line(count, {I(p.count)});
    w.Line(list);
    w.Line(call);
}

bool Lines(Writer& w, std::uint32_t c, const void* h) {
    switch (c) {
        case REDIT_LOAD: {
            auto r = Rec<reditLoad>(h);
            w.Line("    strcpy(REDIT_LOAD_FN(&aHandleLoad), \"%s\");", {Name(r.fn)});
            w.Line("    REDIT_LOAD_ANGLE(&aHandleLoad)             = %3.22f;", {r.angle});
            w.Line("    REDIT_LOAD_FMT(&aHandleLoad)               = %d;", {I(r.fmt)});
            w.Line("    REDIT_LOAD_COLUMN_DPI(&aHandleLoad)        = %f;", {r.columnDpi});
            w.Line("    REDIT_LOAD_ROW_DPI(&aHandleLoad)           = %f;", {r.rowDpi});
            w.Line("    RasterEdit(REDIT_LOAD, &aHandleLoad);");
            return true;
        }
        case REDIT_WINDOW:
            Extents(w, "    G_EXTENTS_XMIN(&REDIT_WINDOW_EXTENTS(&aHandleWindow)) = %f;",
                    "    G_EXTENTS_YMIN(&REDIT_WINDOW_EXTENTS(&aHandleWindow)) = %f;",
                    "    G_EXTENTS_XMAX(&REDIT_WINDOW_EXTENTS(&aHandleWindow)) = %f;",
                    "    G_EXTENTS_YMAX(&REDIT_WINDOW_EXTENTS(&aHandleWindow)) = %f;", Rec<gExtents>(h));
            w.Line("    RasterEdit(REDIT_WINDOW, &aHandleWindow);");
            return true;
        case REDIT_ERASE:
            w.Line("    RasterEdit(REDIT_ERASE, NULL);");
            return true;
        case REDIT_SAVE: {
            auto r = Rec<reditSave>(h);
            w.Line("    strcpy(REDIT_SAVE_FN(&aHandleSave), \"%s\");", {Name(r.fn)});
            w.Line("    REDIT_SAVE_ANGLE(&aHandleSave)             = %3.22f;", {r.angle});
            w.Line("    REDIT_SAVE_FMT(&aHandleSave)               = %d;", {I(r.fmt)});
            w.Line("    RasterEdit(REDIT_SAVE, &aHandleSave);");
            return true;
        }
        case REDIT_POLYGON:
            Polygon(w, h, "    G_PGON_VERTCNT(&REDIT_POLYGON_POLY(&aHandlePolygon)) = %d;",
                    "    G_PGON_VERTLST(&REDIT_POLYGON_POLY(&aHandlePolygon))  = &aPoints[0];",
                    "    RasterEdit(REDIT_POLYGON, &aHandlePolygon);");
            return true;
        case REDIT_MOVE: {
            auto r = Rec<reditMove>(h);
            w.Line("    G_XPOINT(&REDIT_MOVE_POINT1(&aHandleMove)) = %f;", {r.point1.x});
            w.Line("    G_YPOINT(&REDIT_MOVE_POINT1(&aHandleMove)) = %f;", {r.point1.y});
            w.Line("    G_XPOINT(&REDIT_MOVE_POINT2(&aHandleMove)) = %f;", {r.point2.x});
            w.Line("    G_YPOINT(&REDIT_MOVE_POINT2(&aHandleMove)) = %f;", {r.point2.y});
            w.Line("    REDIT_MOVE_PRESERVE(&aHandleMove)       = %d;", {I(r.preserve)});
            w.Line("    RasterEdit(REDIT_MOVE, &aHandleMove);");
            return true;
        }
        case REDIT_PASTE: {
            auto r = Rec<reditPaste>(h);
            w.Line("    strcpy(REDIT_PASTE_FN(&aHandlePaste), \"%s\");", {Name(r.fn)});
            w.Line("    G_XPOINT(&REDIT_PASTE_INSERT(&aHandlePaste))   = %f;", {r.insert.x});
            w.Line("    G_YPOINT(&REDIT_PASTE_INSERT(&aHandlePaste))   = %f;", {r.insert.y});
            w.Line("    REDIT_PASTE_FMT(&aHandlePaste)                 = %d;", {I(r.fmt)});
            w.Line("    REDIT_PASTE_COLUMN_DPI(&aHandlePaste)          = %f;", {r.columnDpi});
            w.Line("    REDIT_PASTE_ROW_DPI(&aHandlePaste)             = %f;", {r.rowDpi});
            w.Line("    RasterEdit(REDIT_PASTE, &aHandlePaste);");
            return true;
        }
        case REDIT_LINE: {
            auto r = Rec<reditLinePick>(h);
            w.Line("    G_LINE_X1(&REDIT_LINE_SOURCE(&aHandleLine)) = %f;", {r.source.x1});
            w.Line("    G_LINE_Y1(&REDIT_LINE_SOURCE(&aHandleLine)) = %f;", {r.source.y1});
            w.Line("    G_LINE_X2(&REDIT_LINE_SOURCE(&aHandleLine)) = %f;", {r.source.x2});
            w.Line("    G_LINE_Y2(&REDIT_LINE_SOURCE(&aHandleLine)) = %f;", {r.source.y2});
            w.Line("    REDIT_LINE_WIDTH(&aHandleLine)              = %d;", {I(r.width)});
            w.Line("    RasterEdit(REDIT_LINE, &aHandleLine);");
            return true;
        }
        case REDIT_COPY: {
            auto r = Rec<reditCopy>(h);
            w.Line("    G_XPOINT(&REDIT_COPY_POINT1(&aHandleCopy)) = %f;", {r.point1.x});
            w.Line("    G_YPOINT(&REDIT_COPY_POINT1(&aHandleCopy)) = %f;", {r.point1.y});
            w.Line("    G_XPOINT(&REDIT_COPY_POINT2(&aHandleCopy)) = %f;", {r.point2.x});
            w.Line("    G_YPOINT(&REDIT_COPY_POINT2(&aHandleCopy)) = %f;", {r.point2.y});
            w.Line("    RasterEdit(REDIT_COPY, &aHandleCopy);");
            return true;
        }
        case REDIT_CUT: {
            auto r = Rec<reditCut>(h);
            w.Line("    strcpy(REDIT_CUT_FN(&aHandleCut), \"%s\");", {Name(r.fn)});
            Extents(w, "    G_EXTENTS_XMIN(&REDIT_CUT_WINDOW(&aHandleCut)) = %f;",
                    "    G_EXTENTS_YMIN(&REDIT_CUT_WINDOW(&aHandleCut)) = %f;",
                    "    G_EXTENTS_XMAX(&REDIT_CUT_WINDOW(&aHandleCut)) = %f;",
                    "    G_EXTENTS_YMAX(&REDIT_CUT_WINDOW(&aHandleCut)) = %f;", r.window);
            w.Line("    REDIT_CUT_FMT(&aHandleCut)                    = %d;", {I(r.fmt)});
            w.Line("    RasterEdit(REDIT_CUT, &aHandleCut);");
            return true;
        }
        case REDIT_ARC: {
            auto r = Rec<reditArcPick>(h);
            w.Line("    G_ARC_XCENTER(&REDIT_ARC_SOURCE(&aHandleArc))  = %f;", {r.source.x});
            w.Line("    G_ARC_YCENTER(&REDIT_ARC_SOURCE(&aHandleArc))  = %f;", {r.source.y});
            w.Line("    G_ARC_STANGLE(&REDIT_ARC_SOURCE(&aHandleArc))  = %3.22f;", {r.source.start});
            w.Line("    G_ARC_ENDANGLE(&REDIT_ARC_SOURCE(&aHandleArc)) = %3.22f;", {r.source.end});
            w.Line("    G_ARC_RADIUS(&REDIT_ARC_SOURCE(&aHandleArc))   = %f;", {r.source.radius});
            w.Line("    REDIT_ARC_WIDTH(&aHandleArc)              = %d;", {I(r.width)});
            w.Line("    RasterEdit(REDIT_ARC, &aHandleArc);");
            return true;
        }
        case REDIT_ROTATE: {
            auto r = Rec<reditRotate>(h);
            w.Line("    REDIT_ROTATE_ANGLE(&aHandleRotate)            = %3.22f;", {r.angle});
            w.Line("    G_XPOINT(&REDIT_ROTATE_POINT(&aHandleRotate)) = %f;", {r.point.x});
            w.Line("    G_YPOINT(&REDIT_ROTATE_POINT(&aHandleRotate)) = %f;", {r.point.y});
            w.Line("    REDIT_ROTATE_PRESERVE(&aHandleRotate)       = %d;", {I(r.preserve)});
            w.Line("    RasterEdit(REDIT_ROTATE, &aHandleRotate);");
            return true;
        }
        case REDIT_CIRCLE: {
            auto r = Rec<reditCirclePick>(h);
            w.Line("    G_CIRC_XCENTER(&REDIT_CIRCLE_SOURCE(&aHandleCircle)) = %f;", {r.source.x});
            w.Line("    G_CIRC_YCENTER(&REDIT_CIRCLE_SOURCE(&aHandleCircle)) = %f;", {r.source.y});
            w.Line("    G_CIRC_RADIUS(&REDIT_CIRCLE_SOURCE(&aHandleCircle))  = %f;", {r.source.radius});
            w.Line("    REDIT_CIRCLE_WIDTH(&aHandleCircle)              = %d;", {I(r.width)});
            w.Line("    RasterEdit(REDIT_CIRCLE, &aHandleCircle);");
            return true;
        }
        case REDIT_SPECKLE: {
            auto r = Rec<reditSpeckle>(h);
            w.Line("    REDIT_SPECKLE_WIDTH(&aHandleSpeckle)             = %f;", {r.width});
            w.Line("    REDIT_SPECKLE_HEIGHT(&aHandleSpeckle)            = %f;", {r.height});
            w.Line("    REDIT_SPECKLE_MODE(&aHandleSpeckle)              = %d;", {I(r.mode)});
            w.Line("    RasterEdit(REDIT_SPECKLE, &aHandleSpeckle);");
            return true;
        }
        case REDIT_PREVIOUS:
            w.Line("    RasterEdit(REDIT_PREVIOUS, NULL);");
            return true;
        case REDIT_ALL:
            w.Line("    RasterEdit(REDIT_ALL, NULL);");
            return true;
        case REDIT_OBJECT:
            w.Line("    RasterEdit(REDIT_OBJECT, NULL);");
            return true;
        case REDIT_SCALE: {
            auto r = Rec<reditScale>(h);
            w.Line("    REDIT_SCALE_SCANLINE(&aHandleScale)          = %f;", {r.scanline});
            w.Line("    REDIT_SCALE_PIXEL(&aHandleScale)             = %f;", {r.pixel});
            w.Line("    G_XPOINT(&REDIT_SCALE_POINT(&aHandleScale))   = %f;", {r.point.x});
            w.Line("    G_YPOINT(&REDIT_SCALE_POINT(&aHandleScale))   = %f;", {r.point.y});
            w.Line("    REDIT_SCALE_PRESERVE(&aHandleScale)       = %d;", {I(r.preserve)});
            w.Line("    RasterEdit(REDIT_SCALE, &aHandleScale);");
            return true;
        }
        case REDIT_CROP:
            Extents(w, "    G_EXTENTS_XMIN(&REDIT_CROP_WINDOW(&aHandleCrop)) = %f;",
                    "    G_EXTENTS_YMIN(&REDIT_CROP_WINDOW(&aHandleCrop)) = %f;",
                    "    G_EXTENTS_XMAX(&REDIT_CROP_WINDOW(&aHandleCrop)) = %f;",
                    "    G_EXTENTS_YMAX(&REDIT_CROP_WINDOW(&aHandleCrop)) = %f;", Rec<gExtents>(h));
            w.Line("    RasterEdit(REDIT_CROP, &aHandleCrop);");
            return true;
        case REDIT_FLIP:
            w.Line("    REDIT_FLIP_TYPE(&aHandleFlip) = %d;", {I(Rec<reditFlip>(h).type)});
            w.Line("    RasterEdit(REDIT_FLIP, &aHandleFlip);");
            return true;
        case REDIT_CANVAS: {
            auto r = Rec<CanvasRecord>(h);
            w.Line("    REDIT_CANVAS_WIDTH(&aHandleCanvas)             = %f;", {r.width});
            w.Line("    REDIT_CANVAS_HEIGHT(&aHandleCanvas)            = %f;", {r.height});
            w.Line("    RasterEdit(REDIT_CANVAS, &aHandleCanvas);");
            return true;
        }
        case REDIT_ADD:
            w.Line("    RasterEdit(REDIT_ADD, NULL);");
            return true;
        case REDIT_UNDO:
            w.Line("    RasterEdit(REDIT_UNDO, NULL);");
            return true;
        case REDIT_REDRAW:
            w.Line("    RasterEdit(REDIT_REDRAW, NULL);");
            return true;
        case REDIT_UNPICK:
            w.Line("    RasterEdit(REDIT_UNPICK, NULL);");
            return true;
        case REDIT_STATUS:
            w.Line("    RasterEdit(REDIT_STATUS, &aHandleStatus);");
            return true;
        case REDIT_FUNCTION:
            w.Line("    REDIT_FUNCTION_ADDRESS(&aHandleFunction) = zoomFunc;");
            w.Line("    REDIT_FUNCTION_INIT_ADDRESS(&aHandleFunction) = DispInitFunc;");
            w.Line("    REDIT_FUNCTION_TERM_ADDRESS(&aHandleFunction) = DispTermFunc;");
            w.Line("    REDIT_FUNCTION_SLINE_ADDRESS(&aHandleFunction) = SlineFunc;");
            w.Line("    REDIT_FUNCTION_BITMAP_ADDRESS(&aHandleFunction) = BitmapFunc;");
            w.Line("    REDIT_FUNCTION_SLINE_BUFFER(&aHandleFunction) = SlineBuff;");
            w.Line("    REDIT_FUNCTION_BITMAP_BUFFER(&aHandleFunction) = BitmapBuff;");
            w.Line("    REDIT_FUNCTION_CONTEXT(&aHandleFunction) = &userContext;");
            w.Line("    RasterEdit(REDIT_FUNCTION, &aHandleFunction);");
            return true;
        case REDIT_REMOVE:
            w.Line("    RasterEdit(REDIT_REMOVE, NULL);");
            return true;
        case REDIT_CLEAR:
            w.Line("    RasterEdit(REDIT_CLEAR, NULL);");
            return true;
        case REDIT_COLOR: {
            auto r = Rec<reditColor>(h);
            w.Line("    REDIT_COLOR_FG(&aHandleColor)  = %d;", {I(r.fg)});
            w.Line("    REDIT_COLOR_BG(&aHandleColor)  = %d;", {I(r.bg)});
            w.Line("    REDIT_COLOR_HL(&aHandleColor)  = %d;", {I(r.hl)});
            w.Line(r.fn ? "    REDIT_COLOR_FN(&aHandleColor)  = setColorFunc;" : "    REDIT_COLOR_FN(&aHandleColor)  = 0;");
            w.Line("    RasterEdit(REDIT_COLOR, &aHandleColor);");
            return true;
        }
        case REDIT_CANCEL:
            w.Line("    RasterEdit(REDIT_CANCEL, NULL);");
            return true;
        case REDIT_ZOOM: {
            auto r = Rec<reditZoom>(h);
            Extents(w, "    G_EXTENTS_XMIN(&REDIT_ZOOM_VIEWPORT(&aHandleZoom)) = %f;",
                    "    G_EXTENTS_YMIN(&REDIT_ZOOM_VIEWPORT(&aHandleZoom)) = %f;",
                    "    G_EXTENTS_XMAX(&REDIT_ZOOM_VIEWPORT(&aHandleZoom)) = %f;",
                    "    G_EXTENTS_YMAX(&REDIT_ZOOM_VIEWPORT(&aHandleZoom)) = %f;", r.viewport);
            w.Line("    REDIT_ZOOM_CANVAS_NROWS(&aHandleZoom)              = %d;", {I(r.canvasRows)});
            w.Line("    REDIT_ZOOM_CANVAS_NCOLS(&aHandleZoom)              = %d;", {I(r.canvasColumns)});
            w.Line("    REDIT_ZOOM_CANVAS_OFFSX(&aHandleZoom)              = %d;", {I(r.canvasOffsetX)});
            w.Line("    REDIT_ZOOM_CANVAS_OFFSY(&aHandleZoom)              = %d;", {I(r.canvasOffsetY)});
            w.Line("    RasterEdit(REDIT_ZOOM, &aHandleZoom);");
            return true;
        }
        case REDIT_PICK_SELECT:
            w.Line("    RasterEdit(REDIT_PICK_SELECT, NULL);");
            return true;
        case REDIT_PICK_CUT:
            w.Line("    RasterEdit(REDIT_PICK_CUT, NULL);");
            return true;
        case REDIT_PLINE: {
            auto r = Rec<reditPlinePick>(h);
            Points(w, r.source.points, r.source.count);
            w.Line("    G_PLINE_VERTCNT(&REDIT_PLINE_SOURCE(&aHandlePLine)) = %d;", {I(r.source.count)});
            w.Line("    G_PLINE_VERTLST(&REDIT_PLINE_SOURCE(&aHandlePLine))  = &aPoints[0];");
            w.Line("    REDIT_PLINE_WIDTH(&aHandlePLine)              = %d;", {I(r.width)});
            w.Line("    RasterEdit(REDIT_PLINE, &aHandlePLine);");
            return true;
        }
        case REDIT_APPLY:
            w.Line("    RasterEdit(REDIT_APPLY, NULL);");
            return true;
        case REDIT_CREATE: {
            auto r = Rec<reditCreate>(h);
            w.Line("    REDIT_CREATE_WIDTH(&aHandleCreate)             = %f;", {r.width});
            w.Line("    REDIT_CREATE_HEIGHT(&aHandleCreate)            = %f;", {r.height});
            w.Line("    REDIT_CREATE_ROW_DPI(&aHandleCreate)           = %f;", {r.rowDpi});
            w.Line("    REDIT_CREATE_COL_DPI(&aHandleCreate)           = %f;", {r.columnDpi});
            w.Line("    RasterEdit(REDIT_CREATE, &aHandleCreate);");
            return true;
        }
        case REDIT_MERGE:
            w.Line("    RasterEdit(REDIT_MERGE, NULL);");
            return true;
        case REDIT_REPLACE:
            w.Line("    RasterEdit(REDIT_REPLACE, NULL);");
            return true;
        case REDIT_SPECK_END:
            w.Line("    RasterEdit(REDIT_SPECK_END, NULL);");
            return true;
        case REDIT_DESKEW: {
            auto r = Rec<reditDeskew>(h);
            w.Line("    REDIT_DESKEW_ANGLE(&aHandleDeskew)              = %3.22f;", {r.angle});
            w.Line("    G_XPOINT(&REDIT_DESKEW_POINT(&aHandleDeskew))   = %f;", {r.point.x});
            w.Line("    G_YPOINT(&REDIT_DESKEW_POINT(&aHandleDeskew))   = %f;", {r.point.y});
            w.Line("    RasterEdit(REDIT_DESKEW, &aHandleDeskew);");
            return true;
        }
        case REDIT_CLOSE:
            w.Line("    RasterEdit(REDIT_CLOSE, NULL);");
            return true;
        case REDIT_SAVE_SELECTION: {
            auto r = Rec<reditSaveSelection>(h);
            w.Line("    strcpy(REDIT_SAVE_SELECTION_FN(&aHandleSaveSelection), \"%s\");", {Name(r.fn)});
            w.Line("    REDIT_SAVE_SELECTION_FMT(&aHandleSaveSelection)  = %d;", {I(r.fmt)});
            w.Line("    RasterEdit(REDIT_SAVE_SELECTION, &aHandleSaveSelection);");
            return true;
        }
        case REDIT_SCALE_SELECTION: {
            auto r = Rec<reditScaleSelection>(h);
            Extents(w, "    G_EXTENTS_XMIN(&REDIT_SCALE_SELECTION_WINDOW(&aHandleSSelection)) = %f;",
                    "    G_EXTENTS_YMIN(&REDIT_SCALE_SELECTION_WINDOW(&aHandleSSelection)) = %f;",
                    "    G_EXTENTS_XMAX(&REDIT_SCALE_SELECTION_WINDOW(&aHandleSSelection)) = %f;",
                    "    G_EXTENTS_YMAX(&REDIT_SCALE_SELECTION_WINDOW(&aHandleSSelection)) = %f;", r.window);
            w.Line("    REDIT_SCALE_SELECTION_COLDPI(&aHandleSSelection)    = %f;", {r.columnDpi});
            w.Line("    REDIT_SCALE_SELECTION_ROWDPI(&aHandleSSelection)    = %f;", {r.rowDpi});
            w.Line("    REDIT_SCALE_SELECTION_SCANLINE(&aHandleSSelection) = %f;", {r.scanline});
            w.Line("    REDIT_SCALE_SELECTION_PIXEL(&aHandleSSelection)    = %f;", {r.pixel});
            w.Line("    REDIT_SCALE_SELECTION_NROWS(&aHandleSSelection)     = %d;", {I(r.nrows)});
            w.Line("    REDIT_SCALE_SELECTION_NCOLS(&aHandleSSelection)     = %d;", {I(r.ncols)});
            w.Line("    REDIT_SCALE_SELECTION_ANGLE(&aHandleSSelection)     = %3.22f;", {r.angle});
            w.Line("    REDIT_SCALE_SELECTION_FIT(&aHandleSSelection)       = %d;", {I(r.fit)});
            w.Line("    RasterEdit(REDIT_SCALE_SELECTION, &aHandleSSelection);");
            return true;
        }
        case REDIT_ZOOM_SELECTION: {
            auto r = Rec<reditZoomSelection>(h);
            w.Line("    REDIT_ZOOM_SELECT_ROW_DPI(&aHandleZoomSelection)    = %f;", {r.rowDpi});
            w.Line("    REDIT_ZOOM_SELECT_COLUMN_DPI(&aHandleZoomSelection) = %f;", {r.columnDpi});
            w.Line("    REDIT_ZOOM_SELECT_FUNCTION(&aHandleZoomSelection)  = zoomFunc;");
            w.Line("    RasterEdit(REDIT_ZOOM_SELECTION, &aHandleZoomSelection);");
            return true;
        }
        case REDIT_BEGIN_RASTERIZE:
            w.Line("    RasterEdit(REDIT_BEGIN_RASTERIZE, NULL);");
            return true;
        case REDIT_END_RASTERIZE:
            w.Line("    RasterEdit(REDIT_END_RASTERIZE, NULL);");
            return true;
        case REDIT_GET_DEFAULTS:
            w.Line("    RasterEdit(REDIT_GET_DEFAULTS, &aHandleDefaultsPacket);");
            return true;
        case REDIT_SET_DEFAULTS: {
            auto r = Rec<reditDefaults>(h);
            w.Line("    REDIT_DEFAULT_ROW_DPI(&aHandlereditDefaults)    = %f;", {r.rowDpi});
            w.Line("    REDIT_DEFAULT_COLUMN_DPI(&aHandlereditDefaults)    = %f;", {r.columnDpi});
            w.Line("    RasterEdit(REDIT_SET_DEFAULTS, &aHandlereditDefaults);");
            return true;
        }
        case REDIT_SET_CUR_RAST_LAYER:
            w.Line("    REDIT_CUR_RASTER_LAYER(&aHandleCurRastLayer)  = %d;", {I(Rec<reditLayerNumber>(h).layer)});
            w.Line("    RasterEdit(REDIT_SET_CUR_RAST_LAYER, &aHandleCurRastLayer);");
            return true;
        case REDIT_SET_LAYER_VISIBLE: {
            auto r = Rec<reditLayerVisible>(h);
            w.Line("    REDIT_LAYER_VISIBLE_VALUE(&aHandleLayerVisible)  = %d;", {I(r.value)});
            w.Line("    REDIT_LAYER_VISIBLE_LAYER(&aHandleLayerVisible)  = %d;", {I(r.layer)});
            w.Line("    RasterEdit(REDIT_SET_LAYER_VISIBLE, &aHandleLayerVisible);");
            return true;
        }
        case REDIT_SET_COLOR_BY_LAYER: {
            auto r = Rec<reditLayerColor>(h);
            w.Line("    REDIT_LAYER_COLOR_VALUE(&aHandleLayerColor)  = %d;", {I(r.value)});
            w.Line("    REDIT_LAYER_HILITE_VALUE(&aHandleLayerColor)  = %d;", {I(r.hilite)});
            w.Line("    REDIT_LAYER_COLOR_LAYER(&aHandleLayerColor)  = %d;", {I(r.layer)});
            w.Line("    RasterEdit(REDIT_SET_COLOR_BY_LAYER, &aHandleLayerColor);");
            return true;
        }
        case REDIT_SET_INSERT_BY_LAYER: {
            auto r = Rec<reditLayerInsert>(h);
            w.Line("    REDIT_LAYER_INSERT_LAYER(&aHandleLayerInsert)  = %d;", {I(r.layer)});
            w.Line("    REDIT_LAYER_INSERT_UNITS(&aHandleLayerInsert)  = %f;", {r.units});
            w.Line("    G_XPOINT(&REDIT_LAYER_INSERT_ORIGIN(&aHandleLayerInsert)) = %f;", {r.origin.x});
            w.Line("    G_YPOINT(&REDIT_LAYER_INSERT_ORIGIN(&aHandleLayerInsert)) = %f;", {r.origin.y});
            w.Line("    RasterEdit(REDIT_SET_INSERT_BY_LAYER, &aHandleLayerInsert);");
            return true;
        }
        case REDIT_ROTATE_ALL: {
            auto r = Rec<RotateAllRecord>(h);
            w.Line("    REDIT_ROTATE_ALL_ANGLE(&aHandleRotateAll)            = %3.22f;", {r.angle});
            w.Line("    G_XPOINT(&REDIT_ROTATE_ALL_POINT(&aHandleRotateAll)) = %f;", {r.point.x});
            w.Line("    G_YPOINT(&REDIT_ROTATE_ALL_POINT(&aHandleRotateAll)) = %f;", {r.point.y});
            w.Line("    RasterEdit(REDIT_ROTATE_ALL, &aHandleRotateAll);");
            return true;
        }
        case REDIT_CONVERT: {
            auto r = Rec<reditConvert>(h);
            w.Line("    REDIT_CONVERT_ORTHO_TOLERANCE(&aHandleConvert)    = %f;", {r.orthoTolerance});
            w.Line("    REDIT_CONVERT_ORTHO_USE_WIDTH(&aHandleConvert)       = %d;", {I(r.orthoUseWidth)});
            w.Line("    REDIT_CONVERT_GRID_TOLERANCE(&aHandleConvert)    = %f;", {r.gridTolerance});
            w.Line("    REDIT_CONVERT_GRID_USE_WIDTH(&aHandleConvert)       = %d;", {I(r.gridUseWidth)});
            w.Line("    REDIT_CONVERT_COMPOSED_SEGMENTS(&aHandleConvert)       = %d;", {I(r.composedSegments)});
            w.Line("    REDIT_CONVERT_PROMOTE_ALIGNMENTS(&aHandleConvert)       = %d;", {I(r.promoteAlignments)});
            w.Line("    REDIT_CONVERT_ERASE(&aHandleConvert)       = %d;", {I(r.erase)});
            w.Line("    REDIT_CONVERT_FUNCTION(&aHandleConvert)    = convertCallBack;");
            Points(w, r.rectifyInfo.points, r.rectifyInfo.count);
            w.Line("    G_PGON_VERTCNT(&REDIT_CONVERT_RECTIFY_INFO(&aHandleConvert)) = %d;", {I(r.rectifyInfo.count)});
            w.Line("    G_PGON_VERTLST(&REDIT_CONVERT_RECTIFY_INFO(&aHandleConvert))  = &aPoints[0];");
            w.Line("    RasterEdit(REDIT_CONVERT, &aHandleConvert);");
            return true;
        }
        case REDIT_INVERT:
            w.Line("    RasterEdit(REDIT_INVERT, NULL);");
            return true;
        case REDIT_RESIZE: {
            auto r = Rec<reditResize>(h);
            w.Line("    REDIT_RESIZE_WIDTH(&aHandleResize)    = %f;", {r.width});
            w.Line("    REDIT_RESIZE_HEIGHT(&aHandleResize)    = %f;", {r.height});
            w.Line("    G_XPOINT(&REDIT_RESIZE_ORIGIN(&aHandleResize))   = %f;", {r.origin.x});
            w.Line("    G_YPOINT(&REDIT_RESIZE_ORIGIN(&aHandleResize))   = %f;", {r.origin.y});
            w.Line("    RasterEdit(REDIT_RESIZE, &aHandleResize);");
            return true;
        }
        case REDIT_TURN:
            w.Line("    REDIT_TURN_ANGLE(&aHandleTurn)           = %3.22f;", {Rec<reditTurn>(h).angle});
            w.Line("    RasterEdit(REDIT_TURN, &aHandleTurn);");
            return true;
        case REDIT_MIRROR: {
            auto r = Rec<reditMirror>(h);
            w.Line("    REDIT_MIRROR_ANGLE(&aHandleMirror)            = %3.22f;", {r.angle});
            w.Line("    G_XPOINT(&REDIT_MIRROR_POINT(&aHandleMirror)) = %f;", {r.point.x});
            w.Line("    G_YPOINT(&REDIT_MIRROR_POINT(&aHandleMirror)) = %f;", {r.point.y});
            w.Line("    REDIT_MIRROR_PRESERVE(&aHandleMirror)       = %d;", {I(r.preserve)});
            w.Line("    RasterEdit(REDIT_MIRROR, &aHandleMirror);");
            return true;
        }
        case REDIT_PICK_ENT:
            w.Line("    RasterEdit(REDIT_PICK_ENT, NULL);");
            return true;
        case REDIT_PICK_SHOW_ENT:
            w.Line("    RasterEdit(REDIT_PICK_SHOW_ENT, NULL);");
            return true;
        case REDIT_VIEW:
            w.Line("    RasterEdit(REDIT_VIEW, NULL);");
            return true;
        case REDIT_POINT: {
            auto r = Rec<reditPointPick>(h);
            w.Line("    G_XPOINT(&REDIT_POINT_SOURCE(&aHandlePoint)) = %f;", {r.source.x});
            w.Line("    G_YPOINT(&REDIT_POINT_SOURCE(&aHandlePoint)) = %f;", {r.source.y});
            w.Line("    REDIT_POINT_WIDTH(&aHandlePoint)              = %d;", {I(r.width)});
            w.Line("    RasterEdit(REDIT_POINT, &aHandlePoint);");
            return true;
        }
        case REDIT_SNAP: {
            auto r = Rec<reditSnap>(h);
            w.Line("    G_XPOINT(&REDIT_SNAP_SOURCE(&aHandleSnap)) = %f;", {r.source.x});
            w.Line("    G_YPOINT(&REDIT_SNAP_SOURCE(&aHandleSnap)) = %f;", {r.source.y});
            w.Line("    REDIT_SNAP_MODE(&aHandleSnap)              = %d;", {I(r.mode)});
            w.Line("    REDIT_SNAP_APERTURE(&aHandleSnap)              = %f;", {r.aperture});
            w.Line("    REDIT_SNAP_TOLERANCE(&aHandleSnap)             = %f;", {r.tolerance});
            w.Line("    REDIT_SNAP_TYPE(&aHandleSnap)             = %u;", {I(r.type)});
            w.Line("    RasterEdit(REDIT_SNAP, &aHandleSnap);");
            return true;
        }
        case REDIT_BOUNDS:
            w.Line("    RasterEdit(REDIT_BOUNDS, &aHandleBounds);");
            return true;
        case REDIT_RECT_ARRAY: {
            auto r = Rec<reditRectArray>(h);
            w.Line("    REDIT_RECT_ARRAY_NCOLS(aHandleRectArray)  = %d;", {I(r.ncols)});
            w.Line("    REDIT_RECT_ARRAY_NROWS(aHandleRectArray)  = %d;", {I(r.nrows)});
            w.Line("    REDIT_RECT_ARRAY_XTRAN(aHandleRectArray)  = %f;", {r.xtran});
            w.Line("    REDIT_RECT_ARRAY_YTRAN(aHandleRectArray)  = %f;", {r.ytran});
            w.Line("    RasterEdit(REDIT_RECT_ARRAY, &aHandleRectArray);");
            return true;
        }
        case REDIT_POLAR_ARRAY: {
            auto r = Rec<reditPolarArray>(h);
            std::int32_t first = 0;
            std::memcpy(&first, &r.basePoint, sizeof first);
            w.Line("    REDIT_POLAR_ARRAY_NITEMS(aHandlePolarArray)  = %d;", {I(r.nitems)});
            w.Line("    REDIT_POLAR_ARRAY_BASE_POINT(aHandlePolarArray)  = %d;", {I(first)});
            w.Line("    G_XPOINT(&REDIT_POLAR_ARRAY_BASE_POINT(&aHandlePolarArray)) = %f;", {r.basePoint.x});
            w.Line("    G_YPOINT(&REDIT_POLAR_ARRAY_BASE_POINT(&aHandlePolarArray)) = %f;", {r.basePoint.y});
            w.Line("    G_XPOINT(&REDIT_POLAR_ARRAY_DATA_POINT(&aHandlePolarArray)) = %f;", {r.dataPoint.x});
            w.Line("    G_YPOINT(&REDIT_POLAR_ARRAY_DATA_POINT(&aHandlePolarArray)) = %f;", {r.dataPoint.y});
            w.Line("    REDIT_POLAR_ARRAY_ANGLE(aHandlePolarArray)  = %f;", {r.angle});
            w.Line("    REDIT_POLAR_ARRAY_ROTATE(aHandlePolarArray)  = %d;", {I(r.rotate)});
            w.Line("    RasterEdit(REDIT_POLAR_ARRAY, &aHandlePolarArray);");
            return true;
        }
        case REDIT_CROSSING:
            Extents(w, "    G_EXTENTS_XMIN(&REDIT_CROSSING_EXTENTS(&aHandleCrossing)) = %f;",
                    "    G_EXTENTS_YMIN(&REDIT_CROSSING_EXTENTS(&aHandleCrossing)) = %f;",
                    "    G_EXTENTS_XMAX(&REDIT_CROSSING_EXTENTS(&aHandleCrossing)) = %f;",
                    "    G_EXTENTS_YMAX(&REDIT_CROSSING_EXTENTS(&aHandleCrossing)) = %f;", Rec<gExtents>(h));
            w.Line("    RasterEdit(REDIT_CROSSING, &aHandleCrossing);");
            return true;
        case REDIT_PCROSSING:
            Polygon(w, h, "    G_PGON_VERTCNT(&REDIT_PCROSSING_POLY(&aHandlePCrossing)) = %d;",
                    "    G_PGON_VERTLST(&REDIT_PCROSSING_POLY(&aHandlePCrossing))  = &aPoints[0];",
                    "    RasterEdit(REDIT_PCROSSING, &aHandlePCrossing);");
            return true;
        case REDIT_INSIDE:
            Extents(w, "    G_EXTENTS_XMIN(&REDIT_INSIDE_EXTENTS(&aHandleInside)) = %f;",
                    "    G_EXTENTS_YMIN(&REDIT_INSIDE_EXTENTS(&aHandleInside)) = %f;",
                    "    G_EXTENTS_XMAX(&REDIT_INSIDE_EXTENTS(&aHandleInside)) = %f;",
                    "    G_EXTENTS_YMAX(&REDIT_INSIDE_EXTENTS(&aHandleInside)) = %f;", Rec<gExtents>(h));
            w.Line("    RasterEdit(REDIT_INSIDE, &aHandleInside);");
            return true;
        case REDIT_PINSIDE:
            Polygon(w, h, "    G_PGON_VERTCNT(&REDIT_PINSIDE_POLY(&aHandlePInside)) = %d;",
                    "    G_PGON_VERTLST(&REDIT_PINSIDE_POLY(&aHandlePInside))  = &aPoints[0];",
                    "    RasterEdit(REDIT_PINSIDE, &aHandlePInside);");
            return true;
        case REDIT_LAYER:
            w.Line("    RasterEdit(REDIT_LAYER, NULL);");
            return true;
        case REDIT_TEXTLINE: {
            auto r = Rec<reditTextLine>(h);
            w.Line("    G_LINE_X1( &(aHandleTextLine->SourceLine)) = %f;", {r.line.x1});
            w.Line("    G_LINE_Y1( &(aHandleTextLine->SourceLine)) = %f;", {r.line.y1});
            w.Line("    G_LINE_X2( &(aHandleTextLine->SourceLine)) = %f;", {r.line.x2});
            w.Line("    G_LINE_Y2( &(aHandleTextLine->SourceLine)) = %f;", {r.line.y2});
            w.Line("    aHandleTextLine->CharSizeMin = %u;", {I(r.charSizeMin)});
            w.Line("    aHandleTextLine->CharSizeMax = %u;", {I(r.charSizeMax)});
            w.Line("    RasterEdit(REDIT_TEXTLINE, &aHandleTextLine);");
            return true;
        }
        case REDIT_TEXTWINDOW: {
            auto r = Rec<reditTextWindow>(h);
            w.Line("    G_EXTENTS_XMIN( &(aHandleTextWindow->Window)) = %f;", {r.window.xmin});
            w.Line("    G_EXTENTS_YMIN( &(aHandleTextWindow->Window)) = %f;", {r.window.ymin});
            w.Line("    G_EXTENTS_XMAX( &(aHandleTextWindow->Window)) = %f;", {r.window.xmax});
            w.Line("    G_EXTENTS_YMAX( &(aHandleTextWindow->Window)) = %f;", {r.window.ymax});
            w.Line("    aHandleTextWindow->CharSizeMin = %u;", {I(r.charSizeMin)});
            w.Line("    aHandleTextWindow->CharSizeMax = %u;", {I(r.charSizeMax)});
            w.Line("    RasterEdit(REDIT_TEXTWINDOW, &aHandleTextWindow);");
            return true;
        }
        case REDIT_CONVERT_TEXT: {
            auto r = Rec<reditConvertText>(h);
            w.Line("    aHandleTextConvert.char_alignment  = %f;", {r.charAlignment});
            w.Line("    aHandleTextConvert.spacesize  = %f;", {r.spaceSize});
            w.Line("    aHandleTextConvert.recogthresh  = %f;", {r.recogThresh});
            w.Line("    aHandleTextConvert.numAmbiguous  = %d;", {I(r.numAmbiguous)});
            for (int i = 0; r.ambiguous && i < r.numAmbiguous; ++i)
                w.Line("    strcpy (ambiguous[%d], \"%s\");", {I(i), S(r.ambiguous[i])});
            w.Line("    aHandleTextConvert.ambiguous  = &ambiguous[0];");
            w.Line("    aHandleTextConvert.callback  = %s;", {std::string(r.callback ? "callbackTextString" : "NULL")});
            w.Line("    aHandleTextConvert.icrflag  = %d;", {I(r.icrflag)});
            w.Line("    aHandleTextConvert.delraster  = 0;");
            w.Line("    aHandleTextConvert.maxSpaces  = %d;", {I(r.maxSpaces)});
            w.Line("    aHandleTextConvert.minCharSize  = %d;", {I(r.minCharSize)});
            w.Line("    aHandleTextConvert.maxCharSize  = %d;", {I(r.maxCharSize)});
            w.Line("    aHandleTextConvert.ptrVerifyFunction  = NULL;");
            w.Line("    aHandleTextConvert.wordflag  = %d;", {I(r.wordflag)});
            w.Line("    aHandleTextConvert.wordlowsim  = %d;", {I(r.wordlowsim)});
            w.Line("    aHandleTextConvert.wordhighsim  = %d;", {I(r.wordhighsim)});
            w.Line("    aHandleTextConvert.ptrWordVerifyFunction  = NULL;");
            w.Line("    aHandleTextConvert.touchflag  = %d;", {I(r.touchflag)});
            w.Line("    RasterEdit(REDIT_CONVERT_TEXT, &aHandleTextConvert);");
            return true;
        }
        case REDIT_CONTOUR: {
            auto r = Rec<reditContour>(h);
            w.Line("    REDIT_CONTOUR_LINE_WIDTH_MAX(&aHandleContour)    = %f;", {r.lineWidthMax});
            long long smoothing = r.smoothing > -9.2e18 && r.smoothing < 9.2e18 ? static_cast<long long>(r.smoothing) : 0;
            w.Line("    REDIT_CONTOUR_SMOOTHING(&aHandleContour)       = %d;", {static_cast<long long>(static_cast<int>(smoothing))});
            w.Line("    REDIT_CONTOUR_COMPOSE_SEGMENTS(&aHandleContour)    = %d;", {I(r.composeSegments)});
            w.Line("    REDIT_CONTOUR_LAYER_FILL(&aHandleContour)       = %d;", {I(r.layerFill)});
            w.Line("    REDIT_CONTOUR_TEXT_STRING(&aHandleContour)       = %d;", {I(r.textString)});
            w.Line("    REDIT_CONTOUR_TEXT_OPTION(&aHandleContour)       = %f;", {r.textOption});
            w.Line("    REDIT_CONTOUR_ERASE(&aHandleContour)       = %d;", {I(r.erase)});
            w.Line("    REDIT_CONTOUR_FUNCTION(&aHandleContour)       = contourCallBack;");
            w.Line("    RasterEdit(REDIT_CONTOUR, &aHandleContour);");
            return true;
        }
        case REDIT_EDGE:
            w.Line(" \tREDIT_EDGE_MODE(aHandleEdge) = %d", {I(Rec<reditEdge>(h).mode)});
            w.Line("    RasterEdit(REDIT_EDGE, &aHandleEdge);");
            return true;
        case REDIT_LAYER_STATUS: {
            auto r = Rec<reditLayerStatus>(h);
            w.Line("    REDIT_LAYER_STATUS_IMAGE_WIDTH(&aHandleLayerStatus)  = %f;", {r.imageWidth});
            w.Line("    REDIT_LAYER_STATUS_IMAGE_HEIGHT(&aHandleLayerStatus)  = %f;", {r.imageHeight});
            w.Line("    REDIT_LAYER_STATUS_IMAGE_ROW_DPI(&aHandleLayerStatus)  = %f;", {r.imageRowDpi});
            w.Line("    REDIT_LAYER_STATUS_IMAGE_COLUMN_DPI(&aHandleLayerStatus)  = %f;", {r.imageColumnDpi});
            w.Line("    REDIT_LAYER_STATUS_WORLDINSERTX(&aHandleLayerStatus)  = %f;", {r.worldInsertX});
            w.Line("    REDIT_LAYER_STATUS_WORLDINSERTY(&aHandleLayerStatus)  = %f;", {r.worldInsertY});
            w.Line("    REDIT_LAYER_STATUS_INCHESPERUSERUNIT(&aHandleLayerStatus)  = %f;", {r.inchesPerUserUnit});
            w.Line("    REDIT_LAYER_STATUS_LAYERNUM(&aHandleLayerStatus)  = %d;", {I(r.layerNum)});
            w.Line("    RasterEdit(REDIT_LAYER_STATUS, &aHandleLayerStatus);");
            return true;
        }
        case REDIT_LAYER_ZOOM: {
            auto r = Rec<reditLayerZoom>(h);
            Extents(w, "    G_EXTENTS_XMIN(&REDIT_LAYER_ZOOM_VIEWPORT(&aHandleLayerZoom)) = %f;",
                    "    G_EXTENTS_YMIN(&REDIT_LAYER_ZOOM_VIEWPORT(&aHandleLayerZoom)) = %f;",
                    "    G_EXTENTS_XMAX(&REDIT_LAYER_ZOOM_VIEWPORT(&aHandleLayerZoom)) = %f;",
                    "    G_EXTENTS_YMAX(&REDIT_LAYER_ZOOM_VIEWPORT(&aHandleLayerZoom)) = %f;", r.viewport);
            w.Line("    REDIT_LAYER_ZOOM_CANVAS_NCOLS()  = %d;", {I(r.canvasColumns)});
            w.Line("    REDIT_LAYER_ZOOM_CANVAS_NROWS()  = %d;", {I(r.canvasRows)});
            w.Line("    REDIT_LAYER_ZOOM_CANVAS_OFFSX()  = %d;", {I(r.canvasOffsetX)});
            w.Line("    REDIT_LAYER_ZOOM_CANVAS_OFFSY()  = %d;", {I(r.canvasOffsetY)});
            w.Line("    REDIT_LAYER_ZOOM_LAYERNUM()  = %d;", {I(r.layer)});
            w.Line("    RasterEdit(REDIT_LAYER_ZOOM, &aHandleLayerZoom);");
            return true;
        }
        case REDIT_TEXT_ICR_INIT: {
            auto r = Rec<reditIcrInit>(h);
            w.Line("    aHandleICRInit.numOfOrients  = %d;", {I(r.numOfOrients)});
            for (int i = 0; r.orientations && i < r.numOfOrients; ++i)
                w.Line("    orientations[%d] = %d;", {I(i), I(r.orientations[i])});
            w.Line("    aHandleICRInit.orientations  = &orientations[0];");
            w.Line("    RasterEdit(REDIT_TEXT_ICR_INIT, &aHandleICRInit);");
            return true;
        }
        case REDIT_TEXT_ICR_OPEN: {
            auto r = Rec<reditIcrOpen>(h);
            w.Line("    aHandleICROpen.loadAnyFile  = %s;", {std::string(r.loadAnyFile ? "TRUE" : "FALSE")});
            w.Line("    aHandleICROpen.fileName  = \"%s\";", {S(r.fileName)});
            w.Line("    aHandleICROpen.fileID  = %d;", {I(r.fileID)});
            w.Line("    aHandleICROpen.numOfChars  = %d;", {I(r.numOfChars)});
            w.Line("    RasterEdit(REDIT_TEXT_ICR_OPEN, &aHandleICROpen);");
            return true;
        }
        case REDIT_TEXT_ICR_TRAIN: {
            auto r = Rec<reditIcrTrain>(h);
            w.Line("    aHandleICRTrain.fileID  = %d;", {I(r.fileID)});
            w.Line("    aHandleICRTrain.trainOn  = %s;", {std::string(r.trainOn ? "TRUE" : "FALSE")});
            w.Line("    RasterEdit(REDIT_TEXT_ICR_TRAIN, &aHandleICRTrain);");
            return true;
        }
        case REDIT_TEXT_ICR_SAVE: {
            auto r = Rec<reditIcrSave>(h);
            w.Line("    aHandleICRSave.fileName  = \"%s\";", {S(r.fileName)});
            w.Line("    aHandleICRSave.fileID  = %d;", {I(r.fileID)});
            w.Line("    aHandleICRSave.numOfChars  = %d;", {I(r.numOfChars)});
            w.Line("    RasterEdit(REDIT_TEXT_ICR_SAVE, &aHandleICRSave);");
            return true;
        }
        case REDIT_TEXT_ICR_CLOSE:
            w.Line("    aHandleICRClose.fileID  = %d;", {I(Rec<reditIcrClose>(h).fileID)});
            w.Line("    RasterEdit(REDIT_TEXT_ICR_CLOSE, &aHandleICRClose);");
            return true;
        case REDIT_TEXT_WORD_INIT: {
            auto r = Rec<reditWordInit>(h);
            w.Line("    aHandleTextWordInit.dictCount  = %d;", {I(r.dictCount)});
            for (int i = 0; r.dictNameList && i < r.dictCount; ++i)
                w.Line("    aHandleTextWordInit.dictNameList[dicti]  = %s;", {S(r.dictNameList[i])});
            for (int i = 0; r.errorFlagList && i < r.dictCount; ++i)
                w.Line("    aHandleTextWordInit.errorFlagList[dicti]  = %d;", {I(r.errorFlagList[i])});
            w.Line("    aHandleTextWordInit.trainIndex  = %d;", {I(r.trainIndex)});
            w.Line("    aHandleTextWordInit.simFileName  = %s;", {S(r.simFileName)});
            w.Line("    RasterEdit(REDIT_TEXT_WORD_INIT, &aHandleWordInit);");
            return true;
        }
        case REDIT_TEXT_WORD_SAVE:
            w.Line("    aHandleTextWordSave.numOfWords  = %d;", {I(Rec<reditWordSave>(h).numOfWords)});
            w.Line("    RasterEdit(REDIT_TEXT_WORD_SAVE, &aHandleWordSave);");
            return true;
        case REDIT_TEXT_TOUCH_INIT: {
            auto r = Rec<reditTouchInit>(h);
            w.Line("    aHandleTextTouchInit.cfgFileName  = %s;", {S(r.cfgFileName)});
            w.Line("    aHandleTextTouchInit.refFileName  = %s;", {S(r.refFileName)});
            w.Line("    RasterEdit(REDIT_TEXT_TOUCH_INIT, &aHandleTrainInit);");
            return true;
        }
        case REDIT_READ_ROW:
        case REDIT_WRITE_ROW:
            return true;
        case REDIT_WARP: {
            auto r = Rec<reditWarp>(h);
            w.Line("    REDIT_WARP_NUMBER_OF_POINTS((reditWarp *) &aHandleWarp)  = %d;", {I(r.numberOfPoints)});
            for (int i = 0; r.source && r.destination && i < r.numberOfPoints; ++i) {
                w.Line("    G_XPOINT( REDIT_WARP_SOURCE_POINT((reditWarp *) &aHandleWarp, cVerts) )  = %f;", {r.source[i].x});
                w.Line("    G_YPOINT( REDIT_WARP_SOURCE_POINT((reditWarp *) &aHandleWarp, cVerts) )  = %f;", {r.source[i].y});
                w.Line("    G_XPOINT( REDIT_WARP_DEST_POINT((reditWarp *) &aHandleWarp, cVerts) ) = %f;", {r.destination[i].x});
                w.Line("    G_YPOINT( REDIT_WARP_DEST_POINT((reditWarp *) &aHandleWarp, cVerts) ) = %f;", {r.destination[i].y});
            }
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

namespace tw::raster::trace_testing {
void Reset() { tw::raster::Engine().traceOff = false; }
}  // namespace tw::raster::trace_testing

void RasterTrace(std::uint32_t command, const void* handle) {
    bool& traceOff = tw::raster::Engine().traceOff;
    if (traceOff) return;
    const char* path = std::getenv("RASTTRACE");
    if (!path) {
        traceOff = true;
        return;
    }
    std::FILE* f = std::fopen(path, "ae");
    if (!f) return;
    Writer w;
    w.Line("/* current memory used by raster application = %ld */", {I(rastMemoryInUse())});
    w.Line("/* maximum memory used by raster application = %ld */", {I(rastMemoryPeak())});
    if (!Lines(w, command, handle)) w.Line("    Unknown command = %d;", {I(static_cast<std::int32_t>(command))});
    std::fwrite(w.Text().data(), 1, w.Text().size(), f);
    std::fflush(f);
    std::fclose(f);
}
