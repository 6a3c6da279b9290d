#include "panel/PeriodRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "panel/PanelStyle.h"
#include "platform/Compact.h"

namespace brimwell::panel {

using namespace PanelStyle;
using platform::compact;

PeriodRow::PeriodRow(QWidget* parent)
    : QWidget(parent),
      title_(titleLabel()),
      total_(figureLabel()),
      breakdown_(label(Font::caption, Tone::secondary)),
      replies_(label(Font::caption2, Tone::tertiary)) {
    QVBoxLayout* column = titledColumn(this, 2, title_, total_);
    column->addWidget(breakdown_);
    column->addWidget(replies_);
}

void PeriodRow::display(const QString& title, const usage::Totals& t,
                        const platform::Locale& locale, std::optional<double> cost) {
    title_->setText(title);
    total_->setText(QString::fromStdString(compact(t.total())));
    breakdown_->setText(QString::fromStdString(
        "in " + compact(t.input) + " · out " + compact(t.output) + " · cache write " +
        compact(t.cacheWrite) + " · cache read " + compact(t.cacheRead)));
    replies_->setText(QString::fromStdString(
        locale.wholeNumber(t.replies) + (t.replies == 1 ? " reply" : " replies") +
        (cost ? " · est. " + locale.currency(*cost, "USD") : std::string())));
}

}  // namespace brimwell::panel
