#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "platform/Defaults.h"
#include "tray/StatusItem.h"

namespace brimwell::app {

// Checks in the running program that the tray shows as many dials as the settings ask for:
// it steps through eleven display configurations by writing the settings as the panel would,
// samples the status item three times after each change, prints one "SELFTEST" line per sample
// and finally quits. Started by the environment variable BRIMWELL_SELFTEST.
class SelfTest {
public:
    SelfTest(platform::Defaults& defaults, const tray::StatusItem& item,
             std::function<void()> quit, std::FILE* out = stdout);

    // Schedules the whole run on the main loop and returns at once.
    void start();

    // The line for one sample: "SELFTEST claude both +0.05s: want 2, picture 2, placeholder
    // 38pt, button 38pt", with "   <-- MISMATCH" when want and picture differ.
    static std::string line(const std::string& step, double delay, int want,
                            const tray::StatusItem::Sample& sample);

private:
    void run(size_t step);
    void sample(size_t step, double delay);

    platform::Defaults& defaults_;
    const tray::StatusItem& item_;
    std::function<void()> quit_;
    std::FILE* out_;
};

}  // namespace brimwell::app
