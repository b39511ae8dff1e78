#include "app/save_progress_bar.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "platform/ui/string_table.h"
#include "view/sdr_view.h"

namespace tw::app {

namespace {
// Paints at about 20 frames a second; pumping more often only slows the save.
constexpr qint64 kPumpEveryMs = 50;
}  // namespace

SaveProgressBar::SaveProgressBar(std::function<QWidget*()> parent) : parent_(std::move(parent)) {}

SaveProgressBar::~SaveProgressBar() { delete dialog_.data(); }

void SaveProgressBar::Begin(const std::string& path) {
    End();
    running_ = true;
    label_ = QFileInfo(QString::fromStdString(path)).fileName();
    lastPump_ = 0;
    clock_.start();
}

void SaveProgressBar::Step(int percent) {
    if (!running_) return;
    if (!dialog_) {
        if (clock_.elapsed() < kShowAfterMs) return;
        // No cancel: the writers have no way back half-way through a file.
        auto* dialog = new QProgressDialog(label_, QString(), 0, 100, parent_ ? parent_() : nullptr);
        dialog->setObjectName(QStringLiteral("SaveProgress"));
        dialog->setWindowTitle(QString::fromStdString(ui::StringTable::Program().Get(100)));
        dialog->setCancelButton(nullptr);
        dialog->setMinimumDuration(0);
        dialog->setAutoClose(false);
        dialog->setAutoReset(false);
        dialog_ = dialog;
        dialog->setValue(percent);
        dialog->show();
        lastPump_ = -kPumpEveryMs;
    } else {
        dialog_->setValue(percent);
    }
    Pump();
}

void SaveProgressBar::End() {
    running_ = false;
    delete dialog_.data();
}

// Paint and timer events only: the user's input waits for the save's end, and
// a view's redraw waits too (as it waits for any paint under way), so nothing
// the save is reading changes under it.
void SaveProgressBar::Pump() {
    const qint64 now = clock_.elapsed();
    if (now - lastPump_ < kPumpEveryMs) return;
    lastPump_ = now;
    const int painting = view::g_bPainting;
    view::g_bPainting = 1;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    view::g_bPainting = painting;
}

}  // namespace tw::app
