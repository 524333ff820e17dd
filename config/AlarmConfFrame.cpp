#include "config/AlarmConfFrame.h"

namespace tervane {

TAlarmConfFr::TAlarmConfFr(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AlarmConfFr"));
}

void TAlarmConfFr::Localize() {}
void TAlarmConfFr::SetParams(TMainDBParamsV4*) {}
void TAlarmConfFr::SetAdvancedMode(bool) {}
void TAlarmConfFr::RefreshList() {}

}  // namespace tervane
