#include "tray/TrayIconArt.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "drawing/Colors.h"
#include "drawing/DialStrip.h"

namespace brimwell::tray {

namespace {

// Below this pixel size a number under the gauge cannot be read; the number then stands alone.
constexpr double smallestLegibleText = 8;

// Bold and a little narrow: a count like "12.3M" has to fit the width of a small square.
QFont boldFont(double pixelSize) {
    QFont font;
    font.setBold(true);
    font.setStretch(QFont::SemiCondensed);
    font.setPixelSize(std::max(1, static_cast<int>(std::floor(pixelSize))));
    return font;
}

// The largest bold pixel size at which `text` is at most `width` wide and `height` high.
double fittingTextSize(const QString& text, double width, double height) {
    const QFont probe = boldFont(100);
    const QFontMetricsF metrics(probe);
    const double advance = std::max(1.0, metrics.horizontalAdvance(text));
    return std::min(height, 100 * width / advance);
}

}  // namespace

QImage dialSlot(const QImage& strip, int index) {
    if (strip.isNull() || index < 0) return {};
    const double scale = strip.devicePixelRatio();
    const QRectF points = drawing::DialStrip::slotRect(index);
    const int left = static_cast<int>(std::lround(points.left() * scale));
    const int right =
        std::min(strip.width(), static_cast<int>(std::lround(points.right() * scale)));
    if (left >= right) return {};
    QImage slot = strip.copy(left, 0, right - left, strip.height());
    slot.setDevicePixelRatio(scale);
    return slot;
}

int slotSide(double scale) {
    return static_cast<int>(
        std::ceil(drawing::DialStrip::slotRect(0).width() * std::max(1.0, scale)));
}

QImage squareIcon(const QImage& image, int side) {
    QImage square(side, side, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    if (image.isNull() || side <= 0) return square;
    QImage source = image;
    source.setDevicePixelRatio(1);
    const int factor = std::min(side / source.width(), side / source.height());
    if (factor >= 1) {
        if (factor > 1)
            source = source.scaled(source.size() * factor, Qt::IgnoreAspectRatio,
                                   Qt::FastTransformation);
    } else {
        source = source.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    QPainter painter(&square);
    painter.drawImage((side - source.width()) / 2, (side - source.height()) / 2, source);
    return square;
}

void drawGauge(QPainter& painter, const QRectF& box, const QColor& color) {
    // A half ring opening downwards with a needle from its centre; the box's width sets the
    // size and the symbol sits at the bottom of the box.
    const double width = std::min(box.width(), 2 * box.height());
    const double stroke = std::max(1.0, width / 9);
    const double radius = (width - stroke) / 2;
    const QPointF centre(box.center().x(), box.bottom() - stroke / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, stroke, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), 0,
                    180 * 16);
    const double angle = 0.3 * M_PI;  // the needle points up and to the right
    painter.drawLine(centre, centre + QPointF(std::cos(angle), -std::sin(angle)) * radius * 0.8);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(centre, stroke, stroke);
    painter.restore();
}

QImage titleIcon(const QString& text, drawing::Appearance appearance, int side) {
    QImage icon(side, side, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    const QString number = text.trimmed();
    if (side <= 0) return icon;
    const QColor ink = drawing::Colors::labelColor(appearance).qcolor();
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(ink);

    const double margin = std::max(0.5, side / 24.0);
    const double inner = side - 2 * margin;
    const double gaugeHeight = 0.42 * inner;
    const double underGauge = fittingTextSize(number, inner, inner - gaugeHeight);
    if (number.isEmpty() || underGauge >= smallestLegibleText) {
        const QRectF gaugeBox(margin + inner * 0.15, margin, inner * 0.7, gaugeHeight);
        drawGauge(painter, gaugeBox, ink);
        if (!number.isEmpty()) {
            painter.setFont(boldFont(underGauge));
            painter.drawText(QRectF(0, margin + gaugeHeight, side, inner - gaugeHeight),
                             Qt::AlignCenter, number);
        }
    } else {
        // The number alone: on one line, or where that is smaller, its unit letter under it.
        const double oneLine = fittingTextSize(number, inner, 0.8 * inner);
        const QString head = number.chopped(1);
        const bool unit = number.size() > 1 && number.back().isLetter();
        const double twoLines = unit ? fittingTextSize(head, inner, 0.48 * inner) : 0;
        if (twoLines > oneLine) {
            painter.setFont(boldFont(twoLines));
            painter.drawText(QRectF(0, 0, side, side / 2.0), Qt::AlignHCenter | Qt::AlignBottom,
                             head);
            painter.drawText(QRectF(0, side / 2.0, side, side / 2.0),
                             Qt::AlignHCenter | Qt::AlignTop, number.right(1));
        } else {
            painter.setFont(boldFont(oneLine));
            painter.drawText(QRectF(0, 0, side, side), Qt::AlignCenter, number);
        }
    }
    return icon;
}

}  // namespace brimwell::tray
