/*
 * Creates both buttons as children of the dialog, which deletes them with itself, and hands back
 * plain pointers so that the caller can connect OK.
 */
#include "views/DialogButtons.h"

#include <QBoxLayout>
#include <QDialog>
#include <QPushButton>

#include "platform/Translate.h"

namespace tervane {

TOkCancelButtons AddOkCancelRow(QDialog* dialog, QBoxLayout* layout) {
    auto* row = new QHBoxLayout;
    // The stretch takes the spare width and so pushes the buttons to the right edge.
    row->addStretch(1);
    TOkCancelButtons buttons{new QPushButton(Tr("OK"), dialog),
                             new QPushButton(Tr("Cancel"), dialog)};
    buttons.ok->setObjectName(QStringLiteral("btnOK"));
    buttons.ok->setDefault(true);
    buttons.cancel->setObjectName(QStringLiteral("btnCancel"));
    row->addWidget(buttons.ok);
    row->addWidget(buttons.cancel);
    layout->addLayout(row);
    QObject::connect(buttons.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return buttons;
}

}  // namespace tervane
