#pragma once

#include <array>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QWidget>

#include "panel/PanelState.h"
#include "platform/Defaults.h"
#include "platform/Locale.h"
#include "usage/Store.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace brimwell::panel {

class DayChart;
class LimitBar;
class PeriodRow;

// The usage the panel shows below its header: the plan's limit bars (or how to set the status
// line up), the token totals of four periods, a per-day chart, by-model and by-project lists
// (with estimated costs when asked) and notes on where the numbers come from. Every part can
// be switched off in the settings.
class StatsSection : public QWidget {
public:
    StatsSection(usage::Store& store, platform::Defaults& defaults, QWidget* parent = nullptr);

    // Pressing "Set up automatically".
    std::function<void()> onSetUp;

    // Shows the store's data and the settings as they are at `now`.
    void refresh(const PanelState& state, double now, const platform::Locale& locale);

    // Every part is switched off (or has nothing to show).
    bool empty() const;

    // One column, or two side by side: the limits and the period totals, then the chart, the
    // lists and the notes.
    void setColumns(int columns);

private:
    void refreshPlan(const PanelState& state, double now, const platform::Locale& locale);
    void refreshSetup(const PanelState& state, double now);
    void refreshTokens(double now, const platform::Locale& locale);
    // Shows (name, amount) rows in `rows`, reusing the labels made for earlier redraws.
    void showList(QVBoxLayout* rows, std::vector<std::array<QLabel*, 2>>& labels,
                  const std::vector<std::pair<QString, QString>>& entries);

    usage::Store& store_;
    platform::Defaults& defaults_;

    QVBoxLayout* firstColumn_;
    QVBoxLayout* secondColumn_ = nullptr;

    LimitBar* sessionBar_;  // also the budget's bar
    LimitBar* weekBar_;
    QLabel* planNote_;
    QWidget* setup_;
    QLabel* decorative_;
    QLabel* needsScript_;
    QPushButton* setUpButton_;
    QLabel* setupLast_;  // the prompt's last line, or its only text once the script is in place

    QWidget* tokenDivider_;
    QLabel* tokenHeading_;
    QLabel* historyNote_;  // what went wrong with the history, until it has been seen
    std::array<QWidget*, 4> rowDividers_{};
    std::array<PeriodRow*, 4> rows_{};
    QWidget* chartBlock_;
    DayChart* chart_;
    QWidget* modelsBlock_;
    QVBoxLayout* modelRows_;
    std::vector<std::array<QLabel*, 2>> modelLabels_;  // kept for reuse between redraws
    QWidget* projectsBlock_;
    QVBoxLayout* projectRows_;
    std::vector<std::array<QLabel*, 2>> projectLabels_;
    std::unordered_map<std::string, std::string> projectNames_;  // folder → path shown
    QLabel* tokenNote_;
};

}  // namespace brimwell::panel
