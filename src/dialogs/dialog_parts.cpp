#include "dialogs/dialog_parts.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "platform/ui/dialog_data.h"

namespace tw::dialogs {

QLineEdit* NumberEdit(int id, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::number(id));
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000.000000")) + 12);
    return edit;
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

}  // namespace tw::dialogs
