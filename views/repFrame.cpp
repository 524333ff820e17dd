#include "views/repFrame.h"

#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/Translate.h"

namespace tervane {

TReportFrame::TReportFrame(QWidget* parent)
    : QWidget(parent),
      ShowDataPageControl(new QTabWidget(this)),
      ShowTableSheet(new QWidget(ShowDataPageControl)),
      ShowGraphSheet(new QWidget(ShowDataPageControl)) {
    setObjectName(QStringLiteral("ReportFrame"));
    ShowDataPageControl->setObjectName(QStringLiteral("ShowDataPageControl"));
    ShowTableSheet->setObjectName(QStringLiteral("ShowTableSheet"));
    ShowGraphSheet->setObjectName(QStringLiteral("ShowGraphSheet"));
    ShowDataPageControl->addTab(ShowTableSheet, Tr("Table"));
    ShowDataPageControl->addTab(ShowGraphSheet, Tr("Graph"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ShowDataPageControl);
}

void TReportFrame::Localize() {}
void TReportFrame::SetMainDB(TMainDBParamsV4*) {}
void TReportFrame::SetReportThread(TReportThr*) {}
void TReportFrame::RefreshChannelList() {}
void TReportFrame::RefreshGroupTree() {}
void TReportFrame::HandleReportProgress(std::intptr_t, std::intptr_t) {}

}  // namespace tervane
