/*
 * Shows the status item as a window of its own. The constructor routes the window's click, menu
 * request and change callbacks to the item's own, draws the content once and shows the window.
 * update and updateToolTip pass the kept strip, title and tooltip to the window, while visible,
 * scale and sample read back from it.
 */
#include "tray/WindowStatusItem.h"

#include <QWindow>
#include <algorithm>
#include <cmath>

#include "drawing/DialStrip.h"

namespace brimwell::tray {

WindowStatusItem::WindowStatusItem(StatusItemEnvironment environment)
    : StatusItemBase(std::move(environment)), window_(std::make_unique<StatusWindow>()) {
    window_->clicked = [this] {
        if (clicked) clicked(window_->geometry());
    };
    window_->menuRequested = [this](QPoint at) { menu().popup(at); };
    window_->changed = [this] {
        if (changed) changed();
    };
    update();
    window_->show();
}

WindowStatusItem::~WindowStatusItem() {
    // Cleared first, so news the window sends while it is being destroyed never reaches the owner
    // through this item.
    window_->changed = nullptr;
}

void WindowStatusItem::update() {
    window_->setContent(strip_, stripPoints(), title_, appearance());
}

void WindowStatusItem::updateToolTip() {
    window_->setToolTip(toolTip_.value_or(QString()));
}

bool WindowStatusItem::visible() const {
    return !screenLocked() && window_->seen();
}

double WindowStatusItem::scale() const {
    const QWindow* handle = window_->windowHandle();
    // Before the window has a native handle, the widget's own ratio is used; either way the scale
    // is never below 1.
    return std::max(1.0, handle ? handle->devicePixelRatio() : window_->devicePixelRatioF());
}

StatusItem::Sample WindowStatusItem::sample() const {
    Sample sample;
    // A window not seen reports an empty sample.
    if (!window_->seen()) return sample;
    sample.picture = strip_.isNull() ? 0 : drawing::DialStrip::slotsIn(stripPoints());
    sample.placeholder = static_cast<int>(placeholderWidth());
    sample.button = window_->width();
    return sample;
}

}  // namespace brimwell::tray
