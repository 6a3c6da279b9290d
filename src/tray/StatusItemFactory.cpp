/*
 * Chooses the backend: BRIMWELL_STATUS=window forces the window, otherwise a switching item whose
 * start wait is `wait` in milliseconds, so 3.0 becomes 3000.
 */
#include "tray/StatusItemFactory.h"

#include <QtGlobal>

#include "tray/SwitchingStatusItem.h"
#include "tray/WindowStatusItem.h"

namespace brimwell::tray {

std::unique_ptr<StatusItem> createStatusItem(StatusItemEnvironment environment, double wait) {
    if (qgetenv("BRIMWELL_STATUS") == "window")
        return std::make_unique<WindowStatusItem>(std::move(environment));
    SwitchingStatusItem::Waits waits;
    waits.startMs = static_cast<int>(wait * 1000);
    return std::make_unique<SwitchingStatusItem>(std::move(environment), waits);
}

}  // namespace brimwell::tray
