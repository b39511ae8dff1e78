// The dialogs of the built-in recognizer's runs: the confirmation of one
// doubtful character (351 "文字単位認識", through ConfirmChar), the review of
// a region's strings (348 "文字認識イメージ" with 349 "認識文字変更") and of
// one string of the document's text conversion (329 "認識文字列").
#pragma once

#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/dib.h"
#include "platform/gdi/log_font.h"
#include "platform/gdi/types.h"
#include "platform/ui/dialog_data.h"
#include "raster/edit_records.h"

namespace tw::gdi {
class Dc;
}

class QComboBox;

namespace tw::dialogs {

// --- 351

class CDlgCharVerify : public ui::Dialog {
    Q_OBJECT
public:
    static constexpr int kIgnore = 3137;
    static constexpr std::uint16_t kLockChar = 1;
    static constexpr std::uint16_t kLockAngle = 2;

    explicit CDlgCharVerify(QWidget* parent = nullptr);
    void Setup(double angle, int confidence, const QImage* glyph, const std::string& character,
               std::uint16_t lockFlags);

    std::uint16_t m_nLock = 0;
    const QImage* m_pGlyph = nullptr;
    double m_dAngle = 0.0;
    std::string m_strChar;  // code page 932, one byte
    std::int32_t m_nConfidence = 0;

    void OnOK() override;

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnInitDialog() override;
};

// Shows one character for confirmation: the two drawers paint its
// surroundings and the character into a 200 x 200 picture; the angle and
// confidence come in the shared ConfirmAngle and ConfirmConfidence, and the
// angle goes back there. 1 OK (character replaced by the user's), 0 cancel,
// -1 "無視(&Q)".
int ConfirmChar(IcrDrawFunction drawContext, IcrDrawFunction drawGlyph, std::string& character, int lockFlags);

// The glyph picture ConfirmChar drew last, kept for the tests until the next call.
const QImage& LastGlyphPicture();

// --- 349

class CDlgRecogCharEdit : public ui::Dialog {
    Q_OBJECT
public:
    explicit CDlgRecogCharEdit(QWidget* parent = nullptr);
    void Setup(const std::string& text, const gdi::LOGFONT& font);

    std::string m_strText;  // code page 932
    gdi::LOGFONT m_lf;

    void OnOK() override;
    void OnCancel() override;
    void OnFont();

protected:
    void DoDataExchange(ui::DataExchange& dx) override;

private:
    gdi::LOGFONT m_lfStart;
};

// --- 348

class CDlgRecogImage : public ui::Dialog {
    Q_OBJECT
public:
    explicit CDlgRecogImage(QWidget* parent = nullptr);

    // The region's size and its two screen copies: before, and the base the
    // strings are drawn over (neither is owned; the base is redrawn with
    // every string after an edit).
    void SetImages(int width, int height, const gdi::Dib* before, gdi::Dib* base);
    // 0 for no strings; else copies them, every learn flag set to the
    // learning setting, and answers 1. Strings are code page 932.
    int SetItems(int count, const gdi::Point* positions, const gdi::LOGFONT* fonts, const char* const* strings,
                 const double* heights);

    int m_nCount = 0;
    std::vector<gdi::Point> m_positions;
    std::vector<gdi::LOGFONT> m_fonts;
    std::vector<std::string> m_strings;
    std::vector<int> m_learn;
    std::vector<double> m_heights;

    const QImage& AfterImage() const { return m_after; }

    void OnSelect(int index);
    void OnLearn();
    void OnLearnAll();
    void OnLearnNone();
    void OnCharEdit();

protected:
    void OnInitDialog() override;

private:
    void ShowLearnFlags();
    // String i in the text given over its lettering: its position is the
    // lettering's lower-left corner, its font's height the lettering's.
    void DrawString(gdi::Dc& dc, std::size_t i, const std::string& text) const;
    void DrawCurrent();
    void RedrawAll();
    int Current() const;

    int m_nWidth = 0, m_nHeight = 0;
    QImage m_before;
    QImage m_base;
    gdi::Dib* m_pBase = nullptr;
    QImage m_after;
    QComboBox* m_combo = nullptr;
    QWidget* m_afterFrame = nullptr;
};

// --- 329

class CDlgRecogString : public ui::Dialog {
    Q_OBJECT
public:
    static constexpr int kStop = 3129;

    explicit CDlgRecogString(QWidget* parent = nullptr);
    void SetPageText(int count, int number);
    // The string (code page 932); a height not 0 becomes the font's.
    void SetString(const std::string& text, int height);

    gdi::LOGFONT m_lf;
    std::string m_strPage;
    double m_dSize = 3.0;
    int m_bFixed = 0;
    std::string m_strText;

    void OnOK() override;
    void OnFixed();
    void OnFont();

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnInitDialog() override;
};

}  // namespace tw::dialogs
