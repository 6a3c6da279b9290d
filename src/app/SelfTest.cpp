#include "app/SelfTest.h"

#include <QTimer>
#include <array>
#include <cmath>
#include <utility>

#include "platform/Setting.h"
#include "platform/SettingsKeys.h"
#include "platform/Shortest.h"

namespace brimwell::app {

namespace {

namespace Keys = platform::SettingsKeys;

struct Step {
    const char* name;
    std::vector<std::pair<std::string_view, nlohmann::json>> writes;
};

// Each step writes only its keys; the others stay as the steps before left them.
const std::array<Step, 11>& steps() {
    static const std::array<Step, 11> table{{
        {"claude both",
         {{Keys::flaskMode, "claude"}, {Keys::dialSession, true}, {Keys::dialWeek, true}}},
        {"claude week off", {{Keys::dialWeek, false}}},
        {"wisp (week off)", {{Keys::flaskMode, "wisp"}}},
        {"wisp week on", {{Keys::dialWeek, true}}},
        {"wisp session off", {{Keys::dialSession, false}}},
        {"wisp session on", {{Keys::dialSession, true}}},
        {"wisp week off", {{Keys::dialWeek, false}}},
        {"fill (week off)", {{Keys::flaskMode, "fill"}}},
        {"fill week on", {{Keys::dialWeek, true}}},
        {"wisp both", {{Keys::flaskMode, "wisp"}}},
        {"claude both", {{Keys::flaskMode, "claude"}}},
    }};
    return table;
}

// How long a step waits for the tray to show what its settings ask for, how long it then watches
// that it stays so, and how often it looks meanwhile. The wait is generous: a tray host on a busy
// machine may take seconds to embed or drop an icon, and a wait that ended early would report a
// mismatch that is not there. The watch finds a picture that goes wrong again after the change.
constexpr qint64 settleMs = 30000;
constexpr qint64 holdMs = 1000;
constexpr int lookEveryMs = 20;

}  // namespace

SelfTest::SelfTest(platform::Defaults& defaults, const tray::StatusItem& item,
                   std::function<void()> quit, std::FILE* out)
    : defaults_(defaults), item_(item), quit_(std::move(quit)), out_(out) {
}

SelfTest::~SelfTest() {
    restore();
}

void SelfTest::start() {
    QTimer::singleShot(0, &context_, [this] { run(0); });
}

void SelfTest::run(size_t step) {
    if (step >= steps().size()) {
        restore();
        std::fputs("SELFTEST done\n", out_);
        std::fflush(out_);
        quit_();
        return;
    }
    for (const auto& [key, value] : steps()[step].writes) {
        auto it = touched_.find(key);
        if (it == touched_.end())
            it = touched_.emplace(std::string(key), Touched{defaults_.object(key), value}).first;
        it->second.written = value;
        defaults_.set(key, value);
    }
    waiting_.start();
    // The first look comes after the events the writes set off (the tray controller has drawn
    // the new picture by then; a host may still be taking icons in or out).
    QTimer::singleShot(0, &context_, [this, step] { look(step); });
}

void SelfTest::restore() {
    for (const auto& [key, touched] : std::exchange(touched_, {})) {
        if (defaults_.object(key) != touched.written) continue;  // changed since by someone else
        if (touched.before)
            defaults_.set(key, *touched.before);
        else
            defaults_.remove(key);
    }
}

void SelfTest::look(size_t step) {
    const int want = (platform::Setting::flag(defaults_, Keys::dialSession) ? 1 : 0) +
                     (platform::Setting::flag(defaults_, Keys::dialWeek) ? 1 : 0);
    const tray::StatusItem::Sample shown = item_.sample();
    const qint64 waited = waiting_.elapsed();
    const bool right = shown.picture == want;
    if (right && !shownAfter_) shownAfter_ = waited;
    const bool watching = shownAfter_ ? right && waited - *shownAfter_ < holdMs : waited < settleMs;
    if (watching) {
        QTimer::singleShot(lookEveryMs, &context_, [this, step] { look(step); });
        return;
    }
    // Right and stayed so: the time it took to show; wrong: when that was seen.
    const qint64 at = right ? *shownAfter_ : waited;
    shownAfter_.reset();
    std::fputs(line(steps()[step].name, std::round(static_cast<double>(at) / 10) / 100, want, shown)
                   .c_str(),
               out_);
    std::fflush(out_);
    QTimer::singleShot(0, &context_, [this, step] { run(step + 1); });
}

std::string SelfTest::line(const std::string& step, double seconds, int want,
                           const tray::StatusItem::Sample& sample) {
    std::string text = "SELFTEST " + step + " +" + platform::shortest(seconds) + "s: want " +
                       std::to_string(want) + ", picture " + std::to_string(sample.picture) +
                       ", placeholder " + std::to_string(sample.placeholder) + "pt, button " +
                       std::to_string(sample.button) + "pt";
    if (want != sample.picture) text += "   <-- MISMATCH";
    return text + "\n";
}

}  // namespace brimwell::app
