#pragma once

#include "app/LogicThr_TCPclient.h"
#include "platform/GuiDispatcher.h"

namespace tervane {

class TMainForm;
class TserverPathForm;
class TUnitsInstallForm;

// The logic thread's view of the real windows.
class TAppLogicUi : public TLogicUi {
  public:
    TAppLogicUi(TMainForm& mainForm, TserverPathForm& serverForm)
        : mainForm_(mainForm), serverForm_(serverForm) {}
    void SendToMain(unsigned msg, std::intptr_t wParam, std::intptr_t lParam) override;
    bool AskServerAddress(QString& address) override;
    void EndGuiLoop(int exitCode) override;

  private:
    TMainForm& mainForm_;
    TserverPathForm& serverForm_;
};

// The real objects the logic thread makes.
TLogicParts MakeLogicParts(TMainForm* mainForm, TUnitsInstallForm* wizard);

}  // namespace tervane
