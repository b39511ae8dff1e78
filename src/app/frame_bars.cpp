#include "app/frame_bars.h"

#include <QMainWindow>
#include <QToolBar>

#include "document/sdr_doc.h"

namespace tw::app {

void FrameBars::Create(QMainWindow& frame, ui::CommandRouter& router) {
    if (commandBar_) return;
    commandBar_ = new CCommandLineBar(router, &frame);
    frame.addToolBar(Qt::TopToolBarArea, commandBar_);
    commandBar_->UpdatePrompt(0);

    auto* pickers = new QToolBar(&frame);
    pickers->setObjectName(QStringLiteral("pickers"));
    lineWidthPicker_ = new toolbars::CLineWidthComboBox(pickers);
    lineWidthPicker_->setObjectName(QStringLiteral("33801"));
    lineWidthPicker_->Fill();
    lineTypePicker_ = new toolbars::CLineTypeComboBox(pickers);
    lineTypePicker_->setObjectName(QStringLiteral("33803"));
    lineTypePicker_->setMinimumWidth(90);
    lineTypePicker_->Fill();
    layerPicker_ = new toolbars::CLayerComboBox(pickers);
    layerPicker_->setObjectName(QStringLiteral("33804"));
    layerPicker_->setMinimumWidth(150);
    pickers->addWidget(lineWidthPicker_);
    pickers->addWidget(lineTypePicker_);
    pickers->addWidget(layerPicker_);
    frame.addToolBarBreak(Qt::TopToolBarArea);
    frame.addToolBar(Qt::TopToolBarArea, pickers);
}

void FrameBars::SetLayerDocument(document::CSdrDoc* doc) {
    if (layerPicker_) layerPicker_->SetDocument(doc);
}
void FrameBars::SetLayerSel(int index) {
    if (layerPicker_) layerPicker_->SetCurSel(index);
}
void FrameBars::SetLineWidthSel(int index) {
    if (lineWidthPicker_) lineWidthPicker_->SetCurSel(index);
}
void FrameBars::SetLineTypeSel(int index) {
    if (lineTypePicker_) lineTypePicker_->SetCurSel(index);
}

void FrameBars::ToggleCommandBar() {
    if (commandBar_) commandBar_->setVisible(commandBar_->isHidden());
}

}  // namespace tw::app
