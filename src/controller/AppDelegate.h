#pragma once

#include <QImage>
#include <QRect>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controller/Arrivals.h"
#include "controller/Dials.h"
#include "controller/FrameKey.h"
#include "controller/Plan.h"
#include "controller/Settings.h"
#include "limits/Limits.h"
#include "platform/Defaults.h"
#include "platform/Locale.h"
#include "platform/MainLoop.h"
#include "platform/Subscription.h"
#include "tray/StatusItem.h"
#include "usage/Store.h"

namespace brimwell::controller {

// The tray controller: it decides on every tick what the status item shows (dials with their
// values, or a title with today's count), runs arrival animations, chooses the timer speed,
// keeps the tooltip current and serves frames of the animation from a cache. Main thread only.
//
// Where every frame costs the desktop (notifier hosts), the waves move only when they tell
// something: for one wave cycle after a dial's value changed, and after an arrival; otherwise
// the dials are still.
class AppDelegate {
public:
    // What the controller needs from the program around it.
    struct Environment {
        std::function<double()> clock;             // seconds since 1970
        std::function<bool()> reduceMotion;        // the desktop's reduce-motion option
        std::function<void(const QRect&)> toggle;  // opens or closes the popup at the anchor
        platform::Locale locale;
    };

    AppDelegate(tray::StatusItem& item, usage::Store& store, platform::Defaults& defaults,
                platform::MainLoop& loop, Environment environment);
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // Launch: reads the settings, installs the observers and runs the first tick, which starts
    // the timer. From then on every publication of the store (new counts, new limits) ticks
    // too, once per turn of the main loop however many properties it assigns, so that a change
    // shows as soon as the scan that found it is done, not at the next timer firing.
    void start();

    void readSettings();
    void tick();
    void setTimer(bool fast);
    // The desktop changed something the picture depends on (appearance, reduce motion, the
    // item's visibility or scale): read the settings again and tick.
    void desktopChanged();
    // The popup opened or closed. While it is open the item is quiet (StatusItem::setQuiet),
    // so that no host leaves a tooltip over the popup.
    void popupShown(bool shown);

    // Read-only views for tests.
    bool timerFast() const { return timerFast_; }
    int frame() const { return frame_; }
    size_t cachedFrames() const { return cache_.size(); }
    const std::optional<FrameKey>& frameKey() const { return cacheKey_; }
    bool arriving() const { return arrivals_.any(); }

    static constexpr double fastInterval = 1.0 / 12, fastTolerance = 0.02;
    static constexpr double slowInterval = 5, slowTolerance = 2;
    static constexpr int framesPerCycle = 36;

private:
    // Runs one tick on the next turn of the main loop, however often it is asked for before.
    // For what may come in the middle of a tick (the item telling of a change while it draws)
    // and for the store, which tells before it assigns.
    void queueTick();
    void noDials();
    void tooltipStep(double now, const FrameKey& key, const Settings& s, const Plan& plan);
    void drawingStep(const Dials& dials, const std::vector<std::optional<double>>& arrivals, int fi,
                     double scale);
    QImage rasterize(const drawing::DialStrip& strip, double scale) const;
    std::string setupHint(double now);

    tray::StatusItem& item_;
    usage::Store& store_;
    platform::Defaults& defaults_;
    platform::MainLoop& loop_;
    Environment env_;

    int frame_ = 0;
    std::vector<std::optional<double>> levels_;  // the dials' values at the last tick
    int waveFrames_ = 0;  // where frames cost the desktop: the wave frames still to show
    std::map<int, QImage> cache_;
    std::optional<FrameKey> cacheKey_;
    int lastFrame_ = -1;
    Arrivals arrivals_;
    double lastTipTime_ = 0;
    std::optional<FrameKey> lastTipKey_;
    std::vector<std::string> dialNames_;  // the names the item was last given
    int placeholder_ = 0;                 // the dials the item reserves room for
    std::unique_ptr<platform::MainLoop::Timer> timer_;
    std::string lastKey_;
    Settings settings_;
    bool timerFast_ = false;
    std::optional<double> lastStoreUpdate_;
    std::string todayTitle_;
    std::optional<drawing::Appearance> titleLook_;  // the appearance the title was last set for
    double setupCheckTime_ = 0;
    bool setupInstalled_ = false, setupNothing_ = false;

    bool tickQueued_ = false;

    platform::Subscription defaultsObserver_;
    platform::Subscription storeObserver_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace brimwell::controller
