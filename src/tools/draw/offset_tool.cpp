#include "tools/draw/offset_tool.h"

#include <memory>

#include "document/sdr_doc.h"
#include "document/undo_records.h"
#include "entities/elem_list.h"
#include "tools/tool_services.h"

namespace tw::tools {

namespace {
constexpr int kSideStep = 10;
constexpr int kDistanceStep = 11;
constexpr int kCopyStep = 12;
constexpr double kMinDistance = 0.0001;
}  // namespace

std::string COpOffset::GetToolName() const { return "オフセット"; }

std::string COpOffset::GetStepCaption() const {
    switch (m_nStep) {
    case kSideStep: return "移動方向指示";
    case kDistanceStep: return "オフセット値を入力";
    case kCopyStep: return "Enterで入力";
    default: return COpContourPick::GetStepCaption();
    }
}

std::string COpOffset::GetStepPrompt() const {
    switch (m_nStep) {
    case kSideStep: return "移動方向を指定してください。";
    case kDistanceStep: return "オフセット値を入力してください。";
    case kCopyStep: return "Enterキーで入力します。";
    default: return COpContourPick::GetStepPrompt();
    }
}

const int* COpOffset::GetInputFields(int* count) const {
    static const int place[] = {kOptionCoordType, kOptionTraceKind, kOptionPlace};
    static const int finish[] = {kOptionCoordType, kOptionTraceKind, kOptionFinish};
    const int loops = m_contours.GetLoopCount();
    if (m_nStep == kCopyStep && loops == 1) {
        if (count) *count = 3;
        return place;
    }
    auto* self = const_cast<COpOffset*>(this);
    const int complete = self->CheckInputComplete();
    if (m_nStep >= kSideStep || complete < 0 || (complete == 0 && loops != 1)) {
        if (count) *count = 2;
        return finish;
    }
    if (count) *count = 3;
    return finish;
}

int COpOffset::Chain(std::vector<std::int32_t>& order) const {
    const int n = m_contours.GetPieceCount();
    order.assign(static_cast<std::size_t>(n > 0 ? n : 1), 0);
    if (n <= 0) return 0;
    return m_contours.ChainPieces(n, order.data());
}

int COpOffset::SidePoint(const CDPoint& p) {
    const int n = m_contours.GetPieceCount();
    if (n <= 0) return 0;
    std::vector<std::int32_t> order;
    m_nChainKind = Chain(order);
    const int side = m_contours.FindPieceAt(p, n, order.data());
    m_nSide = side == 0 ? 1 : side;
    SetLastPoint(p);
    m_dAccumulated = 0.0;
    if (m_nChainKind > 0) m_nStep = kDistanceStep;
    return 1;
}

int COpOffset::MakeCopy() {
    if (!m_pDoc) return 0;
    m_dAccumulated += m_dDistance;
    std::vector<std::int32_t> order;
    const int kind = Chain(order);
    const int n = m_contours.GetPieceCount();
    if (n <= 0) return 0;
    CElemList copies;
    const int made = m_contours.OffsetLoops(copies, n, order.data(), kind, m_nSide, m_dAccumulated, nullptr, nullptr);
    if (made <= 0) return 0;
    std::vector<CElement*> list;
    while (copies.GetCount() > 0) list.push_back(copies.Detach(0).release());
    // AddElements owns the copies from here, refused ones included.
    AddElements(list.data(), static_cast<int>(list.size()), 0, document::UNDO_OFFSET,
                static_cast<int>(list.size()));
    return static_cast<int>(list.size());
}

int COpOffset::OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) {
    if (m_nStep < kSideStep) return COpContourPick::OnPoint(flags, mouse, raw, snapped);
    if (m_nStep == kSideStep && snapped) return SidePoint(*snapped);
    return 1;
}

int COpOffset::OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) {
    if (m_nStep < kSideStep) return COpContourPick::OnTrack(flags, mouse, raw, snapped);
    return 1;
}

int COpOffset::OnBackStep(unsigned flags, gdi::Point mouse) {
    switch (m_nStep) {
    case kCopyStep: m_nStep = kDistanceStep; return 1;
    // The picked pieces again; 終了 must be pressed anew. A right click at
    // the side step goes there too rather than to an unused step 9.
    case kDistanceStep:
    case kSideStep: m_nStep = 1; return 1;
    default: {
        const int result = COpContourPick::OnBackStep(flags, mouse);
        if (m_nStep == 0) m_dAccumulated = 0.0;
        return result;
    }
    }
}

int COpOffset::OnValueEntered() {
    if (m_nStep < kSideStep) return COpContourPick::OnValueEntered();
    if (m_nStep == kSideStep) {
        CDPoint p;
        const int code = ReadPointInput(&p);
        if (code != kInputOk) {
            ShowInputError(code);
            return 0;
        }
        return SidePoint(p);
    }
    double value = 0.0;
    const int code = ReadValueInput(&value, 0);
    if (m_nStep == kCopyStep) {
        if (code == kInputEmpty) MakeCopy();
        return 1;
    }
    if (code != kInputOk) {
        ShowInputError(code);
        return 0;
    }
    if (value <= kMinDistance) return 1;
    m_dDistance = value;
    m_nStep = kCopyStep;
    MakeCopy();
    return 1;
}

int COpOffset::OnOptionChanged(int controlId) {
    if (controlId == kOptionPlace) {
        if (m_nStep == kCopyStep) MakeCopy();
        return 1;
    }
    const int result = COpContourPick::OnOptionChanged(controlId);
    if (controlId == kOptionFinish && m_nStep < kSideStep && m_contours.GetPieceCount() > 0) m_nStep = kSideStep;
    return result;
}

}  // namespace tw::tools
