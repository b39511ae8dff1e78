/*
 * Builds the main window's bars and connects the three hosted pickers to the rest of the program.
 * Create docks the command-line bar and then lets the toolbar manager make its bars; the manager's
 * callback and OnBarNotify both lead to AttachPickers, which finds the pickers and remembers them.
 * Filling and refilling them goes through the hooks, so the class itself handles plain combo
 * boxes. Without a manager the toolbar methods do nothing.
 */
#include "app/frame_bars.h"

#include <QMainWindow>
#include <QStatusBar>

#include "document/sdr_doc.h"
#include "toolbars/bar_tables.h"
#include "toolbars/pickers.h"
#include "toolbars/popup_bar.h"
#include "toolbars/tool_bar.h"
#include "toolbars/toolbar_manager.h"

namespace tw::app {

using toolbars::CzqToolBar;
using toolbars::CzqToolBarManager;

PickerHooks DefaultPickerHooks() {
    PickerHooks h;
    h.make = [](int controlId, QWidget* parent) -> QComboBox* {
        switch (controlId) {
        case kLineWidthPicker: return new toolbars::CLineWidthComboBox(parent);
        case kLineTypePicker: return new toolbars::CLineTypeComboBox(parent);
        case kLayerPicker: return new toolbars::CLayerComboBox(parent);
        default: return nullptr;
        }
    };
    h.fillLineWidths = [](QComboBox* picker) {
        if (auto* c = qobject_cast<toolbars::CLineWidthComboBox*>(picker)) c->Fill();
    };
    h.fillLineTypes = [](QComboBox* picker, int itemHeight) {
        auto* c = qobject_cast<toolbars::CLineTypeComboBox*>(picker);
        if (!c) return;
        // A height of zero or less keeps the picker's own item height; AttachPickers passes -1
        // when it has recorded none.
        if (itemHeight > 0) c->SetItemHeight(itemHeight);
        c->Fill();
    };
    h.setLayerDocument = [](QComboBox* picker, document::CSdrDoc* doc) {
        auto* c = qobject_cast<toolbars::CLayerComboBox*>(picker);
        if (!c) return;
        c->SetDocument(doc);
        if (doc) c->SetCurSel(doc->GetCurLayer());
    };
    return h;
}

CMainFrameBars::CMainFrameBars() : hooks_(DefaultPickerHooks()) {}

// Declared first, manager_ would otherwise be destroyed last, after the hooks and picker pointers
// its callbacks reach through this.
CMainFrameBars::~CMainFrameBars() {
    // The manager first: it destroys every toolbar and the pickers in them.
    manager_.reset();
}

bool CMainFrameBars::Create(QMainWindow& frame, ui::CommandRouter& router, ui::ActionRegistry* actions,
                            QStatusBar* statusBar) {
    // The command-line bar marks the bars as built, so a second call adds nothing, even when the
    // first had no registry.
    if (commandBar_) return true;
    commandBar_ = new CCommandLineBar(router, &frame);
    frame.addToolBar(Qt::TopToolBarArea, commandBar_);
    commandBar_->UpdatePrompt(0);
    statusBar_ = statusBar;
    if (!actions) return true;

    // Must precede the toolbars: AttachPickers applies barFont_ to a picker just once, when it
    // takes it.
    SetBarFont(18);
    manager_ = std::make_unique<CzqToolBarManager>(frame, *actions);
    manager_->SetUserRange(160, 199);
    manager_->Init(toolbars::SortedCommandImageList(), toolbars::ControlWidthTable(),
                   [this](CzqToolBar* bar, int param) {
                       if (param == 0) AttachPickers(bar);
                   });
    manager_->SetComboFactory([this](int id, QWidget* parent) -> QComboBox* {
        return hooks_.make ? hooks_.make(id, parent) : nullptr;
    });
    for (const toolbars::BarTable& t : toolbars::MainToolbars()) manager_->AddToolBar(t);
    for (const toolbars::BarTable& t : toolbars::PopupToolbars()) manager_->AddPopupToolBar(t);
    manager_->DockBars(false);
    return true;
}

void CMainFrameBars::ToggleCommandBar() {
    if (commandBar_) commandBar_->setVisible(commandBar_->isHidden());
}

void CMainFrameBars::ToggleStatusBar() {
    if (statusBar_) statusBar_->setVisible(statusBar_->isHidden());
}

bool CMainFrameBars::IsBarVisible(int barId) const {
    const CzqToolBar* bar = manager_ ? manager_->FindBar(barId) : nullptr;
    return bar && !bar->isHidden();
}

void CMainFrameBars::ToggleBar(int barId) {
    if (CzqToolBar* bar = manager_ ? manager_->FindBar(barId) : nullptr) bar->setVisible(bar->isHidden());
}

void CMainFrameBars::OnBarNotify(long barId, long param) {
    (void)param;
    if (CzqToolBar* bar = manager_ ? manager_->FindBar(static_cast<int>(barId)) : nullptr) AttachPickers(bar);
}

void CMainFrameBars::OnCommandExecuted(int id) {
    if (manager_) manager_->OnCommandExecuted(id);
}

void CMainFrameBars::ShowFloatingBars() {
    if (manager_) manager_->ShowFloatingBars();
}

void CMainFrameBars::SaveBarState(const char* profileName) {
    (void)profileName;  // the manager keeps its own section, "QXToolBar"
    if (manager_) manager_->SaveState();
}

// Has no effect until the layer picker is attached; AttachPickers makes up for that by running
// refreshLayers_.
void CMainFrameBars::SetLayerDocument(document::CSdrDoc* doc) {
    if (layer_ && hooks_.setLayerDocument) hooks_.setLayerDocument(layer_, doc);
}

void CMainFrameBars::SetBarFont(int size) {
    if (!statusBar_) return;
    QFont f = statusBar_->font();
    // Integer division drops the fraction: size 20 gives -160 / 12 = -13, so 13 pixels.
    f.setPixelSize(std::abs(-(size * 8) / 12));
    barFont_ = f;
}

// Each picker is taken the first time its control is found on a bar and left
// alone afterwards, so later notifications neither take nor refill it.
void CMainFrameBars::AttachPickers(CzqToolBar* bar) {
    // A picker is recognised by its object name, the control id in decimal such as "33801".
    auto child = [bar](int id) { return bar->findChild<QComboBox*>(QString::number(id), Qt::FindDirectChildrenOnly); };
    auto take = [this](QComboBox* picker) {
        if (barFont_) picker->setFont(*barFont_);
    };
    if (!lineWidth_) {
        if (QComboBox* c = child(kLineWidthPicker)) {
            lineWidth_ = c;
            take(c);
            // Line widths are handled before line types so that, with both on one bar, this height
            // is ready as the line types' item height. If the line-type picker turns up first, it
            // keeps its own.
            if (pickerHeight_ < 0) pickerHeight_ = c->height();
            if (hooks_.fillLineWidths) hooks_.fillLineWidths(c);
        }
    }
    if (!lineType_) {
        if (QComboBox* c = child(kLineTypePicker)) {
            lineType_ = c;
            take(c);
            if (hooks_.fillLineTypes) hooks_.fillLineTypes(c, pickerHeight_ > 0 ? pickerHeight_ : -1);
        }
    }
    if (!layer_) {
        if (QComboBox* c = child(kLayerPicker)) {
            layer_ = c;
            take(c);
            // layer_ must be set by now, because the refresh comes back through SetLayerDocument,
            // which skips a null picker.
            if (refreshLayers_) refreshLayers_();
        }
    }
}

}  // namespace tw::app
