#pragma once

namespace brimwell::drawing {

// The light or dark look a picture is drawn for. Always passed explicitly with the painter.
enum class Appearance { light, dark };

}  // namespace brimwell::drawing
