#include "app/SelfTest.h"

#include <QTimer>
#include <array>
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

constexpr int firstStepMs = 2000;
constexpr int nextStepMs = 1500;
constexpr double sampleDelays[] = {0.05, 0.4, 1.2};

}  // namespace

SelfTest::SelfTest(platform::Defaults& defaults, const tray::StatusItem& item,
                   std::function<void()> quit, std::FILE* out)
    : defaults_(defaults), item_(item), quit_(std::move(quit)), out_(out) {
}

SelfTest::~SelfTest() {
    restore();
}

void SelfTest::start() {
    QTimer::singleShot(firstStepMs, &context_, [this] { run(0); });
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
    for (double delay : sampleDelays)
        QTimer::singleShot(static_cast<int>(delay * 1000), &context_,
                           [this, step, delay] { sample(step, delay); });
    QTimer::singleShot(nextStepMs, &context_, [this, step] { run(step + 1); });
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

void SelfTest::sample(size_t step, double delay) {
    const int want = (platform::Setting::flag(defaults_, Keys::dialSession) ? 1 : 0) +
                     (platform::Setting::flag(defaults_, Keys::dialWeek) ? 1 : 0);
    std::fputs(line(steps()[step].name, delay, want, item_.sample()).c_str(), out_);
    std::fflush(out_);
}

std::string SelfTest::line(const std::string& step, double delay, int want,
                           const tray::StatusItem::Sample& sample) {
    std::string text = "SELFTEST " + step + " +" + platform::shortest(delay) + "s: want " +
                       std::to_string(want) + ", picture " + std::to_string(sample.picture) +
                       ", placeholder " + std::to_string(sample.placeholder) + "pt, button " +
                       std::to_string(sample.button) + "pt";
    if (want != sample.picture) text += "   <-- MISMATCH";
    return text + "\n";
}

}  // namespace brimwell::app
