// Runs the program's modal dialogs without a modal loop for as long as the
// object lives: each DoModal hands its dialog (controls filled, initialised)
// to act, which fills members or widgets, presses buttons and answers the
// code. The dialogs that ran are counted.
#pragma once

#include <functional>
#include <utility>

#include "platform/ui/dialog_data.h"

namespace tw::testing {

class ScopedModalRunner {
public:
    explicit ScopedModalRunner(std::function<int(ui::Dialog&)> act) : act_(std::move(act)) {
        previous_ = ui::Dialog::InstallModalRunner([this](ui::Dialog& d) {
            ++runs;
            return act_(d);
        });
    }
    ~ScopedModalRunner() { ui::Dialog::InstallModalRunner(std::move(previous_)); }
    ScopedModalRunner(const ScopedModalRunner&) = delete;
    ScopedModalRunner& operator=(const ScopedModalRunner&) = delete;

    // Presses OK as a user would (the fields are checked) and answers the
    // code the dialog ended with, 0 when it did not end.
    static int PressOk(ui::Dialog& d) {
        d.setResult(0);
        d.OnOK();
        return d.result();
    }

    int runs = 0;

private:
    std::function<int(ui::Dialog&)> act_;
    ui::Dialog::ModalRunner previous_;
};

}  // namespace tw::testing
