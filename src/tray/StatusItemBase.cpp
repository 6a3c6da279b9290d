#include "tray/StatusItemBase.h"

#include <algorithm>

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
    dials_ = strip.isNull() ? 0 : std::max(0, dials);
    update();
}

void StatusItemBase::setPlaceholderWidth(double points) {
    placeholder_ = std::max(0.0, points);
    update();
}

void StatusItemBase::setTitle(const QString& text) {
    title_ = text;
    update();
}

void StatusItemBase::setToolTip(const std::optional<QString>& text) {
    toolTip_ = text;
    updateToolTip();
}

double StatusItemBase::stripPoints() const {
    return strip_.isNull() ? placeholder_ : strip_.width() / strip_.devicePixelRatio();
}

}  // namespace brimwell::tray
