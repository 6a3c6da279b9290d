#include "panel/SettingsSection.h"

#include <cmath>
#include <filesystem>
#include <utility>

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include "desktop/Translated.h"
#include "drawing/Colors.h"
#include "panel/PanelStyle.h"
#include "platform/Paths.h"
#include "platform/Setting.h"
#include "platform/SettingsKeys.h"
#include "platform/Translate.h"
#include "statusline/StatusLineTexts.h"

#ifndef BRIMWELL_VERSION
#define BRIMWELL_VERSION "?"
#endif

namespace brimwell::panel {

using desktop::translated;
using namespace PanelStyle;
using platform::translatable;
using Kind = statusline::StatusLineSetup::State::Kind;
namespace Keys = platform::SettingsKeys;

namespace {

// The slider moves in hundredths of a percent, which is as continuous as a pointer can be.
constexpr int fillSteps = 100;

// The shares a warning can be set at, in percent.
constexpr int warnChoices[] = {50, 75, 80, 90};

QVBoxLayout* group(const char* title, QVBoxLayout* sections) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    QLabel* heading = label(Font::caption, Tone::secondary, QFont::DemiBold);
    heading->setText(translated(title));
    layout->addWidget(heading);
    sections->addWidget(box);
    return layout;
}

QWidget* row(QVBoxLayout* group, std::initializer_list<QWidget*> children) {
    auto* w = new QWidget;
    auto* layout = new QHBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    for (QWidget* child : children) layout->addWidget(child);
    layout->addStretch(1);
    group->addWidget(w);
    return w;
}

QLabel* text(const QString& s) {
    QLabel* l = label(Font::callout, Tone::primary);
    l->setText(s);
    return l;
}

QLabel* note(const QString& s, QVBoxLayout* group) {
    QLabel* l = label(Font::caption2, Tone::tertiary, QFont::Normal, true);
    l->setText(s);
    group->addWidget(l);
    return l;
}

// A path that may wrap after each "/", so that a long one fits the panel's width.
QString breakable(const std::string& path) {
    return QString::fromStdString(path).replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
}

}  // namespace

QString SettingsSection::fillText(double percent) {
    const double whole = std::trunc(percent);
    if (!(whole > -9.2233720368547758e18 && whole < 9.2233720368547758e18))
        return QStringLiteral("—");
    return QString::number(static_cast<qint64>(whole)) + QLatin1Char('%');
}

QComboBox* SettingsSection::picker(std::string_view key, const std::vector<Choice>& choices) {
    auto* box = new QComboBox;
    box->setFont(PanelStyle::font(Font::callout));
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const Choice& c : choices) box->addItem(translated(c.label), QString::fromUtf8(c.value));
    connect(box, &QComboBox::currentIndexChanged, this, [this, box, key](int index) {
        if (index >= 0) defaults_.set(key, box->itemData(index).toString().toStdString());
    });
    return box;
}

QCheckBox* SettingsSection::checkbox(const QString& title, std::string_view key,
                                     QBoxLayout* group) {
    auto* box = new QCheckBox(title);
    box->setFont(PanelStyle::font(Font::callout));
    if (!key.empty()) {
        connect(box, &QCheckBox::toggled, this, [this, key](bool on) { defaults_.set(key, on); });
        switches_.push_back({box, key});
    }
    group->addWidget(box);
    return box;
}

