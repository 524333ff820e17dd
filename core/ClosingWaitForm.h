#pragma once

#include <QWidget>

namespace tervane {

// A small borderless notice: "Closing application..." / "Please wait...".
class TfrmClosingWait : public QWidget {
    Q_OBJECT
public:
    explicit TfrmClosingWait(QWidget* parent = nullptr);
};

}  // namespace tervane
