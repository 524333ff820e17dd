/*
 * Builds and paints a frameless splash window of fixed size. The constructor lays out the labels
 * and centres the window, showEvent fills in the version text, and paintEvent draws the
 * background, trend line, title and border beneath the child labels. The drawing uses fixed
 * coordinates that suit the 550 by 390 size, so a change of size means revising them too.
 */
#include "core/splash.h"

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

TSplashScreenForm::TSplashScreenForm(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      VerLabel(new QLabel(this)),
      VerLabelShadow(new QLabel(this)) {
    setObjectName(QStringLiteral("SplashScreenForm"));
    setFixedSize(550, 390);
    QFont versionFont = font();
    versionFont.setPointSize(12);
    versionFont.setBold(true);
    for (QLabel* label : {VerLabelShadow, VerLabel}) {
        label->setFont(versionFont);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setGeometry(300, 20, 230, 24);
    }
    VerLabelShadow->move(VerLabel->x() + 1, VerLabel->y() + 1);
    VerLabelShadow->setStyleSheet(QStringLiteral("color: #9fb4cf"));
    VerLabel->setStyleSheet(QStringLiteral("color: #10243f"));
    auto* product = new QLabel(Tr("Vizualization Software"), this);
    product->setObjectName(QStringLiteral("ProductLabel"));
    product->setStyleSheet(QStringLiteral("color: white"));
    QFont productFont = font();
    productFont.setPointSize(14);
    product->setFont(productFont);
    product->setGeometry(40, 300, 470, 30);
    auto* notice = new QLabel(this);
    notice->hide();
    // Needs the fixed size set above, since rect() supplies half the window. On a 1920 by 1080
    // screen at the origin this gives (959, 539) - (274, 194) = (685, 345). With no screen the
    // position is left alone.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void TSplashScreenForm::showEvent(QShowEvent* event) {
    const QString version = QStringLiteral("v") + FullVersionText();
    VerLabel->setText(version);
    VerLabelShadow->setText(version);
    QWidget::showEvent(event);
}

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
    for (int x = 0; x < width(); x += 25) p.drawLine(x, 120, x, 280);
    for (int y = 120; y <= 280; y += 20) p.drawLine(0, y, width(), y);
    QPainterPath trend;
    trend.moveTo(0, 230);
    // The product of sine and cosine stays within -1 and 1, so the curve keeps between y 150 and
    // 250, inside the grid's 120 to 280. The divisors are doubles because integer division would
    // turn the curve into steps.
    for (int x = 0; x <= width(); x += 10)
        trend.lineTo(x, 200 - 50 * std::sin(x / 60.0) * std::cos(x / 170.0));
    p.setPen(QPen(QColor(0xff, 0xc8, 0x3d), 3));
    p.drawPath(trend);
    QFont titleFont = font();
    titleFont.setPointSize(26);
    titleFont.setBold(true);
    p.setFont(titleFont);
    p.setPen(Qt::white);
    p.drawText(QRect(40, 240, width() - 80, 60), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromLatin1(kAppTitle));
    p.setPen(QPen(QColor(0x10, 0x24, 0x3f), 2));
    // An outlined rectangle ends one pixel beyond its width and height, so the right and bottom
    // edges are drawn in by one.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace tervane
