#pragma once

#include <QString>
#include <cstdint>

#include "panels/PanelFile.h"

class QMenu;
class QWidget;

namespace tervane {

struct TCommPropsR;
class TcurrMeasList;

// What the panel objects do with the indicator controls of each kind: one
// place that knows the control classes, so the objects, the file and the
// live values stay free of per-class code.

// The control of an indicator kind on the parent; nullptr for other kinds.
QWidget* CreateIndicatorControl(int kind, QWidget* parent);
// Kinds 1 to 10: the analog controls (value, limits, range, sectors,
// minimum/maximum memory, name, unit and value format).
bool IsAnalogControl(const QWidget* control);
bool IsTimeDisplayControl(const QWidget* control);
bool IsLedControl(const QWidget* control);

// The analog part of the common properties (an empty analog control's for
// other controls), and the name and value every kind has.
void ReadControlProps(const QWidget* control, TCommPropsR& props);
void WriteControlProps(const TCommPropsR& props, QWidget* control);
void SetControlPopupMenu(QWidget* control, QMenu* menu);
QMenu* ControlPopupMenu(const QWidget* control);

// The signal name (analog), hint (time display) or LED name.
QString ControlName(const QWidget* control);
// Binding: name and unit; an empty format leaves the control's.
void SetControlChannel(QWidget* control, const QString& name, const QString& unit,
                       const QString& valueFormat);
// The LED's conditions read this channel's row of the rows.
void SetLedValueSource(QWidget* control, TcurrMeasList* rows, std::int32_t channel);
void AdjustLedSize(QWidget* control);

// Scale of an analog control: value range, limits and sector borders k and
// 1000 - k.
void SetControlScale(QWidget* control, float from, float to, float lower, float upper, int k);
// Analog: the value; time display: its source value; LED: its conditions.
void ShowControlValue(QWidget* control, double value, bool restartMinMax);
void ResetControlMinMax(QWidget* control);

// The Settings children of an indicator's kind, in writer order.
void WriteIndicatorControl(const QWidget* control, int kind, double limitSectorPercent,
                           TPanelObjRec& rec);
// The same back; a bad value stops the reading of this control silently.
void ReadIndicatorControl(const TPanelObjRec& rec, QWidget* control, int kind,
                          double& limitSectorPercent);

// Labels and shapes.
QWidget* CreateShapeControl(int kind, QWidget* parent);
bool IsAdvShape(const QWidget* control);
void WriteShapeControl(const QWidget* control, int kind, TPanelObjRec& rec);
void ReadShapeControl(const TPanelObjRec& rec, QWidget* control, int kind);
// The drawn shape type by the editor's tool: 0 rectangle, 1 rounded
// rectangle, 2 circle, 3 ellipse, 4 triangle, 5 star.
void SetShapeToolType(QWidget* control, int tool);
int ShapeToolType(const QWidget* control);

}  // namespace tervane
