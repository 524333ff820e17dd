#pragma once

#include <QDialog>

namespace tervane {

// The device installation wizard's window.
class TUnitsInstallForm : public QDialog {
    Q_OBJECT
public:
    explicit TUnitsInstallForm(QWidget* parent = nullptr);
};

}  // namespace tervane
