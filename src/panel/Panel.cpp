#include "panel/Panel.h"

#include <exception>
#include <filesystem>

#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "desktop/Translated.h"
#include "panel/PanelIcons.h"
#include "panel/PanelStyle.h"
#include "panel/SettingsSection.h"
#include "panel/StatsSection.h"
#include "platform/LoginItem.h"
#include "platform/Paths.h"
#include "platform/SettingsKeys.h"
#include "statusline/StatusLineTexts.h"

namespace brimwell::panel {

using desktop::translated;
using namespace PanelStyle;
namespace Setup = statusline::StatusLineSetup;

namespace {

QToolButton* iconButton(const QString& help) {
    auto* b = new QToolButton;
    b->setAutoRaise(true);
    b->setIconSize(QSize(16, 16));
    b->setFocusPolicy(Qt::StrongFocus);
    b->setToolTip(help);
    b->setAccessibleName(help);
    return b;
}

// The program the autostart entry starts: this one, by its absolute path.
std::filesystem::path program() {
    const QString path = QCoreApplication::applicationFilePath();
    if (!path.isEmpty()) return path.toStdString();
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec);
}

}  // namespace

Panel::Panel(usage::Store& store, platform::Defaults& defaults, QWidget* parent, Clock clock)
    : QWidget(parent),
      store_(store),
      defaults_(defaults),
      clock_(std::move(clock)),
      // A longer language wraps the title rather than push the buttons out.
      title_(label(Font::headline, Tone::primary, QFont::Normal, true)),
      time_(label(Font::caption, Tone::secondary)),
      // TRANSLATORS: a button's tooltip: counts Claude Code's logs again now.
      refreshButton_(iconButton(translated("Refresh"))),
      editButton_(iconButton(translated("Settings"))),
      quitButton_(iconButton(translated("Quit Brimwell"))),
      stats_(new StatsSection(store, defaults)),
      settings_(new SettingsSection(defaults)) {
    setFixedWidth(width);
    state_.statusLine = Setup::state();
    state_.login = platform::LoginItem::enabled();

    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(14, 14, 14, 14);
    layout_->setSpacing(12);
    // The height comes from the wrapped texts at the fixed width (sizeHint); the layout's own
    // minimum guesses the wrapping at other widths and would leave a gap at the bottom.
    layout_->setSizeConstraint(QLayout::SetNoConstraint);
    auto* header = new QHBoxLayout;
    // The title takes the room the time and the buttons leave, and wraps only beyond it.
    header->addWidget(title_, 1);
    header->addWidget(time_);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(refreshButton_);
    buttons->addWidget(editButton_);
    buttons->addWidget(quitButton_);
    header->addLayout(buttons);
    layout_->addLayout(header);
    layout_->addWidget(stats_);
    layout_->addWidget(settings_);

    connect(refreshButton_, &QToolButton::clicked, this, [this] { store_.scan(); });
    connect(editButton_, &QToolButton::clicked, this, [this] { setEditing(!state_.editing); });
    connect(quitButton_, &QToolButton::clicked, this, &Panel::quitRequested);
    stats_->onSetUp = [this] { setStatusLine(true); };
    settings_->onStatusLine = [this](bool on) { setStatusLine(on); };
    settings_->onLogin = [this](bool on) { setLogin(on); };
    pickClaudeDir = [](const std::filesystem::path& current) {
        // A window of its own: the popup may close while the picker has the focus.
        const QString folder = QFileDialog::getExistingDirectory(
            nullptr, translated("Claude Code's folder"), QString::fromStdString(current.string()));
        return folder.isEmpty() ? std::nullopt
                                : std::optional(std::filesystem::path(folder.toStdString()));
    };
    settings_->onChangeClaudeDir = [this] {
        if (auto folder = pickClaudeDir(platform::Paths::claudeDir())) setClaudeDir(*folder);
    };

    // A slider value that has not settled yet is written before the program ends.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { settings_->settle(); });

    // The store calls before it assigns, so the redraw waits for the assignment to be made.
    storeObserver_ = store_.observe([this] { scheduleRefresh(); });
    defaultsObserver_ = defaults_.observe([this] { scheduleRefresh(); });
    applyPalette();
    refresh();
}

Panel::~Panel() = default;

void Panel::scheduleRefresh() {
    if (refreshQueued_) return;
    refreshQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        if (refreshQueued_) refresh();
    });
}

