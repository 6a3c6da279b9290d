#include "controller/LimitAlerts.h"

#include <time.h>

#include <algorithm>

#include "platform/Setting.h"
#include "platform/SettingsKeys.h"

namespace brimwell::controller {

namespace Keys = platform::SettingsKeys;

LimitAlerts::LimitAlerts(usage::Store& store, platform::Defaults& defaults,
                         platform::MainLoop& loop, Environment environment)
    : store_(store),
      defaults_(defaults),
      loop_(loop),
      env_(std::move(environment)),
      ledger_(limits::AlertLedger::load()),
      startClock_(env_.clock()),
      startElapsed_(env_.elapsed()) {
    // The store tells before it assigns; the check runs once the new values are in place.
    storeObserver_ = store_.observe([this] { checkSoon(); });
    defaultsObserver_ = defaults_.observe([this] { checkSoon(); });
    check();
}

void LimitAlerts::checkSoon() {
    if (pending_) return;
    pending_ = true;
    loop_.post([this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.expired()) return;
        pending_ = false;
        check();
    });
}

double LimitAlerts::sinceBoot() {
    timespec t{};
    ::clock_gettime(CLOCK_BOOTTIME, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double LimitAlerts::now() const {
    // A clock set back is followed (the ledger finds the window it returns to); one set forward
    // waits for the time to pass.
    return std::min(env_.clock(), startClock_ + (env_.elapsed() - startElapsed_));
}

void LimitAlerts::check() {
    if (!platform::Setting::flag(defaults_, Keys::notifyLimits)) return;
    double threshold = platform::Setting::number(defaults_, Keys::notifyAt);
    if (!(threshold > 0 && threshold < 100)) threshold = Keys::numberDefault(Keys::notifyAt);
    limits::AlertLedger next = ledger_;
    auto alerts = next.advance(store_.limits(), threshold, now(), env_.locale);
    const bool first = !looked_ && store_.limits();
    looked_ = looked_ || first;
    if (next != ledger_) {
        ledger_ = std::move(next);
        // A ledger that cannot be written still keeps this run from telling anything twice;
        // what was due at the first look would come again at every start.
        if (!ledger_.save() && first) alerts.clear();
    }
    for (const Alert& alert : alerts)
        env_.notify(alert, [this, alert, alive = std::weak_ptr<bool>(alive_)] {
            return !alive.expired() && ledger_.stillDue(alert);
        });
}

}  // namespace brimwell::controller
