/*
 * Paints one dial in layers from back to front: the liquid clipped to the flask, the wisp, the
 * cork, and last the outline with its ring. drawBubble turns its optional inputs into a fill level
 * and into the easing values from ArrivalCurves, and the liquid's height, waves, colour and glow
 * all read those values. Every size and shape comes from DialGeometry. Each clipped layer saves
 * and restores the painter so that its clip does not reach the later layers.
 */
#include "drawing/Bubble.h"

#include <QPen>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "drawing/ArrivalCurves.h"
#include "drawing/Colors.h"
#include "drawing/DialGeometry.h"
#include "drawing/Shadow.h"
#include "drawing/Wisp.h"

namespace brimwell::drawing {

namespace {

// One layer of liquid: a wavy surface over everything below it, wider than the flask so the
// clip gives the edges.
struct Waves {
    const DialGeometry& g;
    double surf, amplitude, tilt, dip;

    // Closes a shape from a bottom edge below the flask up through 33 surface samples. The height
    // at each sample is surf + offset + amplitude·sin(theta), plus a tilt that is zero at t = 0.4
    // and plus dip growing with the square of the distance from the centre, capped at g.R.
    QPainterPath layer(double offset, double phase, double factor) const {
        double x0 = g.x - 1;
        double span = g.E + g.w + 2;
        double b0 = g.y - 1;
        QPainterPath path;
        path.moveTo(x0, b0);
        for (int i = 0; i <= 32; ++i) {
            double t = i / 32.0;
            double x = x0 + span * t;
            // Across the full width the sine argument advances by 2π·factor·1.4·g.w / span, so a
            // larger factor packs more waves into the layer.
            double theta = phase + (g.w * (t * std::numbers::pi * 2 * factor) / span) * 1.4;
            double q = std::min(std::abs(x - g.cx) / g.R, 1.0);
            path.lineTo(x, dip * q * q +
                               (tilt * (t - 0.4) + (surf + offset + amplitude * std::sin(theta))));
        }
        path.lineTo(x0 + span, b0);
        path.closeSubpath();
        return path;
    }
};

void drawLiquid(DrawContext& context, const DialGeometry& g, double p, double level, double phase,
                const ArrivalCurves& arrival, std::optional<Color> tint) {
    QPainter& painter = context.painter;
    painter.save();
    painter.setClipPath(g.flaskShape(), Qt::IntersectClip);

    // With 100 % the surface sits at g.y + 0.875·g.h, and with 50 % at g.y + 0.4375·g.h.
    double surf = g.y + level * (g.h * maxFillFraction) / 100;
    if (arrival.arriving) {
        // During an arrival the surface rises from a low start that lifts with ramp and moves
        // toward the target by settle. The min keeps settle's overshoot below 0.875 of the height.
        double start = g.y + g.u * (arrival.ramp * 1.3 + 0.9);
        surf = std::min(g.y + g.h * 0.875, start + arrival.settle * (surf - start));
    }
    Color violet = Colors::wispPurple(context.dark());
    Color base = tint ? *tint : Colors::levelColor(p);
    // With glow 1 the liquid is pure violet; with glow 0 it takes the level or tint colour,
    // blended along the hue.
    Color liquid = Colors::hueBlend(violet, base, 1 - arrival.glow);
    double r = arrival.r;
    // The waves grow as the glow fades and are raised by boost just after arrival. The tilt and
    // the dip are damped swings in r, and both are zero when there is no arrival.
    Waves waves{g, surf, (1 - arrival.glow) * 1.2 * arrival.boost,
                arrival.arriving ? std::exp(-4.5 * r) * (g.u * std::sin(11 * r)) : 0,
                arrival.arriving && r > 0
                    ? std::cos(7.5 * r) * (g.R * 1.2 * arrival.ramp * std::exp(-4 * r))
                    : 0};

    // The back layer's alpha is (1 - glow) × 0.45, so at full glow it would be invisible and is
    // skipped.
    if (arrival.glow < 1) {
        painter.fillPath(waves.layer(0.6, 1.7 - phase, 1.2),
                         liquid.withAlpha((1 - arrival.glow) * 0.45).qcolor());
    }
    QPainterPath front = waves.layer(0, phase, 1.5);
    QColor frontColor = liquid.withAlpha(0.95 - 0.1 * arrival.glow).qcolor();
    // While glowing, the front layer is filled through a violet shadow with a blur of 2 units,
    // which makes the halo.
    if (arrival.glow > 0) {
        Shadow{violet.withAlpha(arrival.glow * 0.9).qcolor(), 2 * g.u, {}}.fill(painter, front,
                                                                                frontColor);
    } else {
        painter.fillPath(front, frontColor);
    }

    // During the first 0.4 of the liquid's progress, three drops rise and fall back (rise peaks at
    // 1 when q = 0.5). As they do, they shrink, fade and turn from violet to the liquid colour.
    if (arrival.arriving && r > 0 && r < 0.4) {
        double q = r / 0.4;
        double rd = 0.6 * g.u * (1 - 0.4 * q);
        QColor drop = Colors::hueBlend(violet, liquid, q).withAlpha(0.95 * (1 - q * q)).qcolor();
        double rise = 4 * q * (1 - q);
        const QPointF centres[] = {
            {g.cx - 2.4 * g.u * q, g.y + 1.6 * g.u + 4.2 * g.u * rise},
            {g.cx + 0.5 * g.u * q, g.y + 1.6 * g.u + 5.6 * g.u * rise},
            {g.cx + g.n * q, g.y + 1.6 * g.u + 3.8 * g.u * rise},
        };
        for (const QPointF& centre : centres) {
            QPainterPath dot;
            dot.addEllipse(centre, rd, rd);
            painter.fillPath(dot, drop);
        }
    }
    painter.restore();
}

void drawCork(QPainter& painter, const DialGeometry& g) {
    // Half the cork's height, narrower than the value g.n by 0.58 units.
    double half = g.n - 0.58 * g.u;
    QPainterPath local;
    local.addRoundedRect(QRectF(g.P - 1.2 * g.u, -half, 4.2 * g.u, 2 * half), 0.55 * g.u,
                         0.55 * g.u);
    // The cork is built around the origin and placed by mapping it through the geometry's T().
    QPainterPath cork = g.T().map(local);
    painter.fillPath(cork, Color::rgb(0.8, 0.6, 0.4).qcolor());
    painter.strokePath(cork, QPen(Color::rgb(0.45, 0.3, 0.18).qcolor(), 0.5, Qt::SolidLine,
                                  Qt::FlatCap, Qt::MiterJoin));
}

void strokeOutline(QPainter& painter, const DialGeometry& g, double lo, double hi,
                   const Color& color) {
    painter.strokePath(g.trace(lo, hi),
                       QPen(color.qcolor(), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
}

// The share of the outline the ring covers: moves quickly just after the window starts and
// just before it ends (the inverse of smoothstep, averaged with the straight share).
double ringShare(double elapsed) {
    // Clamps to 0 ... 1.
    double f = elapsed <= 0 ? 0 : (elapsed > 1 ? 1 : elapsed);
    // The asin term inverts smoothstep: f = 0, 0.5, 1 give 0, 0.5, 1, and f = 0.25 gives about
    // 0.326, which averaged with 0.25 makes 0.288.
    return 0.5 * f + 0.5 * (std::sin(std::asin(1 - 2 * f) / (-3)) + 0.5);
}

void drawOutline(DrawContext& context, const DialGeometry& g, std::optional<double> elapsed,
                 bool blank) {
    Color label = Colors::labelColor(context.appearance);
    // Without elapsed there is no ring, just the whole outline, solid or faint when blank.
    if (!elapsed) {
        strokeOutline(context.painter, g, 0, g.S, blank ? label.withAlpha(0.28) : label);
        return;
    }
    // The faint track goes first so that the solid ring lies over it.
    strokeOutline(context.painter, g, 0, g.S, label.withAlpha(0.28));
    if (std::isnan(*elapsed)) return;
    double share = ringShare(*elapsed);
    if (context.fillReverse) share = 1 - share;
    // The ring is centred at g.L / 2 along the trace and spreads both ways by half of share × g.L,
    // clamped into 0 ... g.S; a share of 0.5 spans g.L / 4 to 3·g.L / 4.
    double half = g.L * share * 0.5;
    // A ring this short would not show, so it is skipped.
    if (half <= 0.05) return;
    double lo = std::max(g.L / 2 - half, 0.0);
    double hi = std::min(g.L / 2 + half, g.S);
    if (lo < hi) strokeOutline(context.painter, g, lo, hi, label);
}

}  // namespace

void drawBubble(DrawContext& context, const QRectF& in, std::optional<double> percent, double phase,
                std::optional<double> elapsed, std::optional<double> arrival, bool blank,
                std::optional<Color> tint) {
    auto geometry = DialGeometry::make(in);
    // Nothing is drawn when no geometry can be made for `in` or the painter is not painting.
    if (!geometry || !context.painter.isActive()) return;
    const DialGeometry& g = *geometry;
    QPainter& painter = context.painter;

    // When not moving (a non-finite phase, or a NaN percent or arrival), the liquid and the wisp
    // are skipped and only the cork and outline are drawn.
    bool moving = std::isfinite(phase) && !(percent && std::isnan(*percent)) &&
                  !(arrival && std::isnan(*arrival));
    double p = (!percent || *percent <= 0) ? 0 : std::min(*percent, 100.0);
    // With fillReverse the liquid shows what is left: 30 % used fills to 70.
    double level = context.fillReverse ? 100 - p : p;
    ArrivalCurves curves = ArrivalCurves::of(arrival);

    // The liquid needs a positive level and, during an arrival, waits until r > 0, which leaves
    // the first 0.18 to the wisp.
    if (moving && percent && level > 0 && (!arrival || curves.r > 0)) {
        drawLiquid(context, g, p, level, phase, curves, tint);
    }
    // The wisp shows when there is no percent, or during the first 0.3 of an arrival. Its last
    // argument runs from 0 to 1 over that stretch, and is 0 when it is just hovering.
    if (moving && (!percent || (arrival && *arrival < 0.3))) {
        painter.save();
        painter.setClipPath(g.flaskShape(), Qt::IntersectClip);
        drawWisp(context, {g.cx, g.cy}, g.u, g.R, phase,
                 percent ? std::min(*arrival / 0.3, 1.0) : 0);
        painter.restore();
    }
    // The cork and outline are drawn in every case, on top of the liquid and the wisp.
    drawCork(painter, g);
    drawOutline(context, g, elapsed, blank);
}

}  // namespace brimwell::drawing
