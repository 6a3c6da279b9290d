/*
 * Drives the tray item from the usage store and the settings. Each tick reads the settings,
 * chooses the dials from the plan at the current time, decides whether anything moves, keeps the
 * repeating timer fast or slow, and then updates the tooltip and the dial picture. Ticks come from
 * the timer, from settings and desktop changes, and, coalesced through queueTick, from the store
 * and the item's change callback. Frames are cached per FrameKey. lastKey_ records whether the
 * item last showed the dials or a title. Every callback handed out holds a weak pointer to alive_
 * and does nothing once alive_ has expired.
 */
#include "controller/AppDelegate.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "controller/Tooltip.h"
#include "platform/Compact.h"
#include "platform/Translate.h"
#include "statusline/StatusLineSetup.h"

namespace brimwell::controller {

AppDelegate::AppDelegate(tray::StatusItem& item, usage::Store& store, platform::Defaults& defaults,
                         platform::MainLoop& loop, Environment environment)
    : item_(item), store_(store), defaults_(defaults), loop_(loop), env_(std::move(environment)) {
}

void AppDelegate::start() {
    std::weak_ptr<bool> alive = alive_;
    // A click is ignored when the environment gives no toggle.
    item_.clicked = [this, alive](const QRect& anchor) {
        if (alive.lock() && env_.toggle) env_.toggle(anchor);
    };
    // The item tells from inside its setters, which a tick calls: the picture is drawn again,
    // after this tick.
    item_.changed = [this, alive] {
        if (!alive.lock()) return;
        // Clearing lastKey_ makes drawingStep and noDials set the picture or title again, because
        // both compare against it. Queuing keeps tick from running again inside the item's
        // setters.
        lastKey_.clear();
        queueTick();
    };
    readSettings();
    defaultsObserver_ = defaults_.observe([this] {
        readSettings();
        tick();
    });
    // Store updates only queue a tick, so a burst of them is drawn once.
    storeObserver_ = store_.observe([this] { queueTick(); });
    tick();
}

void AppDelegate::queueTick() {
    // std::exchange returns the earlier flag, so a second call before the posted task runs returns
    // here. The task clears the flag before ticking, so a tick can queue the next one.
    if (std::exchange(tickQueued_, true)) return;
    loop_.post([this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.lock()) return;
        tickQueued_ = false;
        tick();
    });
}

void AppDelegate::readSettings() {
    // Without a reduceMotion callback, motion counts as not reduced.
    Settings s = Settings::read(defaults_, env_.reduceMotion && env_.reduceMotion());
    if (s == settings_) return;
    settings_ = std::move(s);
    lastKey_.clear();
}

void AppDelegate::desktopChanged() {
    readSettings();
    tick();
}

void AppDelegate::popupShown(bool shown) {
    item_.setQuiet(shown);
}

void AppDelegate::setTimer(bool fast) {
    // The timer is remade only when its speed changes. The old one is reset before a new one is
    // requested.
    if (timer_ && timerFast_ == fast) return;
    timer_.reset();
    std::weak_ptr<bool> alive = alive_;
    timer_ = loop_.repeat(fast ? fastInterval : slowInterval, fast ? fastTolerance : slowTolerance,
                          [this, alive] {
                              if (alive.lock()) tick();
                          });
    timerFast_ = fast;
}

void AppDelegate::tick() {
    // Nothing is read or drawn while nobody can see the item.
    if (!item_.visible()) {
        // The slow timer keeps ticking while the item is hidden, so a later tick notices when it
        // becomes visible again.
        setTimer(false);
        return;
    }
    readSettings();
    const Settings s = settings_;
    const double now = env_.clock();
    // With neither the session nor the week dial enabled, the item shows today's token count as a
    // title.
    if (!s.session && !s.week) {
        noDials();
        return;
    }

    const Plan plan = Plan::at(store_.limits(), now);
    const Dials dials = Dials::choose(s, plan);
    const bool moving = s.animate && !s.reduceMotion;
    arrivals_ = arrivals_.next(dials.present(), moving, now);
    bool waving = moving && dials.wave(s.reverse);
    // Where frames are costly, the wave runs one cycle at a time. A changed percent or an arrival
    // sets waveFrames_ to framesPerCycle, and each fast tick counts it down. At zero, waving holds
    // while frame_ is nonzero, so the cycle ends on frame 0.
    if (waving && item_.framesCostTheDesktop()) {
        // One wave cycle after a value changed or an arrival, ending on the still frame.
        std::vector<std::optional<double>> levels;
        for (const auto& pair : dials.pairs) levels.push_back(pair.percent);
        if (levels != levels_ || arrivals_.any()) waveFrames_ = framesPerCycle;
        levels_ = std::move(levels);
        waving = waveFrames_ > 0 || (timerFast_ && frame_ != 0);
    }
    // The fast timer runs while anything on screen moves.
    setTimer(arrivals_.any() || waving);

    const double scale = item_.scale();
    const FrameKey key = FrameKey::make(s, plan, dials, item_.appearance(), scale);
    // Any change in settings, plan, dials, appearance or scale empties the cache. lastFrame_ of -1
    // forces the next frame to be drawn.
    if (!cacheKey_ || *cacheKey_ != key) {
        cache_.clear();
        cacheKey_ = key;
        lastFrame_ = -1;
    }
    if (timerFast_) {
        // frame_ wraps to 0 after framesPerCycle - 1. On the slow timer it stays put and frame 0
        // is drawn.
        frame_ = (frame_ + 1) % framesPerCycle;
        if (waveFrames_ > 0) --waveFrames_;
    }

    tooltipStep(now, key, s, plan);
    drawingStep(dials, arrivals_.progress(dials.pairs.size(), now), timerFast_ ? frame_ : 0, scale);
}

