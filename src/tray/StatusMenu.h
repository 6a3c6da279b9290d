#pragma once

#include <QMenu>
#include <functional>
#include <memory>

namespace brimwell::tray {

// The status item's right-click menu, the same for every backend: "Show usage", "Refresh" and
// "Quit Brimwell", each calling its function.
std::unique_ptr<QMenu> makeStatusMenu(std::function<void()> showUsage,
                                      std::function<void()> refresh, std::function<void()> quit);

}  // namespace brimwell::tray
