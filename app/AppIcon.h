#pragma once

#include <QIcon>

namespace tervane {

// The program's icon (window, tray), drawn at the usual sizes.
QIcon MainIcon();
// The small pictures of the main window's page tabs: 0 current values,
// 1 reports, 2 configuration, 3 info.
QIcon PageIcon(int page);

}  // namespace tervane
