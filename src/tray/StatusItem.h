#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <functional>
#include <optional>

#include "drawing/Appearance.h"

namespace brimwell::tray {

// What the tray controller needs of its place on the desktop's panel: one variable-width item
// that shows either the dial picture or a title with a gauge symbol, carries a tooltip, knows
// whether it can be seen, at which scale and on which appearance it is drawn, and reports
// clicks. Backends: the system tray (one square icon per dial), a small window of our own
// where no tray exists, and a fake for tests. Main thread only.
class StatusItem {
public:
    // What the item really shows, read back from the backend's own state (the bitmaps and icons
    // it holds and the sizes the host gave them), for the self-test. Whole points and dials.
    struct Sample {
        int picture = 0;      // dials in the picture on screen, counted from what is held
        int placeholder = 0;  // width in whole points reserved for the picture; 0 with a title
        int button = 0;       // width in points of what the user can click
    };

    virtual ~StatusItem() = default;

    // The dial strip as a bitmap at scale() pixels per point (device pixel ratio set), `dials`
    // slots of the strip layout side by side. A null image clears the picture.
    virtual void setPicture(const QImage& strip, int dials) = 0;
    virtual bool hasPicture() const = 0;

    // Reserves the room of a strip of `dials` dials for the picture; 0 clears it. Together with
    // the title this decides the item's size.
    virtual void setPlaceholder(int dials) = 0;
    // The reserved room's width in points (the strip's width), 0 when none is reserved.
    virtual double placeholderWidth() const = 0;

    // The plain presentation: the gauge symbol left of `text` (today's token count). An empty
    // text shows neither.
    virtual void setTitle(const QString& text) = 0;
    virtual QString title() const = 0;

    // Nothing removes the tooltip.
    virtual void setToolTip(const std::optional<QString>& text) = 0;
    virtual std::optional<QString> toolTip() const = 0;

    // Whether the user can see the item at all (its window shown, the screen not locked).
    virtual bool visible() const = 0;
    // Device pixels per point of the screen the item is on.
    virtual double scale() const = 0;
    // The appearance the item is drawn on.
    virtual drawing::Appearance appearance() const = 0;

    virtual Sample sample() const = 0;

    // Called with the item's geometry on screen (empty when the host does not tell) on a
    // primary click.
    std::function<void(const QRect& anchor)> clicked;
    // The item's menu (right click): "Show usage" calls `clicked`, "Refresh" and "Quit
    // Brimwell" these two.
    std::function<void()> refreshRequested;
    std::function<void()> quitRequested;
    // Called when visible(), scale() or appearance() may have changed.
    std::function<void()> changed;
};

}  // namespace brimwell::tray
