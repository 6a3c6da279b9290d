#pragma once

#include <optional>
#include <string>

#include <QColor>
#include <QWidget>

#include "limits/Limits.h"
#include "platform/Locale.h"

class QLabel;

namespace brimwell::panel {

// One plan-usage window or budget: its title, the used share as a large percentage, a bar
// tinted from green to red as the share grows, and a caption with the details and the reset.
class LimitBar : public QWidget {
public:
    explicit LimitBar(QWidget* parent = nullptr);

    // Shows `w` (nothing: a window the plan did not report) as it stands at `now`. `detail`
    // goes before the reset text in the caption, `pace` after it.
    void display(const QString& title, const std::optional<limits::Limits::Window>& w,
                 const std::string& detail, double now, const platform::Locale& locale,
                 const std::string& pace = {});

    // The bar's tint: gray without a window, else green at 0 % through to red at 100 % and over.
    static QColor color(const std::optional<limits::Limits::Window>& w, double now);

    // The share the bar is filled to, 0…100.
    double fill() const { return fill_; }
    QColor tint() const { return tint_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* title_;
    QLabel* value_;
    QLabel* caption_;
    QWidget* track_;  // the room the bar is painted in
    double fill_ = 0;
    QColor tint_;
};

}  // namespace brimwell::panel
