/*
 * Runs a small modal password prompt and turns one showing of it into a result code. CheckPassword
 * empties the field, blocks in exec() until a button or Escape ends the dialog, then reads and
 * empties the field again before judging the text, so one dialog object can serve repeated prompts
 * without old input reappearing.
 */
#include "app/PasswordForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/AdvancedPassword.h"
#include "platform/Translate.h"

namespace tervane {

TPasswordDlg::TPasswordDlg(QWidget* parent)
    : QDialog(parent),
      Password(new QLineEdit(this)),
      OKBtn(new QPushButton(Tr("OK"), this)),
      CancelBtn(new QPushButton(Tr("Cancel"), this)) {
    setObjectName(QStringLiteral("PasswordDlg"));
    setWindowTitle(Tr("Authorization"));
    setModal(true);
    Password->setObjectName(QStringLiteral("Password"));
    Password->setEchoMode(QLineEdit::Password);
    Password->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // '*'
    Password->setMinimumWidth(220);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    // As the default button, OK is also what Enter in the password field presses.
    OKBtn->setDefault(true);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto* prompt = new QLabel(Tr("Please enter password:"), this);
    prompt->setBuddy(Password);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    layout->addWidget(prompt);
    layout->addWidget(Password);
    layout->addSpacing(4);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Runs at each showing, so a reused dialog starts in the field even if a button held the focus
// when it last closed.
void TPasswordDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Password->setFocus();
}

int TPasswordDlg::CheckPassword() {
    Password->clear();
    const bool accepted = exec() == QDialog::Accepted;
    // The typed text is kept only for the comparison.
    const QString typed = Password->text();
    Password->clear();
    // Cancel leaves before the check, so text typed and then cancelled gives -1, not 1.
    if (!accepted) return -1;
    const int result = CheckAdvancedPassword(typed) ? 0 : 1;
    hide();
    return result;
}

}  // namespace tervane