void Panel::refresh() {
    refreshQueued_ = false;
    const double now = clock_();
    const platform::Locale locale = platform::Locale::current();
    const bool editing = state_.editing;
    title_->setText(editing ? translated("Settings") : translated("Claude Code usage"));
    // TRANSLATORS: a button's tooltip: leaves the settings for the usage.
    editButton_->setToolTip(editing ? translated("Done") : translated("Settings"));
    editButton_->setAccessibleName(editButton_->toolTip());
    setEditIcon();
    const auto& updated = store_.updated();
    time_->setVisible(!editing && updated.has_value());
    if (updated) time_->setText(QString::fromStdString(locale.shortTime(*updated)));

    if (editing)
        settings_->sync(state_, store_.logProblem(), locale);
    else
        stats_->refresh(state_, now, locale);
    // An empty section would still take the spacing after the header.
    stats_->setVisible(!editing && !stats_->empty());
    settings_->setVisible(editing);

    updateGeometry();
    if (isWindow()) resize(sizeHint());
}

void Panel::aboutToShow() {
    // What went wrong with the history is said in one opening of the panel, not in every one.
    if (store_.historyNotice() && store_.historyNotice() == historyNoticeShown_)
        store_.dismissHistoryNotice();
    historyNoticeShown_ = store_.historyNotice();
    state_.statusLine = Setup::state();
    state_.login = platform::LoginItem::enabled();
    refresh();
}

void Panel::setEditing(bool editing) {
    state_.editing = editing;
    refresh();
}

void Panel::setStatusLine(bool on) {
    try {
        if (on) {
            Setup::install();
            state_.setupMessage = platform::translate(
                Setup::managedOverride() ? statusline::StatusLineTexts::installedButManaged
                                         : statusline::StatusLineTexts::installed);
        } else {
            Setup::remove();
            state_.setupMessage = platform::translate(statusline::StatusLineTexts::removed);
        }
    } catch (const Setup::Leftovers& leftovers) {
        state_.setupMessage = statusline::StatusLineTexts::leftovers(leftovers);
    } catch (const std::exception& error) {
        state_.setupMessage = statusline::StatusLineTexts::failure(error.what());
    }
    state_.statusLine = Setup::state();
    refresh();
}

void Panel::setLogin(bool on) {
    try {
        if (on)
            platform::LoginItem::enable(program());
        else
            platform::LoginItem::disable();
        state_.loginProblem.reset();
    } catch (const std::exception& error) {
        // The checkbox shows whether the entry is in place, and this why it is not as asked.
        state_.loginProblem = error.what();
    }
    state_.login = platform::LoginItem::enabled();
    refresh();
}

void Panel::setClaudeDir(const std::filesystem::path& folder) {
    namespace Paths = platform::Paths;
    const std::string text = folder.string();
    // ~/.claude while no $CLAUDE_CONFIG_DIR names another folder is what no setting means. A
    // folder the variable names is kept: a start at login may not see the variable.
    const auto home = Paths::claudeDirFrom("~/.claude");
    if (Paths::claudeDirFrom(text) == home &&
        Paths::claudeDirFrom(Paths::defaultClaudeDir().string()) == home)
        defaults_.remove(platform::SettingsKeys::claudeDir);
    else
        defaults_.set(platform::SettingsKeys::claudeDir, text);
    // What was said about the status line was said of the folder before.
    state_.setupMessage.reset();
    state_.statusLine = Setup::state();
    refresh();
}

void Panel::setColumns(int columns) {
    if (columns == columns_) return;
    columns_ = columns;
    stats_->setColumns(columns);
    settings_->setColumns(columns);
    setFixedWidth(columns * width);
    updateGeometry();
}

int Panel::heightForWidth(int) const {
    // Without a wrapping text shown the layout has no height-for-width of its own.
    return layout_->hasHeightForWidth() ? layout_->totalHeightForWidth(columns_ * width)
                                        : layout_->totalSizeHint().height();
}

QSize Panel::sizeHint() const {
    return {columns_ * width, heightForWidth(columns_ * width)};
}

QSize Panel::minimumSizeHint() const {
    return sizeHint();
}

void Panel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        applyPalette();
}

void Panel::applyPalette() {
    applyTones(this);
    const QColor secondary = PanelStyle::color(palette(), Tone::secondary);
    refreshButton_->setIcon(PanelIcons::icon(PanelIcons::Icon::refresh, secondary));
    quitButton_->setIcon(PanelIcons::icon(PanelIcons::Icon::quit, secondary));
    setEditIcon();
}

void Panel::setEditIcon() {
    editButton_->setIcon(
        PanelIcons::icon(state_.editing ? PanelIcons::Icon::done : PanelIcons::Icon::settings,
                         PanelStyle::color(palette(), Tone::secondary)));
}

}  // namespace brimwell::panel
