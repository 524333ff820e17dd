#pragma once

#include <QString>
#include <QWidget>

#include "platform/GuiDispatcher.h"

namespace tervane {

// The window that receives a page's messages: the one given, else the
// nearest enclosing widget that handles messages (the main window).
TMessageTarget* FindMessageTarget(const QWidget* widget, TMessageTarget* given);

// Writers of the definitions store return -1 when they fail (this terminal
// has no definitions database). Says so in the status log; true on success.
bool ReportStoreResult(int result, const QString& what);

}  // namespace tervane
