#pragma once

#include <QWidget>

class QLabel;

namespace tervane {

// A small borderless notice: "Closing application..." / "Please wait...".
class TfrmClosingWait : public QWidget {
    Q_OBJECT
  public:
    explicit TfrmClosingWait(QWidget* parent = nullptr);
    QLabel* CaptionLabel;
    QLabel* WaitLabel;

  protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace tervane
