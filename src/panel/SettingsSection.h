#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QWidget>

#include "panel/PanelState.h"
#include "platform/Defaults.h"
#include "platform/Locale.h"

class QCheckBox;
class QBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;
class QTimer;
class QVBoxLayout;

namespace brimwell::panel {

// The settings, in seven groups. Every control writes its key the moment it changes, except
// the fill slider, which writes once it has been still for `settleMs` (a drag is one write, not
// one per step), and shows what is stored after any change, also one made by another process.
// The status-line and login switches act on the system and report back through `onStatusLine`
// and `onLogin`; the "Change…" button beside Claude Code's folder asks through
// `onChangeClaudeDir`. Above the groups, a line says when the settings file cannot be read or
// the last change could not be saved; under the folder, what keeps its logs from being read;
// under "Open at login", why the last change of it failed.
class SettingsSection : public QWidget {
public:
    static constexpr int settleMs = 300;

    SettingsSection(platform::Defaults& defaults, QWidget* parent = nullptr);
    // Writes a slider value that has not settled yet.
    ~SettingsSection() override;

    std::function<void(bool)> onStatusLine;
    std::function<void(bool)> onLogin;
    std::function<void()> onChangeClaudeDir;

    // Shows the stored settings, `state` and `logProblem` (the store's), formatting numbers in
    // `locale`.
    void sync(const PanelState& state, const std::optional<std::string>& logProblem,
              const platform::Locale& locale);
    // Writes the slider's value now if it has not settled yet (the program is quitting).
    void settle();

    // One column, or two side by side: the tray's and the plan's groups, then the others.
    void setColumns(int columns);

    // "75%": the fill level truncated toward zero; "—" when that is no 64-bit integer.
    static QString fillText(double percent);

private:
    struct Choice {
        const char* value;
        const char* label;
    };
    QComboBox* picker(std::string_view key, const std::vector<Choice>& choices);
    // A checkbox for the switch `key` (none for an empty key), its default from the settings
    // table.
    QCheckBox* checkbox(const QString& text, std::string_view key, QBoxLayout* group);
    void syncPicker(QComboBox* box, std::string_view key);

    platform::Defaults& defaults_;
    QVBoxLayout* firstColumn_;
    QVBoxLayout* secondColumn_ = nullptr;
    QWidget* secondColumnFrom_;  // the first group of the second column
    QLabel* problem_;            // why the settings are not kept on disk
    struct Switch {
        QCheckBox* box;
        std::string_view key;
    };
    std::vector<Switch> switches_;
    QComboBox* mode_;
    QWidget* fillRow_;
    QSlider* fill_;
    QLabel* fillValue_;
    QTimer* fillSettle_;
    std::optional<double> fillMoved_;  // the slider's value while it has not settled
    QWidget* colourRow_;
    QComboBox* colour_;
    QLabel* decorativeNote_;
    QComboBox* tray_;
    QCheckBox* warn_;
    QComboBox* warnAt_;  // "notify.at"
    QCheckBox* own_;
    QWidget* amountRow_;
    QLineEdit* amount_;
    QComboBox* unit_;
    QWidget* periodRow_;
    QComboBox* period_;
    QLabel* claudeDir_;
    QLabel* logProblem_;
    QCheckBox* statusLine_;
    QLabel* statusLineNote_;
    QCheckBox* login_;
    QLabel* loginProblem_;
    platform::Locale locale_;  // of the amount field, as last synced
};

}  // namespace brimwell::panel
