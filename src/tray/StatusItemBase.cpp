/*
 * Keeps what the status item was given and hands each change to the backend through update(), or
 * updateToolTip() for the tooltip. The constructor builds the shared menu, whose three entries
 * forward to the callbacks only when they are set.
 */
#include "tray/StatusItemBase.h"

#include <algorithm>

#include "drawing/DialStrip.h"
#include "tray/StatusMenu.h"

namespace brimwell::tray {

StatusItemBase::StatusItemBase(StatusItemEnvironment environment)
    : environment_(std::move(environment)) {
    menu_ = makeStatusMenu(
        [this] {
            if (clicked) clicked(menuAnchor());
        },
        [this] {
            if (refreshRequested) refreshRequested();
        },
        [this] {
            if (quitRequested) quitRequested();
        });
}

StatusItemBase::~StatusItemBase() = default;

void StatusItemBase::setPicture(const QImage& strip, int dials) {
    strip_ = strip;
    // A null strip counts as zero dials whatever `dials` says; negative counts clamp to 0.
    dials_ = strip.isNull() ? 0 : std::max(0, dials);
    update();
}

void StatusItemBase::setPlaceholder(int dials) {
    placeholder_ = std::max(0, dials);
    update();
}

double StatusItemBase::placeholderWidth() const {
    return placeholder_ > 0 ? drawing::dialsSize(placeholder_).width() : 0;
}

void StatusItemBase::setTitle(const QString& text) {
    title_ = text;
    update();
}

void StatusItemBase::setToolTip(const std::optional<QString>& text) {
    toolTip_ = text;
    updateToolTip();
}

// Points are pixels over the device pixel ratio: a 72-pixel strip at ratio 2 is 36 points wide.
double StatusItemBase::stripPoints() const {
    return strip_.isNull() ? placeholderWidth() : strip_.width() / strip_.devicePixelRatio();
}

}  // namespace brimwell::tray
