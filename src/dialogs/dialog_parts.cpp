#include "dialogs/dialog_parts.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "platform/qt/font_map.h"
#include "platform/text/cp932.h"
#include "platform/ui/dialog_data.h"
#include "settings/units.h"

namespace tw::dialogs {

QPushButton* ActionButton(QWidget* owner, int id, const char* text, std::function<void()> act) {
    auto* b = new QPushButton(QString::fromUtf8(text), owner);
    b->setObjectName(QString::number(id));
    b->setAutoDefault(false);
    QObject::connect(b, &QPushButton::clicked, owner, std::move(act));
    return b;
}

QLabel* Label(const QString& text, QWidget* parent, int id, QWidget* buddy) {
    auto* label = new QLabel(text, parent);
    if (id >= 0) label->setObjectName(QString::number(id));
    if (buddy) label->setBuddy(buddy);
    return label;
}

double LooseNumber(const QString& text) {
    const std::string s = text.trimmed().toStdString();
    double v = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && std::isfinite(v) ? v : 0.0;
}

QLineEdit* NumberEdit(int id, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::number(id));
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000.000000")) + 12);
    return edit;
}

QPlainTextEdit* MultiLineEdit(int id, QWidget* parent) {
    auto* edit = new QPlainTextEdit(parent);
    edit->setObjectName(QString::number(id));
    edit->setTabChangesFocus(true);
    return edit;
}

QRadioButton* PaperButtons(QWidget* paper, QGridLayout* grid, const std::function<void(int)>& onPaper) {
    for (int i = 0; i < settings::kPaperCount; ++i) {
        auto* b = new QRadioButton(QString::fromLatin1(settings::kPaperSizes[i].name), paper);
        b->setObjectName(QString::number(kFirstPaper + i));
        grid->addWidget(b, i / 6, i % 6);
        QObject::connect(b, &QRadioButton::clicked, b, [onPaper, i] { onPaper(i); });
    }
    auto* free = new QRadioButton(QStringLiteral("任意(mm)"), paper);
    free->setObjectName(QString::number(kFreeSizeButton));
    return free;
}

QWidget* OkCancelButtons(ui::Dialog* dialog, const char* saveText) {
    auto* row = new QWidget(dialog);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    auto* ok = new QPushButton(QStringLiteral("了解(&O)"), row);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ(&C)"), row);
    cancel->setObjectName(QStringLiteral("2"));
    layout->addWidget(ok);
    layout->addWidget(cancel);
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog] { dialog->OnOK(); });
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->OnCancel(); });
    if (saveText) {
        auto* save = new QPushButton(QString::fromUtf8(saveText), row);
        save->setObjectName(QStringLiteral("3019"));
        save->setAutoDefault(false);
        layout->addWidget(save);
        QObject::connect(save, &QPushButton::clicked, dialog, [dialog] { dialog->OnSave(); });
    }
    return row;
}

QPoint OverLettering(gdi::LOGFONT& lf, const std::string& cp932, int x, int y, bool fit) {
    const QString text = QString::fromStdString(text::Cp932ToUtf8Lossy(cp932));
    const int height = std::abs(lf.lfHeight);
    if (text.trimmed().isEmpty() || height == 0) return {x, y};
    gdi::LOGFONT probe = lf;
    probe.lfHeight = -100;
    QRectF ink = QFontMetricsF(qtgdi::FontFromLogFont(probe)).tightBoundingRect(text);
    if (ink.height() <= 0) return {x, y};
    const double em = fit ? std::clamp(100.0 * height / ink.height(), 1.0, 3.0 * height) : height;
    lf.lfHeight = -static_cast<int>(em + 0.5);
    const double k = -lf.lfHeight / 100.0;
    ink = QRectF(ink.left() * k, ink.top() * k, ink.width() * k, ink.height() * k);
    // The ink's lower-left corner on (x, y): back along the text's direction
    // by its left bearing, up by what lies below the baseline.
    const double t = lf.lfEscapement / 10.0 * 3.14159265358979323846 / 180;
    const double ax = std::cos(t), ay = -std::sin(t);  // along the text
    const double dx = std::sin(t), dy = std::cos(t);   // down its glyphs
    return {static_cast<int>(std::lround(x - ax * ink.left() - dx * ink.bottom())),
            static_cast<int>(std::lround(y - ay * ink.left() - dy * ink.bottom()))};
}

}  // namespace tw::dialogs
