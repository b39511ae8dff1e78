// CDlgPosBase: the drawing tools' dialogs that reopen where the user last
// left one of them. They share one place ("DialogPos0" in "States"), read
// and kept on the screen when a dialog opens, written whenever one closes.
#pragma once

#include "platform/ui/dialog_data.h"

namespace tw::dialogs {

class CDlgPosBase : public ui::Dialog {
public:
    explicit CDlgPosBase(QWidget* parent = nullptr) : ui::Dialog(parent) { UseSharedPosition(true); }
};

}  // namespace tw::dialogs
