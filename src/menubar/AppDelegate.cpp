/*
 * Drives the tray item: each tick reads the settings and the store's limits, chooses the dials,
 * picks the timer's speed, then refreshes the tooltip and the picture. With both dials off,
 * noDials shows today's count as a title instead. The item's and the timer's callbacks hold a weak
 * copy of alive_, so they do nothing once the delegate is gone. lastKey_ is shared by the title
 * path and the dial path, and clearing it forces the next tick to set the item again. Rendered
 * frames are cached by frame index and dropped whenever the FrameKey changes.
 */
#include "menubar/AppDelegate.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "drawing/Colors.h"
#include "menubar/Tooltip.h"
#include "statusline/StatusLineSetup.h"
#include "platform/Compact.h"

namespace brimwell::menubar {

namespace {

constexpr double fiveHours = 18000;
constexpr double oneWeek = 604800;

}  // namespace

// a and ea get the used share and elapsed part of the budget or of the five-hour window, b and eb
// those of the week; budget is set only when the limits report a budget alone.
struct AppDelegate::Plan {
    std::optional<limits::Limits> limits;
    std::optional<limits::Limits::Budget> budget;
    std::optional<double> a, b, ea, eb;
};

AppDelegate::AppDelegate(tray::StatusItem& item, usage::Store& store,
                         platform::Defaults& defaults, platform::MainLoop& loop,
                         Environment environment)
    : item_(item), store_(store), defaults_(defaults), loop_(loop), env_(std::move(environment)) {
}

void AppDelegate::start() {
    std::weak_ptr<bool> alive = alive_;
    item_.clicked = [this, alive](const QRect& anchor) {
        if (alive.lock() && env_.toggle) env_.toggle(anchor);
    };
    item_.changed = [this, alive] {
        if (!alive.lock()) return;
        // Clearing lastKey_ defeats the skip checks in noDials and drawingStep, so this tick sets
        // the item again.
        lastKey_.clear();
        tick();
    };
    readSettings();
    defaultsObserver_ = defaults_.observe([this] {
        readSettings();
        tick();
    });
    tick();
}

void AppDelegate::readSettings() {
    Settings s = Settings::read(defaults_, env_.reduceMotion && env_.reduceMotion());
    // Equal settings change nothing; new ones clear lastKey_ so the item is set again.
    if (s == settings_) return;
    settings_ = std::move(s);
    lastKey_.clear();
}

void AppDelegate::desktopChanged() {
    readSettings();
    tick();
}

void AppDelegate::setTimer(bool fast) {
    // An existing timer at the wanted speed is kept, so calling this on every tick does not
    // restart its interval.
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
        // The slow timer keeps ticking, so the item is drawn again once it becomes visible.
        setTimer(false);
        return;
    }
    readSettings();
    const Settings s = settings_;
    const double now = env_.clock();

    if (!s.session && !s.week) {
        noDials();
        return;
    }

    // What the plan reports.
    Plan plan;
    plan.limits = store_.limits();
    // When any window is reported, the windows are shown and the budget is not.
    if (plan.limits && plan.limits->budgetOnly()) plan.budget = plan.limits->budget;
    if (plan.budget) {
        plan.a = plan.budget->w.current(now);
        if (plan.budget->length) plan.ea = plan.budget->w.elapsed(*plan.budget->length, now);
    } else if (plan.limits) {
        if (const auto& w = plan.limits->fiveHour) {
            plan.a = w->current(now);
            plan.ea = w->elapsed(fiveHours, now);
        }
        if (const auto& w = plan.limits->week) {
            plan.b = w->current(now);
            plan.eb = w->elapsed(oneWeek, now);
        }
    }

