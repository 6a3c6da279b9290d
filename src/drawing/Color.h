#pragma once

#include <QColor>

namespace brimwell::drawing {

// An opaque-by-default colour with four components in 0...1. Every colour the drawing uses is
// treated as sRGB; the hue, saturation and brightness forms convert by the standard HSB rule.
struct Color {
    double r = 0, g = 0, b = 0, a = 1;

    struct Hsb {
        double hue = 0, saturation = 0, brightness = 0, alpha = 1;
    };

    static Color rgb(double r, double g, double b, double a = 1) { return {r, g, b, a}; }
    // hue 0 = red, 1/3 = green, 2/3 = blue; hue 1 wraps to 0.
    static Color hsb(double hue, double saturation, double brightness, double alpha = 1);
    static Color grey(double level, double alpha = 1) { return {level, level, level, alpha}; }

    Hsb toHsb() const;
    Color withAlpha(double alpha) const { return {r, g, b, alpha}; }
    QColor qcolor() const;

    bool operator==(const Color&) const = default;
};

}  // namespace brimwell::drawing
