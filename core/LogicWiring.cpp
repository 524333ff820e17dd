#include "core/LogicWiring.h"

#include <QCoreApplication>

#include "core/Main_Form.h"
#include "core/netPathForm.h"
#include "platform/GuiDispatcher.h"

namespace tervane {

void TAppLogicUi::SendToMain(unsigned msg, std::intptr_t wParam, std::intptr_t lParam) {
    SendMessage(&mainForm_, msg, wParam, lParam);
}

bool TAppLogicUi::AskServerAddress(QString& address) {
    return CallOnGui([&] {
        const bool ok = serverForm_.exec() == QDialog::Accepted;
        address = serverForm_.ChosenAddress();
        return ok;
    });
}

void TAppLogicUi::EndGuiLoop(int exitCode) {
    // Queued, so it also ends a loop that has not started yet.
    PostToGui([exitCode] { QCoreApplication::exit(exitCode); });
}

TLogicParts MakeLogicParts() {
    TLogicParts parts;
    return parts;
}

}  // namespace tervane
