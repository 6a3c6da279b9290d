/*
 * Builds the panel's usage widgets once, then shows, hides and fills them from the store and the
 * settings each time `refresh` is called. `refresh` runs `refreshPlan` and then `refreshTokens`.
 * `refreshPlan` picks one of three things to show: a single budget bar, the 5-hour and week bars,
 * or the setup prompt, which `refreshSetup` fills in. `refreshTokens` fills the period rows, the
 * chart and the model and project lists, and the lists go through `showList`, which reuses its
 * labels. `empty` reads the visibility these calls leave behind, so it is only meaningful after a
 * refresh.
 */
#include "panel/StatsSection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "desktop/Translated.h"
#include "limits/Limits.h"
#include "limits/Pace.h"
#include "panel/DayChart.h"
#include "panel/LimitBar.h"
#include "panel/PanelStyle.h"
#include "panel/PeriodRow.h"
#include "platform/Calendar.h"
#include "platform/Compact.h"
#include "platform/Setting.h"
#include "platform/SettingsKeys.h"
#include "platform/Translate.h"
#include "statusline/StatusLineTexts.h"
#include "usage/Aggregates.h"
#include "usage/Periods.h"
#include "usage/Project.h"

namespace brimwell::panel {

using desktop::translated;
using namespace PanelStyle;
using limits::Limits;
using platform::fill;
using platform::translate;
using platform::translatePlural;
using Kind = statusline::StatusLineSetup::State::Kind;
namespace Keys = platform::SettingsKeys;

namespace {

// The switches of the period rows, in the order of usage::Periods::all.
constexpr std::array<std::string_view, 4> periodSwitches{Keys::showTokens5h, Keys::showToday,
                                                         Keys::showWeek7, Keys::showAllTime};

// The panel's width inside its margins, which the names of a list share with their amounts.
constexpr int kContentWidth = 330 - 2 * 14;

// The small, wrapping note label used under the limit bars and under the token parts.
QLabel* note() {
    return label(Font::caption2, Tone::tertiary, QFont::Normal, true);
}

QLabel* heading(const QString& text) {
    QLabel* l = label(Font::caption, Tone::secondary, QFont::Medium);
    l->setText(text);
    return l;
}

// A block with no margins. It hands its layout back through `layout` only when a pointer is given,
// so the caller can fill the block after it has been made.
QWidget* column(int spacing, QVBoxLayout** layout = nullptr) {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    if (layout) *layout = l;
    return w;
}

// Qt's `fromStdString` reads the bytes as UTF-8, which is how the translated and formatted strings
// here arrive.
QString text(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

// Every widget is made and placed here once, in the top-to-bottom order of the panel. Nothing is
// hidden or given data until the first `refresh`.
StatsSection::StatsSection(usage::Store& store, platform::Defaults& defaults, QWidget* parent)
    : QWidget(parent),
      store_(store),
      defaults_(defaults),
      sessionBar_(new LimitBar),
      weekBar_(new LimitBar),
      planNote_(note()),
      decorative_(label(Font::caption, Tone::secondary, QFont::Normal, true)),
      needsScript_(label(Font::caption, Tone::secondary, QFont::Normal, true)),
      setUpButton_(new QPushButton(translated("Set up automatically"))),
      setupLast_(label(Font::caption, Tone::secondary, QFont::Normal, true)),
      tokenDivider_(divider()),
      tokenHeading_(heading(translated("Tokens on this computer"))),
      historyNote_(label(Font::caption, Tone::secondary, QFont::Normal, true)),
      chart_(new DayChart),
      tokenNote_(note()) {
    // The returned layout is the first column. The layout of the second column is written into
    // `secondColumn_`, which `setColumns` needs later.
    QVBoxLayout* layout = PanelStyle::columns(this, 12, &secondColumn_);
    firstColumn_ = layout;
    layout->addWidget(sessionBar_);
    layout->addWidget(weekBar_);
    layout->addWidget(planNote_);

    QVBoxLayout* setupLayout = nullptr;
    setup_ = column(6, &setupLayout);
    setup_->setObjectName(QStringLiteral("setupPrompt"));
    decorative_->setText(
        // TRANSLATORS: "Settings › Flask" names the settings' group "Flask"; translate both
        // names as they are translated there.
        translated(
            "The tray is showing a decorative flask (Settings › Flask). If you use Claude Code, "
            "it can show your plan usage instead."));
    needsScript_->setText(translated(
        "To show your 5-hour and weekly plan usage, Claude Code needs a small status line "
        "script."));
    setUpButton_->setFont(PanelStyle::font(Font::caption));
    // `onSetUp` may be unset. Calling an empty `std::function` would throw
    // `std::bad_function_call`, so the click is ignored in that case.
    connect(setUpButton_, &QPushButton::clicked, this, [this] {
        if (onSetUp) onSetUp();
    });
    setupLayout->addWidget(decorative_);
    setupLayout->addWidget(needsScript_);
    setupLayout->addWidget(setUpButton_, 0, Qt::AlignLeft);
    setupLayout->addWidget(setupLast_);
    layout->addWidget(setup_);

    layout->addWidget(tokenDivider_);
    layout->addWidget(tokenHeading_);
    layout->addWidget(historyNote_);
    // Each of the four period rows gets its own divider above it, so `refreshTokens` can hide the
    // divider of whichever row ends up first.
    for (size_t i = 0; i < rows_.size(); ++i) {
        rowDividers_[i] = divider();
        rows_[i] = new PeriodRow;
        layout->addWidget(rowDividers_[i]);
        layout->addWidget(rows_[i]);
    }

    QVBoxLayout* chartLayout = nullptr;
    chartBlock_ = column(4, &chartLayout);
    chartLayout->addWidget(heading(translated("Per day (total tokens)")));
    chartLayout->addWidget(chart_);
    layout->addWidget(chartBlock_);

    // Builds a titled list block and returns two things through the references: the block itself,
    // which is hidden when the list is empty, and the inner rows layout, which `showList` fills.
    const auto list = [&](const QString& title, QWidget*& block, QVBoxLayout*& rows) {
        QVBoxLayout* blockLayout = nullptr;
        block = column(3, &blockLayout);
        blockLayout->addWidget(heading(title));
        rows = new QVBoxLayout;
        rows->setSpacing(3);
        blockLayout->addLayout(rows);
        layout->addWidget(block);
    };
    list(translated("By model, last 7 days"), modelsBlock_, modelRows_);
    list(translated("By project, last 7 days"), projectsBlock_, projectRows_);

    layout->addWidget(tokenNote_);
}

void StatsSection::setColumns(int columns) {
    // `chartBlock_` marks where the split happens: with two columns, the chart and everything
    // after it go to the second column.
    PanelStyle::spread(firstColumn_, secondColumn_, chartBlock_, columns == 2);
}

void StatsSection::refresh(const PanelState& state, double now, const platform::Locale& locale) {
    refreshPlan(state, now, locale);
    refreshTokens(now, locale);
}

// Only direct children are checked, against visibility relative to this widget. The answer is
// therefore the same whether or not the section itself is on screen.
bool StatsSection::empty() const {
    for (const QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isVisibleTo(this)) return false;
    return true;
}

void StatsSection::refreshPlan(const PanelState& state, double now,
                               const platform::Locale& locale) {
    const bool planSession = platform::Setting::flag(defaults_, Keys::showPlanSession);
    const bool planWeek = platform::Setting::flag(defaults_, Keys::showPlanWeek);
    const bool notes = platform::Setting::flag(defaults_, Keys::showNotes);
    const bool showPace = platform::Setting::flag(defaults_, Keys::showPace);
    // Gives an empty string when pace is switched off, when the window is missing, or when
    // `Pace::of` finds no pace.
    const auto pace = [&](const std::optional<Limits::Window>& w, std::optional<double> length) {
        std::optional<limits::Pace> p;
        if (showPace && w) p = limits::Pace::of(*w, length, now);
        return p ? p->text(now, locale) : std::string();
    };
    const std::optional<Limits>& l = store_.limits();
    const bool shown = planSession || planWeek;

    // There are three mutually exclusive outcomes. A budget-only report shows one bar in
    // `sessionBar_`, even when only the week switch is on. Windows show each bar whose switch is
    // on, so with the session switch off and the week switch on, only the week bar shows. When
    // plan parts are on but no limits exist, the setup prompt shows.
    const bool budget = shown && l && l->budgetOnly();
    const bool windows = shown && l && !budget;
    sessionBar_->setVisible(budget || (windows && planSession));
    weekBar_->setVisible(windows && planWeek);
    planNote_->setVisible((budget || windows) && notes);
    // The prompt appears only when the plan is wanted and the store has no limits at all.
    setup_->setVisible(shown && !l);

    if (budget) {
        const Limits::Budget& b = *l->budget;
        sessionBar_->display(text(b.title()), b.w, b.amounts(locale), now, locale,
                             pace(b.w, b.length));
        // The three notes cover an own limit counted in tokens, any other own limit (shown in
        // dollars), and a budget reported by the status line, which also says how long ago it was
        // captured.
        if (b.own && b.unit == "tokens") {
            planNote_->setText(
                translated("Your own limit from Settings: Claude Code use on this "
                           "computer. The tray shows one bottle for it."));
        } else if (b.own) {
            planNote_->setText(translated(
                "Your own limit from Settings: Claude Code use on this computer, in dollars "
                "estimated at Anthropic's list prices (your real bill can differ). The tray shows "
                "one bottle for it."));
        } else {
            planNote_->setText(text(fill(
                // TRANSLATORS: %s is when the status line last reported, "2 minutes ago".
                translate("Your Claude Code reports a spending budget instead of 5-hour and "
                          "weekly limits, so the tray shows one bottle: how much of the budget "
                          "is used. Read from your status line %s; it updates while Claude Code "
                          "is open."),
                {locale.relative(l->captured, now)})));
        }
    } else if (windows) {
        // Window bars get no amount lines. Each bar's pace is measured against the length of its
        // own window.
        sessionBar_->display(translated("Current session (5 hours)"), l->fiveHour, {}, now, locale,
                             pace(l->fiveHour, Limits::fiveHourLength));
        weekBar_->display(translated("This week"), l->week, {}, now, locale,
                          pace(l->week, Limits::weekLength));
        planNote_->setText(text(fill(
            // TRANSLATORS: %s is when Claude Code last reported, "2 minutes ago".
            translate("Tray dials: left = 5 hours, right = week; the liquid is usage, the ring "
                      "around it fills up both sides from the bottom as time runs towards the "
                      "reset. Plan usage as reported by Claude Code %s. It updates while Claude "
                      "Code is open; it also counts claude.ai and your other devices."),
            {locale.relative(l->captured, now)})));
    } else if (shown) {
        // When both plan switches are off, the prompt is left as it was; `setup_` is already
        // hidden above.
        refreshSetup(state, now);
    }
}

// Once the script is installed, only `setupLast_` stays, holding one of three messages. Otherwise
// the full prompt with its button is shown.
void StatsSection::refreshSetup(const PanelState& state, double now) {
    const Kind kind = state.statusLine.kind;
    if (kind == Kind::installed) {
        decorative_->hide();
        needsScript_->hide();
        setUpButton_->hide();
        setupLast_->show();
        // A pending setup message always wins. Without one, the managed text comes before the
        // "reports nothing" advice.
        if (!state.setupMessage && state.statusLine.managed) {
            setupLast_->setText(translated(statusline::StatusLineTexts::managed));
        } else if (!state.setupMessage && Limits::reportsNothing(now)) {
            setupLast_->setText(translated(
                "Claude Code is connected, but it hasn't reported plan limits or a budget. Send a "
                "message in Claude Code (in the terminal). If nothing appears after that, this "
                "account doesn't share usage with its status line (for example with an API key, "
                "Amazon Bedrock or Google Vertex): set your own limit in Settings instead."));
        } else {
            setupLast_->setText(state.setupMessage
                                    ? text(*state.setupMessage)
                                    : translated("Plan usage appears once you've sent a message "
                                                 "in Claude Code (in the terminal); it reports "
                                                 "within a minute."));
        }
        return;
    }
    // The line about the decorative flask is shown only when the flask mode is something other
    // than "claude".
    decorative_->setVisible(platform::Setting::text(defaults_, Keys::flaskMode) != "claude");
    needsScript_->show();
    setUpButton_->show();
    // The button stays visible but cannot be pressed while the status-line setup is unreadable.
    setUpButton_->setEnabled(kind != Kind::unreadable);
    if (state.setupMessage) {
        setupLast_->setText(text(*state.setupMessage));
    } else if (state.statusLine.managed) {
        setupLast_->setText(translated(statusline::StatusLineTexts::managed));
    } else if (kind == Kind::other) {
        setupLast_->setText(translated("Your current status line is kept and looks the same."));
    }
    // Visible exactly when one of the three branches above set its text. Otherwise the label keeps
    // stale text, but hidden.
    setupLast_->setVisible(state.setupMessage || state.statusLine.managed || kind == Kind::other);
}

void StatsSection::refreshTokens(double now, const platform::Locale& locale) {
    const bool planShown = platform::Setting::flag(defaults_, Keys::showPlanSession) ||
                           platform::Setting::flag(defaults_, Keys::showPlanWeek);
    const platform::Calendar calendar(locale);
    const usage::RecList& recs = store_.recs();
    const bool chart = platform::Setting::flag(defaults_, Keys::showChart);
    const bool models = platform::Setting::flag(defaults_, Keys::showModels);
    const bool projects = platform::Setting::flag(defaults_, Keys::showProjects);
    const bool notes = platform::Setting::flag(defaults_, Keys::showNotes);
    const bool costs = platform::Setting::flag(defaults_, Keys::showCost);
    const auto cost = [&](std::optional<double> since,
                          const std::function<bool(const usage::Rec&)>& which = {}) {
        return costs ? std::optional(usage::Aggregates::cost(recs, since, which)) : std::nullopt;
    };

    // `anyRow` makes a divider appear only between shown rows. With 5 hours off and today and week
    // on, today's divider is hidden because no row came before it, while the week's divider is
    // shown.
    bool anyRow = false;
    const auto periods = usage::Periods::all(calendar, now);
    for (size_t i = 0; i < periods.size(); ++i) {
        const bool on = platform::Setting::flag(defaults_, periodSwitches[i]);
        rowDividers_[i]->setVisible(on && anyRow);
        rows_[i]->setVisible(on);
        if (!on) continue;
        std::string title = translate(std::string(periods[i].title).c_str());
        // All time reaches back to the first reply counted, which the history keeps.
        if (!periods[i].since && !recs.empty())
            // TRANSLATORS: %s is the day of the first reply counted, "Jun 1, 2025".
            title = fill(translate("All time, since %s"), {locale.mediumDate(recs[0].date)});
        // Each row sums every record since the start of its period; all time passes no start.
        rows_[i]->display(text(title), usage::Aggregates::totals(recs, periods[i].since), locale,
                          cost(periods[i].since));
        anyRow = true;
    }
    // The heading shows when any token part is on. The divider above it shows only when plan parts
    // are on too, so there is something to separate.
    const bool anyTokens = anyRow || chart || models || projects;
    tokenDivider_->setVisible(anyTokens && planShown);
    tokenHeading_->setVisible(anyTokens);
    historyNote_->setVisible(store_.historyNotice().has_value());
    // The text is set only when there is a notice; otherwise the label is hidden above.
    if (store_.historyNotice()) historyNote_->setText(text(*store_.historyNotice()));

    chartBlock_->setVisible(chart);
    if (chart) chart_->display(usage::Aggregates::lastDays(recs, 7, calendar, now), locale);

    // Both lists and their costs count records from this start of the week onward.
    const double weekStart = usage::Periods::weekStart(calendar, now);
    // A list row: the name, and the tokens with their estimated cost when asked.
    const auto amount = [&](int64_t tokens, std::optional<double> dollars) {
        return text(platform::compact(tokens) +
                    (dollars ? " · " + locale.currency(*dollars, "USD") : std::string()));
    };
    std::vector<std::pair<QString, QString>> modelRows;
    if (models) {
        for (const auto& [name, tokens] : usage::Aggregates::byModel(recs, weekStart)) {
            // The name is turned into a `usage::Model` so the cost filter can compare it with each
            // record's model.
            const usage::Model model(name);
            modelRows.emplace_back(
                text(name),
                amount(tokens, cost(weekStart, [&](const auto& r) { return r.model == model; })));
        }
    }
    modelsBlock_->setVisible(!modelRows.empty());
    showList(modelRows_, modelLabels_, modelRows);

    std::vector<std::pair<QString, QString>> projectRows;
    if (projects) {
        for (const auto& row : usage::Aggregates::byProject(recs, weekStart)) {
            // Named, not a structured binding: the cost's lambda below refers to it.
            const auto& project = row.first;
            const auto& tokens = row.second;
            const std::string folder = project.folder();
            // Decoded names are cached by folder across refreshes, so `decode` runs once per
            // folder for the life of the section.
            auto shown = projectNames_.find(folder);
            if (shown == projectNames_.end())
                shown = projectNames_.emplace(folder, usage::Project::decode(folder)).first;
            projectRows.emplace_back(
                shown->second.empty() ? translated("(no project)") : text(shown->second),
                amount(tokens,
                       cost(weekStart, [&](const auto& r) { return r.project == project; })));
        }
    }
    projectsBlock_->setVisible(!projectRows.empty());
    showList(projectRows_, projectLabels_, projectRows);

    tokenNote_->setVisible(notes && anyTokens);
    const auto files = store_.fileCount();
    // `translatePlural` picks the singular or plural sentence by `files`, and the count itself
    // fills `%s`.
    std::string note = fill(translatePlural("Token counts come from Claude Code's logs on this "
                                            "computer (%s session file); other devices and "
                                            "claude.ai aren't included.",
                                            "Token counts come from Claude Code's logs on this "
                                            "computer (%s session files); other devices and "
                                            "claude.ai aren't included.",
                                            static_cast<unsigned long>(files)),
                            {std::to_string(files)});
    // The sentence about list prices is added only when costs are being shown.
    if (costs)
        note += std::string(" ") + translate("Costs are estimated at Anthropic's list prices.");
    tokenNote_->setText(text(note));
}

// Labels are only ever added, never removed. With 5 labels and 3 entries, the last two rows are
// hidden and kept for a later, longer list.
void StatsSection::showList(QVBoxLayout* rows, std::vector<std::array<QLabel*, 2>>& labels,
                            const std::vector<std::pair<QString, QString>>& entries) {
    while (labels.size() < entries.size()) {
        auto* row = new QHBoxLayout;
        QLabel* name = label(Font::caption, Tone::primary);
        QLabel* amount = label(Font::caption, Tone::primary);
        // A long path gives way in its middle; the amount always shows whole.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(name, 1);
        row->addWidget(amount);
        rows->addLayout(row);
        labels.push_back({name, amount});
        // Tones are applied again after each new row, so its labels look like the rest of the
        // section.
        applyTones(this);
    }
    for (size_t i = 0; i < labels.size(); ++i) {
        const bool used = i < entries.size();
        labels[i][0]->setVisible(used);
        labels[i][1]->setVisible(used);
        if (!used) continue;
        labels[i][1]->setText(entries[i].second);
        // The name gets what the amount leaves of the content width, minus 12 for the gap. With
        // 302 pixels of content and an amount 80 wide, the name has 302 − 80 − 12 = 210 pixels
        // before it is cut in the middle.
        const int room = kContentWidth - labels[i][1]->sizeHint().width() - 12;
        labels[i][0]->setText(
            labels[i][0]->fontMetrics().elidedText(entries[i].first, Qt::ElideMiddle, room));
        // The tooltip keeps the full name readable when the shown text has been cut.
        labels[i][0]->setToolTip(entries[i].first);
    }
}

}  // namespace brimwell::panel
