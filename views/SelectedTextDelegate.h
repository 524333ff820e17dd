#pragma once

#include <QStyledItemDelegate>

namespace tervane {

// Draws a selected row's text in the model's flag colour, or in the light
// selection text colour (#F7FFFF) when the cell has none.
class TSelectedTextDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

}  // namespace tervane
