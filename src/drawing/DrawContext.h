#pragma once

#include <QPainter>

#include "drawing/Appearance.h"

namespace brimwell::platform {
class Defaults;
}

namespace brimwell::drawing {

// What a drawing routine draws with: the painter, whose coordinates are points with y up and
// the origin at the lower left, the light or dark appearance, and the user's "fill.reverse"
// setting (show what is left instead of what is used). Nothing here is global: whoever draws a
// frame makes a context, reading the setting from the user's settings as it does.
struct DrawContext {
    QPainter& painter;
    Appearance appearance = Appearance::light;
    bool fillReverse = false;

    bool dark() const { return appearance == Appearance::dark; }

    // A context whose reverse flag is read from `settings` now.
    static DrawContext reading(QPainter& painter, Appearance appearance,
                               const platform::Defaults& settings);
};

}  // namespace brimwell::drawing
