#pragma once

#include <QWidget>
#include <cstdint>

class QTabWidget;

namespace tervane {

class TMainDBParamsV4;
class TReportThr;

// The reports page: a period and a group or channel in, a table or a graph out.
class TReportFrame : public QWidget {
    Q_OBJECT
  public:
    explicit TReportFrame(QWidget* parent = nullptr);

    virtual void Localize();
    virtual void SetMainDB(TMainDBParamsV4* mainDB);
    virtual void SetReportThread(TReportThr* reportThread);
    virtual void RefreshChannelList();
    virtual void RefreshGroupTree();
    virtual void HandleReportProgress(std::intptr_t wParam, std::intptr_t lParam);

    QTabWidget* ShowDataPageControl;
    QWidget* ShowTableSheet;  // "Table"
    QWidget* ShowGraphSheet;  // "Graph"
};

}  // namespace tervane
