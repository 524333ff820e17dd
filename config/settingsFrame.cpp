#include "config/settingsFrame.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tervane {

TsettingsFr::TsettingsFr(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SettingsFr"));
}

void TsettingsFr::BuildRows() {}
void TsettingsFr::UpdateButtons() {}
void TsettingsFr::SetParams(TMainDBParamsV4*) {}
void TsettingsFr::Reload() {}
void TsettingsFr::SetAdvancedMode(bool) {}
void TsettingsFr::ApplyBTClick() {}
void TsettingsFr::revertBTClick() {}
bool TsettingsFr::GridModified() const {
    return false;
}
void TsettingsFr::SetGridModified(bool) {}

TInfoFr::TInfoFr(QWidget* parent) : QWidget(parent), firmName(new QLabel(this)) {
    setObjectName(QStringLiteral("InfoFr"));
    firmName->setObjectName(QStringLiteral("firmName"));
    firmName->setTextFormat(Qt::PlainText);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(firmName);
    layout->addStretch(1);
}

void TInfoFr::FillAboutInfo() {}

}  // namespace tervane
