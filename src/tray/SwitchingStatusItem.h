#pragma once

#include <QDeadlineTimer>
#include <QTimer>
#include <memory>
#include <optional>

#include "tray/StatusItem.h"
#include "tray/StatusItemEnvironment.h"
#include "tray/TrayWatch.h"

namespace brimwell::tray {

// The status item that follows the session's trays. It keeps what it was given (the picture,
// the reserved room, the title, the tooltip, the dials' names, quiet) and shows it through one
// backend at a time, which it changes as trays come and go:
// - notifier items while a StatusNotifierWatcher with a host is on the bus (first choice);
// - else XEmbed icons while an XEmbed tray exists (once that has been the choice for
//   `settleMs`, unless the tray was there at start);
// - else, once no tray has been there for a while, the window of its own: `startWait` after
//   start (panels often come after the programs of a login session), `lostWait` after the tray
//   went (a panel restarting).
// A new backend is given everything kept and `changed` is called, so the owner draws anew for
// it (its scale, its appearance, whether frames cost the desktop may differ). Until the first
// backend exists the item is not visible and draws nothing. A watcher that changes owner while
// notifier items are shown gets them announced again by the items themselves.
class SwitchingStatusItem : public StatusItem {
public:
    enum class Place { none, notifier, xembed, window };
    struct Waits {
        int startMs = 3000;
        int lostMs = 5000;
        // How long XEmbed stays the choice before the dials move there.
        int settleMs = 2000;
    };

    SwitchingStatusItem(StatusItemEnvironment environment, Waits waits);
    ~SwitchingStatusItem() override;

    // Where the item is shown now.
    Place place() const { return place_; }
    // The backend showing it, null before the first; for tests.
    StatusItem* backend() const { return backend_.get(); }

    void setPicture(const QImage& strip, int dials) override;
    bool hasPicture() const override { return !strip_.isNull(); }
    void setPlaceholder(int dials) override;
    double placeholderWidth() const override;
    void setTitle(const QString& text) override;
    QString title() const override { return title_; }
    void setToolTip(const std::optional<QString>& text) override;
    std::optional<QString> toolTip() const override { return toolTip_; }
    void setDialNames(const std::vector<QString>& names) override;
    void setQuiet(bool quiet) override;
    bool visible() const override;
    double scale() const override;
    drawing::Appearance appearance() const override { return environment_.currentAppearance(); }
    bool framesCostTheDesktop() const override;
    Sample sample() const override;

private:
    // The place the trays there are now call for; none while there is no tray.
    Place wanted() const;
    void decide();
    void moveTo(Place place);

    StatusItemEnvironment environment_;
    Waits waits_;
    TrayWatch watch_;
    Place place_ = Place::none;
    std::unique_ptr<StatusItem> backend_;
    QTimer wait_;    // while no tray is there, until the window shows
    QTimer decide_;  // decides once per turn of the event loop, after the watch's news
    QTimer settle_;  // until XEmbed counts as the choice
    std::optional<QDeadlineTimer> xembedAt_;  // when it does, while it is the choice
    bool xembedAtStart_ = false;              // an XEmbed tray was there at start
    bool moving_ = false;

    QImage strip_;
    int dials_ = 0;
    int placeholder_ = 0;
    QString title_;
    std::optional<QString> toolTip_;
    std::vector<QString> dialNames_;
    bool quiet_ = false;
};

}  // namespace brimwell::tray
