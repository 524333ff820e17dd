#include "panels/Visual_Frame.h"

namespace tervane {

TVisualFrame::TVisualFrame(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("VisualFrame"));
}

void TVisualFrame::SetEditMode(bool) {}
void TVisualFrame::ArrangeToolbars() {}
void TVisualFrame::SetShown(bool) {}

}  // namespace tervane
