/*
 * Lets the base class fill the option from the model, then replaces the highlighted text colour of
 * selected cells alone.
 */
#include "views/SelectedTextDelegate.h"

#include <QColor>

namespace tervane {

void TSelectedTextDelegate::initStyleOption(QStyleOptionViewItem* option,
                                            const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (!(option->state & QStyle::State_Selected)) return;
    static const QColor kSelectedText(0xF7, 0xFF, 0xFF);
    const QVariant flag = index.data(Qt::ForegroundRole);
    const QColor colour = flag.canConvert<QColor>() ? flag.value<QColor>() : kSelectedText;
    // Both groups are set, so the text looks the same with and without the focus.
    option->palette.setColor(QPalette::Active, QPalette::HighlightedText, colour);
    option->palette.setColor(QPalette::Inactive, QPalette::HighlightedText, colour);
}

}  // namespace tervane
