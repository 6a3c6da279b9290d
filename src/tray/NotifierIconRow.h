#pragma once

#include <QDBusServiceWatcher>
#include <QMenu>
#include <QObject>
#include <memory>
#include <vector>

#include "tray/NotifierItem.h"
#include "tray/TrayIconRow.h"

namespace brimwell::tray {

// Tray icons as StatusNotifierItems of our own. Item n (from 1) has the Id "brimwell-n", so
// hosts that sort by Id or by title keep the row in order, and items are announced to the
// watcher one after the other, so hosts that keep the order of arrival do too. Extra items
// leave the bus; with no icon at all the first one stays, passive, to keep its place. When the
// watcher's owner changes (the panel restarted) every item is announced again.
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
    bool shown() const override;
    int held() const override;

private:
    struct Entry {
        std::unique_ptr<NotifierItem> item;
        bool registered = false;
        bool pending = false;
    };

    // Announces the first item the watcher does not know yet, and on success the next.
    void registerNext();
    void watcherChanged(const QString& newOwner);

    QMenu& menu_;
    std::vector<Entry> entries_;
    int count_ = 0;
    int sequence_ = 0;
    int epoch_ = 0;  // advances when the watcher changes, to drop answers of the old one
    QDBusServiceWatcher watcher_;
};

}  // namespace brimwell::tray
