/*
 * Builds the program's window icon and its toolbar run-state icons by painting shapes with
 * QPainter rather than loading image files. Each shape function draws in a 32-unit square. Drawn
 * paints that shape at 16, 24, 32 and 48 pixels, scaling the painter so the same coordinates fit
 * each size, and gathers the results into one QIcon. ToolbarImage picks a shape by its text key.
 */
#include "icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace tellaro {
namespace {

constexpr int kSize = 32;

// Draws one picture at a few sizes so that it stays sharp in menus, toolbars
// and title bars.
template <typename Draw>
QIcon Drawn(Draw draw) {
    QIcon icon;
    for (int size : {16, 24, 32, 48}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // The factor maps the 32-unit drawing onto this pixmap: at 16 pixels it is 0.5, so the
        // point (16, 16) lands on (8, 8).
        p.scale(size / double(kSize), size / double(kSize));
        draw(p);
        // Painting on the pixmap is finished before it is added, so the icon receives the complete
        // picture.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

void PowerSymbol(QPainter& p) {
    QPen pen(QColor(0x1b, 0x6e, 0xc2), 3.5, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.drawArc(QRectF(5, 6, 22, 22), 120 * 16, -240 * 16); // open at the top
    p.drawLine(QPointF(16, 3), QPointF(16, 15));
}

void PlayTriangle(QPainter& p) {
    QPainterPath path;
    path.moveTo(8, 4);
    path.lineTo(27, 16);
    path.lineTo(8, 28);
    // Closing the path joins (8, 28) back to (8, 4), so the right-pointing triangle's tip sits at
    // (27, 16), level with the centre.
    path.closeSubpath();
    p.setPen(QPen(QColor(0x1e, 0x7b, 0x34), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(0x34, 0xa8, 0x53));
    p.drawPath(path);
}

void StopSquare(QPainter& p) {
    p.setPen(QPen(QColor(0x9b, 0x1c, 0x1c), 1.5));
    p.setBrush(QColor(0xd9, 0x30, 0x25));
    p.drawRoundedRect(QRectF(6, 6, 20, 20), 2.5, 2.5);
}

// A coin with a T on it.
void Coin(QPainter& p) {
    p.setPen(QPen(QColor(0x8a, 0x6d, 0x1a), 2));
    p.setBrush(QColor(0xe8, 0xc3, 0x4a));
    p.drawEllipse(QRectF(2, 2, 28, 28));
    // The flat cap makes the strokes end exactly at their endpoints, so the crossbar spans x 10 to
    // 22, centred on the stem at x 16.
    p.setPen(QPen(QColor(0x6b, 0x53, 0x10), 3.5, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(10, 10), QPointF(22, 10));
    p.drawLine(QPointF(16, 10), QPointF(16, 24));
}

} // namespace

QIcon ProgramIcon() { return Drawn(Coin); }

QIcon ToolbarImage(const QString& key) {
    if (key == QLatin1String("StartSystem")) return Drawn(PowerSymbol);
    if (key == QLatin1String("Run")) return Drawn(PlayTriangle);
    if (key == QLatin1String("Halt")) return Drawn(StopSquare);
    // Any other key, an empty one included, gets a null icon.
    return {};
}

} // namespace tellaro
