/*
 * Declares a widget that shows one figure with its pen, fill, angle and rounding, and the
 * conversions between its enum values and their names. Owners set the properties and may hook the
 * two mouse callbacks; each setter triggers a repaint that builds the outline from the current
 * values.
 */
#pragma once

#include <QPainterPath>
#include <QString>
#include <QWidget>
#include <functional>

#include "panels/IndicatorWidgets.h"

namespace tervane {

// The drawn shapes' types, by the names the panel file stores.
enum TAdvShapeType : int {
    stRectangle = 0,
    stSquare,
    stRoundRect,
    stRoundSquare,
    stEllipse,
    stCircle,
    stLine,
    stTriangle,
    stStar,
};
enum TPenStyle : int {
    psSolid = 0,
    psDash,
    psDot,
    psDashDot,
    psDashDotDot,
    psClear,
    psInsideFrame,
};

QString AdvShapeTypeName(int type);
int AdvShapeTypeFromName(const QString& name);  // -1 unknown
QString PenStyleName(int style);
int PenStyleFromName(const QString& name);  // -1 unknown

// A shape drawn with antialiasing, rotated about its centre.
class TAdvShape : public QWidget {
    Q_OBJECT
  public:
    explicit TAdvShape(QWidget* parent = nullptr);

    // Either callback may stay empty; it is tested before the call and receives this widget.
    std::function<void(QWidget*)> OnMouseEnter;
    std::function<void(QWidget*)> OnMouseLeave;

    TAdvShapeType ShapeType() const { return type_; }
    void SetShapeType(TAdvShapeType type);
    TPenStyle PenStyle() const { return penStyle_; }
    void SetPenStyle(TPenStyle style);
    int PenWidth() const { return penWidth_; }
    void SetPenWidth(int width);
    TColor PenColor() const { return penColor_; }
    void SetPenColor(TColor color);
    // kClNone: not filled.
    TColor FillColor() const { return fillColor_; }
    void SetFillColor(TColor color);
    // Lower colour of a vertical gradient that starts with FillColor at the top; kClNone gives a
    // flat fill, and without a valid FillColor it has no effect.
    TColor FillColor2() const { return fillColor2_; }
    void SetFillColor2(TColor color);
    double Angle() const { return angle_; }
    // Degrees, counter-clockwise; a value that is not finite is stored as 0.
    void SetAngle(double degrees);
    int Rounding() const { return rounding_; }
    void SetRounding(int rounding);

    // The outline in widget coordinates, rotation applied.
    QPainterPath OutlinePath() const;

  protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    TAdvShapeType type_ = stRectangle;
    TPenStyle penStyle_ = psSolid;
    int penWidth_ = 1;
    TColor penColor_ = kClBlack;
    TColor fillColor_ = kClWhite;
    TColor fillColor2_ = kClNone;
    double angle_ = 0;
    // Corner diameter, not radius: 10 gives corners of radius 5. Used by the two rounded types
    // only.
    int rounding_ = 10;
};

}  // namespace tervane
