#include "menubar/LimitAlerts.h"

#include "platform/Setting.h"
#include "platform/SettingsKeys.h"
#include "platform/Show.h"

namespace brimwell::menubar {

namespace Keys = platform::SettingsKeys;

LimitAlerts::LimitAlerts(usage::Store& store, platform::Defaults& defaults,
                         platform::MainLoop& loop, Environment environment)
    : store_(store),
      defaults_(defaults),
      loop_(loop),
      env_(std::move(environment)),
      ledger_(limits::AlertLedger::load()) {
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

void LimitAlerts::check() {
    if (!platform::Show::on(defaults_, Keys::notifyLimits)) return;
    double threshold = platform::Setting::number(defaults_, Keys::notifyAt);
    if (!(threshold > 0 && threshold < 100)) threshold = Keys::numberDefault(Keys::notifyAt);
    limits::AlertLedger next = ledger_;
    const auto alerts = next.advance(store_.limits(), threshold, env_.clock(), env_.locale);
    if (next != ledger_) {
        ledger_ = std::move(next);
        // A ledger that cannot be written still keeps this run from telling anything twice.
        ledger_.save();
    }
    for (const auto& alert : alerts) env_.notify(alert);
}

}  // namespace brimwell::menubar
