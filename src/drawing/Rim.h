#pragma once

#include <QImage>

namespace brimwell::drawing {

// A light rim around a picture drawn for a light background, so that it reads on a dark one as
// well: the picture's coverage widened by `width` pixels, in near-white, laid under it. Sizes
// and device pixel ratio are kept; a null picture stays null.
QImage withLightRim(const QImage& picture, double width);

}  // namespace brimwell::drawing
