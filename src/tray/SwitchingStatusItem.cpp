#include "tray/SwitchingStatusItem.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "drawing/DialStrip.h"
#include "tray/TrayStatusItem.h"
#include "tray/WindowStatusItem.h"

namespace brimwell::tray {

SwitchingStatusItem::SwitchingStatusItem(StatusItemEnvironment environment, Waits waits)
    : environment_(std::move(environment)), waits_(waits) {
    decide_.setSingleShot(true);
    decide_.setInterval(0);
    QObject::connect(&decide_, &QTimer::timeout, [this] { decide(); });
    watch_.changed = [this] { decide_.start(); };
    wait_.setSingleShot(true);
    QObject::connect(&wait_, &QTimer::timeout, [this] {
        if (wanted() == Place::none) moveTo(Place::window);
    });
    settle_.setSingleShot(true);
    QObject::connect(&settle_, &QTimer::timeout, [this] { decide(); });
    wait_.start(waits_.startMs);
    xembedAtStart_ = watch_.xembedTray();
    decide();
}

SwitchingStatusItem::~SwitchingStatusItem() {
    watch_.changed = nullptr;
}

SwitchingStatusItem::Place SwitchingStatusItem::wanted() const {
    if (watch_.notifierHost()) return Place::notifier;
    if (watch_.xembedTray()) return Place::xembed;
    return Place::none;
}

void SwitchingStatusItem::decide() {
    // An XEmbed tray is taken once the bus has said whether it has a notifier host, which is
    // the first choice.
    if (!watch_.notifierKnown()) return;
    const Place want = wanted();
    // XEmbed counts once it has been the choice for a while (at once for a tray there at
    // start): a panel that hosts both kinds takes the XEmbed selection before its notifier host
    // registers as it starts, and gives up its bus name before the selection as it ends.
    if (want != Place::xembed)
        xembedAt_.reset();
    else if (!xembedAt_)
        xembedAt_ = QDeadlineTimer(place_ == Place::none && xembedAtStart_ ? 0 : waits_.settleMs);
    if (want == Place::xembed && place_ != Place::xembed && !xembedAt_->hasExpired()) {
        settle_.start(static_cast<int>(std::max<qint64>(1, xembedAt_->remainingTime())));
        return;
    }
    if (want != Place::none) {
        wait_.stop();
        if (want != place_) moveTo(want);
        return;
    }
    // No tray: a tray that went gets its time to come back; the window stays.
    if (place_ == Place::window || wait_.isActive()) return;
    wait_.start(place_ == Place::none ? waits_.startMs : waits_.lostMs);
}

void SwitchingStatusItem::moveTo(Place place) {
    // The old backend goes first: its window closes, its icons leave the tray.
    backend_.reset();
    switch (place) {
        case Place::notifier:
            backend_ =
                std::make_unique<TrayStatusItem>(environment_, TrayStatusItem::Transport::notifier);
            break;
        case Place::xembed:
            backend_ =
                std::make_unique<TrayStatusItem>(environment_, TrayStatusItem::Transport::xembed);
            break;
        case Place::window:
            backend_ = std::make_unique<WindowStatusItem>(environment_);
            break;
        case Place::none:
            break;
    }
    place_ = place;
    if (!backend_) return;
    backend_->clicked = [this](const QRect& anchor) {
        if (clicked) clicked(anchor);
    };
    backend_->refreshRequested = [this] {
        if (refreshRequested) refreshRequested();
    };
    backend_->quitRequested = [this] {
        if (quitRequested) quitRequested();
    };
    backend_->changed = [this] {
        if (!moving_ && changed) changed();
    };
    // Everything kept, the picture before the reserved room so that no icon shows an empty
    // slot first; the owner hears of the move once, at the end.
    moving_ = true;
    backend_->setDialNames(dialNames_);
    backend_->setQuiet(quiet_);
    backend_->setToolTip(toolTip_);
    backend_->setPicture(strip_, dials_);
    backend_->setPlaceholder(placeholder_);
    backend_->setTitle(title_);
    moving_ = false;
    if (changed) changed();
}

void SwitchingStatusItem::setPicture(const QImage& strip, int dials) {
    strip_ = strip;
    dials_ = dials;
    if (backend_) backend_->setPicture(strip, dials);
}

void SwitchingStatusItem::setPlaceholder(int dials) {
    placeholder_ = std::max(0, dials);
    if (backend_) backend_->setPlaceholder(dials);
}

double SwitchingStatusItem::placeholderWidth() const {
    return placeholder_ > 0 ? drawing::dialsSize(placeholder_).width() : 0;
}

void SwitchingStatusItem::setTitle(const QString& text) {
    title_ = text;
    if (backend_) backend_->setTitle(text);
}

void SwitchingStatusItem::setToolTip(const std::optional<QString>& text) {
    toolTip_ = text;
    if (backend_) backend_->setToolTip(text);
}

void SwitchingStatusItem::setDialNames(const std::vector<QString>& names) {
    dialNames_ = names;
    if (backend_) backend_->setDialNames(names);
}

void SwitchingStatusItem::setQuiet(bool quiet) {
    quiet_ = quiet;
    if (backend_) backend_->setQuiet(quiet);
}

bool SwitchingStatusItem::visible() const {
    return backend_ && backend_->visible();
}

double SwitchingStatusItem::scale() const {
    if (backend_) return backend_->scale();
    const QScreen* screen = QGuiApplication::primaryScreen();
    return std::max(1.0, screen ? screen->devicePixelRatio() : 1.0);
}

bool SwitchingStatusItem::framesCostTheDesktop() const {
    return backend_ && backend_->framesCostTheDesktop();
}

StatusItem::Sample SwitchingStatusItem::sample() const {
    return backend_ ? backend_->sample() : Sample{};
}

}  // namespace brimwell::tray
