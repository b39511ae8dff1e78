// The bar of a long save or export: shown once the save has run half a
// second; from then on each step lets the windows paint.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QProgressDialog>
#include <functional>
#include <string>

namespace tw::app {

class SaveProgressBar {
public:
    // parent: the window the bar is shown over when it appears (may give null).
    explicit SaveProgressBar(std::function<QWidget*()> parent);
    ~SaveProgressBar();
    SaveProgressBar(const SaveProgressBar&) = delete;
    SaveProgressBar& operator=(const SaveProgressBar&) = delete;

    void Begin(const std::string& path);
    void Step(int percent);
    void End();
    // The bar while it is shown, else null.
    QProgressDialog* Dialog() const { return dialog_; }

    static constexpr int kShowAfterMs = 500;

private:
    void Pump();

    std::function<QWidget*()> parent_;
    QElapsedTimer clock_;
    QString label_;
    QPointer<QProgressDialog> dialog_;
    qint64 lastPump_ = 0;
    bool running_ = false;
};

}  // namespace tw::app
