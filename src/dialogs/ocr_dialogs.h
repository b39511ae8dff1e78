// The dialogs of the outside OCR path: CDlgOcrImage (347 "文字認識イメージ"),
// the recognised region before and after with its lines drawn in the fonts
// they will get, and CDlgOcrCharEdit (350 "認識文字変更"), one line's text
// and font. Both work on the engine's lines and parameters directly; the
// lines keep every change whether the dialog ends with OK or cancel.
#pragma once

#include <QImage>
#include <QWidget>

#include "platform/gdi/log_font.h"
#include "platform/ui/dialog_data.h"

class QComboBox;
class QLabel;

namespace tw::ocr {
class COcrEngine;
class COcrLines;
}  // namespace tw::ocr

namespace tw::dialogs {

class CDlgOcrCharEdit : public ui::Dialog {
    Q_OBJECT
public:
    CDlgOcrCharEdit(ocr::COcrLines& lines, QWidget* parent = nullptr);

    int m_nLine = 0;  // set by the caller
    gdi::LOGFONT m_lf;

    void OnOK() override;
    void OnFont();

protected:
    void OnInitDialog() override;

private:
    ocr::COcrLines& m_lines;
};

class CDlgOcrImage : public ui::Dialog {
    Q_OBJECT
public:
    explicit CDlgOcrImage(ocr::COcrEngine& engine, QWidget* parent = nullptr);

    int m_nCurLine = 0;
    gdi::LOGFONT m_lf;  // the working font
    // The zoom of "拡大": flag, origin and size in pixels of the captured image.
    int m_bZoom = 0;
    int m_nZoomX = 0, m_nZoomY = 0;
    double m_dZoomWidth = 0, m_dZoomHeight = 0;

    // The captured image with the lines drawn over it (the frame 3123 shows it).
    const QImage& AfterImage() const { return m_after; }

    void OnSelectLine(int line);
    void OnLearn();
    void OnLearnAll();
    void OnLearnNone();
    void OnFont();
    void OnUpdateText();
    void OnRecognize();
    void OnCharSet(int mode);
    void OnFixedSize();
    void OnCharEdit();
    // Draws the lines into the image after conversion for the current line.
    void Layout();

protected:
    void OnInitDialog() override;

private:
    int CharSet() const;
    bool Vertical() const;
    void FillCombo();
    void ShowPage();

    ocr::COcrEngine& m_engine;
    ocr::COcrLines& m_lines;
    int m_nWidth = 0, m_nHeight = 0;
    QImage m_before;
    QImage m_after;
    QComboBox* m_combo;
    QLabel* m_nothingRead;  // says so when the run read no line
    QWidget* m_beforeFrame;
    QWidget* m_afterFrame;
};

}  // namespace tw::dialogs
