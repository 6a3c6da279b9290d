#pragma once

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>
#include <memory>
#include <vector>

#include "tray/TrayIconRow.h"

namespace brimwell::tray {

// Tray icons through QSystemTrayIcon, for trays that embed windows (XEmbed). Such hosts place a
// new icon at one end of their row, and which end differs: trayer docks the newest on the left.
// So icons are shown in the order that gives the right row there (the last dial's icon first),
// and once the host has placed them the row is read back from their geometry and each position
// gets the picture of the icon that really stands there, whatever end the host docks at.
class XEmbedIconRow : public QObject, public TrayIconRow {
    Q_OBJECT

public:
    explicit XEmbedIconRow(QMenu& menu);
    ~XEmbedIconRow() override;

    void setCount(int count) override;
    int count() const override { return count_; }
    void setIcon(int position, const Art& art, int side) override;
    // Embedded icons carry no name of their own.
    void setName(int, const QString&) override {}
    void setToolTip(int position, const std::optional<QString>& text) override;
    QRect geometry(int position) const override;
    bool shown() const override { return count_ > 0 && placed_; }
    int held() const override;

private:
    struct Wanted {
        Art art;
        std::optional<QString> toolTip;
    };

    QSystemTrayIcon& at(int position) const;
    void apply(int position);
    // Shows the icons once every position has a picture.
    void showReady();
    // Reads where the host put the icons; true once all of them have a place.
    bool readPlaces();
    void markPlaced();

    QMenu& menu_;
    std::vector<std::unique_ptr<QSystemTrayIcon>> icons_;  // in the order first shown
    std::vector<Wanted> wanted_;                           // by position
    std::vector<int> order_;  // order_[position]: the index in icons_ of the icon there
    int count_ = 0;
    bool placed_ = false;
    int attempts_ = 0;
    QTimer settle_;
};

}  // namespace brimwell::tray
