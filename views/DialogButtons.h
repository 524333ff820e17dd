#pragma once

class QBoxLayout;
class QDialog;
class QPushButton;

namespace tervane {

struct TOkCancelButtons {
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
};

// Appends the right-aligned "OK" / "Cancel" row of a dialog: OK is the
// default button (the caller connects it), Cancel rejects.
TOkCancelButtons AddOkCancelRow(QDialog* dialog, QBoxLayout* layout);

}  // namespace tervane