void AppDelegate::noDials() {
    if (item_.toolTip()) item_.setToolTip(std::nullopt);
    if (item_.hasPicture()) {
        item_.setPicture({}, 0);
        placeholder_ = 0;
        item_.setPlaceholder(0);
    }
    if (!dialNames_.empty()) {
        dialNames_.clear();
        item_.setDialNames({});
    }
    setTimer(false);

    // Today's count, remade only after the store has published a scan.
    if (store_.updated() != lastStoreUpdate_) {
        lastStoreUpdate_ = store_.updated();
        todayTitle_ = " " + platform::compact(store_.today().total());
    }
    // The symbol is drawn for the panel's look, so a new look sets the title again too.
    if (todayTitle_ != lastKey_ || item_.appearance() != titleLook_) {
        lastKey_ = todayTitle_;
        titleLook_ = item_.appearance();
        item_.setTitle(QString::fromStdString(todayTitle_));
    }
}

void AppDelegate::tooltipStep(double now, const FrameKey& key, const Settings& s,
                              const Plan& plan) {
    const bool hasTip = item_.toolTip().has_value();
    // The tooltip is rebuilt at most once a second, unless the frame key changed or tips were
    // switched on or off since the last one was set.
    const bool due =
        now - lastTipTime_ >= 1 || !lastTipKey_ || *lastTipKey_ != key || hasTip != s.tips;
    if (!due) return;
    lastTipTime_ = now;
    lastTipKey_ = key;

    using limits::Limits;
    const auto pace = [&](const std::optional<Limits::Window>& w,
                          std::optional<double> length) -> std::optional<limits::Pace> {
        if (!s.pace || !w) return std::nullopt;
        return limits::Pace::of(*w, length, now);
    };
    std::optional<std::string> text;
    if (!s.tips) {
        text = std::nullopt;
    } else if (s.mode != "claude") {
        text = std::string(Tooltip::decorative);
    } else if (plan.budget) {
        text = Tooltip::budget(*plan.budget, plan.a, now, env_.locale,
                               pace(plan.budget->w, plan.budget->length));
    } else if (plan.limits) {
        const Limits& l = *plan.limits;
        text = Tooltip::line(platform::translate(Dials::sessionName), plan.a, l.fiveHour, now,
                             env_.locale, pace(l.fiveHour, Limits::fiveHourLength)) +
               "\n" +
               Tooltip::line(platform::translate(Dials::weekName), plan.b, l.week, now, env_.locale,
                             pace(l.week, Limits::weekLength));
    } else {
        // With neither a budget nor limits in the plan, the tooltip explains the setup instead.
        text = setupHint(now);
    }

    std::optional<QString> tip;
    if (text) tip = QString::fromStdString(*text);
    // Only a changed text reaches the item.
    if (tip != item_.toolTip()) item_.setToolTip(tip);
}

std::string AppDelegate::setupHint(double now) {
    // The agent's settings and the last-run file are looked at twice a minute at most.
    if (now - setupCheckTime_ >= 30) {
        setupCheckTime_ = now;
        setupInstalled_ = statusline::StatusLineSetup::state().kind ==
                          statusline::StatusLineSetup::State::Kind::installed;
        setupNothing_ = limits::Limits::reportsNothing(now);
    }
    if (!setupInstalled_) return platform::translate(Tooltip::notInstalled);
    return platform::translate(setupNothing_ ? Tooltip::reportsNothing : Tooltip::waiting);
}

void AppDelegate::drawingStep(const Dials& dials,
                              const std::vector<std::optional<double>>& arrivals, int fi,
                              double scale) {
    const int count = static_cast<int>(dials.pairs.size());
    // One cycle spans 2π: frame framesPerCycle / 2 gives phase π.
    const double phase = fi / double(framesPerCycle) * 2 * std::numbers::pi;
    drawing::DialStrip strip{dials.pairs, phase, {}, dials.blanks, dials.tints};

    QImage bitmap;
    if (arrivals_.any()) {
        // Every arrival frame differs, so none is cached.
        lastFrame_ = -1;
        lastKey_ = "dials";
        strip.arrivals = arrivals;
        bitmap = rasterize(strip, scale);
    } else {
        // The same frame already shown as dials, with no title, needs no redraw.
        if (lastFrame_ == fi && item_.title().isEmpty() && lastKey_ == "dials") return;
        lastFrame_ = fi;
        lastKey_ = "dials";
        if (auto cached = cache_.find(fi); cached != cache_.end()) {
            bitmap = cached->second;
        } else {
            bitmap = rasterize(strip, scale);
            // A null image is not cached, so it is rasterized again on the next tick.
            if (!bitmap.isNull()) cache_[fi] = bitmap;
        }
    }

    // Changing from the title to the dials, or changing the dial count, clears the title and sets
    // the placeholder for `count` dials.
    if (placeholder_ != count || !item_.title().isEmpty()) {
        placeholder_ = count;
        item_.setTitle({});
        item_.setPlaceholder(count);
    }
    if (dials.names != dialNames_) {
        dialNames_ = dials.names;
        std::vector<QString> names;
        for (const auto& name : dialNames_) names.push_back(QString::fromStdString(name));
        item_.setDialNames(names);
    }
    item_.setPicture(bitmap, count);
}

QImage AppDelegate::rasterize(const drawing::DialStrip& strip, double scale) const {
    // Uses settings_ as of the last readSettings, which tick calls before drawing.
    return strip.render(scale, item_.appearance(), settings_.reverse);
}

}  // namespace brimwell::controller
