#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <QLabel>

#include "panel/DayChart.h"
#include "panel/LimitBar.h"
#include "panel/PeriodRow.h"
#include "platform/Locale.h"

using brimwell::limits::Limits;
using brimwell::panel::DayChart;
using brimwell::panel::LimitBar;
using brimwell::panel::PeriodRow;
using Strings = std::vector<std::string>;

namespace {

const brimwell::platform::Locale us("en_US", "America/New_York");
constexpr double now = 1'750'000'000;

Strings shownTexts(const QWidget& w) {
    Strings out;
    for (const QLabel* l : w.findChildren<QLabel*>())
        if (l->isVisibleTo(&w)) out.push_back(l->text().toStdString());
    return out;
}

}  // namespace

TEST(LimitBar, ShowsTheCurrentShareItsColourAndCaption) {
    const struct {
        const char* name;
        std::optional<Limits::Window> w;
        std::string detail;
        Strings texts;  // title, value and, with a window, the caption
        double fill;
        double hue, brightness;  // of the tint; a hue below 0 is the gray of no window
    } cases[] = {
        {"no window", std::nullopt, "", {"T", "—"}, 0, -1, 0},
        {"no reset time",
         Limits::Window{37.5, std::nullopt},
         "",
         {"T", "38%", ""},
         37.5,
         0.33 * 0.625,
         0.9 - 0.08 * 0.375},
        {"reset passed",
         Limits::Window{90, now - 1},
         "",
         {"T", "0%", "reset 1 second ago"},
         0,
         0.33,
         0.9},
        {"over the top",
         Limits::Window{140, now + 420},
         "",
         {"T", "140%", "resets in 0h 7m"},
         100,
         0,
         0.82},
        {"below zero", Limits::Window{-5, std::nullopt}, "", {"T", "-5%", ""}, 0, 0.33, 0.9},
        {"detail and reset",
         Limits::Window{50, now + 3600},
         "$1 of $2",
         {"T", "50%", "$1 of $2 · resets in 1h 0m"},
         50,
         0.165,
         0.86},
        {"detail alone",
         Limits::Window{50, std::nullopt},
         "$1 of $2",
         {"T", "50%", "$1 of $2"},
         50,
         0.165,
         0.86},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LimitBar bar;
        bar.display("T", c.w, c.detail, now, us);
        EXPECT_EQ(shownTexts(bar), c.texts);
        EXPECT_DOUBLE_EQ(bar.fill(), c.fill);
        if (c.hue < 0) {
            EXPECT_EQ(bar.tint(), QColor(142, 142, 147));
        } else {
            EXPECT_NEAR(bar.tint().hsvHueF(), c.hue, 0.002);
            EXPECT_NEAR(bar.tint().valueF(), c.brightness, 0.002);
            EXPECT_NEAR(bar.tint().hsvSaturationF(), 0.8, 0.002);
        }
    }
}

TEST(LimitBar, PaceGoesAfterTheResetText) {
    LimitBar bar;
    bar.display("T", Limits::Window{50, now + 3600}, "$1 of $2", now, us, "on pace for 60%");
    EXPECT_EQ(shownTexts(bar),
              (Strings{"T", "50%", "$1 of $2 · resets in 1h 0m · on pace for 60%"}));
    bar.display("T", Limits::Window{50, std::nullopt}, "", now, us, "on pace for 60%");
    EXPECT_EQ(shownTexts(bar), (Strings{"T", "50%", "on pace for 60%"}));
}

TEST(PeriodRow, EmptyTotalsShowZeros) {
    PeriodRow row;
    row.display("Today", {}, us);
    EXPECT_EQ(shownTexts(row),
              (Strings{"Today", "0", "in 0 · out 0 · cache write 0 · cache read 0", "0 replies"}));
    row.display("All time", {1'234'567, 45'000, 800'000, 12'300'000, 1234}, us);
    EXPECT_EQ(shownTexts(row), (Strings{"All time", "14.4M",
                                        "in 1.2M · out 45K · cache write 800K · cache read 12.3M",
                                        "1,234 replies"}));
}

TEST(DayChart, TicksAreRoundAndLabelledOnlyWhenWhole) {
    const struct {
        double max;
        std::vector<double> ticks;
    } cases[] = {
        {0, {0, 1}},
        {3, {0, 1, 2, 3}},
        {950, {0, 500, 1000}},
        {1'234'567, {0, 500'000, 1'000'000, 1'500'000}},
        {0.5, {0, 0.2, 0.4, 0.6}},
    };
    for (const auto& c : cases) {
        const auto ticks = DayChart::ticks(c.max);
        ASSERT_EQ(ticks.size(), c.ticks.size()) << c.max;
        for (size_t i = 0; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i], c.ticks[i], 1e-9);
    }
    EXPECT_EQ(DayChart::tickLabel(1'500'000), "1.5M");
    EXPECT_EQ(DayChart::tickLabel(0), "0");
    EXPECT_EQ(DayChart::tickLabel(0.4), "");
}

TEST(DayChart, NamesEachDayByItsNarrowWeekday) {
    DayChart chart;
    // Three days around the start of daylight saving time in New York (Sunday 2025-03-09).
    chart.display({{1741410000, 0, 5}, {1741496400, 0, 0}, {1741579200, 0, 9}}, us);
    EXPECT_EQ(chart.weekdays(), (std::vector<QString>{"S", "S", "M"}));
}
