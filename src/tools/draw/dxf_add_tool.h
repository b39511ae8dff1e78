// COpDxfAdd (33613): inserts a DXF drawing. The file choice opens when the
// tool starts; the drawing's outline then follows the cursor and every pick
// adds a copy of its lines, circles, arcs, texts and polylines there, in
// one undo record each (kind 36). A right click opens dialog 373 for
// rotation and scale, or another file. Converting a large drawing shows a
// progress bar, and Esc stops it; a pick stopped so adds nothing.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "entities/element.h"
#include "tools/operate.h"

namespace tw::exchange {
struct CDxfArcRec;
struct CDxfCircleRec;
struct CDxfEntityRec;
struct CDxfLineRec;
struct CDxfPolylineRec;
struct CDxfTextRec;
}  // namespace tw::exchange

namespace tw::dialogs {
struct tagQxDxf;
}

namespace tw::tools {

inline constexpr int kCmdDxfAddFile = 33613;

class COpDxfAdd : public VCZOperate {
public:
    ~COpDxfAdd() override;

    std::string GetToolName() const override { return "DXF追加"; }
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int Begin(document::CSdrDoc* doc, int commandId) override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnBackStep(unsigned flags, gdi::Point mouse) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override;
    void ShowStatusPrompt() override;

    // The converted entities, about the origin: a pick adds them moved to
    // the placement point (and the next pick converts again).
    const std::vector<std::unique_ptr<CElement>>& Converted() const { return m_elems; }
    const CDPoint& Placement() const { return m_ptPlace; }
    const CDPoint* Outline() const { return m_corners; }

    // A DXF line-type name as the program's line type: the current one when
    // the drawing lacks it (or the name is empty).
    static int MapLineType(const std::string& name);

    double m_dRotation = 0.0;  // degrees
    double m_dScale = 1.0;
    int m_nAdjustText = 0;

private:
    // What a conversion depends on besides the loaded drawing. A pick
    // converts again only when one of these changed since the last one;
    // the result would be the same entities.
    struct ConvertBasis {
        int load = 0;
        double rotation = 0, scale = 1;
        int adjust = 0, layer = 0, colour = 0, lineType = 0, fonts = 0;
        const void* view = nullptr;
        double zoom = 0;
        bool operator==(const ConvertBasis&) const = default;
    };
    ConvertBasis CurrentBasis() const;

    int LoadFile();
    int ReadHeader();
    // The number of entities converted; -1 when Esc stopped it (nothing is
    // then kept).
    int ConvertEntities();
    // Hands the converted entities, moved by p, to the document in one undo
    // record: copying them doubled the memory and the time of a pick of a
    // large drawing.
    int PlaceConverted(const CDPoint& p);
    // T(P) = scale times P turned by the rotation about the origin, with y turned.
    CDPoint Place(double x, double y) const;
    void Finish(std::unique_ptr<CElement> e, const exchange::CDxfEntityRec& r);
    void ConvertLine(const exchange::CDxfLineRec& r);
    void ConvertCircle(const exchange::CDxfCircleRec& r);
    void ConvertArc(const exchange::CDxfArcRec& r);
    void ConvertText(const exchange::CDxfTextRec& r);
    // index: the POLYLINE record's, its vertices after it.
    void ConvertPolyline(int index, const exchange::CDxfPolylineRec& r);
    // The record at index, of kind; throws std::bad_alloc when memory for
    // its entity cannot be had.
    void ConvertOne(int index, int kind);
    void UpdateLeftOutNote();
    // When the tool has no view yet, the first of the document's.
    void FindView();
    // The width of a text one unit high in the texts' font, as the view
    // measures it (the read's text-length adjustment).
    double TextWidthPerHeight(std::string_view text) const;

    int m_nLoad = 0;  // the import this tool made last (DxfLoadCount)
    CDPoint m_ptPlace;
    CDPoint m_corners[4];
    CDPoint m_base;
    std::vector<std::unique_ptr<CElement>> m_elems;
    bool m_bConverted = false;  // m_elems are the conversion of m_basis
    ConvertBasis m_basis;
    std::string m_strPath;  // the file loaded, named by the progress bar
    // What the last conversion left out, by kind, for the status bar; empty
    // when it took everything.
    std::string m_leftOut;
    std::map<std::string, int> m_leftOutKinds;
    // Entities that memory could not be had for, in the last conversion
    // and in the placing after it.
    std::size_t m_convertNoMemory = 0, m_placeNoMemory = 0;
    // Why the last file chosen was refused, when the status bar says it.
    std::string m_refused;
};

namespace dxf_add_testing {
// The nth entity converted from now on finds no memory (0: none fails).
void FailNthConversion(int n);
}  // namespace dxf_add_testing

}  // namespace tw::tools
