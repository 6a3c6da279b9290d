#pragma once

#include <vector>

#include <QString>
#include <QWidget>

#include "platform/Locale.h"
#include "usage/Aggregates.h"

namespace brimwell::panel {

// The per-day bar chart: one accent-coloured bar per calendar day, a y axis with round tick
// values, grid lines and short token counts, and each day's one-letter weekday below its bar.
class DayChart : public QWidget {
public:
    explicit DayChart(QWidget* parent = nullptr);

    void display(const std::vector<usage::Aggregates::Day>& days, const platform::Locale& locale);

    // Round tick values from 0 up to at least `max`, three to six of them; none when `max` is
    // not above 0 (days without tokens get a bare baseline, not a scale that means nothing).
    static std::vector<double> ticks(double max);
    // The label of a tick: its short token count when the tick is a whole number, else nothing.
    static QString tickLabel(double tick);

    const std::vector<usage::Aggregates::Day>& days() const { return days_; }
    const std::vector<QString>& weekdays() const { return weekdays_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<usage::Aggregates::Day> days_;
    std::vector<QString> weekdays_;
};

}  // namespace brimwell::panel
