// A view rectangle to the clipboard. The client DC's pixels become a packed
// DIB as the clipboard's CF_DIB holds it; behind a BMP file header Qt reads
// it back as the image it offers to other programs.
#include "tools/edit/clipboard_tool.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <algorithm>
#include <cstdlib>

#include "document/doc_services.h"
#include "document/sdr_doc.h"
#include "entities/draw_context.h"
#include "entities/pen_palette.h"
#include "entities/rop_draw.h"
#include "exchange/bmp_writer.h"
#include "geometry/angle_snap.h"
#include "platform/gdi/dc.h"
#include "platform/message/message_sink.h"

namespace tw::tools {

namespace {

// A BMP file is a 14-byte file header followed by the packed DIB, so the pixels start at 14 + 40 +
// palette; without a palette that is byte 54. The 40 holds only for a plain BITMAPINFOHEADER. A
// palette size of 0xFFFFFFFF gives a null image, which CopyRect reports as an error.
QImage DibToImage(const PackedDib& dib) {
    const std::uint32_t palette = PackedDibPaletteSize(dib);
    if (palette == 0xFFFFFFFF) return {};
    const std::uint32_t offset = 14 + 40 + palette;
    const std::uint32_t size = 14 + static_cast<std::uint32_t>(dib.size());
    QByteArray file;
    file.reserve(static_cast<qsizetype>(size));
    file.append("BM", 2);
    // BMP header fields are little-endian, and shifting the bytes out keeps that order on any
    // host. A size of 310 (0x136) is written as 36 01 00 00. The zero in the middle fills the two
    // reserved words.
    for (std::uint32_t v : {size, 0u, offset})
        for (int i = 0; i < 4; ++i) file.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    file.append(reinterpret_cast<const char*>(dib.data()), static_cast<qsizetype>(dib.size()));
    return QImage::fromData(file, "BMP");
}

}  // namespace

namespace clipboard_tool_testing {
bool& ClipboardBusy() {
    static bool busy = false;
    return busy;
}
}  // namespace clipboard_tool_testing

std::string COpCopyToClipboard::GetStepCaption() const { return m_nStep == 1 ? "2点目指定" : "1点目指定"; }

std::string COpCopyToClipboard::GetStepPrompt() const {
    return m_nStep == 1 ? "ゾーン2点目を指定してください。" : "ゾーン1点目を指定してください。";
}

int COpCopyToClipboard::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep != 1 || !Drawable(ctx) || !m_pView) return 1;
    gdi::Point a, b;
    m_pView->DeviceToLogical(m_pt1, a);
    m_pView->DeviceToLogical(m_pt2, b);
    DrawRectRop(*ctx->m_pDC, a.x, a.y, b.x, b.y, gdi::R2_NOTXORPEN, GetPenPalette().m_xorPen);
    return 1;
}

int COpCopyToClipboard::OnPoint(unsigned, gdi::Point, CDPoint*, CDPoint* snapped) {
    if (!m_pView) return 0;
    if (m_nStep == 0) {
        m_pView->DocToClient(*snapped, m_pt1);
        // Both corners start equal, so feedback drawn before the first mouse move has no extent.
        m_pt2 = m_pt1;
        m_nStep = 1;
        return 1;
    }
    // The button handler has already taken the rubber rectangle away.
    m_pView->DocToClient(*snapped, m_pt2);
    CopyRect();
    m_nStep = 0;
    return 1;
}

void COpCopyToClipboard::CopyRect() {
    QClipboard* clipboard = QGuiApplication::instance() ? QGuiApplication::clipboard() : nullptr;
    if (!clipboard || clipboard_tool_testing::ClipboardBusy()) return;
    document::WaitCursor wait;
    clipboard->clear();
    // The corners may be given in any order. Points (300,50) and (100,200) give left 100, top 50,
    // right 300, bottom 200, so 200 by 150 pixels. Equal x or y leaves nothing to copy, and the
    // clipboard has been cleared by then.
    const gdi::Rect rect{std::min(m_pt1.x, m_pt2.x), std::min(m_pt1.y, m_pt2.y), std::max(m_pt1.x, m_pt2.x),
                         std::max(m_pt1.y, m_pt2.y)};
    if (rect.Width() <= 0 || rect.Height() <= 0) return;
    document::ClientDc dc = m_pView->GetClientDc();
    if (!dc) return;
    // The window's own device context: client pixels, no scrolling.
    const int level = dc->SaveDC();
    dc->SetViewportOrg(0, 0);
    const PackedDib dib = ScreenRectToDib(*dc, rect);
    dc->RestoreDC(level);
    // The pixels are in the DIB by now, so the DC is given back before the decoding and before a
    // message box can open.
    dc.Release();
    const QImage image = dib.empty() ? QImage() : DibToImage(dib);
    if (image.isNull()) {
        message::MessageBox("エラー： メモリ不足！");
        return;
    }
    clipboard->setImage(image);
}

int COpCopyToClipboard::OnBackStep(unsigned, gdi::Point) {
    if (m_nStep == 0) return 0;
    m_nStep = 0;
    return 1;
}

int COpCopyToClipboard::OnTrack(unsigned flags, gdi::Point mouse, CDPoint*, CDPoint* snapped) {
    if (m_nStep != 1 || !m_pView) return 0;
    CDPoint p = *snapped;
    // With Ctrl the angle is snapped in document coordinates and both points go back to client
    // pixels. The cursor is moved only when the snapped corner is more than 5 pixels from the
    // mouse in x or y: 3 pixels off leaves it alone, 8 pulls it over.
    if (flags & MK_CONTROL) {
        CDPoint first;
        m_pView->ClientToDoc(m_pt1, first);
        SnapAngle(first, p);
        m_pView->DocToClient(first, m_pt1);
        m_pView->DocToClient(p, m_pt2);
        if (std::abs(m_pt2.x - mouse.x) > 5 || std::abs(m_pt2.y - mouse.y) > 5) m_pView->WarpCursor(m_pt2.x, m_pt2.y, nullptr);
        return 1;
    }
    m_pView->DocToClient(p, m_pt2);
    return 1;
}

int COpCopyToClipboard::OnValueEntered() {
    return TypedPointAsClick() ? 1 : 0;
}

}  // namespace tw::tools