SettingsSection::SettingsSection(platform::Defaults& defaults, QWidget* parent)
    : QWidget(parent), defaults_(defaults), locale_(platform::Locale::current()) {
    QVBoxLayout* sections = PanelStyle::columns(this, 10, &secondColumn_);
    firstColumn_ = sections;

    problem_ = label(Font::callout, Tone::primary, QFont::Normal, true);
    sections->addWidget(problem_);

    QVBoxLayout* flask = group(translatable("Flask"), sections);
    mode_ = picker(Keys::flaskMode, {{"claude", translatable("Claude Code usage")},
                                     {"wisp", translatable("Just the wisp")},
                                     {"fill", translatable("A potion")}});
    // TRANSLATORS: the label before the choice of what the tray's flask shows.
    row(flask, {text(translated("Shows")), mode_});
    fill_ = new QSlider(Qt::Horizontal);
    fill_->setRange(5 * fillSteps, 100 * fillSteps);
    fill_->setFixedWidth(130);
    // Each step of a drag shows at once beside the slider; the settings file is written once
    // the slider stands still.
    fillSettle_ = new QTimer(this);
    fillSettle_->setSingleShot(true);
    fillSettle_->setInterval(settleMs);
    connect(fillSettle_, &QTimer::timeout, this, [this] { settle(); });
    connect(fill_, &QSlider::valueChanged, this, [this](int value) {
        fillMoved_ = static_cast<double>(value) / fillSteps;
        fillValue_->setText(fillText(*fillMoved_));
        fillSettle_->start();
    });
    fillValue_ = label(Font::callout, Tone::secondary);
    fillValue_->setFixedWidth(36);
    fillValue_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // TRANSLATORS: the label before the slider that sets how full the potion is.
    fillRow_ = row(flask, {text(translated("Fill")), fill_, fillValue_});
    std::vector<Choice> colours;
    for (const auto& c : drawing::Colors::potionColors())
        colours.push_back({c.id.data(), c.name.data()});
    colour_ = picker(Keys::flaskColor, colours);
    // TRANSLATORS: the label before the choice of the potion's colour.
    colourRow_ = row(flask, {text(translated("Colour")), colour_});
    decorativeNote_ = note(translated("No Claude needed: the tray shows a decorative flask. Usage "
                                      "details are still in this panel."),
                           flask);

    // TRANSLATORS: the settings' group about the icons in the system tray.
    QVBoxLayout* trayGroup = group(translatable("Tray"), sections);
    checkbox(translated("5-hour dial"), Keys::dialSession, trayGroup);
    checkbox(translated("Week dial"), Keys::dialWeek, trayGroup);
    checkbox(translated("Animate waves"), Keys::animateWaves, trayGroup);
    checkbox(translated("Show what's left (starts full, drains)"), Keys::fillReverse, trayGroup);
    checkbox(translated("Tooltip on hover"), Keys::showTooltip, trayGroup);
    // Named after the bar the tray sits on (GNOME's top bar, waybar): "panel" is the popup.
    // TRANSLATORS: the colour of the bar (the desktop's panel) that holds the tray.
    tray_ = picker(Keys::trayAppearance, {{"auto", translatable("Automatic")},
                                          {"light", translatable("Light bar")},
                                          {"dark", translatable("Dark bar")}});
    row(trayGroup, {text(translated("Tray background")), tray_});

    QVBoxLayout* plan = group(translatable("Plan usage"), sections);
    checkbox(translated("Current session (5 hours)"), Keys::showPlanSession, plan);
    checkbox(translated("This week"), Keys::showPlanWeek, plan);
    // TRANSLATORS: a switch: shows where each limit is heading at the pace so far.
    checkbox(translated("Pace"), Keys::showPace, plan);
    auto* warnRow = new QHBoxLayout;
    warnRow->setContentsMargins(0, 0, 0, 0);
    warnRow->setSpacing(6);
    // One sentence around the choice of share: the words before it label the checkbox, those
    // after it follow the choice, so that a language can put the choice where it reads.
    // TRANSLATORS: %s stands for a drop-down list of shares (50%, 75%, 80%, 90%); "%%" is a
    // percent sign.
    const char* warnSentence = platform::translate("Warn me at %s and at 100%%");
    const QStringList warnWords =
        QString::fromUtf8(warnSentence).split(QRegularExpression(QStringLiteral("%(1\\$)?s")));
    const auto words = [&](qsizetype i) {
        if (i >= warnWords.size()) return QString();
        return QString::fromStdString(platform::fill(warnWords[i].toStdString(), {})).trimmed();
    };
    warn_ = checkbox(words(0), Keys::notifyLimits, warnRow);
    warnAt_ = new QComboBox;
    warnAt_->setFont(PanelStyle::font(Font::callout));
    warnAt_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (int percent : warnChoices)
        warnAt_->addItem(QStringLiteral("%1%").arg(percent), double(percent));
    connect(warnAt_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) defaults_.set(Keys::notifyAt, warnAt_->itemData(index).toDouble());
    });
    warnRow->addWidget(warnAt_);
    warnRow->addWidget(text(words(1)));
    warnRow->addStretch(1);
    plan->addLayout(warnRow);

    QVBoxLayout* tokens = group(translatable("Tokens on this computer"), sections);
    secondColumnFrom_ = tokens->parentWidget();
    checkbox(translated("Last 5 hours"), Keys::showTokens5h, tokens);
    checkbox(translated("Today"), Keys::showToday, tokens);
    checkbox(translated("Last 7 days"), Keys::showWeek7, tokens);
    checkbox(translated("All time"), Keys::showAllTime, tokens);
    checkbox(translated("Per-day chart"), Keys::showChart, tokens);
    checkbox(translated("By model"), Keys::showModels, tokens);
    checkbox(translated("By project"), Keys::showProjects, tokens);
    checkbox(translated("Show estimated cost"), Keys::showCost, tokens);

    QVBoxLayout* own = group(translatable("Your own limit"), sections);
    own_ = checkbox(translated("Use my own limit"), Keys::ownOn, own);
    connect(own_, &QCheckBox::toggled, this, [this](bool on) {
        // The field shows 10 while nothing is stored, but the limit is measured from what is
        // stored; storing the shown amount keeps the two the same.
        if (on && !defaults_.object(Keys::ownAmount))
            defaults_.set(Keys::ownAmount, Keys::numberDefault(Keys::ownAmount));
    });
    amount_ = new QLineEdit;
    amount_->setFont(PanelStyle::font(Font::callout));
    amount_->setFixedWidth(70);
    // TRANSLATORS: the placeholder of the field for the own limit's amount.
    amount_->setPlaceholderText(translated("Amount"));
    connect(amount_, &QLineEdit::textEdited, this, [this](const QString& typed) {
        // Text that is no number in the user's locale is left in the field and not stored.
        if (auto value = locale_.parseDecimal(typed.toStdString()))
            defaults_.set(Keys::ownAmount, *value);
    });
    unit_ = picker(Keys::ownUnit, {{"usd", translatable("dollars (estimated)")},
                                   {"tokens", translatable("million tokens")}});
    amountRow_ = row(own, {amount_, unit_});
    period_ = picker(Keys::ownPeriod, {{"5h", translatable("per 5 hours")},
                                       {"day", translatable("per day")},
                                       {"week", translatable("per week")},
                                       {"month", translatable("per month")}});
    periodRow_ = row(own, {period_});
    note(translated("Used when Claude Code reports no plan limits or budget (for example with an "
                    "API key, Amazon Bedrock or Google Vertex). Counts Claude Code use on this "
                    "computer; dollars are estimated at Anthropic's list prices."),
         own);

    QVBoxLayout* claude = group("Claude Code", sections);
    claudeDir_ = label(Font::callout, Tone::primary, QFont::Normal, true);
    // TRANSLATORS: a button beside Claude Code's folder: picks another folder.
    auto* change = new QPushButton(translated("Change…"));
    change->setFont(PanelStyle::font(Font::callout));
    connect(change, &QPushButton::clicked, this, [this] {
        if (onChangeClaudeDir) onChangeClaudeDir();
    });
    auto* folderRow = new QWidget;
    auto* folderLayout = new QHBoxLayout(folderRow);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    folderLayout->setSpacing(6);
    folderLayout->addWidget(claudeDir_, 1);
    folderLayout->addWidget(change, 0, Qt::AlignTop);
    claude->addWidget(folderRow);
    logProblem_ = note({}, claude);
    statusLine_ = checkbox(translated("Status line for plan usage"), {}, claude);
    connect(statusLine_, &QCheckBox::clicked, this, [this](bool on) {
        if (onStatusLine) onStatusLine(on);
    });
    statusLineNote_ = note({}, claude);

    // TRANSLATORS: the settings' last group, of those that fit no other.
    QVBoxLayout* other = group(translatable("Other"), sections);
    // TRANSLATORS: a switch for the notes that explain where the numbers come from.
    checkbox(translated("Explanations"), Keys::showNotes, other);
    login_ = checkbox(translated("Open at login"), {}, other);
    connect(login_, &QCheckBox::clicked, this, [this](bool on) {
        if (onLogin) onLogin(on);
    });
    loginProblem_ = note({}, other);
    other->addSpacing(2);
    note(QStringLiteral("Brimwell " BRIMWELL_VERSION), other);
}

