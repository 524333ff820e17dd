/*
 * Builds the logon dialog and keeps its address history, stored as one string of quoted entries
 * separated by semicolons. The constructor fills pathCB through LoadAddressList and
 * SplitAddressList. Both buttons end in done(), which takes the chosen address and then has
 * SaveAddressList move it to the front and write the string back. rememberedList_ mirrors that
 * string in memory, even when there is no settings key to write to.
 */
#include "app/netPathForm.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/Settings.h"
#include "platform/Translate.h"

namespace tervane {
namespace {
const QString kValueName = QStringLiteral("TCPpath");
}

TserverPathForm::TserverPathForm(QWidget* parent)
    : QDialog(parent),
      pathCB(new QComboBox(this)),
      userCB(new QComboBox(this)),
      passED(new QLineEdit(this)),
      ConnectBT(new QPushButton(Tr("Connect"), this)),
      CancelBT(new QPushButton(Tr("Cancel"), this)) {
    setObjectName(QStringLiteral("serverPathForm"));
    setWindowTitle(Tr("Logging on ..."));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(312, 150);
    pathCB->setObjectName(QStringLiteral("pathCB"));
    pathCB->setEditable(true);
    // Pressing Enter adds no entry by itself; SaveAddressList alone decides where a typed address
    // goes.
    pathCB->setInsertPolicy(QComboBox::NoInsert);
    pathCB->setMinimumWidth(200);
    userCB->setEnabled(false);
    passED->setEchoMode(QLineEdit::Password);
    passED->setEnabled(false);
    ConnectBT->setDefault(true);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(Tr("Server:"), this), 0, 0);
    grid->addWidget(pathCB, 0, 1);
    grid->addWidget(new QLabel(Tr("User:"), this), 1, 0);
    grid->addWidget(userCB, 1, 1);
    grid->addWidget(new QLabel(Tr("Password:"), this), 2, 0);
    grid->addWidget(passED, 2, 1);
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ConnectBT);
    buttons->addWidget(CancelBT);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(buttons);

    // QDialog routes accept() and reject() through done(), so the override sees both ways of
    // closing.
    connect(ConnectBT, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBT, &QPushButton::clicked, this, &QDialog::reject);
    LoadAddressList();
}

// Strips the outer quotes of a quoted part and halves the doubled quotes inside it: "a""b";c gives
// a"b and c. An unquoted part is taken as it stands.
QStringList TserverPathForm::SplitAddressList(const QString& list) {
    QStringList items;
    // Quotes do not protect a semicolon.
    for (QString part : list.split(QLatin1Char(';'))) {
        if (part.startsWith(QLatin1Char('"')) || part.startsWith(QLatin1Char('\''))) {
            const QChar quote = part[0];
            part = part.mid(1, part.size() - 2);
            part.replace(QString(2, quote), QString(quote));
        }
        items << part;
    }
    return items;
}

void TserverPathForm::LoadAddressList() {
    if (!SettingsKeyExists(SettingsScope::User)) return;
    rememberedList_ = OpenSettings(SettingsScope::User)->value(kValueName).toString();
    pathCB->clear();
    // Splitting an empty string would put one blank entry into the box.
    if (rememberedList_.isEmpty()) return;
    pathCB->addItems(SplitAddressList(rememberedList_));
    if (pathCB->count() > 0) pathCB->setCurrentText(pathCB->itemText(0));
}

// The match ignores case and keeps the stored spelling: with A, B, C listed, typing b gives B, A,
// C. An empty text leaves the order alone, and an empty box leaves rememberedList_ as it was.
void TserverPathForm::SaveAddressList() {
    const QString text = pathCB->currentText();
    if (!text.isEmpty()) {
        int found = -1;
        for (int i = 0; i < pathCB->count(); ++i) {
            if (pathCB->itemText(i).compare(text, Qt::CaseInsensitive) == 0) {
                found = i;
                break;
            }
        }
        if (found < 0) {
            pathCB->insertItem(0, text);
        } else {
            const QString stored = pathCB->itemText(found);
            pathCB->removeItem(found);
            pathCB->insertItem(0, stored);
        }
        pathCB->setCurrentIndex(0);
        pathCB->setCurrentText(pathCB->itemText(0));
    }
    if (pathCB->count() > 0) {
        QString list = QLatin1Char('"') + pathCB->itemText(0) + QLatin1Char('"');
        for (int i = 1; i < pathCB->count(); ++i)
            list += QStringLiteral(";\"") + pathCB->itemText(i) + QLatin1Char('"');
        rememberedList_ = list;
    }
    if (!SettingsKeyExists(SettingsScope::User)) return;
    auto settings = OpenSettings(SettingsScope::User);
    settings->setValue(kValueName, rememberedList_);
    settings->sync();
}

// Reads the text first, because SaveAddressList may replace it with the stored spelling. The
// history is saved for either result.
void TserverPathForm::done(int result) {
    chosenAddress_ = result == QDialog::Accepted ? pathCB->currentText() : QString();
    SaveAddressList();
    QDialog::done(result);
}

}  // namespace tervane
