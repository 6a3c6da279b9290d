/*
 * Draws a fixed-height bar chart of daily token totals. display copies the days and their narrow
 * weekday names into two parallel vectors and schedules a repaint. paintEvent then takes the
 * largest total, turns it into round ticks with ticks(), and sizes the plot around the widest tick
 * label. It draws grid lines and labels, then one rounded gradient bar per day with its weekday
 * underneath.
 */
#include "panel/DayChart.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "panel/PanelStyle.h"
#include "platform/Compact.h"

namespace brimwell::panel {

using namespace PanelStyle;

DayChart::DayChart(QWidget* parent) : QWidget(parent) {
    setFixedHeight(90);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DayChart::display(const std::vector<usage::Aggregates::Day>& days,
                       const platform::Locale& locale) {
    days_ = days;
    weekdays_.clear();
    // The middle of the day names the weekday even across a daylight-saving change.
    for (const auto& d : days_)
        weekdays_.push_back(QString::fromStdString(locale.narrowWeekday(d.day + 43'200)));
    update();
}

// Aims for about three intervals and rounds the step up to 1, 2, 2.5, 5 or 10 times a power of
// ten. For example, max 1000 gives rough 333.3, magnitude 100, residual 3.33, step 500, and ticks
// 0, 500, 1000.
std::vector<double> DayChart::ticks(double max) {
    // Zero, negative or NaN maxima give {0, 1}, so the axis still has a positive top to divide by.
    if (!(max > 0)) return {0, 1};
    const double rough = max / 3;
    const double magnitude = std::pow(10, std::floor(std::log10(rough)));
    // The residual lies in [1, 10). Anything above 5 keeps the default step of 10.
    const double residual = rough / magnitude;
    double step = 10;
    for (double nice : {1.0, 2.0, 2.5, 5.0}) {
        if (residual <= nice) {
            step = nice;
            break;
        }
    }
    step *= magnitude;
    std::vector<double> out;
    const double top = std::ceil(max / step);
    for (double i = 0; i <= top; ++i) out.push_back(i * step);
    return out;
}

QString DayChart::tickLabel(double tick) {
    // Fractional ticks, such as 2.5 from a step of 2.5, and values too large for int64 get an
    // empty label.
    if (tick != std::floor(tick) || !(std::fabs(tick) < 9.2e18)) return {};
    return QString::fromStdString(platform::compact(static_cast<int64_t>(tick)));
}

void DayChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont axisFont = PanelStyle::font(Font::caption2);
    const QFontMetricsF metrics(axisFont);
    p.setFont(axisFont);
    const QColor labelColor = PanelStyle::color(palette(), Tone::secondary);
    QColor gridColor = PanelStyle::color(palette(), Tone::tertiary);
    gridColor.setAlphaF(0.35f);

    double max = 0;
    for (const auto& d : days_) max = std::max(max, static_cast<double>(d.total));
    const std::vector<double> ys = ticks(max);
    double labelWidth = 0;
    for (double t : ys) labelWidth = std::max(labelWidth, metrics.horizontalAdvance(tickLabel(t)));

    // The plot leaves room for the y labels on the trailing side and the weekdays below.
    const double xLabelHeight = metrics.height() + 2;
    // The plot starts half a text line down so the top tick's label, centred on its grid line, is
    // not clipped.
    const QRectF plot(0, metrics.height() / 2, width() - labelWidth - 6,
                      height() - xLabelHeight - metrics.height() / 2);
    // The last tick is at least the largest total, so every bar fits within the plot height.
    const double top = ys.back();
    auto yOf = [&](double value) { return plot.bottom() - plot.height() * value / top; };

    for (double t : ys) {
        const double y = yOf(t);
        p.setPen(QPen(gridColor, 0.5));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        const QString text = tickLabel(t);
        if (text.isEmpty()) continue;
        p.setPen(labelColor);
        p.drawText(QRectF(plot.right() + 6, y - metrics.height() / 2, labelWidth, metrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, text);
    }

    if (days_.empty()) return;
    const QColor accent = palette().color(QPalette::Highlight);
    // Each day gets an equal band, and its bar takes the middle 60 % of that band.
    const double band = plot.width() / static_cast<double>(days_.size());
    const double barWidth = band * 0.6;
    for (size_t i = 0; i < days_.size(); ++i) {
        const double x = plot.left() + band * static_cast<double>(i);
        const double y = yOf(static_cast<double>(days_[i].total));
        const QRectF bar(x + (band - barWidth) / 2, y, barWidth, plot.bottom() - y);
        // A day with zero total draws no bar but still gets its weekday label.
        if (bar.height() > 0) {
            QLinearGradient gradient(bar.topLeft(), bar.bottomLeft());
            gradient.setColorAt(0, accent.lighter(125));
            gradient.setColorAt(1, accent);
            QPainterPath path;
            // The radius is capped at half the height so very short bars stay valid rounded rects.
            const double r = std::min(2.0, bar.height() / 2);
            path.addRoundedRect(bar, r, r);
            p.fillPath(path, gradient);
        }
        p.setPen(labelColor);
        // weekdays_ has the same length as days_ because display fills both together.
        p.drawText(QRectF(x, plot.bottom() + 2, band, metrics.height()), Qt::AlignCenter,
                   weekdays_[i]);
    }
}

}  // namespace brimwell::panel
