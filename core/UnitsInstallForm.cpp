/*
 * Sets up the installation window with its object name and translated title.
 */
#include "core/UnitsInstallForm.h"

#include "platform/Translate.h"

namespace tervane {

TUnitsInstallForm::TUnitsInstallForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("UnitsInstallForm"));
    setWindowTitle(Tr("Devices installation"));
}

}  // namespace tervane
