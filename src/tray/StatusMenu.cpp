/*
 * Builds the shared three-entry menu: each action's triggered signal calls the function moved into
 * its lambda, and the caller owns the returned menu.
 */
#include "tray/StatusMenu.h"

#include "desktop/Translated.h"

namespace brimwell::tray {

std::unique_ptr<QMenu> makeStatusMenu(std::function<void()> showUsage,
                                      std::function<void()> refresh, std::function<void()> quit) {
    auto menu = std::make_unique<QMenu>();
    // Each function is moved into its lambda, so the action holds its own copy for as long as the
    // menu lives.
    QObject::connect(menu->addAction(desktop::translated("Show usage")), &QAction::triggered,
                     [f = std::move(showUsage)] { f(); });
    QObject::connect(menu->addAction(
                         // TRANSLATORS: the tray menu's entry that reads the logs and limits again.
                         desktop::translated("Refresh")),
                     &QAction::triggered, [f = std::move(refresh)] { f(); });
    menu->addSeparator();
    QObject::connect(menu->addAction(desktop::translated("Quit Brimwell")), &QAction::triggered,
                     [f = std::move(quit)] { f(); });
    return menu;
}

}  // namespace brimwell::tray
