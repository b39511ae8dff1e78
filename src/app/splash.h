// CSplashDlg: the window shown while the program starts (template 382), a
// captionless pop-up whose one owner-drawn button (3279) covers it and shows
// the splash picture stretched to the whole window.
#pragma once

#include <QAbstractButton>
#include <QDialog>
#include <QPixmap>

namespace tw::app {

class SplashPicture : public QAbstractButton {
    Q_OBJECT
public:
    explicit SplashPicture(QWidget* parent);
    const QPixmap& Picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture_;  // bitmap 1058; null when it cannot be loaded
};

class CSplashDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSplashDlg(QWidget* parent = nullptr);
};

}  // namespace tw::app
