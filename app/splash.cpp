/*
 * Draws a frameless start window: gradient, grid, curve and title are painted by hand, the smaller
 * texts are child labels on top. The constructor places the labels and centres the window,
 * showEvent fills in the version, and paintEvent redraws the background whenever Qt asks. Label
 * positions and most painted coordinates are absolute within 550 by 390 pixels, so a change of
 * size means revising both.
 */
#include "app/splash.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <cmath>

#include "core/common/commonClass.h"
#include "core/common/versionInfo.h"
#include "platform/Translate.h"

namespace tervane {
namespace {
// Pixel sizes: the picture does not scale with the desktop's font size.
QFont PixelFont(const QFont& base, int pixels, bool bold) {
    QFont font = base;
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}
}  // namespace

TSplashScreenForm::TSplashScreenForm(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      VerLabel(new QLabel(this)),
      VerLabelShadow(new QLabel(this)),
      ProductLabel(new QLabel(Tr("Vizualization Software"), this)),
      NoticeLabel(new QLabel(this)) {
    setObjectName(QStringLiteral("SplashScreenForm"));
    setFixedSize(550, 390);
    VerLabel->setObjectName(QStringLiteral("VerLabel"));
    VerLabelShadow->setObjectName(QStringLiteral("VerLabelShadow"));
    const QFont versionFont = PixelFont(font(), 16, true);
    for (QLabel* label : {VerLabelShadow, VerLabel}) {
        label->setFont(versionFont);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setGeometry(290, 18, 240, 24);
    }
    // The shadow lies one pixel right of and below the label, underneath it.
    VerLabelShadow->move(VerLabel->x() + 1, VerLabel->y() + 1);
    VerLabelShadow->setStyleSheet(QStringLiteral("color: #c9d8ea"));
    VerLabel->setStyleSheet(QStringLiteral("color: #10243f"));
    // The shadow was created after the label and would otherwise be stacked on top of it.
    VerLabel->raise();

    ProductLabel->setObjectName(QStringLiteral("ProductLabel"));
    ProductLabel->setStyleSheet(QStringLiteral("color: #e8f0fa"));
    ProductLabel->setFont(PixelFont(font(), 18, false));
    ProductLabel->setGeometry(40, 302, 470, 30);

    NoticeLabel->setObjectName(QStringLiteral("NoticeLabel"));
    NoticeLabel->setStyleSheet(QStringLiteral("color: #e8f0fa"));
    NoticeLabel->setFont(PixelFont(font(), 12, false));
    NoticeLabel->setGeometry(40, 350, 470, 20);
    NoticeLabel->hide();

    // On a 1920 by 1080 screen at the origin the centres are (959, 539) and (274, 194), so the
    // window goes to (685, 345). Without a screen it keeps its default position.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

// Both labels get the same string, so the shadow cannot differ from the text.
void TSplashScreenForm::showEvent(QShowEvent* event) {
    const QString version = QStringLiteral("v") + FullVersionText();
    VerLabel->setText(version);
    VerLabelShadow->setText(version);
    QWidget::showEvent(event);
}

// Paints from back to front, so the order of the steps decides what covers what: the title has to
// come after the curve, which can run through its box.
void TSplashScreenForm::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height());
    sky.setColorAt(0, QColor(0xe8, 0xf0, 0xfa));
    sky.setColorAt(0.55, QColor(0x4a, 0x7d, 0xb8));
    sky.setColorAt(1, QColor(0x10, 0x2a, 0x4c));
    p.fillRect(rect(), sky);
    // A trend line over a faint grid: what the program is about.
    p.setPen(QPen(QColor(255, 255, 255, 40), 1));
    for (int x = 0; x < width(); x += 25) p.drawLine(x, 110, x, 270);
    for (int y = 110; y <= 270; y += 20) p.drawLine(0, y, width(), y);
    QPainterPath trend;
    // At x = 0 the sine is 0, so the first segment goes from 200 up to 190. From there the curve
    // stays between 140 and 240, inside the grid's 110 to 270.
    trend.moveTo(0, 200);
    for (int x = 0; x <= width(); x += 5)
        trend.lineTo(x, 190 - 50 * std::sin(x / 60.0) * std::cos(x / 170.0));
    p.setPen(QPen(QColor(0xff, 0xc8, 0x3d), 3));
    p.drawPath(trend);
    p.setFont(PixelFont(font(), 34, true));
    p.setPen(Qt::white);
    p.drawText(QRect(40, 240, width() - 80, 60), Qt::AlignLeft | Qt::AlignVCenter, Tr(kAppTitle));
    p.setPen(QPen(QColor(0x10, 0x24, 0x3f), 2));
    p.setBrush(Qt::NoBrush);
    // A 2-pixel pen straddles its line, so the rectangle lies one pixel inside; on the window's
    // edge half the frame would be cut off.
    p.drawRect(rect().adjusted(1, 1, -1, -1));
}

}  // namespace tervane
