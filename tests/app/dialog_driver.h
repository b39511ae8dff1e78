// Driving the program's modal dialogs from a test: act runs on the next
// modal dialog of the wanted kind once it shows; files for the drawings the
// dialogs choose; pictures of windows for looking at them.
#pragma once

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "exchange/bmp_writer.h"
#include "exchange/tiff_writer.h"

namespace tw::app::testing {

template <class T>
void OnNextModal(std::function<void(T*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!w || !w->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        act(w);
    });
    timer->start();
}

// Picks entry index of a combo box as a user does (the key press activates it).
inline void ChooseEntry(QComboBox* combo, int index) {
    combo->setFocus();
    combo->setCurrentIndex(index);
    emit combo->activated(index);
    emit combo->textActivated(combo->itemText(index));
}

// A single-page TIFF file of w x h pixels at 100 dpi with the given pixels black.
inline void WriteTiffPage(const std::string& path, int w, int h, const std::vector<std::pair<int, int>>& black) {
    MonoBitmapInfo info;
    info.header.biWidth = w;
    info.header.biHeight = h;
    const int stride = (w + 31) / 32 * 4;
    info.header.biSizeImage = static_cast<std::uint32_t>(stride * h);
    info.colors[0] = {255, 255, 255, 0};
    info.colors[1] = {0, 0, 0, 0};
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(stride * h), 0);
    for (auto [x, y] : black) bits[static_cast<std::size_t>((h - 1 - y) * stride + x / 8)] |= 0x80 >> (x % 8);
    WriteDibTiff(path, PackMonoBitmapInfo(info).data(), bits.data(), 100, 100, 4, 0);
}

// Saves a picture of the window under $TW_SHOT_DIR when it is set.
inline void SaveShot(QWidget* w, const char* name) {
    const char* dir = std::getenv("TW_SHOT_DIR");
    if (dir && *dir) w->grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

}  // namespace tw::app::testing
