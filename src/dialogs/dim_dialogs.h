// The dimension tool's text dialog: CDlgDimText (321, "寸法文字入力"), the
// text of a dimension or leader with its font and the fixed text size.
// Texts are code page 932 bytes.
#pragma once

#include <string>

#include "platform/gdi/log_font.h"
#include "platform/ui/dialog_data.h"

namespace tw::dialogs {

// The tolerance builder of CDlgDimValue: nominal value v, upper and lower
// deviations u and l as typed (cp932), the text to insert ("" for nothing).
std::string BuildToleranceText(const std::string& v, const std::string& u, const std::string& l);

// Template 389 "寸法値編集": a one-line value editor with the dimension
// symbols, the text control codes, a tolerance builder and the text stack.
class CDlgDimValue : public ui::Dialog {
    Q_OBJECT
public:
    explicit CDlgDimValue(QWidget* parent = nullptr);

    std::string m_strText;  // in and out, cp932; line breaks stay F0 C5

    void InsertSymbol(const std::string& cp932);
    void OnTolerance();
    void OnClearStack();
    void OnDblclkStack();
    void OnOK() override;

protected:
    void OnInitDialog() override;
};

class CDlgDimText : public ui::Dialog {
    Q_OBJECT
public:
    static constexpr std::size_t kMaxTextBytes = 256;

    explicit CDlgDimText(QWidget* parent = nullptr);

    void SetText(const std::string& text) { m_strText = text; }
    void SetCaption(const std::string& caption) { m_strCaption = caption; }

    int m_bShowUnit = 1;
    gdi::LOGFONT m_lf;       // the dimension font at first
    std::string m_strText;   // 3078
    int m_bFixed;            // 3229
    double m_dFixedSize;     // 3025, mm
    std::string m_strCaption = "寸法文字入力";  // UTF-8

    void OnOK() override;
    void OnFixedSize();
    void OnFont();
    void OnEditValue();

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnInitDialog() override;
};

// Template 323: the label of a balloon or marker, typed once or numbered
// continuously. A numeric field is checked as soon as it is left, unless
// the focus goes to Cancel or the dialog.
class CDlgNumberText : public ui::Dialog {
    Q_OBJECT
public:
    explicit CDlgNumberText(QWidget* parent = nullptr);

    void SetCaption(const std::string& caption) { m_strCaption = caption; }

    gdi::LOGFONT m_lf;
    std::string m_strCaption;  // UTF-8
    std::string m_strText;     // 3078, cp932
    int m_nMode = 0;           // 3251 normal, 3252 continuous
    int m_bFixed;              // 3229
    double m_dFixedSize;       // 3025
    int m_nNumInc = 1;         // 3455
    int m_nLetterInc = 1;      // 3456
    int m_nNumStart = 1;       // 3453
    std::string m_strLetterStart = "a";  // 3454
    int m_nZeroDigits = 1;     // 3452
    int m_bWithText = 0;       // 3445
    std::string m_strSuffix;   // 3457
    std::string m_strPrefix;   // 3458
    int m_nType = 0;           // 3359 numbers, 3360 letters

    void OnOK() override;
    void OnNormal();
    void OnContinuous();
    void OnNumber();
    void OnLetter();
    void OnWithText();
    void OnFixedSize();
    void OnFont();
    // A numeric field lost the focus to next.
    void OnKillfocusField(QWidget* next);
    void UpdateControls();
    void EnableNumberFields(bool numbers);

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnInitDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace tw::dialogs
