#include "platform/ui/status_bar.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>

#include "platform/ui/string_table.h"

namespace tw::ui {

namespace {
constexpr unsigned kIdleMessage = 57345;
}

StatusBar::StatusBar(const StringTable& strings, QWidget* parent) : QStatusBar(parent), strings_(strings) {
    setObjectName(QStringLiteral("59393"));
    auto* message = new QLabel(this);
    message->setObjectName(QStringLiteral("0"));
    message->setMinimumWidth(0);
    addWidget(message, 1);
    panes_.push_back(message);
    ids_.push_back(0);
    ShowIdleMessage();
}

void StatusBar::SetIndicators(const std::vector<unsigned>& ids) {
    for (std::size_t i = 1; i < panes_.size(); ++i) {
        removeWidget(panes_[i]);
        delete panes_[i];
    }
    panes_.resize(1);
    ids_.resize(1);
    for (unsigned id : ids) {
        auto* pane = new QLabel(this);
        pane->setObjectName(QString::number(id));
        pane->setFrameShape(QFrame::Panel);
        pane->setFrameShadow(QFrame::Sunken);
        const QString sizing = QString::fromStdString(strings_.Get(id));
        const int margins = pane->contentsMargins().left() + pane->contentsMargins().right() + 2 * pane->frameWidth();
        pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(sizing) + margins + 8);
        pane->setText(sizing.trimmed());
        addPermanentWidget(pane);
        panes_.push_back(pane);
        ids_.push_back(id);
    }
}

int StatusBar::CommandToIndex(unsigned id) const {
    for (std::size_t i = 0; i < ids_.size(); ++i)
        if (ids_[i] == id) return static_cast<int>(i);
    return -1;
}

void StatusBar::SetPaneText(int index, const QString& text) {
    if (index < 0 || index >= PaneCount()) return;
    if (panes_[static_cast<std::size_t>(index)]->text() != text) panes_[static_cast<std::size_t>(index)]->setText(text);
}

QString StatusBar::PaneText(int index) const {
    return index < 0 || index >= PaneCount() ? QString() : panes_[static_cast<std::size_t>(index)]->text();
}

QRect StatusBar::ItemRect(int index) const {
    if (index < 0 || index >= PaneCount()) return {};
    const QLabel* pane = panes_[static_cast<std::size_t>(index)];
    return QRect(pane->mapTo(this, QPoint(0, 0)), pane->size());
}

int StatusBar::PaneAt(const QPoint& point) const {
    for (int i = 0; i < PaneCount(); ++i)
        if (panes_[static_cast<std::size_t>(i)]->isVisible() && ItemRect(i).contains(point)) return i;
    return -1;
}

void StatusBar::ShowNote(const QString& text) {
    SetPaneText(0, text);
    if (!note_ && qApp) qApp->installEventFilter(this);
    note_ = true;
}

void StatusBar::ReleaseNote() {
    if (note_ && qApp) qApp->removeEventFilter(this);
    note_ = false;
}

bool StatusBar::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
        ReleaseNote();
        break;
    default:
        break;
    }
    return QStatusBar::eventFilter(watched, event);
}

void StatusBar::ShowIdleMessage() { SetPaneText(0, QString::fromStdString(strings_.Get(kIdleMessage))); }

}  // namespace tw::ui
