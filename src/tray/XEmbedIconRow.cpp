#include "tray/XEmbedIconRow.h"

#include <algorithm>
#include <numeric>

#include "tray/ArtIconEngine.h"

namespace brimwell::tray {

namespace {

// How often and how long to look for the places the host gave new icons.
constexpr int settleInterval = 100;  // ms
constexpr int settleAttempts = 50;

}  // namespace

XEmbedIconRow::XEmbedIconRow(QMenu& menu) : menu_(menu) {
    settle_.setInterval(settleInterval);
    connect(&settle_, &QTimer::timeout, this, [this] {
        if (readPlaces()) {
            settle_.stop();
        } else if (++attempts_ >= settleAttempts) {
            // The host never told distinct places: keep the docking order assumed above.
            settle_.stop();
            markPlaced();
        }
    });
}

XEmbedIconRow::~XEmbedIconRow() = default;

void XEmbedIconRow::setCount(int count) {
    count = std::max(0, count);
    if (count == count_) return;
    const bool wasShown = shown();
    // Newest first from the right: the icon shown last stands leftmost on trayer.
    for (int index = static_cast<int>(icons_.size()); index < count; ++index) {
        auto icon = std::make_unique<QSystemTrayIcon>();
        icon->setContextMenu(&menu_);
        connect(icon.get(), &QSystemTrayIcon::activated, this,
                [this, raw = icon.get()](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::Trigger && clicked) clicked(raw->geometry());
                });
        icons_.push_back(std::move(icon));
    }
    for (int index = count; index < count_; ++index) icons_[static_cast<size_t>(index)]->hide();
    count_ = count;
    wanted_.resize(static_cast<size_t>(count));
    order_.resize(static_cast<size_t>(count));
    for (int position = 0; position < count; ++position)
        order_[static_cast<size_t>(position)] = count - 1 - position;
    for (int position = 0; position < count; ++position) apply(position);
    showReady();
    placed_ = false;
    attempts_ = 0;
    if (count > 0) settle_.start();
    if (changed && wasShown != shown()) changed();
}

QSystemTrayIcon& XEmbedIconRow::at(int position) const {
    return *icons_[static_cast<size_t>(order_[static_cast<size_t>(position)])];
}

void XEmbedIconRow::apply(int position) {
    const Wanted& wanted = wanted_[static_cast<size_t>(position)];
    QSystemTrayIcon& icon = at(position);
    icon.setIcon(wanted.art ? QIcon(new ArtIconEngine(wanted.art)) : QIcon());
    icon.setToolTip(wanted.toolTip.value_or(QString()));
}

void XEmbedIconRow::setIcon(int position, const Art& art, int) {
    if (position < 0 || position >= count_) return;
    wanted_[static_cast<size_t>(position)].art = art;
    at(position).setIcon(QIcon(new ArtIconEngine(art)));
    showReady();
}

void XEmbedIconRow::showReady() {
    // Docking order decides the places, so icons are shown together, in the order they were
    // made, once each has a picture.
    for (int position = 0; position < count_; ++position)
        if (!wanted_[static_cast<size_t>(position)].art) return;
    for (int index = 0; index < count_; ++index) icons_[static_cast<size_t>(index)]->show();
}

void XEmbedIconRow::setToolTip(int position, const std::optional<QString>& text) {
    if (position < 0 || position >= count_) return;
    wanted_[static_cast<size_t>(position)].toolTip = text;
    at(position).setToolTip(text.value_or(QString()));
}

QRect XEmbedIconRow::geometry(int position) const {
    if (position < 0 || position >= count_) return {};
    return at(position).geometry();
}

int XEmbedIconRow::held() const {
    // An icon the host has embedded has a place of its own; before that Qt reports the origin.
    int held = 0;
    while (held < count_) {
        const QRect place = at(held).geometry();
        if (place.isEmpty() || place.topLeft().isNull()) break;
        ++held;
    }
    return held;
}

bool XEmbedIconRow::readPlaces() {
    std::vector<QRect> places;
    for (int index = 0; index < count_; ++index) {
        // Before the host embeds an icon, Qt reports it at the origin; embedded icons do not
        // overlap.
        const QRect place = icons_[static_cast<size_t>(index)]->geometry();
        if (place.isEmpty() || place.topLeft().isNull()) return false;
        for (const QRect& other : places)
            if (other.intersects(place)) return false;
        places.push_back(place);
    }
    std::vector<int> byPlace(static_cast<size_t>(count_));
    std::iota(byPlace.begin(), byPlace.end(), 0);
    std::stable_sort(byPlace.begin(), byPlace.end(), [&places](int a, int b) {
        return places[static_cast<size_t>(a)].x() < places[static_cast<size_t>(b)].x();
    });
    if (byPlace != order_) {
        order_ = byPlace;
        for (int position = 0; position < count_; ++position) apply(position);
    }
    markPlaced();
    return true;
}

void XEmbedIconRow::markPlaced() {
    const bool wasShown = shown();
    placed_ = true;
    if (changed && !wasShown) changed();
}

}  // namespace brimwell::tray
