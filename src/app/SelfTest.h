#pragma once

#include <QObject>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/Defaults.h"
#include "tray/StatusItem.h"

namespace brimwell::app {

// Checks in the running program that the tray shows as many dials as the settings ask for:
// it steps through eleven display configurations by writing the settings as the panel would,
// samples the status item three times after each change, prints one "SELFTEST" line per sample
// and finally quits. Started by the environment variable BRIMWELL_SELFTEST.
//
// The user's settings come through it unchanged: every key it wrote is put back as it was (an
// absent one removed) before it quits, and when it is destroyed before its end (the program
// ended by a signal). A key changed meanwhile by someone else keeps that change.
class SelfTest {
public:
    SelfTest(platform::Defaults& defaults, const tray::StatusItem& item, std::function<void()> quit,
             std::FILE* out = stdout);
    ~SelfTest();
    SelfTest(const SelfTest&) = delete;
    SelfTest& operator=(const SelfTest&) = delete;

    // Schedules the whole run on the main loop and returns at once.
    void start();

    // The line for one sample: "SELFTEST claude both +0.05s: want 2, picture 2, placeholder
    // 38pt, button 38pt", with "   <-- MISMATCH" when want and picture differ.
    static std::string line(const std::string& step, double delay, int want,
                            const tray::StatusItem::Sample& sample);

    // Runs step `step` of the eleven at once (the next ones follow on the main loop).
    void run(size_t step);
    // Puts back the keys the steps wrote.
    void restore();

private:
    void sample(size_t step, double delay);

    struct Touched {
        std::optional<nlohmann::json> before;  // nothing: the key was absent
        nlohmann::json written;                // the last value the steps wrote
    };

    platform::Defaults& defaults_;
    const tray::StatusItem& item_;
    std::function<void()> quit_;
    std::FILE* out_;
    std::map<std::string, Touched, std::less<>> touched_;
    QObject context_;  // the steps and samples waiting on the main loop go with it
};

}  // namespace brimwell::app
