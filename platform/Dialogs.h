#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace tervane {

// The seam of every message box and file dialog: the GUI installs handlers
// that show real dialogs, tests install handlers that answer beforehand.
// A handler always runs on the GUI thread; any thread may ask.
enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgResult { Ok, Cancel, Yes, No };

struct MessageBoxRequest {
    QString text;
    QString caption;
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::Ok;
    MsgResult defaultButton = MsgResult::Ok;
};

using MessageBoxHandler = std::function<MsgResult(const MessageBoxRequest&)>;
void SetMessageBoxHandler(MessageBoxHandler handler);
MsgResult ShowMessageBox(const MessageBoxRequest& request);
// The common case: an OK box with an icon.
void ShowError(const QString& text, const QString& caption);
// The "save changes?" question of a page with unsaved edits: Yes, No and
// Cancel with the question icon and no caption. Yes runs save, No runs
// discard; false when the user cancels (the page stays as it is).
bool AskToSaveChanges(const QString& text, const std::function<void()>& save,
                      const std::function<void()>& discard);

enum class FileDialogKind { Open, Save };
struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::Open;
    QString caption;
    QString directory;
    QString fileName;
    QString filter;
    // Where given: the filter offered first, and on return the one chosen.
    QString* selectedFilter = nullptr;
};
// Returns the chosen file name, empty when cancelled.
using FileDialogHandler = std::function<QString(const FileDialogRequest&)>;
void SetFileDialogHandler(FileDialogHandler handler);
QString ShowFileDialog(const FileDialogRequest& request);

}  // namespace tervane
