/*
 * Paints the program's icons with QPainter instead of loading image files. Each picture is
 * described once on a fixed grid, 64 units wide for the main icon and 16 for the page icons, and
 * the painter is scaled so that the same drawing fills a pixmap of the asked size. The public
 * functions repeat the drawing at several sizes and collect the results in one QIcon. Pixmaps need
 * a running QGuiApplication, so neither function may be called before it exists.
 */
#include "app/AppIcon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace tervane {
namespace {

QPixmap MainPixmap(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Pen widths scale with the grid: at size 32 the factor is 0.5 and the 4-unit needle is 2
    // pixels wide.
    p.scale(size / 64.0, size / 64.0);
    QLinearGradient face(0, 0, 0, 64);
    face.setColorAt(0, QColor(0x4a, 0x7d, 0xb8));
    face.setColorAt(1, QColor(0x10, 0x2a, 0x4c));
    p.setPen(QPen(QColor(0x0a, 0x1c, 0x33), 2));
    p.setBrush(face);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);
    // A gauge dial with its needle over a trend line.
    p.setPen(QPen(QColor(255, 255, 255, 200), 4, Qt::SolidLine, Qt::RoundCap));
    // Qt takes arc angles in sixteenths of a degree, counter-clockwise from three o'clock, so this
    // runs from 30 to 150 degrees over the top. Its centre is (32, 34), where the needle starts.
    p.drawArc(QRectF(12, 14, 40, 40), 30 * 16, 120 * 16);
    p.setPen(QPen(QColor(0xff, 0xc8, 0x3d), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(32, 34), QPointF(44, 20));
    QPainterPath trend;
    trend.moveTo(8, 50);
    trend.lineTo(20, 44);
    trend.lineTo(30, 48);
    trend.lineTo(42, 38);
    trend.lineTo(56, 42);
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Without this the open path would be filled with the gradient still set as the brush.
    p.setBrush(Qt::NoBrush);
    p.drawPath(trend);
    return pixmap;
}

QPixmap PagePixmap(int page, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 16.0, size / 16.0);
    const QColor ink(0x1d, 0x4f, 0x8a);
    switch (page) {
        case 0: {  // a trend on a screen
            p.setPen(QPen(ink, 1));
            p.setBrush(QColor(0xe8, 0xf0, 0xfa));
            // The half-unit offsets put a 1-unit pen exactly on whole pixels at size 16, which
            // keeps the edges sharp.
            p.drawRect(QRectF(1.5, 2.5, 13, 10));
            QPainterPath trend;
            trend.moveTo(3, 10);
            trend.lineTo(6, 7);
            trend.lineTo(8.5, 9);
            trend.lineTo(13, 4.5);
            p.setPen(QPen(QColor(0xd0, 0x6a, 0x00), 1.6));
            p.setBrush(Qt::NoBrush);
            p.drawPath(trend);
            p.setPen(QPen(ink, 1.4));
            p.drawLine(QPointF(5, 14.5), QPointF(11, 14.5));
            break;
        }
        case 1: {  // a sheet with rows
            p.setPen(QPen(ink, 1));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(2.5, 1.5, 11, 13));
            p.setPen(QPen(ink, 1));
            // Draws four rows, at 4.5, 7, 9.5 and 12.
            for (double y = 4.5; y < 13; y += 2.5) p.drawLine(QPointF(4.5, y), QPointF(11.5, y));
            break;
        }
        case 2: {  // a gear
            p.translate(8, 8);
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            // Eight turns of 45 degrees make a full circle. Each tooth reaches inward to 3.8
            // units, so the disc of radius 5 drawn next covers its inner end.
            for (int i = 0; i < 8; ++i) {
                p.drawRect(QRectF(-1.3, -7.2, 2.6, 3.4));
                p.rotate(45);
            }
            p.drawEllipse(QPointF(0, 0), 5, 5);
            p.setBrush(Qt::white);
            p.drawEllipse(QPointF(0, 0), 2, 2);
            break;
        }
        // Page 3 and every number outside 0 to 2 get this picture.
        default: {  // "i" in a circle
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            p.drawEllipse(QRectF(1, 1, 14, 14));
            p.setBrush(Qt::white);
            p.drawEllipse(QPointF(8, 4.6), 1.3, 1.3);
            p.drawRoundedRect(QRectF(6.9, 6.8, 2.2, 6.2), 0.8, 0.8);
            break;
        }
    }
    return pixmap;
}

}  // namespace

QIcon MainIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128}) icon.addPixmap(MainPixmap(size));
    return icon;
}

QIcon PageIcon(int page) {
    QIcon icon;
    for (int size : {16, 24, 32}) icon.addPixmap(PagePixmap(page, size));
    return icon;
}

}  // namespace tervane
