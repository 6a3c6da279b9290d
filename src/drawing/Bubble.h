#pragma once

#include <QRectF>
#include <optional>

#include "drawing/Color.h"
#include "drawing/DrawContext.h"

namespace brimwell::drawing {

// Neck length in units (w / 16), from the body's centre line to beyond its radius.
inline constexpr double bottleNeckLength = 4.0;
// The neck's rotation in degrees, counter-clockwise from +x.
inline constexpr double bottleNeckAngle = 45.0;
// The share of the rectangle's height that 100 % fills.
inline constexpr double maxFillFraction = 0.875;

// One dial: a flask fitted to the square `in` (the neck and cork reach out of it to the
// upper right) whose liquid shows `percent` used (absent: a hovering wisp instead), whose
// outline fills as a ring with `elapsed` (0 ... 1), animated by `phase` (radians) and, while
// `arrival` runs from 0 to 1, playing the arrival. `blank` draws the plain outline faint; `tint`
// replaces the level colour. With the context's fillReverse the liquid and ring show what is
// left. The painter's state is as found afterwards.
//
// Numbers that are not numbers: a rectangle or phase that is not finite draws nothing, or only
// the outline and cork; a NaN percent or arrival draws no liquid and no wisp, a NaN elapsed only
// the faint track. Infinities follow the clamping rules (+inf percent is 100, and so on).
void drawBubble(DrawContext& context, const QRectF& in, std::optional<double> percent, double phase,
                std::optional<double> elapsed, std::optional<double> arrival, bool blank = false,
                std::optional<Color> tint = std::nullopt);

}  // namespace brimwell::drawing
