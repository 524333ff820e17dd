#include "platform/Dialogs.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <mutex>

#include "platform/GuiDispatcher.h"
#include "platform/Settings.h"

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

bool AskToSaveChanges(const QString& text, const std::function<void()>& save,
                      const std::function<void()>& discard) {
    switch (ShowMessageBox(
        {text, QString(), MsgIcon::Question, MsgButtons::YesNoCancel, MsgResult::Yes})) {
        case MsgResult::Yes:
            save();
            return true;
        case MsgResult::No:
            discard();
            return true;
        default:
            return false;
    }
}

void SetFileDialogHandler(FileDialogHandler handler) {
    std::lock_guard lock(TheHandlers().mutex);
    TheHandlers().fileDialog = std::move(handler);
}

namespace {
// The user's settings group of the last folder per kind of file. The filter
// names the kind (panels, images, sounds, exports), so its digest is the key.
const QString kFolderGroup = QStringLiteral("FileDialogFolders");

QString FolderKey(const FileDialogRequest& request) {
    return QString::fromLatin1(
        QCryptographicHash::hash(request.filter.toUtf8(), QCryptographicHash::Sha1).toHex());
}

QString StartFolder(const FileDialogRequest& request) {
    if (SettingsKeyExists(SettingsScope::User)) {
        const QString folder =
            OpenSettings(SettingsScope::User, kFolderGroup)->value(FolderKey(request)).toString();
        if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder;
    }
    return QDir::homePath();
}

void RememberFolder(const FileDialogRequest& request, const QString& chosen) {
    // Only into a settings file the user already has.
    if (!SettingsKeyExists(SettingsScope::User)) return;
    auto settings = OpenSettings(SettingsScope::User, kFolderGroup);
    settings->setValue(FolderKey(request), QFileInfo(chosen).absolutePath());
    settings->sync();
}
}  // namespace

QString ShowFileDialog(const FileDialogRequest& request) {
    FileDialogHandler handler;
    {
        std::lock_guard lock(TheHandlers().mutex);
        handler = TheHandlers().fileDialog;
    }
    if (!handler) return {};
    // Without a folder of the caller's the dialog opens in the last one used
    // for this kind of file, else in the user's home.
    FileDialogRequest shown = request;
    if (shown.directory.isEmpty() && !QFileInfo(shown.fileName).isAbsolute())
        shown.directory = StartFolder(request);
    const QString chosen = CallOnGui([&] { return handler(shown); });
    if (!chosen.isEmpty()) RememberFolder(request, chosen);
    return chosen;
}

}  // namespace tervane
