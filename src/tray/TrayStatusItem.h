#pragma once

#include <QObject>
#include <memory>
#include <vector>

#include "tray/StatusItemBase.h"
#include "tray/TrayIconRow.h"

namespace brimwell::tray {

// The status item in the system tray. Tray hosts draw square icons, so each dial of the strip
// is an icon of its own, cut from the strip and centred on a transparent square; the title (the
// gauge and today's count) is one more icon after them. Every icon carries the tooltip and the
// menu.
//
// sample() reads the icons this item holds: `picture` is the number of icons in the tray that
// show a dial's slot, `placeholder` the width in whole points reserved for the strip, and
// `button` the width in points of the icons the user can click: their
// geometry summed where the host tells it (XEmbed), else one slot's width per icon.
class TrayStatusItem : public StatusItemBase {
public:
    enum class Transport {
        notifier,  // StatusNotifierItems of our own, when a watcher is on the session bus
        xembed,    // QSystemTrayIcon embedded in an XEmbed tray
    };

    TrayStatusItem(StatusItemEnvironment environment, Transport transport);
    ~TrayStatusItem() override;

    Transport transport() const { return transport_; }

    bool visible() const override;
    double scale() const override;
    Sample sample() const override;

protected:
    void update() override;
    void updateToolTip() override;

private:
    // What the icon at one position shows, to redraw only what changed.
    struct Shown {
        QImage slot;    // a dial's slot; null for the title or an empty slot
        QString title;  // the title's text
        drawing::Appearance look = drawing::Appearance::light;  // the title's appearance
        bool set = false;  // false until the position has a picture
        bool operator==(const Shown&) const = default;
    };

    int dialIcons() const;

    Transport transport_;
    QObject context_;  // ends the connections to the application's screens with the item
    std::unique_ptr<TrayIconRow> row_;  // its icons use the base's menu, which outlives them
    std::vector<Shown> shown_;
};

}  // namespace brimwell::tray