    // The dials to draw, left to right.
    std::vector<drawing::DialPair> pairs;
    std::vector<bool> blanks;
    std::vector<std::optional<drawing::Color>> tints;
    // A budget alone gives exactly one dial whatever the switches say; otherwise there is one dial
    // per switch that is on, blank when its share is missing.
    if (s.mode == "claude") {
        if (plan.budget) {
            pairs.push_back({plan.a, plan.ea});
        } else {
            if (s.session) pairs.push_back({plan.a, plan.ea});
            if (s.week) pairs.push_back({plan.b, plan.eb});
        }
        for (const auto& pair : pairs) blanks.push_back(!pair.percent);
        tints.assign(pairs.size(), std::nullopt);
    } else {
        const size_t n = (s.session ? 1 : 0) + (s.week ? 1 : 0);
        // The manual fill is clamped to 0…100; for example 130 with reverse on gives fill 100 and
        // a shown share of 0.
        const double fill = s.manualFill <= 0 ? 0 : (s.manualFill > 100 ? 100 : s.manualFill);
        std::optional<double> percent;
        if (s.mode != "wisp") percent = s.reverse ? 100 - fill : fill;
        pairs.assign(n, {percent, std::nullopt});
        blanks.assign(n, false);
        std::optional<drawing::Color> tint;
        if (s.mode == "fill") tint = drawing::Colors::potionColor(s.potion);
        tints.assign(n, tint);
    }

    // Arrivals: a dial whose value has just appeared, while the dial count stays the same.
    const bool moving = s.animate && !s.reduceMotion;
    std::vector<bool> present;
    for (const auto& pair : pairs) present.push_back(pair.percent.has_value());
    // A change in the dial count drops pending arrivals, since the indices no longer match the
    // previous tick's dials; arrivals only start while motion is allowed.
    if (known_.size() != present.size()) {
        arrivalStart_.clear();
    } else if (moving && !present.empty()) {
        for (size_t i = 0; i < present.size(); ++i)
            if (present[i] && !known_[i]) arrivalStart_[i] = now;
    }
    known_ = present;
    std::erase_if(arrivalStart_,
                  [now](const auto& entry) { return now - entry.second >= arrivalSeconds; });
    // Each arrival's progress runs from 0 to 1 over arrivalSeconds: half of arrivalSeconds after
    // it began gives 0.5.
    std::vector<std::optional<double>> arrivals(pairs.size());
    for (const auto& [i, start] : arrivalStart_)
        if (i < arrivals.size()) arrivals[i] = (now - start) / arrivalSeconds;

    // The fast timer runs while anything on screen moves.
    bool fast = !arrivalStart_.empty();
    // With motion on, a wisp or a partly filled dial runs the fast timer; with reverse, a dial at
    // exactly 100 % stays slow.
    if (moving) {
        for (const auto& pair : pairs) {
            // A wisp moves in an empty bottle; liquid shows above 0 % (below 100 % when the
            // dial shows what is left).
            if (!pair.percent || (s.reverse ? *pair.percent < 100 : *pair.percent > 0)) fast = true;
        }
    }
    setTimer(fast);

    const double scale = item_.scale();

    FrameKey key;
    // -2 marks a dial that is switched off and -1 one without a value, so neither can match a real
    // share.
    key.a = (s.session || plan.budget) ? plan.a.value_or(-1) : -2;
    key.b = (s.week && !plan.budget) ? plan.b.value_or(-1) : -2;
    key.ea = plan.ea.value_or(-1);
    key.eb = plan.eb.value_or(-1);
    key.reverse = s.reverse;
    key.appearance = item_.appearance().toStdString();
    key.scale = scale;
    key.style = FrameKey::styleText(pairs, blanks, s);
    // A new key drops every cached frame and lastFrame_, so nothing drawn for old values, look or
    // scale is reused.
    if (!cacheKey_ || *cacheKey_ != key) {
        cache_.clear();
        cacheKey_ = key;
        lastFrame_ = -1;
    }

    int fi = 0;
    if (fast) {
        // The frame index only advances while fast; slow ticks always draw frame 0, which is
        // cached once.
        frame_ = (frame_ + 1) % framesPerCycle;
        fi = frame_;
    }

    tooltipStep(now, key, s, plan);
    drawingStep(pairs, blanks, tints, arrivals, fi, scale);
}

void AppDelegate::noDials() {
    if (item_.toolTip()) item_.setToolTip(std::nullopt);
    if (item_.hasPicture()) {
        item_.setPicture({}, 0);
        placeholderWidth_ = 0;
        item_.setPlaceholderWidth(0);
    }
    setTimer(false);

    // Today's count, remade only after the store has published a scan.
    if (store_.updated() != lastStoreUpdate_) {
        lastStoreUpdate_ = store_.updated();
        todayTitle_ = " " + platform::compact(store_.today().total());
    }
    // The symbol is drawn for the panel's look, so a new look sets the title again too.
    if (todayTitle_ != lastKey_ || item_.appearance() != titleLook_) {
        // Here lastKey_ holds the title, so drawingStep's "dials" check fails after a title was
        // shown and the picture is set again.
        lastKey_ = todayTitle_;
        titleLook_ = item_.appearance();
        item_.setTitle(QString::fromStdString(todayTitle_));
    }
}

