#pragma once

#include <functional>
#include <memory>

#include "limits/AlertLedger.h"
#include "platform/Defaults.h"
#include "platform/Locale.h"
#include "platform/MainLoop.h"
#include "platform/Subscription.h"
#include "usage/Store.h"

namespace brimwell::controller {

// Tells the user when a limit in force crosses the warning share of the settings ("notify.at"),
// when it reaches 100 % and when a window that had reached it resets, while "notify.limits" is
// on. It looks after every publication of the store (at least every 20 seconds, so a reset is
// told within a scan of it) and after every change of the settings. What was told is kept in
// the alert ledger's file, so that a restart tells nothing twice and tells what happened while
// the program was not running. An alert that could not be shown is shown once the desktop can
// show it, while its window lasts.
//
// Time is the clock's at start, moved on by the time that has passed since (suspended time
// included): setting the clock while the program runs neither ends a window early nor brings
// one back. When the ledger cannot be saved (a state folder that cannot be written), what is due
// at the first look is taken as told without a word, so that it does not come again at every
// start; what comes while the program runs is told once. Main thread only.
class LimitAlerts {
public:
    using Alert = limits::AlertLedger::Alert;
    static double sinceBoot();
    struct Environment {
        std::function<double()> clock;  // seconds since 1970
        platform::Locale locale;
        // Shows `alert`; when that fails, `stillDue` tells whether it is worth showing later.
        std::function<void(const Alert& alert, std::function<bool()> stillDue)> notify;
        // Seconds that pass as time does, suspended time included, whatever the clock is set to.
        std::function<double()> elapsed = sinceBoot;
    };

    // Reads the ledger and looks at the limits at once.
    LimitAlerts(usage::Store& store, platform::Defaults& defaults, platform::MainLoop& loop,
                Environment environment);
    LimitAlerts(const LimitAlerts&) = delete;
    LimitAlerts& operator=(const LimitAlerts&) = delete;

    // Tells what is due now.
    void check();

private:
    void checkSoon();
    double now() const;

    usage::Store& store_;
    platform::Defaults& defaults_;
    platform::MainLoop& loop_;
    Environment env_;
    limits::AlertLedger ledger_;
    double startClock_, startElapsed_;
    bool looked_ = false;   // at limits in force, once
    bool pending_ = false;  // a check is posted
    platform::Subscription storeObserver_;
    platform::Subscription defaultsObserver_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace brimwell::controller
