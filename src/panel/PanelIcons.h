#pragma once

#include <QColor>
#include <QIcon>

// The header's icons: the desktop icon theme's where it has them, else small drawings of our
// own in the given colour.
namespace brimwell::panel::PanelIcons {

enum class Icon { refresh, settings, done, quit };

// The first of the icon's theme names that the current theme holds at a size that reads in the
// header (22 pixels or less), or a drawing.
QIcon icon(Icon which, const QColor& color);

// The drawing alone, whatever the theme holds.
QIcon drawn(Icon which, const QColor& color);

}  // namespace brimwell::panel::PanelIcons
