#include "drawing/DialGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "drawing/Bubble.h"

namespace brimwell::drawing {

namespace {

constexpr double degrees = 180 / std::numbers::pi;
// Keeps a huge rectangle from asking for millions of outline points; a 16-point dial needs
// about 140.
constexpr long long maxTraceSteps = 4096;

}  // namespace

std::optional<DialGeometry> DialGeometry::make(const QRectF& rect) {
    DialGeometry g;
    g.x = rect.x();
    g.y = rect.y();
    g.w = rect.width();
    g.h = rect.height();
    if (!std::isfinite(g.x) || !std::isfinite(g.y) || !std::isfinite(g.w) || !std::isfinite(g.h)) {
        return std::nullopt;
    }
    g.cx = g.x + g.w / 2;
    g.cy = g.y + g.h / 2;
    g.u = g.w * 0.0625;
    g.R = g.w * 0.5 - 0.6;
    g.n = 2.3 * g.u;
    if (!(g.R > 0) || !(g.n >= 0) || g.n > g.R) return std::nullopt;
    double alpha = std::asin(g.n / g.R);
    g.alphaDegrees = alpha * degrees;
    g.c = std::sqrt(g.R * g.R - g.n * g.n);
    g.E = bottleNeckLength * g.u + g.R;
    g.P = g.E - 0.6;
    g.lipX = g.P + 0.45 * g.u;
    g.lipY = g.n + 0.75 * g.u;
    g.d = std::hypot(0.45 * g.u, 0.75 * g.u);

    using Kind = Seg::Kind;
    g.outline = {{
        {Kind::line, {g.lipX, g.lipY}, {g.P, g.n}, g.d},
        {Kind::line, {g.P, g.n}, {g.c, g.n}, g.P - g.c},
        {Kind::arc, {}, {}, g.R * (360 - 2 * g.alphaDegrees) * std::numbers::pi / 180},
        {Kind::line, {g.c, -g.n}, {g.P, -g.n}, g.P - g.c},
        {Kind::line, {g.P, -g.n}, {g.lipX, -g.lipY}, g.d},
        {Kind::line, {g.lipX, -g.lipY}, {g.lipX, g.lipY}, 2 * g.lipY},
    }};
    double sum = 0;
    for (size_t i = 0; i < g.outline.size(); ++i) {
        sum += g.outline[i].length;
        g.bounds[i] = sum;
    }
    g.L = sum;
    g.S = g.L - g.outline[5].length;
    if (!std::isfinite(g.L)) return std::nullopt;
    return g;
}

QTransform DialGeometry::T() const {
    double a = bottleNeckAngle / degrees;
    return QTransform(std::cos(a), std::sin(a), -std::sin(a), std::cos(a), cx, cy);
}

QPainterPath DialGeometry::flaskShape() const {
    QPainterPath body;
    body.setFillRule(Qt::WindingFill);
    body.addEllipse(QRectF(cx - R, cy - R, 2 * R, 2 * R));
    QPainterPath neck;
    neck.addRect(QRectF(c - 1, -n, P - c + 1, 2 * n));
    body.addPath(T().map(neck));
    return body;
}

QPointF DialGeometry::pointAt(double s) const {
    for (size_t i = 0; i < outline.size(); ++i) {
        const Seg& seg = outline[i];
        if (s <= seg.length || i + 1 == outline.size()) {
            if (seg.kind == Seg::Kind::arc) {
                double angle = (alphaDegrees + (s / R) * degrees) / degrees;
                return {R * std::cos(angle), R * std::sin(angle)};
            }
            double f = seg.length <= 0 ? 0 : std::min(s / seg.length, 1.0);
            return seg.from + (seg.to - seg.from) * f;
        }
        s -= seg.length;
    }
    return {};
}

QPainterPath DialGeometry::trace(double lo, double hi) const {
    long long m = static_cast<long long>((hi - lo) / 0.4);
    m = std::clamp(m, 1LL, maxTraceSteps);
    std::vector<double> positions;
    positions.reserve(static_cast<size_t>(m) + 1 + bounds.size());
    for (long long k = 0; k <= m; ++k) {
        positions.push_back(lo + (hi - lo) * static_cast<double>(k) / static_cast<double>(m));
    }
    for (double b : bounds) {
        if (lo < b && b < hi) positions.push_back(b);
    }
    std::sort(positions.begin(), positions.end());
    // A new sub-path starts at every corner, so each sub-path is smooth (a straight edge or the
    // arc). Stroked with round caps, the corners then get exactly the round join, and the many
    // tiny turns inside a sub-path can take the cheap mitre join, which differs from a round one
    // by under 0.001 pt there. All sub-paths are stroked in one go, so nothing is painted twice.
    QPainterPath path;
    path.moveTo(pointAt(lo));
    auto corner = bounds.begin();
    for (size_t i = 1; i < positions.size(); ++i) {
        QPointF point = pointAt(std::clamp(positions[i], 0.0, L));
        path.lineTo(point);
        while (corner != bounds.end() && *corner < positions[i]) ++corner;
        if (corner != bounds.end() && *corner == positions[i] && i + 1 < positions.size()) {
            path.moveTo(point);
        }
    }
    return T().map(path);
}

}  // namespace brimwell::drawing
