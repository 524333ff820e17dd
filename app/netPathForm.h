#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace tervane {

// Asks for the server's address before connecting and remembers the
// addresses used, most recent first, in the user's "TCPpath" value.
class TserverPathForm : public QDialog {
    Q_OBJECT
  public:
    explicit TserverPathForm(QWidget* parent = nullptr);

    void LoadAddressList();
    void SaveAddressList();
    // The address chosen at the last close; empty unless closed with Connect.
    QString ChosenAddress() const { return chosenAddress_; }
    QString RememberedList() const { return rememberedList_; }

    QComboBox* pathCB;
    QComboBox* userCB;
    QLineEdit* passED;
    QPushButton* ConnectBT;
    QPushButton* CancelBT;

    void done(int result) override;

    // Splits a stored list into its addresses.
    static QStringList SplitAddressList(const QString& list);

  private:
    QString rememberedList_;
    QString chosenAddress_;
};

}  // namespace tervane
