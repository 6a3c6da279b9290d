/*
 * Checks the panel's building blocks one at a time, with no store or settings behind them. It
 * covers a limit bar's texts, fill and tint, a period row's totals, the day chart's ticks and
 * weekday letters, the style's contrast on light and dark palettes, and where header icons come
 * from. Every widget is built fresh for its case, and texts are read back from its visible labels.
 * Times are formatted for one fixed locale and zone, so the expected strings do not depend on the
 * machine.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QStyle>
#include <QTemporaryDir>

#include "panel/ControlStyle.h"
#include "panel/DayChart.h"
#include "panel/LimitBar.h"
#include "panel/PanelIcons.h"
#include "panel/PanelStyle.h"
#include "panel/PeriodRow.h"
#include "platform/Locale.h"

using brimwell::limits::Limits;
using brimwell::panel::DayChart;
using brimwell::panel::LimitBar;
using brimwell::panel::PeriodRow;
using Strings = std::vector<std::string>;

namespace {

// A fixed locale and time zone, so times such as "resets in 1h 0m" and the weekday letters come
// out the same on any machine.
const brimwell::platform::Locale us("en_US", "America/New_York");
// The same instant as PanelScene::now; every reset time below is an offset from it.
constexpr double now = 1'750'000'000;

// Returns the visible labels' texts in findChildren order, empty ones included. This is why a
// window with no reset time still yields an empty third string for its caption.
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
        // Tint is checked as HSV. Across the cases the hue falls from 0.33 at an empty bar to 0 at
        // a full one, and brightness falls from 0.9 to 0.82. At 37.5 % that gives a hue of 0.33 ×
        // 0.625 and a brightness of 0.9 − 0.08 × 0.375.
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
    // A new bar for each case, so no text or colour from the previous case can carry over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LimitBar bar;
        // A reset time in the past shows 0 % and an empty bar even though 90 was reported. A share
        // above 100 keeps its text but the fill stops at 100.
        bar.display("T", c.w, c.detail, now, us);
        EXPECT_EQ(shownTexts(bar), c.texts);
        EXPECT_DOUBLE_EQ(bar.fill(), c.fill);
        // With no window at all, the bar is a fixed gray rather than a point on the hue scale.
        if (c.hue < 0) {
            EXPECT_EQ(bar.tint(), QColor(142, 142, 147));
        } else {
            // The 0.002 tolerance allows for QColor storing its components as rounded integers.
            EXPECT_NEAR(bar.tint().hsvHueF(), c.hue, 0.002);
            EXPECT_NEAR(bar.tint().valueF(), c.brightness, 0.002);
            EXPECT_NEAR(bar.tint().hsvSaturationF(), 0.8, 0.002);
        }
    }
}

// The pace text is joined after the detail and reset texts with " · ". When there is neither a
// detail nor a reset time, it stands alone as the caption.
TEST(LimitBar, PaceGoesAfterTheResetText) {
    LimitBar bar;
    bar.display("T", Limits::Window{50, now + 3600}, "$1 of $2", now, us, "on pace for 60%");
    EXPECT_EQ(shownTexts(bar),
              (Strings{"T", "50%", "$1 of $2 · resets in 1h 0m · on pace for 60%"}));
    bar.display("T", Limits::Window{50, std::nullopt}, "", now, us, "on pace for 60%");
    EXPECT_EQ(shownTexts(bar), (Strings{"T", "50%", "on pace for 60%"}));
}

// Also covers the singular "1 reply" and the thousands separator in "1,234 replies".
TEST(PeriodRow, EmptyTotalsShowZeros) {
    PeriodRow row;
    row.display("Today", {}, us);
    EXPECT_EQ(shownTexts(row),
              (Strings{"Today", "0", "in 0 · out 0 · cache write 0 · cache read 0", "0 replies"}));
    row.display("Today", {10, 20, 30, 40, 1}, us);
    EXPECT_EQ(shownTexts(row).back(), "1 reply");
    // The headline is the sum of all four counts: 1,234,567 + 45,000 + 800,000 + 12,300,000 =
    // 14,379,567, shown as "14.4M".
    row.display("All time", {1'234'567, 45'000, 800'000, 12'300'000, 1234}, us);
    EXPECT_EQ(shownTexts(row), (Strings{"All time", "14.4M",
                                        "in 1.2M · out 45K · cache write 800K · cache read 12.3M",
                                        "1,234 replies"}));
}

// Ticks step by 1, 2 or 5 times a power of ten and run from 0 to the first step at or above the
// maximum. For example, 950 gives a step of 500 and ends at 1000. A maximum of 0 gives no ticks at
// all.
TEST(DayChart, TicksAreRoundAndLabelledOnlyWhenWhole) {
    const struct {
        double max;
        std::vector<double> ticks;
    } cases[] = {
        {0, {}},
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
    // Only whole values get a label; 0.4 gets an empty one.
    EXPECT_EQ(DayChart::tickLabel(1'500'000), "1.5M");
    EXPECT_EQ(DayChart::tickLabel(0), "0");
    EXPECT_EQ(DayChart::tickLabel(0.4), "");
}

TEST(DayChart, NamesEachDayByItsNarrowWeekday) {
    DayChart chart;
    // Three days around the start of daylight saving time in New York (Sunday 2025-03-09).
    chart.display({{1741410000, 0, 5}, {1741496400, 0, 0}, {1741579200, 0, 9}}, us);
    // Each day's letter comes from its timestamp in the locale's zone, so the hour lost to
    // daylight saving must not move a day into its neighbour.
    EXPECT_EQ(chart.weekdays(), (std::vector<QString>{"S", "S", "M"}));
}

// Both the control style's standard (light) palette and the dark palette are checked against their
// own window colour.
TEST(PanelStyle, NotesAndControlEdgesStandOutOnLightAndDarkPalettes) {
    namespace Style = brimwell::panel::PanelStyle;
    brimwell::panel::ControlStyle style;
    for (const QPalette& palette : {style.standardPalette(), Style::darkPalette()}) {
        const QColor window = palette.color(QPalette::Window);
        SCOPED_TRACE(window.name().toStdString());
        // Notes in the tertiary tone need a contrast of at least 4.5 against the window, and
        // control edges need at least 3.0.
        EXPECT_GE(Style::contrast(Style::color(palette, Style::Tone::tertiary), window), 4.5);
        EXPECT_GE(Style::contrast(brimwell::panel::ControlStyle::edge(palette), window), 3.0);
        // Notes still read as fainter than the text.
        EXPECT_LT(Style::contrast(Style::color(palette, Style::Tone::tertiary), window),
                  Style::contrast(Style::color(palette, Style::Tone::primary), window));
    }
}

// A theme that holds an icon only as art for 24 pixels and more (as GNOME's Adwaita holds its
// legacy icons) lacks it for the header, whose icons are 16 points: there Brimwell's own drawing
// shows instead of a shrunken picture. One the theme holds at 16 pixels is the theme's.
TEST(PanelIcons, TheThemeIconOnlyWhereTheThemeDrawsItSmall) {
    QTemporaryDir themes;
    ASSERT_TRUE(themes.isValid());
    const QString theme = themes.path() + "/Legacyish";
    // Two fixed-size folders: 16 pixels, the header's size, and 24 pixels.
    ASSERT_TRUE(QDir().mkpath(theme + "/16x16/actions") && QDir().mkpath(theme + "/24x24/actions"));
    QFile index(theme + "/index.theme");
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write(
        "[Icon Theme]\nName=Legacyish\nDirectories=16x16/actions,24x24/actions\n\n"
        "[16x16/actions]\nSize=16\nType=Fixed\n\n[24x24/actions]\nSize=24\nType=Fixed\n");
    index.close();
    const auto png = [](int size, const QString& path) {
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(Qt::darkGray);
        return image.save(path);
    };
    // Only refresh has art at 16 pixels. Both quit names exist only at 24, and the settings icon
    // has no file at all.
    ASSERT_TRUE(png(16, theme + "/16x16/actions/view-refresh.png"));
    ASSERT_TRUE(png(24, theme + "/24x24/actions/system-shutdown.png"));
    ASSERT_TRUE(png(24, theme + "/24x24/actions/application-exit.png"));

    // The theme search paths and theme name are process-wide, so they are saved here and restored
    // at the end. Otherwise later tests would look in a folder the temporary directory removes.
    const QStringList paths = QIcon::themeSearchPaths();
    const QString name = QIcon::themeName();
    QIcon::setThemeSearchPaths({themes.path()});
    QIcon::setThemeName("Legacyish");
    using brimwell::panel::PanelIcons::Icon;
    const QIcon refresh = brimwell::panel::PanelIcons::icon(Icon::refresh, Qt::black);
    const QIcon quit = brimwell::panel::PanelIcons::icon(Icon::quit, Qt::black);
    const QIcon settings = brimwell::panel::PanelIcons::icon(Icon::settings, Qt::black);
    // An icon taken from the theme keeps its theme name; one the panel draws itself has an empty
    // name.
    EXPECT_EQ(refresh.name(), "view-refresh");
    EXPECT_TRUE(quit.name().isEmpty()) << "drawn, not the theme's " << quit.name().toStdString();
    // The drawn quit icon still yields a picture at the header's 16 pixels.
    EXPECT_FALSE(quit.pixmap(16).isNull());
    EXPECT_TRUE(settings.name().isEmpty()) << "not in the theme: drawn";
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(name);
}
