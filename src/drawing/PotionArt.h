#pragma once

#include <QPainter>
#include <optional>
#include <string>

// The application's large illustration: a glass flask of glowing green-to-amber liquid with
// rising bubbles and a cork on a deep violet tile. As an icon the tile is rounded with a light
// rim and a transparent margin; full bleed, the tile's inside fills the whole square.
namespace brimwell::drawing::PotionArt {

// Draws a size × size square at the painter's origin (y up). `phase` is the animation position
// in cycles (0 and 1 look the same); absent means a still picture. Does nothing on an inactive
// painter or a size that is not a positive number; leaves the painter's state as found.
void draw(QPainter& painter, double size, bool fullBleed = false,
          std::optional<double> phase = std::nullopt);

// Renders one pixels × pixels PNG to `path`. Writes nothing when the bitmap cannot be made
// (pixels ≤ 0 or above the bitmap bound) or the file cannot be written: false then, with what
// went wrong in `reason` when one is given.
bool writePNG(const std::string& path, long long pixels, bool fullBleed = false,
              std::optional<double> phase = std::nullopt, std::string* reason = nullptr);

}  // namespace brimwell::drawing::PotionArt
