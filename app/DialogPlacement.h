#pragma once

#include <QObject>

class QWidget;

namespace tervane {

// Centres every dialog as it is shown: on its owner's window while that is
// visible, else on the screen's work area. A window manager that has not yet
// placed a just-shown owner would otherwise leave the dialog where the owner
// was asked to appear, e.g. at the screen's left edge.
class TDialogPlacer final : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Moves one top-level dialog; also for callers that show it themselves.
    static void CentreOnOwner(QWidget* dialog);
};

}  // namespace tervane
