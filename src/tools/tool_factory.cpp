// The factory table and the registry of tool classes.
#include "tools/tool_factory.h"

#include <algorithm>
#include <map>
#include <string>

#include "tools/zoom_window.h"

namespace tw::tools {

namespace {

// 33451 has no status-bar string of its own: it is the tool of 33457.
constexpr ToolRow kRows[] = {
    {33352, "２点拡縮コピー", "COp2PtScaleCopy", 3344},
    {33353, "倍率拡縮コピー", "COpScaleCopy", 3344},
    {33354, "水平対称コピー", "COpMirrorCopy", 1049},
    {33355, "垂直対称コピー", "COpMirrorCopy", 1050},
    {33356, "２点対称コピー", "COpMirrorCopy", 3544},
    {33358, "2点基準合せ", "COp2PtAlign", 3344},
    {33359, "基点コピー", "COpBasePtCopy", 3344},
    {33360, "ｸﾘｯﾌﾟﾎﾞｰﾄﾞへｺﾋﾟｰ", "COpCopyToClipboard", 3414},
    {33362, "移動", "COpMoveSel", 3340},
    {33363, "2点拡縮移動", "COp2PtScaleCopy", 3344},
    {33364, "倍率拡縮移動", "COpScaleCopy", 3344},
    {33365, "水平対称移動", "COpMirrorCopy", 3545},
    {33366, "垂直対称移動", "COpMirrorCopy", 3546},
    {33367, "２点対称移動", "COpMirrorCopy", 3547},
    {33368, "2点基準合せ", "COp2PtAlign", 3344},
    {33369, "基点移動", "COpBasePtCopy", 3344},
    {33376, "自由回転", "COpRotate", 3343},
    {33377, "固定回転", "COpRotate", 3371},
    {33388, "消去", "COpErase", 3367},
    {33389, "移動とサイズ変更", "COpMoveResize", 3344},
    {33451, "", "COpObjectSelect", 1032},
    {33453, "クロス選択", "COpCrossSelect", 1040},
    {33454, "直線選択", "COpLineSelect", 1030},
    {33455, "円弧選択", "COpArcSelect", 1036},
    {33456, "円選択", "COpCircleSelect", 1037},
    {33457, "オブジェクト選択", "COpObjectSelect", 1032},
    {33458, "矩形内領域選択", "COpRectSelect", 1034},
    {33459, "矩形内オブジェクト選択", "COpRectSelect", 1033},
    {33460, "多辺形内領域選択", "COpPolygonSelect", 1031},
    {33461, "多辺形内オブジェクト選択", "COpPolygonSelect", 1035},
    {33462, "矩形内文字選択", "COpRectSelect", 1038},
    {33463, "直線上文字選択", "COpRectSelect", 1039},
    {33521, "単直線入力", "COpLine", 3337},
    {33522, "連続直線入力", "COpLine", 3337},
    {33523, "点－接物指定・単直線入力", "COpLinePtTan", 3337},
    {33524, "２接物指定・単直線入力", "COpLine2Tan", 3337},
    {33525, "矩形入力", "COpRect", 3357},
    {33526, "２辺長さ指定・矩形入力", "COpRect2Side", 3357},
    {33527, "多角形入力", "COpPolygon", 3429},
    {33528, "ポリライン入力", "COpPolyline", 3418},
    {33529, "平行線入力", "COpParallelLine", 3428},
    {33540, "半径と中心・円入力", "COpCircleRadiusCenter", 3348},
    {33541, "中心と点・円入力", "COpCircleCenterPt", 3348},
    {33542, "中心と接物・円入力", "COpCircleCenterTan", 3348},
    {33543, "半径と２点・円入力", "COpCircleRadius2Pt", 3348},
    {33544, "半径と２接物・円入力", "COpCircleRadius2Tan", 3348},
    {33545, "半径と接物点・円入力", "COpCircleRadiusTanPt", 3348},
    {33546, "２点円・円入力", "COpCircle2Pt", 3348},
    {33547, "３点円・円入力", "COpCircle3Pt", 3348},
    {33548, "２点と接物・円入力", "COpCircle2PtTan", 3348},
    {33549, "２接物と点・円入力", "COpCircle2TanPt", 3348},
    {33550, "３接物・円入力", "COpCircle3Tan", 3348},
    {33560, "半径と中心・円弧入力", "COpArcRadiusCenter", 3347},
    {33561, "中心と点・円弧入力", "COpArcCenterPt", 3347},
    {33562, "中心と接物・円弧入力", "COpArcCenterTan", 3347},
    {33563, "半径と２点・円弧入力", "COpArcRadius2Pt", 3347},
    {33564, "半径と２接物・円弧入力", "COpArcRadius2Tan", 3347},
    {33565, "半径と接物点・円弧入力", "COpArcRadiusTanPt", 3347},
    {33566, "２点弧・円弧入力", "COpArc2Pt", 3347},
    {33567, "３点弧・円弧入力", "COpArc3Pt", 3347},
    {33568, "３接物・円弧入力", "COpArc3Tan", 3347},
    {33569, "２点と接物・円弧入力", "COpArc2PtTan", 3347},
    {33570, "２接物と点・円弧入力", "COpArc2TanPt", 3347},
    {33571, "２点と方向点・円弧入力", "COpArc2PtDir", 3347},
    {33580, "３点楕円入力", "COpEllipse3Pt", 3425},
    {33581, "３点楕円弧入力", "COpEllipseArc3Pt", 3426},
    {33590, "通常寸法・水平形状線入力", "COpDimension", 3360},
    {33591, "通常寸法・垂直形状線入力", "COpDimension", 3368},
    {33592, "通常寸法・任意形状線入力", "COpDimension", 3369},
    {33593, "直径寸法形状線入力", "COpDimension", 3362},
    {33594, "半径寸法形状線入力", "COpDimension", 3361},
    {33595, "円弧長寸法形状線入力", "COpDimension", 3410},
    {33596, "角度寸法形状線入力", "COpDimension", 3409},
    {33597, "引き出し形状線入力", "COpDimension", 3363},
    {33598, "バルーン記号形状線入力", "COpDimension", 3370},
    {33600, "マーカー記号形状線入力", "COpDimension", 3411},
    {33601, "面取寸法形状線入力", "COpDimension", 3437},
    {33610, "文字入力と置換", "COpText", 3334},
    {33611, "ハッチング", "COpHatch", 3427},
    {33612, "オフセット", "COpOffset", 3430},
    {33613, "DXF/DWGファイル追加", "COpDxfAdd", 3404},
    {33662, "水平ガイドライン入力", "COpGuideHorz", 3377},
    {33663, "垂直ガイドライン入力", "COpGuideVert", 3380},
    {33664, "クロスガイドライン入力", "COpGuideCross", 3383},
    {33665, "２点間ガイドライン入力", "COpGuide2Pt", 3386},
    {33666, "角度指定ガイドライン入力", "COpGuideAngle", 3389},
    {33667, "基準ガイドライン入力", "COpGuideRef", 3392},
    {33668, "直交ガイドライン入力", "COpGuidePerp", 3395},
    {33669, "点と接物ガイドライン入力", "COpGuidePtTan", 3400},
    {33670, "２接物ガイドライン入力", "COpGuide2Tan", 3403},
    {33671, "基準固定、水平ガイドライン連続入力", "COpGuideHorz", 3378},
    {33672, "基準固定、垂直ガイドライン連続入力", "COpGuideVert", 3381},
    {33673, "基準固定、水平垂直ガイドライン連続入力", "COpGuideCross", 3384},
    {33674, "基準固定、２点間ガイドライン連続入力", "COpGuide2Pt", 3387},
    {33675, "基準固定、角度指定ガイドライン連続入力", "COpGuideAngle", 3390},
    {33676, "基準固定、平行ガイドライン連続入力", "COpGuideRef", 3393},
    {33677, "基準固定、垂直ガイドライン連続入力", "COpGuidePerp", 3396},
    {33678, "基準固定　点と接物ガイドライン入力", "COpGuidePtTan", 3399},
    {33679, "基準固定　２接物ガイドライン入力", "COpGuide2Tan", 3402},
    {33680, "基準移動、水平ガイドライン連続入力", "COpGuideHorz", 3379},
    {33682, "基準移動、垂直ガイドライン連続入力", "COpGuideVert", 3382},
    {33683, "基準移動、水平垂直ガイドライン連続入力", "COpGuideCross", 3385},
    {33684, "基準固定、２点間ガイドライン連続入力", "COpGuide2Pt", 3388},
    {33685, "基準移動、指定ガイドライン連続入力", "COpGuideAngle", 3391},
    {33686, "基準移動、平行ガイドライン連続入力", "COpGuideRef", 3394},
    {33687, "基準移動、垂直ガイドライン連続入力", "COpGuidePerp", 3397},
    {33688, "基準移動　点と接物ガイドライン入力", "COpGuidePtTan", 3398},
    {33689, "基準移動　２接物ガイドライン入力", "COpGuide2Tan", 3401},
    {33700, "２点間距離計測", "COpDistance", 3376},
    {33701, "３点角度計測", "COpAngle3Pt", 3375},
    {33737, "水平補正", "COpDeskew", 3335},
    {33738, "垂直補正", "COpDeskew", 3336},
    {33744, "自由点－端点移動", "COpEndMove", 3358},
    {33745, "要素上点－端点移動", "COpEndMove", 3359},
    {33746, "直角点－端点移動", "COpEndMovePerp", 3364},
    {33747, "指示要素に伸縮－端点移動", "COpExtendTo", 3405},
    {33748, "指定要素に水平－端点移動", "COpExtendTo", 3406},
    {33749, "指定要素に垂直－端点移動", "COpExtendTo", 3407},
    {33750, "ポリライン編集", "COpPolyEdit", 3419},
    {33751, "ポリライン分解", "COpPolyExplode", 3420},
    {33752, "ポリライン高さ設定", "COpPolyHeight", 3421},
    {33755, "角処理", "COpCorner", 3416},
    {33756, "文字認識変換", "COpCharRecog", 3372},
    {33757, "３点補正", "COp3PtCorrect", 3374},
    {33758, "水平", "COpDimDirection", 3360},
    {33759, "垂直", "COpDimDirection", 3368},
    {33760, "任意", "COpDimDirection", 3369},
    {33761, "連結", "COpJoin", 3408},
    {33763, "多点補正", "COpMultiPtCorrect", 3413},
    {33854, "部分拡大", "COpZoomWindow", 3332},
};

// Builds a fresh map on each call, so the first use of Classes and ResetRegistrations start from
// the same content. The transparent comparator std::less<> lets the map be searched with a
// string_view without building a std::string.
std::map<std::string, ToolCreator, std::less<>> BuiltIn() {
    std::map<std::string, ToolCreator, std::less<>> classes;
    // The lambda converts to the base pointer explicitly, so its return type is the one
    // ToolCreator declares.
    classes["COpZoomWindow"] = [] { return std::unique_ptr<VCZOperate>(std::make_unique<COpZoomWindow>()); };
    return classes;
}

// The map is a function-local static, built on first use. A registration made from another file's
// static initializer therefore finds it constructed, whatever the initialization order.
std::map<std::string, ToolCreator, std::less<>>& Classes() {
    static std::map<std::string, ToolCreator, std::less<>> classes = BuiltIn();
    return classes;
}

}  // namespace

// The span views a constexpr array with static storage, so it and pointers to its rows stay valid
// for the whole run.
std::span<const ToolRow> ToolTable() { return kRows; }

// A binary search, so kRows must stay in ascending id order; a new row put in the wrong place can
// make itself or other ids impossible to find. For 33361, which has no row, lower_bound stops at
// 33362, the ids differ and the result is null.
const ToolRow* FindToolRow(int id) {
    const auto it = std::lower_bound(std::begin(kRows), std::end(kRows), id,
                                     [](const ToolRow& row, int key) { return row.id < key; });
    return it != std::end(kRows) && it->id == id ? &*it : nullptr;
}

// An empty creator removes the class instead of storing a function that would throw when called. A
// later registration under the same name replaces the earlier one, the built-in zoom window
// included. Names are not checked against the table: a misspelt one is accepted, but the rows that
// name the class still create nothing, while a name without a row can be reached through
// CreateToolOfClass.
void RegisterToolClass(std::string_view className, ToolCreator create) {
    // The key is copied into a std::string, so the caller's view need not outlive the call.
    if (create) Classes()[std::string(className)] = std::move(create);
    else if (const auto it = Classes().find(className); it != Classes().end()) Classes().erase(it);
}

bool IsToolClassRegistered(std::string_view className) { return Classes().find(className) != Classes().end(); }

// Goes from the id to its row, from the row's class name to the creator, and from there to a new
// tool owned by the caller. Rows may share a class and differ in the cursor: 33458 and 33459 both
// create COpRectSelect, with cursors 1034 and 1033. The id itself is not passed to the creator, so
// the tool cannot know its variant yet when it is constructed.
std::unique_ptr<VCZOperate> CreateTool(int id, int* cursor) {
    const ToolRow* row = FindToolRow(id);
    if (!row) return nullptr;
    const auto it = Classes().find(std::string_view(row->className));
    if (it == Classes().end()) return nullptr;
    std::unique_ptr<VCZOperate> tool = it->second();
    // Written only once a tool exists: on each failure path the caller's cursor value stays as it
    // was. The check on tool is needed because a registered creator may itself return null.
    if (tool && cursor) *cursor = row->cursor;
    return tool;
}

// Skips the table, so there is no row to supply a cursor; the caller has to choose one.
std::unique_ptr<VCZOperate> CreateToolOfClass(std::string_view className) {
    const auto it = Classes().find(className);
    return it != Classes().end() ? it->second() : nullptr;
}

namespace {
// One slot kept apart from the class map, because this creator takes a CoordToolStart while the
// map's creators take no argument. It is empty until RegisterCoordTool fills it, and is a
// function-local static for the same reason as the map.
CoordToolCreator& CoordCreator() {
    static CoordToolCreator create;
    return create;
}
}  // namespace

// Replaces the creator held before; passing an empty function unregisters it.
void RegisterCoordTool(CoordToolCreator create) { CoordCreator() = std::move(create); }

// The test comes first because calling an empty std::function throws std::bad_function_call. The
// start values are handed on by reference for the duration of the call, so a creator that needs
// them later has to copy them.
std::unique_ptr<VCZOperate> CreateCoordTool(const CoordToolStart& start) {
    return CoordCreator() ? CoordCreator()(start) : nullptr;
}

namespace factory_testing {
// Resets both the class map and the coordinate slot, so registrations from one test do not reach
// the next. Tools already created are owned by their callers and are not affected.
void ResetRegistrations() {
    Classes() = BuiltIn();
    CoordCreator() = nullptr;
}
}  // namespace factory_testing

}  // namespace tw::tools
