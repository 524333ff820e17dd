/*
 * Builds a fixed-size notice of two centred lines, the first in bold, for the time the program is
 * shutting down.
 */
#include "core/ClosingWaitForm.h"

#include <QLabel>
#include <QVBoxLayout>

#include "platform/Translate.h"

namespace tervane {

TfrmClosingWait::TfrmClosingWait(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    // Having no frame, the window offers no close button; whoever shows it also has to take it
    // down.
    setObjectName(QStringLiteral("frmClosingWait"));
    setFixedSize(274, 53);
    auto* caption = new QLabel(Tr("Closing application..."), this);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    caption->setAlignment(Qt::AlignCenter);
    auto* wait = new QLabel(Tr("Please wait..."), this);
    wait->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addWidget(wait);
}

}  // namespace tervane
