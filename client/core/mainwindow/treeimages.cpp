/*
 * Paints the small icons of two trees in code, without image files. TreeNavImage and
 * ProjectTreeImage both start from a transparent pixmap, choose a shape by image number and return
 * the result as an icon. drawProject is shared, so a project looks the same in both. Nothing is
 * cached: each call paints anew. QPixmap needs a running GUI application, so neither function may
 * be called before that exists.
 */
#include "veltrane/core/mainwindow/treeimages.h"

#include <QPainter>
#include <QPixmap>

namespace veltrane::core {

namespace {

QPixmap blank() {
    QPixmap pm(kTreeImageSize, kTreeImageSize);
    // A new QPixmap has undefined content, so it must be filled before painting.
    pm.fill(Qt::transparent);
    return pm;
}

// A blue rounded square with an arch: the project of the navigation tree and of the project tree.
void drawProject(QPainter& p) {
    p.setBrush(QColor(0x2f, 0x7d, 0xc4));
    p.setPen(Qt::NoPen);
    // Drawn without a pen, so the square has no outline; the white pen set next is for the arch
    // only.
    p.drawRoundedRect(QRectF(1, 1, 14, 14), 3, 3);
    p.setPen(QPen(Qt::white, 1.6));
    p.drawLine(QPointF(4.5, 11.5), QPointF(4.5, 5));
    p.drawLine(QPointF(4.5, 5), QPointF(11.5, 5));
    p.drawLine(QPointF(11.5, 5), QPointF(11.5, 11.5));
}

}  // namespace

QIcon TreeNavImage(int image) {
    QPixmap pm = blank();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (image) {
        case 0:
        case 5:
            // Images 0 and 5 share one shape and differ only in the shade of the fill.
            p.setBrush(image == 0 ? QColor(0xe8, 0xb0, 0x3c) : QColor(0xf3, 0xc9, 0x5b));
            p.setPen(QColor(0x9a, 0x6b, 0x10));
            p.drawRoundedRect(QRectF(1.5, 4.5, 13, 9), 1.5, 1.5);
            p.drawRect(QRectF(1.5, 3, 5, 2));
            break;
        case 1:
            drawProject(p);
            break;
        // Every other number, negative ones included, gets a dot: green for 2, blue for the rest.
        // An unknown number therefore still gives a visible icon.
        default:
            p.setBrush(image == 2 ? QColor(0x2f, 0x9e, 0x5a) : QColor(0x5b, 0x8d, 0xc8));
            p.setPen(Qt::NoPen);
            p.drawEllipse(QRectF(4, 4, 8, 8));
            break;
    }
    // Painting must be finished before the pixmap is handed to the icon.
    p.end();
    return QIcon(pm);
}

QIcon ProjectTreeImage(int image) {
    // Unlike TreeNavImage, an unknown number gives an empty icon. This check is also why the
    // switch needs no default.
    if (image < 0 || image > 2) return QIcon();
    QPixmap pm = blank();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (image) {
        case 0: {
            // a company: an office block with its windows
            p.setBrush(QColor(0x6b, 0x7b, 0x8c));
            p.setPen(QColor(0x3e, 0x4a, 0x56));
            p.drawRect(QRectF(2.5, 1.5, 11, 13));
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xf4, 0xe3, 0x9a));
            // Nine windows of 2 by 2, set 3 apart: left edges at 4, 7 and 10, top edges at 3, 6
            // and 9. The last row ends at 11, just above the door that starts at 12.
            for (int row = 0; row < 3; ++row)
                for (int col = 0; col < 3; ++col) p.drawRect(QRectF(4 + col * 3, 3 + row * 3, 2, 2));
            p.setBrush(QColor(0x3e, 0x4a, 0x56));
            p.drawRect(QRectF(7, 12, 2, 3));
            break;
        }
        case 1:
            drawProject(p);
            break;
        case 2:
            // a unit work: a green sheet of the project with its lines
            p.setBrush(QColor(0x2f, 0x9e, 0x5a));
            p.setPen(Qt::NoPen);
            p.drawRoundedRect(QRectF(3, 1.5, 10, 13), 1.5, 1.5);
            p.setPen(QPen(Qt::white, 1.2));
            // Gives three lines, at heights 5, 8 and 11.
            for (int y = 5; y <= 11; y += 3) p.drawLine(QPointF(5.5, y), QPointF(10.5, y));
            break;
    }
    p.end();
    return QIcon(pm);
}

}  // namespace veltrane::core
