#include "platform/Dialogs.h"

#include <QDebug>
#include <mutex>

#include "platform/GuiDispatcher.h"

namespace tervane {
namespace {
// The handlers are installed once at start-up (or by a test fixture) and only
// read afterwards; the mutex keeps a swap in a test from racing a reader.
struct Handlers {
    std::mutex mutex;
    MessageBoxHandler messageBox;
    FileDialogHandler fileDialog;
};
Handlers& TheHandlers() {
    static Handlers handlers;
    return handlers;
}
}  // namespace

void SetMessageBoxHandler(MessageBoxHandler handler) {
    std::lock_guard lock(TheHandlers().mutex);
    TheHandlers().messageBox = std::move(handler);
}

MsgResult ShowMessageBox(const MessageBoxRequest& request) {
    MessageBoxHandler handler;
    {
        std::lock_guard lock(TheHandlers().mutex);
        handler = TheHandlers().messageBox;
    }
    if (!handler) {
        qWarning().noquote() << request.caption << ":" << request.text;
        return request.defaultButton;
    }
    return CallOnGui([&] { return handler(request); });
}

void ShowError(const QString& text, const QString& caption) {
    ShowMessageBox({text, caption, MsgIcon::Error, MsgButtons::Ok, MsgResult::Ok});
}

void SetFileDialogHandler(FileDialogHandler handler) {
    std::lock_guard lock(TheHandlers().mutex);
    TheHandlers().fileDialog = std::move(handler);
}

QString ShowFileDialog(const FileDialogRequest& request) {
    FileDialogHandler handler;
    {
        std::lock_guard lock(TheHandlers().mutex);
        handler = TheHandlers().fileDialog;
    }
    if (!handler) return {};
    return CallOnGui([&] { return handler(request); });
}

}  // namespace tervane
