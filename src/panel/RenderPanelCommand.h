#pragma once

#include <filesystem>

// `brimwell --render-panel PATH [--settings] [--dark]`: scans the session logs once, reads the
// limits and writes the panel as it would show now (the statistics, or the settings with
// `--settings`) to a PNG at scale 2. Needs no display: it runs on Qt's offscreen platform.
namespace brimwell::panel::RenderPanelCommand {

// Writes the picture to `png` on Qt's offscreen platform: the exit status, 1 with the reason
// on standard error when it could not be written.
int run(const std::filesystem::path& png, bool settings, bool dark);

// Renders with a QApplication already running; false when the PNG could not be written.
bool render(const std::filesystem::path& png, bool settings, bool dark);

}  // namespace brimwell::panel::RenderPanelCommand
