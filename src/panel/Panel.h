#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <QWidget>

#include "panel/PanelState.h"
#include "platform/Defaults.h"
#include "platform/Subscription.h"
#include "usage/Store.h"

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace brimwell::panel {

class SettingsSection;
class StatsSection;

// The content of the popup that opens from the tray: a header with the time of the last scan
// and the refresh, settings and quit buttons, and below it the usage statistics or, while the
// user edits them, the settings. 330 pixels wide (twice that in two columns); its height follows
// the content.
//
// It reads the settings and the store whenever it draws and redraws whenever either changes
// (the store's publications and settings written by another process included), coalescing a
// burst of changes into one redraw on the next turn of the event loop. Main thread only.
class Panel : public QWidget {
    Q_OBJECT

public:
    using Clock = std::function<double()>;  // seconds since 1970

    static constexpr int width = 330;

    Panel(usage::Store& store, platform::Defaults& defaults, QWidget* parent = nullptr,
          Clock clock = usage::Store::systemClock);
    ~Panel() override;

    // Called each time the popup opens: reads the status line's state and the login item
    // again, since either may have been changed outside the panel, and redraws.
    void aboutToShow();

    // Installs (on) or removes (off) the status-line script and reports the outcome in words.
    void setStatusLine(bool on);
    // Registers or unregisters the autostart entry; the checkbox then shows what really holds.
    void setLogin(bool on);
    // Makes `folder` Claude Code's folder (the setting "claude.dir"; ~/.claude, when
    // $CLAUDE_CONFIG_DIR names no other folder, removes the setting) and reads its status line.
    void setClaudeDir(const std::filesystem::path& folder);
    // Asks for Claude Code's folder when "Change…" is clicked, starting at the folder in use;
    // nothing when the user cancels. A folder picker unless replaced (tests do).
    std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)> pickClaudeDir;
    // Switches between the statistics (false) and the settings (true).
    void setEditing(bool editing);

    const PanelState& state() const { return state_; }

    // Redraws now instead of on the next turn of the event loop.
    void refresh();

    // One column `width` wide, or two side by side, twice as wide and shorter, for a screen too
    // short for one.
    void setColumns(int columns);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;

signals:
    // The power button: the application should quit.
    void quitRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    void scheduleRefresh();
    void applyPalette();
    void setEditIcon();

    usage::Store& store_;
    platform::Defaults& defaults_;
    Clock clock_;
    PanelState state_;

    QLabel* title_;
    QLabel* time_;
    QToolButton* refreshButton_;
    QToolButton* editButton_;
    QToolButton* quitButton_;
    StatsSection* stats_;
    SettingsSection* settings_;
    QVBoxLayout* layout_;
    int columns_ = 1;

    bool refreshQueued_ = false;
    std::optional<std::string> historyNoticeShown_;  // at the last opening
    platform::Subscription storeObserver_;
    platform::Subscription defaultsObserver_;
};

}  // namespace brimwell::panel
