#pragma once

#include <array>
#include <string_view>

#include "drawing/Appearance.h"
#include "drawing/Color.h"

// The colours every picture takes: the usage level colour, the wisp's violet, the
// hue-preserving blend and the potion colours the user can pick for the liquid.
namespace brimwell::drawing::Colors {

// Green at 0 % through amber to a darker red at 100 % and above; hue and brightness move
// linearly. A percentage that is not a number counts as 0.
Color levelColor(double percent);

// The violet of the wisp, deeper on the light appearance so that it reads there.
Color wispPurple(bool dark);

// Blends a to b (t = 0 ... 1) through hue rather than through grey, taking the shorter way
// around the hue circle. t is not clamped.
Color hueBlend(const Color& a, const Color& b, double t);

// Near-black on light, near-white on dark: outlines and the elapsed ring.
Color labelColor(Appearance appearance);

struct PotionColor {
    std::string_view id;    // stored in the settings ("flask.color")
    std::string_view name;  // shown in the settings picker, translated there
    Color color;
};

// In picker order; the first row is the fallback.
const std::array<PotionColor, 7>& potionColors();

// The colour of the row whose id equals `id` exactly, else the first row's green.
Color potionColor(std::string_view id);

}  // namespace brimwell::drawing::Colors
