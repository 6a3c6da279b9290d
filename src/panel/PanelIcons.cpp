#include "panel/PanelIcons.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace brimwell::panel::PanelIcons {
namespace {

// Each icon's names in the freedesktop icon themes, the preferred first.
std::array<const char*, 2> themeNames(Icon which) {
    switch (which) {
        case Icon::refresh:
            return {"view-refresh", nullptr};
        case Icon::settings:
            return {"configure", "preferences-system"};
        case Icon::done:
            return {"dialog-ok", "emblem-ok"};
        case Icon::quit:
            return {"system-shutdown", "application-exit"};
    }
    return {};
}

// The largest theme icon size that still reads in the header, whose icons are 16 points.
constexpr int smallest = 22;

// Draws in a 16 × 16 box.
void draw(QPainter& p, Icon which, const QColor& color) {
    QPen pen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QPointF c(8, 8);
    switch (which) {
        case Icon::refresh: {
            // An open circle with an arrow head at its upper end, turning clockwise.
            p.drawArc(QRectF(2.5, 2.5, 11, 11), 70 * 16, -300 * 16);
            QPainterPath head;
            head.moveTo(9.6, 0.8);
            head.lineTo(12.6, 3.2);
            head.lineTo(9.0, 4.8);
            p.setBrush(color);
            p.setPen(Qt::NoPen);
            head.closeSubpath();
            p.drawPath(head);
            break;
        }
        case Icon::settings: {
            // A cog: eight teeth around a ring.
            for (int i = 0; i < 8; ++i) {
                const double a = i * M_PI / 4;
                p.drawLine(c + QPointF(std::cos(a) * 4.6, std::sin(a) * 4.6),
                           c + QPointF(std::cos(a) * 7.0, std::sin(a) * 7.0));
            }
            p.drawEllipse(c, 4.6, 4.6);
            p.drawEllipse(c, 1.8, 1.8);
            break;
        }
        case Icon::done: {
            // A filled circle with a check mark cut out.
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(c, 7.2, 7.2);
            p.setCompositionMode(QPainter::CompositionMode_Clear);
            p.setPen(QPen(Qt::black, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            QPainterPath check;
            check.moveTo(4.6, 8.3);
            check.lineTo(7.0, 10.7);
            check.lineTo(11.4, 5.6);
            p.drawPath(check);
            break;
        }
        case Icon::quit: {
            // The power symbol: a ring open at the top and a bar through the gap.
            p.drawArc(QRectF(2, 2.5, 12, 12), 125 * 16, 290 * 16);
            p.drawLine(QPointF(8, 1.2), QPointF(8, 7.6));
            break;
        }
    }
}

}  // namespace

QIcon drawn(Icon which, const QColor& color) {
    QIcon icon;
    for (int scale : {1, 2, 3}) {
        QPixmap pixmap(16 * scale, 16 * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p, which, color);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon icon(Icon which, const QColor& color) {
    for (const char* name : themeNames(which)) {
        if (!name || !QIcon::hasThemeIcon(QString::fromLatin1(name))) continue;
        // Colour art drawn for 24 pixels or more does not read at the header's 16 points: GNOME's
        // Adwaita keeps only such legacy icons under these names (its own are symbolic), and
        // its quit icon shrank to a grey box. A theme without the icon at a small size lacks it.
        const QIcon themed = QIcon::fromTheme(QString::fromLatin1(name));
        const QList<QSize> sizes = themed.availableSizes();
        if (std::any_of(sizes.begin(), sizes.end(),
                        [](const QSize& size) { return size.width() <= smallest; }))
            return themed;
    }
    return drawn(which, color);
}

}  // namespace brimwell::panel::PanelIcons
