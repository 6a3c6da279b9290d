#pragma once

#include <QMenu>
#include <memory>

#include "tray/StatusItem.h"
#include "tray/StatusItemEnvironment.h"

namespace brimwell::tray {

// What the real status items share: they keep what they were given (the strip, the reserved
// width, the title, the tooltip), redraw through update() when any of it changes, and carry the
// same right-click menu. A backend decides how to show it.
class StatusItemBase : public StatusItem {
public:
    explicit StatusItemBase(StatusItemEnvironment environment);
    ~StatusItemBase() override;

    void setPicture(const QImage& strip, int dials) override;
    bool hasPicture() const override { return !strip_.isNull(); }
    void setPlaceholder(int dials) override;
    double placeholderWidth() const override;
    void setTitle(const QString& text) override;
    QString title() const override { return title_; }
    void setToolTip(const std::optional<QString>& text) override;
    std::optional<QString> toolTip() const override { return toolTip_; }
    drawing::Appearance appearance() const override { return environment_.currentAppearance(); }

protected:
    // Shows the strip, the reserved width and the title as they are now.
    virtual void update() = 0;
    // Shows the tooltip as it is now.
    virtual void updateToolTip() = 0;
    // Where "Show usage" in the menu anchors the panel; empty for "not known".
    virtual QRect menuAnchor() const { return {}; }

    bool screenLocked() const { return environment_.locked(); }
    QMenu& menu() { return *menu_; }
    // The strip's width in points, or the reserved width while there is no strip.
    double stripPoints() const;

    QImage strip_;
    int dials_ = 0;
    int placeholder_ = 0;  // the dials the reserved room is for
    QString title_;
    std::optional<QString> toolTip_;

private:
    StatusItemEnvironment environment_;
    std::unique_ptr<QMenu> menu_;
};

}  // namespace brimwell::tray
