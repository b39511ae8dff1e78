// Region recognition (33756 "文字認識変換"): three points mark a rectangle,
// turned to follow slanted lettering; the raster inside it is recognised as
// text by the OCR library when it is there, else by the built-in
// recognizer, and the texts are added under one record of kind 9.
#pragma once

#include "tools/operate.h"

namespace tw::tools {

inline constexpr int kCmdCharRecog = 33756;

class COpCharRecog : public VCZOperate {
public:
    std::string GetToolName() const override { return "文字認識変換"; }
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnBackStep(unsigned flags, gdi::Point mouse) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override;

    int RecognizeBuiltIn();
    int RecognizeOcr();
    // Removes the four corner triangles between the turned rectangle and
    // its bounding box from the pick, which holds the box already.
    void PickRegion();
    // The corner triangles PickRegion removes, in document units (each C,
    // two corners of the rectangle, C); none for a rectangle along the axes
    // or without height.
    int CornerTriangles(CDPoint out[4][4]) const;
    // Q projected onto the perpendicular through P2, on the side the first
    // side's normal points to only.
    CDPoint Project(const CDPoint& q) const;
    // P4, P5, the angle and the bounding box from P1 to P3.
    void Complete();

    CDPoint m_pt[5];  // P1-P4, and P5 closing the outline
    int m_nSide[2] = {0, 0};
    double m_dAngle = 0.0;
    double m_dMinX = 0, m_dMinY = 0, m_dMaxX = 0, m_dMaxY = 0;
    int m_nBoxWidth = 0, m_nBoxHeight = 0;

private:
    void PickBoundingBox();
};

}  // namespace tw::tools
