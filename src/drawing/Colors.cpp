/*
 * Colour choices shared by the drawings: a level colour running from green to red with use, the
 * wisp's violet for light or dark, a blend along the hue circle, the label grey, and a fixed table
 * of named potion colours looked up by id.
 */
#include "drawing/Colors.h"

#include <algorithm>
#include <cmath>

#include "platform/Translate.h"

namespace brimwell::drawing::Colors {

Color levelColor(double percent) {
    // NaN and non-positive values count as 0. 0 % gives hue 0.33 at brightness 0.9, 50 % gives hue
    // 0.165, and 100 % gives hue 0 at brightness 0.82.
    double x = (std::isnan(percent) || percent <= 0) ? 0 : std::min(percent, 100.0) / 100;
    return Color::hsb((1 - x) * 0.33, 0.8, 0.9 - 0.08 * x);
}

Color wispPurple(bool dark) {
    return dark ? Color::rgb(0.78, 0.56, 1.0) : Color::rgb(0.58, 0.3, 0.92);
}

Color hueBlend(const Color& a, const Color& b, double t) {
    Color::Hsb from = a.toHsb();
    Color::Hsb to = b.toHsb();
    double dh = to.hue - from.hue;
    // Goes the short way round the hue circle: from 0.9 to 0.1, dh is -0.8 and becomes +0.2,
    // passing through red instead of green.
    if (dh > 0.5) {
        dh -= 1;
    } else if (dh < -0.5) {
        dh += 1;
    }
    double h = from.hue + t * dh;
    h -= std::floor(h);
    return Color::hsb(h, from.saturation + t * (to.saturation - from.saturation),
                      from.brightness + t * (to.brightness - from.brightness),
                      from.alpha + t * (to.alpha - from.alpha));
}

Color labelColor(Appearance appearance) {
    // Anything but dark, including either, gets the black label as on light.
    return appearance == Appearance::dark ? Color::grey(1, 0.85) : Color::grey(0, 0.85);
}

const std::array<PotionColor, 7>& potionColors() {
    // A function-local static: built once, on first use, safely across threads.
    static const std::array<PotionColor, 7> table{{
        {"green", platform::translatable("Green"), Color::hsb(0.33, 0.8, 0.9)},
        {"blue", platform::translatable("Blue"), Color::hsb(0.58, 0.75, 0.95)},
        {"purple", platform::translatable("Purple"), Color::hsb(0.76, 0.65, 0.95)},
        {"pink", platform::translatable("Pink"), Color::hsb(0.9, 0.55, 0.98)},
        {"red", platform::translatable("Red"), Color::hsb(0.99, 0.8, 0.9)},
        {"orange", platform::translatable("Orange"), Color::hsb(0.08, 0.85, 0.97)},
        {"gold", platform::translatable("Gold"), Color::hsb(0.14, 0.85, 0.95)},
    }};
    return table;
}

Color potionColor(std::string_view id) {
    const auto& table = potionColors();
    // An id not in the table falls back to the first row's colour, green.
    auto row = std::find_if(table.begin(), table.end(),
                            [&](const PotionColor& entry) { return entry.id == id; });
    return row == table.end() ? table.front().color : row->color;
}

}  // namespace brimwell::drawing::Colors
