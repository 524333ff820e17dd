/*
 * Builds a modal-style prompt with a masked input line; accepting or rejecting only closes it, and
 * the caller reads the text from Password.
 */
#include "core/PasswordForm.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/Translate.h"

namespace tervane {

TPasswordDlg::TPasswordDlg(QWidget* parent) : QDialog(parent), Password(new QLineEdit(this)) {
    setObjectName(QStringLiteral("PasswordDlg"));
    setWindowTitle(Tr("Authorization"));
    Password->setObjectName(QStringLiteral("Password"));
    Password->setEchoMode(QLineEdit::Password);
    auto* buttons = new QDialogButtonBox(this);
    // As the default button, OK is also triggered by Enter in the input line.
    buttons->addButton(Tr("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(Tr("Cancel"), QDialogButtonBox::RejectRole);
    // The button box only emits signals; these connections are what close the dialog with a
    // result.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(Tr("Please enter password:"), this));
    layout->addWidget(Password);
    layout->addWidget(buttons);
}

}  // namespace tervane
