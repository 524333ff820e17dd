#pragma once

#include <QWidget>

namespace tervane {

// The visual panel editor and viewer on the current-values page.
class TVisualFrame : public QWidget {
    Q_OBJECT
  public:
    explicit TVisualFrame(QWidget* parent = nullptr);

    virtual void SetEditMode(bool editMode);
    virtual void ArrangeToolbars();
    virtual void SetShown(bool shown);
};

}  // namespace tervane
