#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>

#include "panel/Panel.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "platform/Setting.h"
#include "support/ManualLoop.h"
#include "support/TempHome.h"
#include "usage/Store.h"

namespace brimwell::test {

// A panel over a real store and real settings in a temporary home of its own, at a fixed time.
struct PanelScene {
    static constexpr double now = 1'750'000'000;  // Sunday 2025-06-15 11:06:40 in New York

    TempHome home;
    ManualLoop loop;
    platform::Defaults defaults{platform::Paths::settingsFile()};
    platform::Subscription claudeDir = platform::Setting::followClaudeDir(defaults);
    std::optional<usage::Store> store;
    std::unique_ptr<panel::Panel> panel;

    // Creates the store, lets its first scan publish, then opens the panel.
    void open() {
        store.emplace(loop, defaults, [] { return now; });
        published();
        panel = std::make_unique<panel::Panel>(*store, defaults, nullptr, [] { return now; });
        panel->aboutToShow();
    }
    // Runs one scan's publication, then the panel's redraw that it queued.
    void published() {
        ASSERT_TRUE(loop.waitForPost(30));
        loop.runPending();
        QApplication::processEvents();
    }
    void writeLimits(const std::string& json) const {
        home.write(".claude/quillmark/limits.json", json);
    }
    // The shown texts of the setup prompt.
    std::vector<std::string> prompt() const {
        auto* setup = panel->findChild<QWidget*>("setupPrompt");
        return setup && setup->isVisibleTo(panel.get()) ? texts(setup) : std::vector<std::string>{};
    }

    // The texts of the labels and buttons below `root` that are shown, in layout order.
    static std::vector<std::string> texts(const QWidget* root) {
        std::vector<std::string> out;
        for (const QWidget* w : root->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(root)) continue;
            if (auto* l = qobject_cast<const QLabel*>(w); l && !l->text().isEmpty())
                out.push_back(l->text().toStdString());
            if (auto* b = qobject_cast<const QAbstractButton*>(w); b && !b->text().isEmpty())
                out.push_back(b->text().toStdString());
        }
        return out;
    }
    std::vector<std::string> texts() const { return texts(panel.get()); }
    bool shows(const std::string& text) const {
        for (const auto& t : texts())
            if (t == text) return true;
        return false;
    }

    // The shown widget of type T whose text is `text`.
    template <class T>
    T* find(const std::string& text) const {
        for (T* w : panel->findChildren<T*>())
            if (w->text().toStdString() == text && w->isVisibleTo(panel.get())) return w;
        ADD_FAILURE() << "no " << text;
        return nullptr;
    }
};

}  // namespace brimwell::test
