/*
 * Runs the main window from messages instead of direct calls. HandleMessage takes a form command
 * or the model pointer, and FormCommand turns the command into showing or hiding the window or
 * splash, or into quitting. Closing the window only asks the logic thread to shut down; the window
 * itself stays open meanwhile.
 */
#include "core/Main_Form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QVBoxLayout>

#include "core/LogicThr_TCPclient.h"
#include "core/common/WindowMessages.h"
#include "core/common/commonClass.h"
#include "core/common/statusLog.h"
#include "core/common/versionInfo.h"
#include "core/splash.h"
#include "core/statusLogFrame.h"
#include "platform/Translate.h"

namespace tervane {

TMainForm::TMainForm(QStringList arguments, QWidget* parent)
    : QMainWindow(parent), arguments_(std::move(arguments)) {
    setObjectName(QStringLiteral("MainForm"));
    resize(631, 711);
    setMinimumSize(620, 385);
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    // The stretch takes the spare height and keeps the status log at the bottom edge.
    layout->addStretch(1);
    statusLogFr = new TstatusLogFr(central);
    layout->addWidget(statusLogFr);
    setCentralWidget(central);
    statusLogFr->Localize();

    QString caption = QStringLiteral("%1 %2").arg(Tr(kAppTitle), ShortVersionText());
    if (!arguments_.isEmpty()) {
        caption += QStringLiteral(" [");
        // Reads the member, because the constructor's parameter has been moved from. Arguments -a
        // and -b give " [ -a -b]".
        for (const QString& arg : arguments_) caption += QLatin1Char(' ') + arg;
        caption += QLatin1Char(']');
    }
    setWindowTitle(caption);
}

std::intptr_t TMainForm::HandleMessage(unsigned msg, std::intptr_t wParam, std::intptr_t lParam) {
    switch (msg) {
        case UM_FORM_COMMAND:
            FormCommand(static_cast<int>(wParam));
            break;
        case UM_ATTACH_OBJECT:
            // The sender must pass a TMainDBParamsV4 pointer as such: the cast from an integer
            // does no conversion between related classes. Other object kinds are ignored.
            if (wParam == AO_PARAMS) model_ = reinterpret_cast<TMainDBParamsV4*>(lParam);
            break;
        default:
            break;
    }
    return 0;
}

void TMainForm::FormCommand(int code) {
    switch (code) {
        case FC_SHOW_MAIN:
            show();
            TStatusLog::Instance().SetItemsShown(true);
            break;
        case FC_HIDE_MAIN:
            hide();
            break;
        case FC_SHOW_SPLASH:
            // The splash is optional, so both splash commands do nothing until SetSplash has been
            // given one.
            if (splash_) splash_->show();
            break;
        case FC_HIDE_SPLASH:
            if (splash_) splash_->hide();
            break;
        case FC_TERMINATE:
            QCoreApplication::quit();
            break;
        default:
            break;
    }
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // The logic thread ends the GUI loop itself once its workers are down.
    if (TLogicObj* logic = LogicObj()) logic->RequestClose();
    // Accepting the event would hide the window before the workers have ended.
    event->ignore();
}

}  // namespace tervane
