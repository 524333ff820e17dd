/*
 * Translates colours and fonts between the form kept in panel files and Qt's own, and supplies a
 * blink clock and a colour button for the widgets. The button holds a stored colour, turns it into
 * a QColor for painting and for the dialog, and turns the dialog's answer back before announcing a
 * change. The clock is looked up through a control's window, so callers on one window share its
 * phase and its count of users.
 */
#include "panels/IndicatorWidgets.h"

#include <QApplication>
#include <QColorDialog>
#include <QLocale>
#include <QPainter>
#include <QPalette>
#include <QWidget>
#include <cmath>

namespace tervane {

namespace {

constexpr std::uint32_t kSystemColorFlag = 0xFF000000u;

}  // namespace

QColor ColorFromTColor(TColor color) {
    if (color == kClNone) return QColor();
    const auto bits = std::uint32_t(color);
    // kClNone has to be handled before this point: its top byte is 0x1F, so it would fall through
    // to the last line and come out as white. Here the low byte picks the palette role, so
    // kClBtnFace (0xFF00000F) gives 15 and the Button colour.
    if ((bits & kSystemColorFlag) == kSystemColorFlag) {
        const QPalette palette = QApplication::palette();
        switch (bits & 0xFFu) {
            case 5:
                return palette.color(QPalette::Base);
            case 8:
                return palette.color(QPalette::WindowText);
            case 15:
                return palette.color(QPalette::Button);
            default:
                return palette.color(QPalette::Window);
        }
    }
    return QColor(int(bits & 0xFFu), int((bits >> 8) & 0xFFu), int((bits >> 16) & 0xFFu));
}

TColor TColorFromColor(const QColor& color) {
    if (!color.isValid()) return kClNone;
    // Alpha is dropped and the top byte stays 0, so a system colour that went through QColor comes
    // back as a plain fixed colour and no longer follows the palette.
    return TColor(std::uint32_t(color.red()) | (std::uint32_t(color.green()) << 8) |
                  (std::uint32_t(color.blue()) << 16));
}

QFont FontFromDesc(const TFontDesc& desc) {
    QFont font(desc.name);
    font.setPointSize(desc.size > 0 ? desc.size : 8);
    font.setBold(desc.bold);
    font.setItalic(desc.italic);
    font.setUnderline(desc.underline);
    font.setStrikeOut(desc.strikeOut);
    return font;
}

TFontDesc DescFromFont(const QFont& font, const TFontDesc& base) {
    TFontDesc desc = base;
    desc.name = font.family();
    // Qt reports -1 for a font sized in pixels; the base size is kept then.
    desc.size = font.pointSize() > 0 ? font.pointSize() : base.size;
    desc.bold = font.bold();
    desc.italic = font.italic();
    desc.underline = font.underline();
    desc.strikeOut = font.strikeOut();
    return desc;
}

TFontDesc MakeFontDesc(const QString& name, int size, bool bold, TColor color) {
    TFontDesc desc;
    desc.name = name;
    desc.size = size;
    desc.bold = bold;
    desc.color = color;
    return desc;
}

// ---- flash clock ----

TFlashTimer::TFlashTimer(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("tervaneFlashTimer"));
    timer_.setInterval(kIntervalMs);
    // The phase flips before the signal goes out, so a slot that calls Phase() sees the same value
    // as its argument.
    connect(&timer_, &QTimer::timeout, this, [this] {
        phase_ = !phase_;
        emit Toggled(phase_);
    });
}

TFlashTimer* TFlashTimer::For(QWidget* control) {
    if (control == nullptr) return nullptr;
    QWidget* window = control->window();
    if (auto* clock = window->findChild<TFlashTimer*>(QStringLiteral("tervaneFlashTimer"),
                                                      Qt::FindDirectChildrenOnly))
        return clock;
    return new TFlashTimer(window);  // owned by the window
}

void TFlashTimer::Detach() {
    // The guard keeps a surplus call from making the count negative. The last user leaving stops
    // the timer and restores phase true without emitting Toggled.
    if (users_ > 0 && --users_ == 0) {
        timer_.stop();
        phase_ = true;
    }
}

// ---- colour button ----

namespace {
// Installed once at start-up or by a test fixture; read on the GUI thread only.
ColorDialogHandler& TheColorDialogHandler() {
    static ColorDialogHandler handler;
    return handler;
}
}  // namespace

void SetColorDialogHandler(ColorDialogHandler handler) {
    TheColorDialogHandler() = std::move(handler);
}

QColor ShowColorDialog(const QColor& initial, QWidget* parent) {
    if (const ColorDialogHandler& handler = TheColorDialogHandler())
        return handler(initial, parent);
    return QColorDialog::getColor(initial, parent);
}

TColorButton::TColorButton(QWidget* parent) : QPushButton(parent) {
    setMinimumSize(40, 22);
    connect(this, &QPushButton::clicked, this, &TColorButton::Choose);
}

void TColorButton::SetColor(TColor color) {
    if (color == color_) return;
    color_ = color;
    update();
    emit ColorChanged(color_);
}

void TColorButton::Choose() {
    const QColor chosen = ShowColorDialog(ColorFromTColor(color_), this);
    // A cancelled dialog must not reach the conversion, which would turn the invalid colour into
    // kClNone.
    if (chosen.isValid()) SetColor(TColorFromColor(chosen));
}

void TColorButton::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    QPainter painter(this);
    const QRect swatch = rect().adjusted(5, 5, -5, -5);
    painter.setPen(palette().color(QPalette::ButtonText));
    const QColor color = ColorFromTColor(color_);
    painter.setBrush(color.isValid() ? QBrush(color) : QBrush(Qt::NoBrush));
    painter.drawRect(swatch);
}

}  // namespace tervane
