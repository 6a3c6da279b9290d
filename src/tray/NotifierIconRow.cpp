#include "tray/NotifierIconRow.h"

#include <QCursor>
#include <QGuiApplication>
#include <algorithm>
#include <numeric>
#include <set>

namespace brimwell::tray {

namespace {

// Every item's Id; see the class comment.
constexpr auto itemId = "brimwell";
// After a host has read an item's icon, the time it gets to place the item before the next
// arrives; a host that never reads it gets the longer time.
constexpr int settleMs = 200;
constexpr int unreadMs = 2000;

// Hosts pass the pointer's place with a click, but some pass nothing (0, 0) and some (waybar)
// a place relative to the icon: a place on no screen, or this close to the corner, is unknown.
constexpr int tiny = 32;

QRect clickAt(QPoint at) {
    if ((at.x() < tiny && at.y() < tiny) || !QGuiApplication::screenAt(at)) return {};
    return {at, QSize(1, 1)};
}

// How long an item stays away from the bar to close the host's menu.
constexpr int stepAsideMs = 150;
// On GNOME, Activate and a menu's opening within this time of each other are one double click.
constexpr int doubleClickMs = 800;

}  // namespace

NotifierIconRow::NotifierIconRow(QMenu& menu)
    : menu_(menu),
      host_(desktop::trayHost()),
      watcher_(NotifierItem::watcherService, QDBusConnection::sessionBus(),
               QDBusServiceWatcher::WatchForOwnerChange) {
    connect(
        &watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
        [this](const QString&, const QString&, const QString& owner) { watcherChanged(owner); });
    settle_.setSingleShot(true);
    connect(&settle_, &QTimer::timeout, this, [this] {
        if (settling_) placed(*settling_);
    });
    stepAside_.setSingleShot(true);
    connect(&stepAside_, &QTimer::timeout, this, [this] {
        if (!away_ || *away_ >= entries_.size()) return;
        entries_[*away_].item->setActive(count_ > 0);
        away_.reset();
        if (openWhenBack_ && clicked) clicked(lastClick_);
    });
}

NotifierIconRow::~NotifierIconRow() = default;

bool NotifierIconRow::newestFirst() const {
    return host_ == desktop::TrayHost::xfce || host_ == desktop::TrayHost::mate ||
           host_ == desktop::TrayHost::gnome;
}

std::vector<size_t> NotifierIconRow::announcing() const {
    std::vector<size_t> order(entries_.size());
    std::iota(order.begin(), order.end(), size_t{0});
    if (newestFirst()) std::reverse(order.begin(), order.end());
    return order;
}

void NotifierIconRow::renew(size_t position) {
    Entry& entry = entries_[position];
    entry.item = std::make_unique<NotifierItem>(++sequence_, QString::fromLatin1(itemId), menu_);
    entry.item->activated = [this](QPoint at) {
        if (sameDoubleClick()) return;
        if (host_ == desktop::TrayHost::gnome) sinceGnomeClick_.start();
        const QRect place = clickAt(at);
        if (!place.isEmpty()) lastClick_ = place;
        if (clicked) clicked(place);
    };
    entry.item->contextMenuRequested = [this](QPoint at) {
        const QRect place = clickAt(at);
        if (!place.isEmpty()) lastClick_ = place;
        menu_.popup(place.isEmpty() ? QCursor::pos() : place.topLeft());
    };
    entry.item->menuOpened = [this, position] { menuOpened(position); };
    entry.item->setTitle(entry.name);
    entry.item->setToolTip(entry.tipTitle, entry.tipText);
    if (!entry.icon.isEmpty()) entry.item->setIcon(entry.icon);
    entry.registered = entry.pending = false;
}

void NotifierIconRow::setCount(int count) {
    const bool wasShown = shown();
    const size_t before = entries_.size();
    count_ = std::max(0, count);
    const auto wanted = static_cast<size_t>(count_);
    // A host that puts new icons first would put the added ones before the others: all leave
    // and arrive again, in the order that host needs.
    const bool known = std::any_of(entries_.begin(), entries_.end(), [](const Entry& entry) {
        return entry.registered || entry.pending;
    });
    const bool again = newestFirst() && wanted > before && known;
    const size_t keep = std::max(wanted, before == 0 ? size_t{0} : size_t{1});
    if (before > keep) entries_.resize(keep);
    if (again) ++epoch_;  // answers about the items made before are dropped
    if (settling_ && (again || *settling_ >= keep)) {
        settle_.stop();
        settling_.reset();
    }
    entries_.resize(std::max(keep, wanted));
    for (size_t position = 0; position < entries_.size(); ++position)
        if (again || position >= before) renew(position);
    if (!entries_.empty()) entries_.front().item->setActive(count_ > 0);
    registerNext();
    if (changed && wasShown != shown()) changed();
}

void NotifierIconRow::registerNext() {
    if (settling_) return;
    for (size_t position : announcing()) {
        Entry& entry = entries_[position];
        if (entry.pending) return;
        if (entry.registered || !entry.item->exported()) continue;
        entry.pending = true;
        const int epoch = epoch_;
        entry.item->read = [this, position, epoch] {
            if (epoch != epoch_ || position >= entries_.size() || !entries_[position].pending)
                return;
            settling_ = position;
            settle_.start(settleMs);
        };
        entry.item->registerWithWatcher([this, position, epoch](bool accepted) {
            if (epoch != epoch_ || position >= entries_.size()) return;
            if (!accepted) {
                entries_[position].pending = false;  // no watcher: wait for one to appear
                return;
            }
            if (settling_ == position) return;  // already read
            settling_ = position;
            settle_.start(unreadMs);
        });
        return;
    }
}

void NotifierIconRow::placed(size_t position) {
    settling_.reset();
    if (position >= entries_.size()) return;
    entries_[position].pending = false;
    entries_[position].registered = true;
    if (changed && shown()) changed();
    registerNext();
}

void NotifierIconRow::watcherChanged(const QString& newOwner) {
    const bool wasShown = shown();
    ++epoch_;
    settle_.stop();
    settling_.reset();
    for (Entry& entry : entries_) entry.registered = entry.pending = false;
    if (!newOwner.isEmpty()) {
        host_ = desktop::trayHost();
        registerNext();
    }
    if (changed && wasShown != shown()) changed();
}

bool NotifierIconRow::sameDoubleClick() const {
    return host_ == desktop::TrayHost::gnome && sinceGnomeClick_.isValid() &&
           sinceGnomeClick_.elapsed() < doubleClickMs;
}

void NotifierIconRow::menuOpened(size_t position) {
    if (host_ != desktop::TrayHost::gnome || away_ || position >= entries_.size()) return;
    // The host hides a passive item and closes its menu; it reads the new status within a
    // frame or two.
    away_ = position;
    openWhenBack_ = !sameDoubleClick();
    sinceGnomeClick_.start();
    entries_[position].item->setActive(false);
    stepAside_.start(stepAsideMs);
}

void NotifierIconRow::setIcon(int position, const Art& art, int side) {
    if (position < 0 || static_cast<size_t>(position) >= entries_.size()) return;
    // The natural size and the sizes panels commonly ask for; hosts take the nearest.
    std::set<int> sides{side, 16, 22, 24, 32, 48};
    Entry& entry = entries_[static_cast<size_t>(position)];
    entry.icon.clear();
    for (int s : sides) entry.icon.append(art(s));
    entry.item->setIcon(entry.icon);
}

void NotifierIconRow::setName(int position, const QString& name) {
    if (position < 0 || static_cast<size_t>(position) >= entries_.size()) return;
    Entry& entry = entries_[static_cast<size_t>(position)];
    entry.name = name;
    entry.item->setTitle(name);
}

void NotifierIconRow::setToolTip(int position, const std::optional<QString>& text) {
    if (position < 0 || static_cast<size_t>(position) >= entries_.size()) return;
    // Hosts show the title in bold above the rest.
    const QString all = text.value_or(QString());
    const auto newline = all.indexOf(QLatin1Char('\n'));
    Entry& entry = entries_[static_cast<size_t>(position)];
    entry.tipTitle = newline < 0 ? all : all.left(newline);
    entry.tipText = newline < 0 ? QString() : all.mid(newline + 1);
    entry.item->setToolTip(entry.tipTitle, entry.tipText);
}

QRect NotifierIconRow::geometry(int) const {
    return {};
}

int NotifierIconRow::held() const {
    int held = 0;
    while (held < count_ && static_cast<size_t>(held) < entries_.size() &&
           entries_[static_cast<size_t>(held)].registered)
        ++held;
    return held;
}

bool NotifierIconRow::shown() const {
    if (count_ == 0 || entries_.size() < static_cast<size_t>(count_)) return false;
    return std::all_of(entries_.begin(), entries_.begin() + count_,
                       [](const Entry& entry) { return entry.registered; });
}

}  // namespace brimwell::tray
