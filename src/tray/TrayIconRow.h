#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <functional>
#include <optional>

namespace brimwell::tray {

// A row of square tray icons, left to right, over one way of talking to the tray host. Icons are
// addressed by their position in the row; the row keeps them in that order on the host.
class TrayIconRow {
public:
    // An icon's picture, drawn for a square of `side` pixels.
    using Art = std::function<QImage(int side)>;

    virtual ~TrayIconRow() = default;

    // Shows `count` icons; icons past it leave the tray.
    virtual void setCount(int count) = 0;
    virtual int count() const = 0;

    // The picture of the icon at `position`; `side` is the size at which it is exact.
    virtual void setIcon(int position, const Art& art, int side) = 0;
    // The name hosts list the icon under.
    virtual void setName(int position, const QString& name) = 0;
    virtual void setToolTip(int position, const std::optional<QString>& text) = 0;

    // Where the host shows the icon, in points on screen; empty when the host does not tell.
    virtual QRect geometry(int position) const = 0;
    // Whether the host holds the icons now.
    virtual bool shown() const = 0;
    // How many of the first icons, in order, the host holds now (while the row is still being
    // placed, some may already be).
    virtual int held() const = 0;

    // A primary click on an icon, with its anchor on screen (empty when unknown).
    std::function<void(const QRect& anchor)> clicked;
    // shown() may have changed.
    std::function<void()> changed;
};

}  // namespace brimwell::tray
