#include "config/groupConfigFrame.h"

namespace tervane {

TgroupConfigFr::TgroupConfigFr(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("groupConfigFr"));
}

void TgroupConfigFr::SetParams(TMainDBParamsV4*) {}
void TgroupConfigFr::RefreshAll() {}
void TgroupConfigFr::RefreshTree() {}

}  // namespace tervane
