/*
 * Draws single sheet cells with a QPainter, both on screen and for printing. paintCellContent goes
 * from back to front: fill, then check box, button or arrow, then text. The text's area comes from
 * cellTextRect and its wording and font from shownCell, so whatever else calls these two gets the
 * same result as the drawing. Borders are a separate step, paintCellBorders. Nothing is stored
 * between calls; the model is only read.
 */
#include "cell_painter.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <optional>

namespace veltrane::sheet {

// Converts points to pixels at a fixed 96 dpi, so 10 points become 13 pixels and 20 become 27
// whatever the device. The lower bound of 1 is there because Qt rejects a pixel size of 0.
QFont styleFont(const CellStyle& s) {
    QFont f;
    if (!s.font.isEmpty()) f.setFamily(s.font);
    f.setPixelSize(std::max(1, qRound(s.fontSize * 96.0 / 72.0)));
    f.setBold(s.bold());
    f.setItalic(s.italic());
    f.setUnderline(s.underline());
    return f;
}

// At most 22 wide and never more than half the cell, so narrow cells keep room for text. A cell
// 100 by 20 gives a button from x 78 to 99 and y 1 to 19.
QRectF buttonRect(const QRectF& r) {
    const double w = std::min(22.0, r.width() / 2);
    return QRectF(r.right() - w, r.top() + 1, w - 1, r.height() - 2);
}

// The side is 13 or whatever the cell leaves after a margin of 4. Only the horizontal bits count:
// left and right keep 3 from the edge, anything else is centred, and vertically the box is always
// in the middle.
QRectF checkRect(const QRectF& r, int align) {
    const double s = std::min({13.0, r.height() - 4, r.width() - 4});
    double x = r.center().x() - s / 2;
    if ((align & kAlignHMask) == kAlignLeft) x = r.left() + 3;
    else if ((align & kAlignHMask) == kAlignRight) x = r.right() - 3 - s;
    return QRectF(x, r.center().y() - s / 2, s, s);
}

namespace {
QRectF dropArrowRect(const QRectF& r) {
    const double w = std::min(14.0, r.width() / 3);
    return QRectF(r.right() - w, r.top(), w, r.height());
}
}  // namespace

QRectF cellTextRect(const SheetModel& m, int sheet, int col, int row, const QRectF& rect, bool printing, const QRectF* textArea) {
    // textArea may be null; otherwise it can only narrow the cell, never extend it.
    QRectF textRect = (textArea ? *textArea & rect : rect).adjusted(2, 1, -2, -1);
    const Cell* cell = m.cell(col, row, sheet);
    if (!cell || printing) return textRect;
    // Measured from the full cell, where the button is drawn, not from textArea. In a cell 100
    // wide the text ends at 76, two before the button at 78. The condition has to stay the same as
    // in paintCellContent, or text and button would overlap.
    if (cell->control == kControlButton && cell->extra) textRect.setRight(std::min(textRect.right(), buttonRect(rect).left() - 2));
    else if (cell->control == kControlDrop) textRect.setRight(std::min(textRect.right(), dropArrowRect(rect).left()));
    return textRect;
}

namespace {
// A figure's font: its style's, made smaller step by step (down to 70 % of its size) while it would not
// fit whole on one line; nothing when even the smallest does not fit.
std::optional<QFont> figureFont(const SheetModel& m, int sheet, int col, int row, const QString& text, const QRectF& textRect) {
    const Cell* cell = m.cell(col, row, sheet);
    QFont font = cell ? styleFont(m.styleAt(cell->style)) : QFont();
    // Only unwrapped numbers are shrunk. A missing cell also leaves here, so an empty result
    // further down implies that the cell exists; shownCell relies on that.
    if (text.isEmpty() || !cell || m.value(col, row, sheet).kind != ValueKind::Number || m.styleAt(cell->style).wrap()) return font;
    // styleFont sets a pixel size, for which pointSizeF returns -1, so sizes of styled cells are
    // handled in pixels.
    const double size = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize();
    // Seven tries, the largest fitting one wins. Rounding can repeat a size: 13 pixels give 13,
    // 12, 12, 11, 10, 10 and 9.
    for (int percent = 100; percent >= 70; percent -= 5) {
        QFont smaller = font;
        if (font.pointSizeF() > 0) smaller.setPointSizeF(size * percent / 100);
        else smaller.setPixelSize(std::max(1, static_cast<int>(std::lround(size * percent / 100))));
        if (QFontMetricsF(smaller).horizontalAdvance(text) <= textRect.width()) return smaller;
    }
    return std::nullopt;
}
}  // namespace

ShownCell shownCell(const SheetModel& m, int sheet, int col, int row, const QRectF& textRect) {
    const QString text = m.cellText(col, row, sheet);
    // a figure is shown whole (in a smaller font where that makes it fit) or not at all: cut at the
    // cell's edge it would read as another figure
    if (auto font = figureFont(m, sheet, col, row, text, textRect)) return {text, std::move(*font)};
    // No null check is needed: figureFont comes back empty only for an existing cell.
    const Cell* cell = m.cell(col, row, sheet);
    QFont font = styleFont(m.styleAt(cell->style));
    const double hash = QFontMetricsF(font).horizontalAdvance(QLatin1Char('#'));
    // Fills the width with whole # signs in the unshrunk font, and shows at least one: a width of
    // 50 with signs 7 wide gives seven.
    return {QString(std::max(1, static_cast<int>(std::floor(textRect.width() / hash))), QLatin1Char('#')), std::move(font)};
}

void paintCellContent(QPainter& p, const SheetModel& m, int sheet, int col, int row, const QRectF& rect, bool printing,
                      const QRectF* textArea) {
    const Cell* cell = m.cell(col, row, sheet);
    if (!cell) return;
    const CellStyle& st = m.styleAt(cell->style);
    if (qAlpha(st.backColor) > 0) p.fillRect(rect, QColor::fromRgba(st.backColor));
    // Placed after the fill, so a cell excluded from printing still prints its background.
    if (printing && cell->noPrint) return;

    // The value appears as the tick, with anything but 0 counting as set, so no text follows.
    // Unlike button and arrow, the box is printed too.
    if (cell->control == kControlCheck) {
        QRectF box = checkRect(rect, st.align);
        p.save();
        p.setPen(QPen(QColor(80, 80, 80), 1));
        p.setBrush(Qt::white);
        p.drawRect(box);
        if (m.cellNumber(col, row, sheet) != 0) {
            QPainterPath tick;
            tick.moveTo(box.left() + box.width() * 0.2, box.top() + box.height() * 0.55);
            tick.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.78);
            tick.lineTo(box.left() + box.width() * 0.82, box.top() + box.height() * 0.25);
            p.setPen(QPen(QColor(20, 20, 20), 2));
            p.setBrush(Qt::NoBrush);
            p.drawPath(tick);
        }
        p.restore();
        return;
    }
    if (cell->control == kControlButton && cell->extra && !printing) {
        QRectF b = buttonRect(rect);
        p.save();
        p.setPen(QColor(120, 120, 120));
        p.setBrush(QColor(236, 236, 236));
        p.drawRect(b);
        QFont f = styleFont(CellStyle());
        // The caption follows the button's height within 8 to 12 pixels, not the cell's own font:
        // a height of 18 gives 10.
        f.setPixelSize(std::max(8, std::min(12, int(b.height() * 0.6))));
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(b, Qt::AlignCenter, cell->extra->buttonCaption);
        p.restore();
    } else if (cell->control == kControlDrop && !printing) {
        const QRectF a = dropArrowRect(rect);
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(90, 90, 90));
        QPointF c = a.center();
        QPolygonF tri;
        tri << QPointF(c.x() - 3.5, c.y() - 2) << QPointF(c.x() + 3.5, c.y() - 2) << QPointF(c.x(), c.y() + 2.5);
        p.drawPolygon(tri);
        p.restore();
    }

    const QRectF textRect = cellTextRect(m, sheet, col, row, rect, printing, textArea);
    const ShownCell shown = shownCell(m, sheet, col, row, textRect);
    const QString& text = shown.text;
    if (text.isEmpty() || textRect.width() <= 0) return;
    // The type is taken from the value and not from the shown text, so a number replaced by #
    // signs is still aligned as a number.
    const Value v = m.value(col, row, sheet);
    int h = st.align & kAlignHMask;
    int va = st.align & kAlignVMask;
    Qt::Alignment a;
    if (h == kAlignCenter) a |= Qt::AlignHCenter;
    else if (h == kAlignRight) a |= Qt::AlignRight;
    else if (h == kAlignLeft) a |= Qt::AlignLeft;
    else a |= v.kind == ValueKind::Number ? Qt::AlignRight : Qt::AlignLeft;
    if (va == kAlignTop) a |= Qt::AlignTop;
    else if (va == kAlignBottom) a |= Qt::AlignBottom;
    else a |= Qt::AlignVCenter;

    p.save();
    // Has to precede the boundingRect call below, which measures with the painter's font.
    p.setFont(shown.font);
    // Forces full opacity, so a colour stored without alpha stays visible.
    p.setPen(v.kind == ValueKind::Error ? QColor(200, 0, 0) : QColor::fromRgba(st.textColor | 0xFF000000));
    // Intersecting keeps a clip the caller has set; restore brings that one back.
    p.setClipRect(rect, Qt::IntersectClip);
    QTextOption opt(a);
    opt.setWrapMode(st.wrap() ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    // A text of several lines (wrapped, or typed with line breaks) taller than its cell starts at the
    // cell's top, and only the lines that fit whole are drawn: centred it would lose its first line's
    // upper half, read first, and its last line's lower half.
    if ((st.wrap() || text.contains(QLatin1Char('\n'))) && p.boundingRect(textRect, text, opt).height() > textRect.height()) {
        opt.setAlignment((a & Qt::AlignHorizontal_Mask) | Qt::AlignTop);
        const QFontMetricsF metrics(shown.font);
        // With a height of 40, no leading and a line spacing of 15, two lines fit and the clip
        // ends 30 below the top. At least one line is kept even if it is taller than the area; the
        // clip then stops at the cell's edge.
        const double lines = std::max(1.0, std::floor((textRect.height() - metrics.leading()) / metrics.lineSpacing()));
        const double bottom = textRect.top() + metrics.leading() + lines * metrics.lineSpacing();
        p.setClipRect(QRectF(rect.left(), rect.top(), rect.width(), std::min(rect.bottom(), bottom) - rect.top()), Qt::IntersectClip);
    }
    p.drawText(textRect, text, opt);
    p.restore();
}

