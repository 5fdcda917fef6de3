#include "ProductPicture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace ProductPicture {

QPixmap Draw(int size) {
    QPixmap pixmap(size, size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size);
    sky.setColorAt(0, QColor(32, 78, 140));
    sky.setColorAt(1, QColor(120, 176, 222));
    p.fillRect(pixmap.rect(), sky);

    const double s = size / 512.0;
    p.scale(s, s);
    // A piston pipette above a drop of water.
    p.setPen(QPen(QColor(30, 30, 40), 4));
    p.setBrush(QColor(235, 238, 242));
    p.drawRoundedRect(QRectF(226, 40, 60, 36), 8, 8);      // plunger button
    p.drawRect(QRectF(246, 76, 20, 30));                   // plunger
    p.drawRoundedRect(QRectF(206, 106, 100, 170), 30, 30); // handle
    p.setBrush(QColor(200, 60, 60));
    p.drawRoundedRect(QRectF(220, 150, 72, 40), 6, 6); // volume display
    QPainterPath shaft;
    shaft.moveTo(226, 276);
    shaft.lineTo(286, 276);
    shaft.lineTo(266, 340);
    shaft.lineTo(246, 340);
    shaft.closeSubpath();
    p.setBrush(QColor(235, 238, 242));
    p.drawPath(shaft);
    QPainterPath tip;
    tip.moveTo(246, 340);
    tip.lineTo(266, 340);
    tip.lineTo(258, 392);
    tip.lineTo(254, 392);
    tip.closeSubpath();
    p.setBrush(QColor(250, 250, 210));
    p.drawPath(tip);
    QPainterPath drop;
    drop.moveTo(256, 404);
    drop.cubicTo(268, 422, 272, 430, 256, 440);
    drop.cubicTo(240, 430, 244, 422, 256, 404);
    p.setBrush(QColor(90, 170, 255));
    p.drawPath(drop);

    p.setPen(Qt::white);
    QFont font = p.font();
    font.setPixelSize(48);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(0, 440, 512, 64), Qt::AlignCenter, QStringLiteral("Volumetra"));
    return pixmap;
}

} // namespace ProductPicture
