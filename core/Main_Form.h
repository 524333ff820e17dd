/*
 * Declares the main window, which receives its commands as messages and keeps pointers to the
 * splash and the model for others to use.
 */
#pragma once

#include <QMainWindow>
#include <QStringList>

#include "platform/GuiDispatcher.h"

namespace tervane {

class TMainDBParamsV4;
class TstatusLogFr;
class TSplashScreenForm;

// The terminal's main window and the hub of the program's window messages.
class TMainForm : public QMainWindow, public TMessageTarget {
    Q_OBJECT
public:
    explicit TMainForm(QStringList arguments, QWidget* parent = nullptr);

    std::intptr_t HandleMessage(unsigned msg, std::intptr_t wParam, std::intptr_t lParam) override;

    // The splash is not owned here and must outlive its use by the form commands, or be reset to
    // null.
    void SetSplash(TSplashScreenForm* splash) { splash_ = splash; }
    TstatusLogFr* StatusLog() const { return statusLogFr; }
    TMainDBParamsV4* Model() const { return model_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCommand(int code);

    QStringList arguments_;
    TstatusLogFr* statusLogFr;
    TSplashScreenForm* splash_ = nullptr;
    // Null until an attach message brings the model; not owned.
    TMainDBParamsV4* model_ = nullptr;
};

}  // namespace tervane
