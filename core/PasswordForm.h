#pragma once

#include <QDialog>

class QLineEdit;

namespace tervane {

// Asks for the advanced-mode password.
class TPasswordDlg : public QDialog {
    Q_OBJECT
public:
    explicit TPasswordDlg(QWidget* parent = nullptr);
    QLineEdit* Password;
};

}  // namespace tervane
