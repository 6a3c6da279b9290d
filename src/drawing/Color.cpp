/*
 * Converts between RGB and HSB by the hexcone rule, and to QColor with each component clamped into
 * 0...1 and any non-finite one taken as 0.
 */
#include "drawing/Color.h"

#include <algorithm>
#include <cmath>

namespace brimwell::drawing {

Color Color::hsb(double hue, double saturation, double brightness, double alpha) {
    // Wraps the hue into [0, 1) and spreads it over six sectors: a hue of 0.58 gives h = 3.48,
    // sector 3 and f = 0.48.
    double h = (hue - std::floor(hue)) * 6;
    double sector = std::floor(h);
    double f = h - sector;
    double v = brightness;
    double p = v * (1 - saturation);
    double q = v * (1 - saturation * f);
    double t = v * (1 - saturation * (1 - f));
    switch (static_cast<int>(sector) % 6) {
        case 0:
            return {v, t, p, alpha};
        case 1:
            return {q, v, p, alpha};
        case 2:
            return {p, v, t, alpha};
        case 3:
            return {p, q, v, alpha};
        case 4:
            return {t, p, v, alpha};
        default:
            return {v, p, q, alpha};
    }
}

Color::Hsb Color::toHsb() const {
    double max = std::max({r, g, b});
    double min = std::min({r, g, b});
    double delta = max - min;
    Hsb out;
    out.brightness = max;
    // Black gets saturation 0; greys, where delta is 0, keep hue 0.
    out.saturation = max > 0 ? delta / max : 0;
    out.alpha = a;
    if (delta > 0) {
        double h;
        if (max == r) {
            h = (g - b) / delta;
        } else if (max == g) {
            h = (b - r) / delta + 2;
        } else {
            h = (r - g) / delta + 4;
        }
        h /= 6;
        // The red branch can go negative and is wrapped here: (g - b) / delta = -1 gives h = -1/6,
        // which becomes 5/6.
        out.hue = h - std::floor(h);
    }
    return out;
}

QColor Color::qcolor() const {
    auto unit = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
    return QColor::fromRgbF(static_cast<float>(unit(r)), static_cast<float>(unit(g)),
                            static_cast<float>(unit(b)), static_cast<float>(unit(a)));
}

}  // namespace brimwell::drawing
