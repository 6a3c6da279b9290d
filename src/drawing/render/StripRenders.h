#pragma once

#include <string>

#include "drawing/Appearance.h"

namespace brimwell::platform {
class Defaults;
}

// The dial pictures the render commands write: sequences of frames and strips that show each
// dial on a light and on a dark band. Every dial reads "fill.reverse" from `settings`. Each
// returns "" when every file was written, else "Couldn't write PATH: reason" for the first file
// that could not be (and writes no further frames).
namespace brimwell::drawing::render {

// "<directory>/<letter><index, zero-padded to three digits>.png".
std::string framePath(const std::string& directory, char letter, long long index);

// 94 frames s000 ... s093, 704 × 192 pixels: two dials on a light and a dark band, two
// hovering wisps, then an arrival at 45 % and 70 %, then the settled dials.
std::string renderSequence(const std::string& directory, const platform::Defaults& settings);

// One 992 × 224 strip: a dial without a share, then nine steps of an arrival at 45 %.
std::string renderArrival(const std::string& path, const platform::Defaults& settings);

// One 896 × 224 strip: nine dials from no share through 0 % to 100 %, rings from 0 to 1.
std::string renderPreview(const std::string& path, const platform::Defaults& settings,
                          double phase = 0);

// 154 frames f000 ... f153, 590 × 576 pixels: one dial's life (a faint hovering wisp, an
// arrival, then filling to 94 % while its ring runs round). Also fails when a frame's bitmap
// cannot be made.
std::string renderDemo(const std::string& directory, Appearance appearance,
                       const platform::Defaults& settings);

// "Couldn't write PATH: REASON".
std::string couldntWrite(const std::string& path, const std::string& reason);

}  // namespace brimwell::drawing::render
