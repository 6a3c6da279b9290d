#pragma once

#include <QElapsedTimer>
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
// waits after each change until the status item shows the dials asked for (30 seconds at most)
// and then watches for a second that it stays so, prints one "SELFTEST" line per step with what
// it shows and the time that took, and finally quits. Started by the environment variable
// BRIMWELL_SELFTEST.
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

    // The line for one step: "SELFTEST claude both +0.05s: want 2, picture 2, placeholder
    // 38pt, button 38pt" (shown 0.05 s after the change), with "   <-- MISMATCH" when want and
    // picture still differ.
    static std::string line(const std::string& step, double seconds, int want,
                            const tray::StatusItem::Sample& sample);

    // Runs step `step` of the eleven at once (the next ones follow on the main loop).
    void run(size_t step);
    // Puts back the keys the steps wrote.
    void restore();

private:
    // Prints the step's line once the item has shown what the step asks for throughout the
    // watch, or shows otherwise, or the wait is over; then goes on with the next step. Until
    // then looks again a moment later.
    void look(size_t step);

    struct Touched {
        std::optional<nlohmann::json> before;  // nothing: the key was absent
        nlohmann::json written;                // the last value the steps wrote
    };

    platform::Defaults& defaults_;
    const tray::StatusItem& item_;
    std::function<void()> quit_;
    std::FILE* out_;
    std::map<std::string, Touched, std::less<>> touched_;
    QElapsedTimer waiting_;             // since the current step's writes
    std::optional<qint64> shownAfter_;  // when the item first showed what the step asks for
    QObject context_;                   // the steps and samples waiting on the main loop go with it
};

}  // namespace brimwell::app
