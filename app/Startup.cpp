/*
 * Brings the program up, runs its GUI loop and takes it down again. RunTerminal prepares the
 * application object, the translation and the dialog handlers, then passes the parameters to
 * RunWindowsAndLogic, which builds the windows, connects them to the logic object, starts it and
 * blocks in the event loop. When the loop ends, the logic is told to terminate and WaitServing is
 * called while the windows still exist. The locals then go in reverse order of creation, the logic
 * object first and the splash last.
 */
#include "app/Startup.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "app/ClosingWaitForm.h"
#include "app/DialogPlacement.h"
#include "app/LogicThr_TCPclient.h"
#include "app/LogicWiring.h"
#include "app/Main_Form.h"
#include "app/PasswordForm.h"
#include "app/UnitsInstallForm.h"
#include "app/netPathForm.h"
#include "app/splash.h"
#include "core/common/commonClass.h"
#include "platform/Dialogs.h"
#include "platform/Translate.h"

namespace tervane {
namespace {

MsgResult ShowQtMessageBox(const MessageBoxRequest& request) {
    QMessageBox box(QApplication::activeWindow());
    box.setText(request.text);
    // Plain text keeps a message that contains tags or angle brackets from being detected and laid
    // out as rich text.
    box.setTextFormat(Qt::PlainText);
    box.setWindowTitle(request.caption);
    switch (request.icon) {
        case MsgIcon::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case MsgIcon::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case MsgIcon::Error:
            box.setIcon(QMessageBox::Critical);
            break;
        case MsgIcon::Question:
            box.setIcon(QMessageBox::Question);
            break;
        case MsgIcon::None:
            break;
    }
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    switch (request.buttons) {
        case MsgButtons::Ok:
            buttons = QMessageBox::Ok;
            break;
        case MsgButtons::OkCancel:
            buttons = QMessageBox::Ok | QMessageBox::Cancel;
            break;
        case MsgButtons::YesNo:
            buttons = QMessageBox::Yes | QMessageBox::No;
            break;
        case MsgButtons::YesNoCancel:
            buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
            break;
    }
    box.setStandardButtons(buttons);
    auto toQt = [](MsgResult r) {
        switch (r) {
            case MsgResult::Ok:
                return QMessageBox::Ok;
            case MsgResult::Cancel:
                return QMessageBox::Cancel;
            case MsgResult::Yes:
                return QMessageBox::Yes;
            case MsgResult::No:
                return QMessageBox::No;
        }
        return QMessageBox::Ok;
    };
    // Must follow setStandardButtons: the default is looked up among the buttons already in the
    // box.
    box.setDefaultButton(toQt(request.defaultButton));
    // Escape counts as the box's escape button: Cancel where there is one, No in a Yes/No box, Ok
    // when it is alone. What is not matched here comes back as Ok.
    switch (box.exec()) {
        case QMessageBox::Cancel:
            return MsgResult::Cancel;
        case QMessageBox::Yes:
            return MsgResult::Yes;
        case QMessageBox::No:
            return MsgResult::No;
        default:
            return MsgResult::Ok;
    }
}

QString ShowQtFileDialog(const FileDialogRequest& request) {
    // The starting path: directory "C:/data" with file name "a.csv" gives "C:/data/a.csv", an
    // absolute file name is used alone, and an empty one leaves just the directory.
    const QString start = request.fileName.isEmpty() ? request.directory
                          : request.directory.isEmpty() || QFileInfo(request.fileName).isAbsolute()
                              ? request.fileName
                              : request.directory + QLatin1Char('/') + request.fileName;
    // A cancelled dialog returns an empty string in both cases.
    return request.kind == FileDialogKind::Open
               ? QFileDialog::getOpenFileName(QApplication::activeWindow(), request.caption, start,
                                              request.filter, request.selectedFilter)
               : QFileDialog::getSaveFileName(QApplication::activeWindow(), request.caption, start,
                                              request.filter, request.selectedFilter);
}

}  // namespace

int RunTerminal(int argc, char** argv) {
    QApplication app(argc, argv);
    // Goes before any window is made, because the constructors fetch their button and label texts
    // through Tr.
    InstallTranslation(QCoreApplication::applicationDirPath(), ReadUILanguage(kRegistryKey));
    SetMessageBoxHandler(ShowQtMessageBox);
    SetFileDialogHandler(ShowQtFileDialog);
    TDialogPlacer placer;
    app.installEventFilter(&placer);
    QStringList arguments = QCoreApplication::arguments();
    // Drops the program's own path, so the windows and the logic receive just the parameters.
    arguments.removeFirst();
    return RunWindowsAndLogic(arguments);
}

int RunWindowsAndLogic(const QStringList& arguments) {
    // Windows are owned here, in the order the program creates them.
    auto splash = std::make_unique<TSplashScreenForm>();
    splash->show();
    // The event loop is not running yet; without painting and handling events by hand the splash
    // could stay blank while the other windows are built.
    splash->repaint();
    QCoreApplication::processEvents();

    // Only the application name: a display name would be appended to every
    // window's caption by the window system integration.
    QCoreApplication::setApplicationName(QString::fromLatin1(kAppTitle));

    auto mainForm = std::make_unique<TMainForm>(arguments);
    mainForm->SetSplash(splash.get());
    auto serverPathForm = std::make_unique<TserverPathForm>(mainForm.get());
    // The main window is shown by the logic thread, not when the loop starts,
    // and hiding it (to the tray) must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    auto closingWait = std::make_unique<TfrmClosingWait>(mainForm.get());
    // This dialog and the password dialog have both a Qt parent and a unique_ptr. They must be
    // declared after mainForm, so that they are destroyed first and leave its child list;
    // otherwise the parent would delete them too.
    auto installForm = std::make_unique<TUnitsInstallForm>(mainForm.get());
    auto passwordDlg = std::make_unique<TPasswordDlg>(mainForm.get());
    mainForm->SetPasswordDlg(passwordDlg.get());
    mainForm->SetInstallWizard(installForm.get());

    TAppLogicUi ui(*mainForm, *serverPathForm);
    auto logic = std::make_unique<TLogicObj>(arguments, ui,
                                             MakeLogicParts(mainForm.get(), installForm.get()));
    // Registered before Start and cleared after the wait, so the pointer covers the whole run of
    // the logic.
    SetLogicObj(logic.get());
    logic->Start();

    const int loopCode = QApplication::exec();

    logic->Terminate();
    WaitServing(*logic);
    // A nonzero code from the logic wins: logic 2 with loop 0 returns 2, while logic 0 with loop 3
    // returns 3.
    const int exitCode = logic->ExitCode() != 0 ? logic->ExitCode() : loopCode;
    SetLogicObj(nullptr);
    return exitCode;
}

}  // namespace tervane
