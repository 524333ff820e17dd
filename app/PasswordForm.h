#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace tervane {

// Asks for the advanced-mode password.
class TPasswordDlg : public QDialog {
    Q_OBJECT
  public:
    explicit TPasswordDlg(QWidget* parent = nullptr);

    // -1 cancelled, 0 a valid password, 1 a wrong one.
    int CheckPassword();

    QLineEdit* Password;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

  protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace tervane
