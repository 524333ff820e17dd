#pragma once

#include <functional>

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <cstdint>

#include "core/common/TimeDisplayText.h"
#include "core/common/commonClass.h"

class QWidget;

namespace tervane {

// Colours as the panel file stores them: 0x00BBGGRR, system colours with the
// top byte set, kClNone for "no colour".
using TColor = std::int32_t;
constexpr TColor kClNone = 0x1FFFFFFF;
constexpr TColor kClBlack = 0x000000;
constexpr TColor kClWhite = 0xFFFFFF;
constexpr TColor kClLime = 0x00FF00;
constexpr TColor kClRed = 0x0000FF;
constexpr TColor kClYellow = 0x00FFFF;
constexpr TColor kClBtnFace = int(0xFF00000Fu);

// Invalid for kClNone; system colours from the application palette.
QColor ColorFromTColor(TColor color);
TColor TColorFromColor(const QColor& color);
QFont FontFromDesc(const TFontDesc& desc);
// Keeps the character set and colour of `base`.
TFontDesc DescFromFont(const QFont& font, const TFontDesc& base = TFontDesc());
TFontDesc MakeFontDesc(const QString& name, int size, bool bold, TColor color = kClWindowText);

// The one flash clock of a window: every flashing LED of the window blinks
// with it, in step. It is a child of the top-level window, made on first use.
class TFlashTimer : public QObject {
    Q_OBJECT
  public:
    static constexpr int kIntervalMs = 500;
    // The clock of the control's window (nullptr without a control).
    static TFlashTimer* For(QWidget* control);

    bool Phase() const { return phase_; }
    void Attach() { ++users_, timer_.start(); }
    void Detach();

  signals:
    void Toggled(bool phase);

  private:
    explicit TFlashTimer(QObject* parent);

    QTimer timer_;
    bool phase_ = true;
    int users_ = 0;
};

// A button that shows a colour and lets the operator pick another one.
// The seam of the colour dialog: tests install a handler that answers
// beforehand; without one the real dialog is shown. An invalid colour
// means cancelled.
using ColorDialogHandler = std::function<QColor(const QColor& initial, QWidget* parent)>;
void SetColorDialogHandler(ColorDialogHandler handler);
QColor ShowColorDialog(const QColor& initial, QWidget* parent);

class TColorButton : public QPushButton {
    Q_OBJECT
  public:
    explicit TColorButton(QWidget* parent = nullptr);

    TColor Color() const { return color_; }
    // Emits ColorChanged only when the colour differs.
    void SetColor(TColor color);

  signals:
    void ColorChanged(tervane::TColor color);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void Choose();

    TColor color_ = kClBlack;
};

}  // namespace tervane
