#pragma once

#include <memory>

#include "tray/StatusItemBase.h"
#include "tray/StatusWindow.h"

namespace brimwell::tray {

// The status item as a small window of our own, for desktops without a system tray (or when
// BRIMWELL_STATUS=window). It is shown on creation.
//
// sample() reads the window: `picture` is the number of dial slots the strip it paints holds,
// `placeholder` the width in whole points reserved for the strip, and `button` the window's width
// in points. All 0 while the window cannot be seen.
class WindowStatusItem : public StatusItemBase {
public:
    explicit WindowStatusItem(StatusItemEnvironment environment);
    ~WindowStatusItem() override;

    bool visible() const override;
    double scale() const override;
    Sample sample() const override;

    // The window itself, for tests and screenshots.
    StatusWindow& window() { return *window_; }

protected:
    void update() override;
    void updateToolTip() override;
    QRect menuAnchor() const override { return window_->geometry(); }

private:
    std::unique_ptr<StatusWindow> window_;
};

}  // namespace brimwell::tray
