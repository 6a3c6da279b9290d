#pragma once

#include <string>

#include "drawing/Appearance.h"

// The headless render commands: they write PNG files of the icon, the card, its frames and the
// dial pictures without starting the tray application or opening any window. Each checks its
// output before rendering (its folder exists, it is not a folder, it can be written); a problem
// there, or a file that could not be written, is printed on standard error ("Couldn't write
// PATH: reason") and gives the exit status 1; otherwise the status is 0.
namespace brimwell::drawing::render::RenderCommand {

// More card frames than this are not drawn: the command line refuses them.
inline constexpr long long maxCardFrames = 10000;

// The potion art, `pixels` square (1 to Bitmap::maxSide): as the icon, or full bleed (the card).
int art(const std::string& path, long long pixels, bool fullBleed);

// `count` (0 to maxCardFrames) full-bleed frames c000 ... of one cycle into `folder`; a count
// of 0 writes nothing.
int cardFrames(const std::string& folder, long long pixels, long long count);

int demo(const std::string& folder, Appearance appearance);
int sequence(const std::string& folder);
int arrival(const std::string& path);
int preview(const std::string& path, double phase);

}  // namespace brimwell::drawing::render::RenderCommand
