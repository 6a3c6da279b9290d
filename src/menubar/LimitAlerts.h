#pragma once

#include <functional>
#include <memory>

#include "limits/AlertLedger.h"
#include "platform/Defaults.h"
#include "platform/Locale.h"
#include "platform/MainLoop.h"
#include "platform/Subscription.h"
#include "usage/Store.h"

namespace brimwell::menubar {

// Tells the user when a limit in force crosses the warning share of the settings ("notify.at"),
// when it reaches 100 % and when a window that had reached it resets, while "notify.limits" is
// on. It looks after every publication of the store (at least every 20 seconds, so a reset is
// told within a scan of it) and after every change of the settings. What was told is kept in
// the alert ledger's file, so that a restart tells nothing twice and tells what happened while
// the program was not running. Main thread only.
class LimitAlerts {
public:
    struct Environment {
        std::function<double()> clock;  // seconds since 1970
        platform::Locale locale;
        std::function<void(const limits::AlertLedger::Alert&)> notify;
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

    usage::Store& store_;
    platform::Defaults& defaults_;
    platform::MainLoop& loop_;
    Environment env_;
    limits::AlertLedger ledger_;
    bool pending_ = false;  // a check is posted
    platform::Subscription storeObserver_;
    platform::Subscription defaultsObserver_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace brimwell::menubar