void SettingsSection::setColumns(int columns) {
    PanelStyle::spread(firstColumn_, secondColumn_, secondColumnFrom_, columns == 2);
}

SettingsSection::~SettingsSection() {
    settle();
}

void SettingsSection::settle() {
    fillSettle_->stop();
    if (auto value = std::exchange(fillMoved_, std::nullopt))
        defaults_.set(Keys::flaskFill, *value);
}

void SettingsSection::syncPicker(QComboBox* box, std::string_view key) {
    const QSignalBlocker blocker(box);
    // A stored value that is none of the options shows as no choice.
    box->setCurrentIndex(
        box->findData(QString::fromStdString(platform::Setting::text(defaults_, key))));
}

void SettingsSection::sync(const PanelState& state, const std::optional<std::string>& logProblem,
                           const platform::Locale& locale) {
    locale_ = locale;
    const auto& unreadable = defaults_.readProblem();
    const auto& unsaved = defaults_.saveProblem();
    if (unreadable)
        problem_->setText(QString::fromStdString(platform::fill(
            // TRANSLATORS: %s is why, "not valid JSON (line 3, column 1)".
            platform::translate("Brimwell can't read its settings file (%s); "
                                "changes apply until you quit."),
            {*unreadable})));
    else if (unsaved)
        problem_->setText(QString::fromStdString(platform::fill(
            // TRANSLATORS: %s is why, "Couldn't write …: No space left on device".
            platform::translate("Couldn't save settings: %s"), {*unsaved})));
    problem_->setVisible(unreadable || unsaved);
    for (const Switch& s : switches_) {
        const QSignalBlocker blocker(s.box);
        s.box->setChecked(platform::Setting::flag(defaults_, s.key));
    }

    syncPicker(mode_, Keys::flaskMode);
    const std::string mode = platform::Setting::text(defaults_, Keys::flaskMode);
    fillRow_->setVisible(mode == "fill");
    colourRow_->setVisible(mode == "fill");
    decorativeNote_->setVisible(mode != "claude");
    // A slider still moving keeps its place: the stored value is the one it is about to replace.
    if (!fillMoved_) {
        const double fill = platform::Setting::number(defaults_, Keys::flaskFill);
        const QSignalBlocker blocker(fill_);
        fill_->setValue(static_cast<int>(std::lround(std::clamp(fill, 5.0, 100.0) * fillSteps)));
        fillValue_->setText(fillText(fill));
    }
    syncPicker(colour_, Keys::flaskColor);
    syncPicker(tray_, Keys::trayAppearance);
    {
        const QSignalBlocker blocker(warnAt_);
        // A stored share that is none of the choices shows as no choice.
        warnAt_->setCurrentIndex(
            warnAt_->findData(platform::Setting::number(defaults_, Keys::notifyAt)));
    }
    warnAt_->setEnabled(warn_->isChecked());

    const bool ownOn = platform::Setting::flag(defaults_, Keys::ownOn);
    amountRow_->setVisible(ownOn);
    periodRow_->setVisible(ownOn);
    const double amount = platform::Setting::number(defaults_, Keys::ownAmount);
    // Leave the field alone while what it holds already means the stored amount, so typing
    // "10,50" is not rewritten to "10,5" under the cursor.
    if (locale.parseDecimal(amount_->text().toStdString()) != amount)
        amount_->setText(QString::fromStdString(locale.decimal(amount)));
    syncPicker(unit_, Keys::ownUnit);
    syncPicker(period_, Keys::ownPeriod);

    const std::filesystem::path folder = platform::Paths::claudeDir();
    claudeDir_->setText(QString::fromStdString(platform::fill(
        // TRANSLATORS: %s is Claude Code's folder, "~/.claude".
        platform::translate("Folder: %s"),
        {breakable(platform::Paths::shown(folder)).toStdString()})));
    claudeDir_->setToolTip(QString::fromStdString(folder.string()));
    logProblem_->setText(QString::fromStdString(logProblem.value_or("")));
    logProblem_->setVisible(logProblem.has_value());
    {
        const QSignalBlocker blocker(statusLine_);
        statusLine_->setChecked(state.statusLine.kind == Kind::installed);
    }
    statusLine_->setEnabled(state.statusLine.kind != Kind::unreadable);
    statusLineNote_->setText(QString::fromStdString(
        state.setupMessage ? *state.setupMessage
                           : statusline::StatusLineTexts::note(state.statusLine)));
    loginProblem_->setText(QString::fromStdString(state.loginProblem.value_or("")));
    loginProblem_->setVisible(state.loginProblem.has_value());
    const QSignalBlocker blocker(login_);
    login_->setChecked(state.login);
}

}  // namespace brimwell::panel
