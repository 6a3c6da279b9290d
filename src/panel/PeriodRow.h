#pragma once

#include <optional>

#include <QWidget>

#include "platform/Locale.h"
#include "usage/Totals.h"

class QLabel;

namespace brimwell::panel {

// The token totals of one period: its title and grand total, the four kinds of token, and the
// number of replies, with the estimated cost beside them when one is given.
class PeriodRow : public QWidget {
public:
    explicit PeriodRow(QWidget* parent = nullptr);

    void display(const QString& title, const usage::Totals& t, const platform::Locale& locale,
                 std::optional<double> cost = std::nullopt);

private:
    QLabel* title_;
    QLabel* total_;
    QLabel* breakdown_;
    QLabel* replies_;
};

}  // namespace brimwell::panel
