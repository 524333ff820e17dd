#include "config/DevConfFrame.h"

#include <QLabel>
#include <QVBoxLayout>

#include "platform/Translate.h"

namespace tervane {

TDevSetFr::TDevSetFr(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DevSetFr"));
}

void TDevSetFr::ApplyBTClick() {}
void TDevSetFr::RevertBTClick() {}
void TDevSetFr::settingsChanged(bool) {}
bool TDevSetFr::Modified() const {
    return false;
}

TdevConfigFr::TdevConfigFr(QWidget* parent) : QWidget(parent), DevSetFr(new TDevSetFr(this)) {
    setObjectName(QStringLiteral("devConfigFr"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DevSetFr);
}

void TdevConfigFr::Refresh() {}
void TdevConfigFr::RefreshTree() {}
void TdevConfigFr::SetMeasureLog(TMeasureLog*) {}

TDevConfFr::TDevConfFr(QWidget* parent)
    : QWidget(parent),
      RegistratorLabel(new QLabel(Tr("Data logger: NONE"), this)),
      devConfigFr(new TdevConfigFr(this)) {
    setObjectName(QStringLiteral("DevConfFr"));
    RegistratorLabel->setObjectName(QStringLiteral("RegistratorLabel"));
    RegistratorLabel->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(RegistratorLabel);
    layout->addWidget(devConfigFr, 1);
}

void TDevConfFr::Localize() {}
void TDevConfFr::SetParams(TMainDBParamsV4*) {}
void TDevConfFr::UpdateButtons() {}
void TDevConfFr::SetAdvancedMode(std::int32_t) {}

}  // namespace tervane
