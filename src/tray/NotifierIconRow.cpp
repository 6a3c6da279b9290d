#include "tray/NotifierIconRow.h"

#include <QCursor>
#include <algorithm>
#include <set>

namespace brimwell::tray {

NotifierIconRow::NotifierIconRow(QMenu& menu)
    : menu_(menu),
      watcher_(NotifierItem::watcherService, QDBusConnection::sessionBus(),
               QDBusServiceWatcher::WatchForOwnerChange) {
    connect(
        &watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
        [this](const QString&, const QString&, const QString& owner) { watcherChanged(owner); });
}

NotifierIconRow::~NotifierIconRow() = default;

void NotifierIconRow::setCount(int count) {
    count_ = std::max(0, count);
    const auto keep = static_cast<size_t>(std::max(count_, entries_.empty() ? 0 : 1));
    const bool wasShown = shown();
    if (entries_.size() > keep) entries_.resize(keep);
    while (entries_.size() < static_cast<size_t>(count_)) {
        const int number = static_cast<int>(entries_.size()) + 1;
        auto item = std::make_unique<NotifierItem>(
            ++sequence_, QStringLiteral("brimwell-%1").arg(number), menu_);
        item->activated = [this](QPoint at) {
            // Hosts that do not know where the click was pass (0, 0).
            if (clicked) clicked(at.isNull() ? QRect() : QRect(at, QSize(1, 1)));
        };
        item->contextMenuRequested = [this](QPoint at) {
            menu_.popup(at.isNull() ? QCursor::pos() : at);
        };
        entries_.push_back({std::move(item)});
    }
    if (!entries_.empty()) entries_.front().item->setActive(count_ > 0);
    registerNext();
    if (changed && wasShown != shown()) changed();
}

void NotifierIconRow::registerNext() {
    for (size_t i = 0; i < entries_.size(); ++i) {
        Entry& entry = entries_[i];
        if (entry.pending) return;
        if (entry.registered || !entry.item->exported()) continue;
        entry.pending = true;
        entry.item->registerWithWatcher([this, i, epoch = epoch_](bool accepted) {
            if (epoch != epoch_ || i >= entries_.size()) return;
            entries_[i].pending = false;
            entries_[i].registered = accepted;
            if (!accepted) return;  // no watcher: wait for one to appear
            if (changed && shown()) changed();
            registerNext();
        });
        return;
    }
}

void NotifierIconRow::watcherChanged(const QString& newOwner) {
    const bool wasShown = shown();
    ++epoch_;
    for (Entry& entry : entries_) entry.registered = entry.pending = false;
    if (!newOwner.isEmpty()) registerNext();
    if (changed && wasShown != shown()) changed();
}

void NotifierIconRow::setIcon(int position, const Art& art, int side) {
    if (position < 0 || static_cast<size_t>(position) >= entries_.size()) return;
    // The natural size and the sizes panels commonly ask for; hosts take the nearest.
    std::set<int> sides{side, 16, 22, 24, 32, 48};
    QList<QImage> images;
    for (int s : sides) images.append(art(s));
    entries_[static_cast<size_t>(position)].item->setIcon(images);
}

void NotifierIconRow::setName(int position, const QString& name) {
    if (position >= 0 && static_cast<size_t>(position) < entries_.size())
        entries_[static_cast<size_t>(position)].item->setTitle(name);
}

void NotifierIconRow::setToolTip(int position, const std::optional<QString>& text) {
    if (position < 0 || static_cast<size_t>(position) >= entries_.size()) return;
    // Hosts show the title in bold above the rest.
    const QString all = text.value_or(QString());
    const auto newline = all.indexOf(QLatin1Char('\n'));
    const QString title = newline < 0 ? all : all.left(newline);
    const QString rest = newline < 0 ? QString() : all.mid(newline + 1);
    entries_[static_cast<size_t>(position)].item->setToolTip(title, rest);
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
