/*
 * Declares a dialog that is driven through TInstallWizardLink, so callers need not know the window
 * class.
 */
#pragma once

#include <QDialog>

#include "core/MainFormLinks.h"

namespace tervane {

// The device installation wizard's window.
class TUnitsInstallForm : public QDialog, public TInstallWizardLink {
    Q_OBJECT
public:
    explicit TUnitsInstallForm(QWidget* parent = nullptr);

    void SetParams(TMainDBParamsV4* mainDB) override { mainDB_ = mainDB; }
    void SetInstallUnitList(TUnitListV4* units) override { installUnits_ = units; }
    // Uses show() and not exec(), so the call returns at once.
    void ShowWizard() override { show(); }
    void HideWizard() override { hide(); }

private:
    // Both pointers are borrowed, and null until set.
    TMainDBParamsV4* mainDB_ = nullptr;
    TUnitListV4* installUnits_ = nullptr;
};

}  // namespace tervane
