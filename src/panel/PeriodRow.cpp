#include "panel/PeriodRow.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "panel/PanelStyle.h"
#include "platform/Compact.h"
#include "platform/Translate.h"

namespace brimwell::panel {

using namespace PanelStyle;
using platform::compact;
using platform::fill;
using platform::translate;
using platform::translatePlural;

PeriodRow::PeriodRow(QWidget* parent)
    : QWidget(parent),
      title_(titleLabel()),
      total_(figureLabel()),
      // A longer language wraps the breakdown rather than widen the panel.
      breakdown_(label(Font::caption, Tone::secondary, QFont::Normal, true)),
      replies_(label(Font::caption2, Tone::tertiary)) {
    QVBoxLayout* column = titledColumn(this, 2, title_, total_);
    column->addWidget(breakdown_);
    column->addWidget(replies_);
}

void PeriodRow::display(const QString& title, const usage::Totals& t,
                        const platform::Locale& locale, std::optional<double> cost) {
    title_->setText(title);
    total_->setText(QString::fromStdString(compact(t.total())));
    // TRANSLATORS: the tokens of a period by kind, each a short count such as "1.2M": input,
    // output, written to the prompt cache, read from it. Join each kind to its count with
    // no-break spaces, so that a line too long for the panel breaks only between kinds.
    breakdown_->setText(QString::fromStdString(
        fill(translate("in %s · out %s · cache write %s · cache read %s"),
             {compact(t.input), compact(t.output), compact(t.cacheWrite), compact(t.cacheRead)})));
    const std::string count = locale.wholeNumber(t.replies);
    const auto n = static_cast<unsigned long>(std::max<int64_t>(t.replies, 0));
    replies_->setText(QString::fromStdString(
        cost
            // TRANSLATORS: the number of replies, then the estimated cost in dollars.
            ? fill(translatePlural("%s reply · est. %s", "%s replies · est. %s", n),
                   {count, locale.currency(*cost, "USD")})
            : fill(translatePlural("%s reply", "%s replies", n), {count})));
}

}  // namespace brimwell::panel
