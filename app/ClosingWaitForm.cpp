/*
 * Builds a fixed-size borderless notice with two centred lines of text and moves it over its
 * owner's window whenever it is shown.
 */
#include "app/ClosingWaitForm.h"

#include <QFrame>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

#include "platform/Translate.h"

namespace tervane {

TfrmClosingWait::TfrmClosingWait(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      CaptionLabel(new QLabel(Tr("Closing application..."), this)),
      WaitLabel(new QLabel(Tr("Please wait..."), this)) {
    setObjectName(QStringLiteral("frmClosingWait"));
    setFixedSize(274, 53);
    auto* box = new QFrame(this);
    box->setFrameShape(QFrame::Box);
    // Copies the widget's size, so the fixed size must be set before this. The frame never needs
    // to follow a resize.
    box->setGeometry(rect());
    QFont bold = CaptionLabel->font();
    bold.setBold(true);
    CaptionLabel->setFont(bold);
    CaptionLabel->setAlignment(Qt::AlignCenter);
    WaitLabel->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);
    // Adding the labels to the frame's layout makes the frame their parent instead of the form.
    layout->addWidget(CaptionLabel);
    layout->addWidget(WaitLabel);
}

void TfrmClosingWait::showEvent(QShowEvent* event) {
    // Centred on its owner.
    if (const QWidget* owner = parentWidget(); owner != nullptr && owner->isVisible())
        move(owner->frameGeometry().center() - rect().center());
    QWidget::showEvent(event);
}

}  // namespace tervane