// Lines run along the cell's edge itself, so half of each pen's width falls outside r. The
// painter's pen is left changed on return.
void paintCellBorders(QPainter& p, const CellStyle& st, const QRectF& r) {
    for (int side = 0; side < 4; ++side) {
        const int b = st.border[side];
        if (!b) continue;
        QPen pen(QColor::fromRgba(st.borderColor | 0xFF000000));
        // Ends lines exactly at the corners; Qt's default square cap would extend them by half the
        // pen width.
        pen.setCapStyle(Qt::FlatCap);
        switch (b) {
            case kBorderMedium:
                pen.setWidthF(1.5);
                break;
            case kBorderThick:
                pen.setWidthF(2.5);
                break;
            case kBorderDashed:
                pen.setStyle(Qt::DashLine);
                break;
            case kBorderDotted:
                pen.setStyle(Qt::DotLine);
                break;
            // Thin borders and unknown style values both end up here.
            default:
                pen.setWidthF(0.8);
                break;
        }
        p.setPen(pen);
        switch (side) {
            case kBorderLeft:
                p.drawLine(r.topLeft(), r.bottomLeft());
                break;
            case kBorderTop:
                p.drawLine(r.topLeft(), r.topRight());
                break;
            case kBorderRight:
                p.drawLine(r.topRight(), r.bottomRight());
                break;
            case kBorderBottom:
                p.drawLine(r.bottomLeft(), r.bottomRight());
                break;
        }
    }
}

}  // namespace veltrane::sheet
