#pragma once

#include <QWidget>

class QLabel;

namespace tervane {

// The splash window shown while the terminal starts.
class TSplashScreenForm : public QWidget {
    Q_OBJECT
  public:
    explicit TSplashScreenForm(QWidget* parent = nullptr);
    QLabel* VerLabel;
    QLabel* VerLabelShadow;
    QLabel* ProductLabel;
    QLabel* NoticeLabel;  // hidden

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

}  // namespace tervane
