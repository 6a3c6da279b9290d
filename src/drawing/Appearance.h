#pragma once

namespace brimwell::drawing {

// The light or dark look a picture is drawn for. Always passed explicitly with the painter.
// "either" is for a background of unknown colour: drawn as on light, with a light rim around
// the art so that it reads on dark as well.
enum class Appearance { light, dark, either };

}  // namespace brimwell::drawing
