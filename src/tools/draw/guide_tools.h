// The guideline tools (33662-33689): nine ways of giving the through point
// and direction of an unlimited construction line that is kept cut at the
// border of the drawing. The three commands of a kind build the same tool;
// option 102 of the command line ("単一", "固定基準", "移動基準") says
// whether a series of parallels follows each guideline, read after every
// guideline. Guidelines get layer 0 and colour 0, one undo record each.
#pragma once

#include <functional>
#include <string>

#include "document/sdr_doc.h"
#include "geometry/point.h"
#include "tools/operate.h"
#include "tools/pick_handle.h"

namespace tw::tools {

// The input-mode option of the guideline tools.
inline constexpr int kOptionGuideMode = 102;
// The step while the interval dialog is open.
inline constexpr int kGuideIntervalStep = 10;

// A direction with x > 0, or x = 0 and y > 0.
CDPoint NormalizeGuideDirection(CDPoint d);

class COpGuide : public VCZOperate {
public:
    const int* GetInputFields(int* count) const override;
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override;

    // 0 single, 1 series from a fixed reference, 2 from a moving one.
    int GetInputMode() const;
    int ClipToDrawing(const CDPoint& p, const CDPoint& d, CDPoint& e1, CDPoint& e2);
    // The line, polyline segment or guideline (guidelines only while shown)
    // within 22 mm of p, and the foot of the perpendicular from p on it.
    int PickReferenceFoot(const CDPoint& p, CDPoint segment[2], CDPoint& foot);

    const CDPoint& Direction() const { return m_vDir; }

    document::IntSize m_szDrawing;
    CDPoint m_ptCur;
    CDPoint m_ptFirst;
    CDPoint m_vDir{1, 0};

protected:
    // Step 0 and step 1 texts (caption, prompt) of the kind.
    virtual void StepTexts(int step, const char*& caption, const char*& prompt) const = 0;
    // A typed point makes a guideline at once in the kinds that answer true.
    virtual bool TypedPointMakesGuide() const { return false; }
    // A guideline through q along m_vDir; whether it was added.
    bool AddGuide(const CDPoint& q);
    // The interval dialog again and again (once with once) until it is
    // ended; each interval d goes to make. Step 10 while it runs.
    void RunIntervals(const std::function<void(double)>& make, bool once = false);
    // The series after a guideline through r: parallels stepped along the
    // normal, from r (mode 1) or from the last (mode 2, moving m_ptFirst
    // along with moveFirst).
    void Series(CDPoint r, bool moveFirst);
    // The cursor onto foot's client pixel; m_ptCur that pixel's point.
    void WarpOnto(const CDPoint& foot);
};

class COpGuideHorz : public COpGuide {
public:
    COpGuideHorz() { m_nStep = 1; }
    std::string GetToolName() const override { return "ｶﾞｲﾄﾞﾗｲﾝ-水平"; }
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;

protected:
    void StepTexts(int step, const char*& caption, const char*& prompt) const override;
    bool TypedPointMakesGuide() const override { return true; }
    virtual CDPoint Axis() const { return {1, 0}; }
};

class COpGuideVert : public COpGuideHorz {
public:
    COpGuideVert() { m_vDir = {0, 1}; }
    std::string GetToolName() const override { return "ｶﾞｲﾄﾞﾗｲﾝ-垂直"; }

protected:
    CDPoint Axis() const override { return {0, 1}; }
};

class COpGuideCross : public COpGuide {
public:
    COpGuideCross() { m_nStep = 1; }
    std::string GetToolName() const override { return "ｶﾞｲﾄﾞﾗｲﾝ-クロス"; }
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;

protected:
    void StepTexts(int step, const char*& caption, const char*& prompt) const override;
    bool TypedPointMakesGuide() const override { return true; }

private:
    // The horizontal and vertical guideline through p in one record; whether any was added.
    bool AddPair(const CDPoint& p);
};

class COpGuide2Pt : public COpGuide {
public:
    std::string GetToolName() const override { return "ｶﾞｲﾄﾞﾗｲﾝ-２点"; }
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;

protected:
    void StepTexts(int step, const char*& caption, const char*& prompt) const override;
};

class COpGuideAngle : public COpGuide {
public:
    std::string GetToolName() const override { return "ｶﾞｲﾄﾞﾗｲﾝ-角度"; }
    int Begin(document::CSdrDoc* doc, int commandId) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnBackStep(unsigned flags, gdi::Point mouse) override;
    int OnValueEntered() override;

    // The direction of an angle in degrees, counter-clockwise as shown.
    static CDPoint AngleDirection(double degrees);

protected:
    void StepTexts(int step, const char*& caption, const char*& prompt) const override;

private:
    // The angle dialog; step 1 with its angle on OK, else step 0.
    void AskAngle();
};

class COpGuideRef : public COpGuide {
public:
    std::string GetToolName() const override { return "ｶﾞｲﾄﾞﾗｲﾝ-基準"; }
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int GetPointKind() override { return m_nStep == 0 || m_nStep == 1 ? 2 : 0; }

protected:
    void StepTexts(int step, const char*& caption, const char*& prompt) const override;
};

class COpGuidePerp : public COpGuide {
public:
    std::string GetToolName() const override { return "ｶﾞｲﾄﾞﾗｲﾝ-直交"; }
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int GetPointKind() override { return m_nStep == 0 ? 2 : 0; }

protected:
    void StepTexts(int step, const char*& caption, const char*& prompt) const override;
};

class COpGuidePtTan : public COpGuide {
public:
    std::string GetToolName() const override { return "ｶﾞｲﾄﾞﾗｲﾝ-点と接物"; }
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int GetPointKind() override { return m_nStep == 1 ? 2 : 0; }

    // The picked object, null when none is held or it is gone.
    CElement* Picked();

protected:
    void StepTexts(int step, const char*& caption, const char*& prompt) const override;

private:
    // Picks the object nearest p: -1 refused (none, or the through point
    // inside a circle), 0 held without a candidate, 1 with the candidate
    // nearest p in touch.
    int PickObject(const CDPoint& p, CDPoint& touch);

    CPickHandle m_first;
};

class COpGuide2Tan : public COpGuide {
public:
    std::string GetToolName() const override { return "ｶﾞｲﾄﾞﾗｲﾝ-2接物"; }
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int GetPointKind() override { return m_nStep >= 0 && m_nStep <= 2 ? 2 : 0; }

    CElement* FirstObject();
    CElement* SecondObject();

protected:
    void StepTexts(int step, const char*& caption, const char*& prompt) const override;

private:
    // The second pick at m_ptCur: 0 refused, else m_ptCur on the object and
    // 1 with the common tangent's touching points in m_ptFirst, m_ptCur, 2 without one.
    int TouchSecond();

    CPickHandle m_first;
    CPickHandle m_second;
};

}  // namespace tw::tools