void AppDelegate::tooltipStep(double now, const FrameKey& key, const Settings& s,
                              const Plan& plan) {
    const bool hasTip = item_.toolTip().has_value();
    // The tooltip is remade at most once a second, unless the key changed or tips were switched on
    // or off.
    const bool due =
        now - lastTipTime_ >= 1 || !lastTipKey_ || *lastTipKey_ != key || hasTip != s.tips;
    if (!due) return;
    lastTipTime_ = now;
    lastTipKey_ = key;

    std::optional<std::string> text;
    if (!s.tips) {
        text = std::nullopt;
    } else if (s.mode != "claude") {
        text = std::string(Tooltip::decorative);
    } else if (plan.budget) {
        text = Tooltip::budget(*plan.budget, plan.a, now, env_.locale);
    } else if (plan.limits) {
        // Two lines, one for the five-hour window and one for the week.
        text = Tooltip::line("5 hours", plan.a, plan.limits->fiveHour, now, env_.locale) + "\n" +
               Tooltip::line("Week", plan.b, plan.limits->week, now, env_.locale);
    } else {
        // Without any limits the tooltip tells the state of the setup instead.
        text = setupHint(now);
    }

    std::optional<QString> tip;
    if (text) tip = QString::fromStdString(*text);
    // The tooltip is set only when its text differs.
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
    // A missing setup comes first; an installed one either reports nothing or is still waiting for
    // data.
    if (!setupInstalled_) return std::string(Tooltip::notInstalled);
    return std::string(setupNothing_ ? Tooltip::reportsNothing : Tooltip::waiting);
}

void AppDelegate::drawingStep(const std::vector<drawing::DialPair>& pairs,
                              const std::vector<bool>& blanks,
                              const std::vector<std::optional<drawing::Color>>& tints,
                              const std::vector<std::optional<double>>& arrivals, int fi,
                              double scale) {
    const double width = drawing::dialsSize(static_cast<long long>(pairs.size())).width();
    // The frame index maps to a phase of 0…2π: half of framesPerCycle gives π.
    const double phase = fi / double(framesPerCycle) * 2 * std::numbers::pi;
    drawing::DialStrip strip{pairs, phase, {}, blanks, tints};

    QImage bitmap;
    if (!arrivalStart_.empty()) {
        // Every arrival frame differs, so none is cached.
        lastFrame_ = -1;
        // "dials" marks the picture, not a title, as the item's current content.
        lastKey_ = "dials";
        strip.arrivals = arrivals;
        bitmap = rasterize(strip, scale);
    } else {
        // Same frame, no title and the picture last shown: the key has not changed since (a change
        // would have reset lastFrame_), so nothing is drawn.
        if (lastFrame_ == fi && item_.title().isEmpty() && lastKey_ == "dials") return;
        lastFrame_ = fi;
        lastKey_ = "dials";
        if (auto cached = cache_.find(fi); cached != cache_.end()) {
            bitmap = cached->second;
        } else {
            bitmap = rasterize(strip, scale);
            // A null image is not cached, so the next tick tries to draw it again.
            if (!bitmap.isNull()) cache_[fi] = bitmap;
        }
    }

    // The title is cleared and the placeholder width set only when the width changed or a title is
    // showing.
    if (placeholderWidth_ != width || !item_.title().isEmpty()) {
        placeholderWidth_ = width;
        item_.setTitle({});
        item_.setPlaceholderWidth(width);
    }
    item_.setPicture(bitmap, static_cast<int>(pairs.size()));
}

QImage AppDelegate::rasterize(const drawing::DialStrip& strip, double scale) const {
    const auto appearance =
        item_.appearance() == "dark" ? drawing::Appearance::dark : drawing::Appearance::light;
    return strip.render(scale, appearance, settings_.reverse);
}

}  // namespace brimwell::menubar
