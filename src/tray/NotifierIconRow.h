#pragma once

#include <QDBusServiceWatcher>
#include <QElapsedTimer>
#include <QMenu>
#include <QObject>
#include <QTimer>
#include <memory>
#include <optional>
#include <vector>

#include "desktop/TrayHost.h"
#include "tray/NotifierItem.h"
#include "tray/TrayIconRow.h"

namespace brimwell::tray {

// Tray icons as StatusNotifierItems of our own. Hosts order icons in one of three ways, and the
// row is kept in order on each:
// - by title (Plasma): the titles sort in the row's order (TrayStatusItem names them);
// - in the order items arrive (LXQt, waybar): items are announced one after the other, each
//   once the host has read the one before;
// - newest first (XFCE's status tray, MATE's notification area, GNOME's AppIndicator): the
//   same, from the last icon to the first; and when icons are added, all leave and arrive
//   again in that order. XFCE remembers the order of the Ids it has seen, so every item has the
//   Id "brimwell": XFCE remembers Brimwell once, and orders its icons among themselves newest
//   first.
// Extra items leave the bus; with no icon at all the first one stays, passive, to keep its
// place. When the watcher's owner changes (the panel restarted) every item is announced again.
class NotifierIconRow : public QObject, public TrayIconRow {
    Q_OBJECT

public:
    explicit NotifierIconRow(QMenu& menu);
    ~NotifierIconRow() override;

    void setCount(int count) override;
    int count() const override { return count_; }
    void setIcon(int position, const Art& art, int side) override;
    void setName(int position, const QString& name) override;
    void setToolTip(int position, const std::optional<QString>& text) override;
    QRect geometry(int position) const override;
    QRect anchor() const override { return lastClick_; }
    bool shown() const override;
    int held() const override;

private:
    struct Entry {
        std::unique_ptr<NotifierItem> item;
        bool registered = false;  // announced, and the host has had its time to place it
        bool pending = false;     // announced, not yet placed
        // What the item shows, to give an item made anew.
        QList<QImage> icon;
        QString name;
        QString tipTitle, tipText;
    };

    // A new item for `position`, showing what the entry holds.
    void renew(size_t position);

    // Whether the host puts a new icon before those it has.
    bool newestFirst() const;
    // Positions in the order they are announced.
    std::vector<size_t> announcing() const;
    // Announces the next item the watcher does not know yet, and once the host has placed it
    // the next.
    void registerNext();
    void placed(size_t position);
    void watcherChanged(const QString& newOwner);
    // GNOME's AppIndicator opens an item's menu on a left click and calls Activate only on a
    // double click. There the menu opening is taken as the click: the item leaves the bar for
    // a moment, which closes the host's menu, and the panel opens as it comes back (the panel's
    // header holds Refresh and Quit). The host may also send Activate for the same click or
    // double click, before or after: the panel opens once.
    void menuOpened(size_t position);
    bool sameDoubleClick() const;

    QMenu& menu_;
    std::vector<Entry> entries_;
    int count_ = 0;
    int sequence_ = 0;
    int epoch_ = 0;  // advances when the watcher changes, to drop answers of the old one
    desktop::TrayHost host_;
    QDBusServiceWatcher watcher_;
    QTimer settle_;  // the time a host gets to place an item it has read
    std::optional<size_t> settling_;
    QRect lastClick_;   // where the host last said a click on an icon was
    QTimer stepAside_;  // while an item is away from the bar to close the host's menu
    std::optional<size_t> away_;
    bool openWhenBack_ = false;
    QElapsedTimer sinceGnomeClick_;  // since the last click on GNOME, by either way
};

}  // namespace brimwell::tray
