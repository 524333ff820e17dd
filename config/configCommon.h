#pragma once

#include <QString>
#include <QWidget>

#include "platform/GuiDispatcher.h"

namespace tervane {

// The window that receives a page's messages: the one given, else the
// nearest enclosing widget that handles messages (the main window).
TMessageTarget* FindMessageTarget(const QWidget* widget, TMessageTarget* given);

// Writers of the definitions store return -1 when they fail. This terminal
// has no definitions database by design, so the failure is expected: it is
// noted once per session and subject as an information line naming what is
// not kept (GUI thread). True on success.
bool ReportStoreResult(int result, const QString& what);

}  // namespace tervane
