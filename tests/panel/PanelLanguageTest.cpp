#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QComboBox>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QTextLayout>
#include <QToolTip>

#include "LogLines.h"
#include "PanelScene.h"
#include "panel/PanelStyle.h"
#include "platform/Locale.h"
#include "platform/SettingsKeys.h"
#include "support/InLanguage.h"
#include "support/PseudoLocale.h"

using brimwell::test::InLanguage;
using brimwell::test::PanelScene;
using brimwell::test::ReplyLine;
using brimwell::test::StreamedReply;
namespace Keys = brimwell::platform::SettingsKeys;

namespace {

constexpr double now = PanelScene::now;

// A text people read, with the font it is drawn in.
struct Shown {
    QString text;
    QFont font;
};

// Every text below `root` that people read: the shown widgets' texts, tooltips, placeholders
// and accessible names, and every choice of a shown drop-down list.
std::vector<Shown> readable(const QWidget* root) {
    std::vector<Shown> out;
    const auto add = [&](const QString& text, const QFont& font) {
        if (!text.isEmpty()) out.push_back({text, font});
    };
    for (const QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root)) continue;
        if (auto* l = qobject_cast<const QLabel*>(w)) add(l->text(), l->font());
        if (auto* b = qobject_cast<const QAbstractButton*>(w)) add(b->text(), b->font());
        if (auto* e = qobject_cast<const QLineEdit*>(w)) {
            add(e->text(), e->font());
            add(e->placeholderText(), e->font());
        }
        if (auto* c = qobject_cast<const QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i) add(c->itemText(i), c->font());
        add(w->toolTip(), QToolTip::font());
        add(w->accessibleName(), w->font());
    }
    return out;
}

// The words of `text` that stand outside the pseudo-language's marks ⟦ ⟧ and are words to
// translate: names (Brimwell, Claude Code, models), paths, numbers and the time of day's AM
// and PM are not.
std::set<std::string> unmarked(std::string text) {
    static const std::regex innermost("⟦[^⟦⟧]*⟧");
    for (std::string before; before != text;) {
        before = text;
        text = std::regex_replace(text, innermost, " ");
    }
    // A sentence split around a control keeps one mark on each side of it.
    if (auto open = text.find("⟦"); open != std::string::npos) text.erase(open);
    if (auto close = text.rfind("⟧"); close != std::string::npos) text.erase(0, close + 3);
    text = std::regex_replace(text, std::regex("claude-[a-z0-9-]+"), " ");
    text = std::regex_replace(text, std::regex(R"([~\w.\-]*/[^\s]*)"), " ");
    static const std::set<std::string> names{"Brimwell", "Claude", "Code", "AM", "PM"};
    static const std::regex word("[A-Za-z]{2,}");
    std::set<std::string> out;
    for (std::sregex_iterator it(text.begin(), text.end(), word), end; it != end; ++it)
        if (!names.contains(it->str())) out.insert(it->str());
    return out;
}

// The panel's states that between them show every text: the plan's windows with the token
// lists and costs, a reported budget, an own limit, the set-up prompt, and the settings.
struct Scene {
    const char* name;
    std::function<void(PanelScene&)> prepare;
    bool settings = false;
};

void logs(PanelScene& s) {
    // A streamed reply in a project that exists, and a subagent's reply in the same session.
    const std::string project = (s.home.path() / "src/app").string();
    s.home.write("src/app/README", "");
    std::string folder = project;
    std::replace(folder.begin(), folder.end(), '/', '-');
    StreamedReply streamed;
    streamed.reply.timestamp = "2025-06-15T14:00:00.000Z";
    s.home.write(".claude/projects/" + folder + "/s1.jsonl", streamed.text());
    ReplyLine agent;
    agent.id = "msg_2";
    agent.requestId = "req_2";
    agent.model = "claude-haiku-4-5";
    agent.timestamp = "2025-06-12T09:00:00.000Z";
    s.home.write(".claude/projects/" + folder + "/s1/subagents/agent-1.jsonl", agent.line());
    s.defaults.set(Keys::showProjects, true);
    s.defaults.set(Keys::showCost, true);
}

const std::vector<Scene>& scenes() {
    static const std::vector<Scene> all{
        {"windows",
         [](PanelScene& s) {
             logs(s);
             s.writeLimits(R"({"rate_limits": {"five_hour": {"used_percentage": 41.5,
                 "resets_at": )" +
                           std::to_string(now + 9000) +
                           R"(}, "seven_day": {"used_percentage": 65, "resets_at": )" +
                           std::to_string(now + 302400) + R"(}}, "captured": )" +
                           std::to_string(now - 120) + "}");
         }},
        {"budget",
         [](PanelScene& s) {
             s.writeLimits(R"({"budget": {"used_percentage": 20, "used": 4, "limit": 20,
                 "period": "month", "window": 2592000, "unit": "USD", "resets_at": )" +
                           std::to_string(now + 1296000) + R"(}, "captured": )" +
                           std::to_string(now - 120) + "}");
         }},
        {"own limit",
         [](PanelScene& s) {
             logs(s);
             s.defaults.set(Keys::ownOn, true);
         }},
        {"set-up prompt",
         [](PanelScene& s) {
             s.defaults.set(Keys::flaskMode, "wisp");
             s.home.write(".claude/settings.json", R"({"statusLine": {"command": "my-line"}})");
         }},
        {"settings",
         [](PanelScene& s) {
             s.defaults.set(Keys::flaskMode, "fill");
             s.defaults.set(Keys::ownOn, true);
             s.defaults.set(Keys::claudeDir, (s.home.path() / "elsewhere").string());
         },
         true},
    };
    return all;
}

// Opens `scene`'s panel in `s`, laid out at its width as the popup shows it.
void open(PanelScene& s, const Scene& scene) {
    scene.prepare(s);
    s.open();
    if (scene.settings) {
        s.panel->setEditing(true);
        s.panel->setStatusLine(true);  // the outcome's words
    }
    s.panel->show();
    // As the popup does, follow the wanted size until the wrapped texts have settled.
    for (int i = 0; i < 3 && s.panel->size() != s.panel->sizeHint(); ++i) {
        s.panel->resize(s.panel->sizeHint());
        QApplication::processEvents();
    }
}

}  // namespace

TEST(PanelLanguage, PseudoLanguageCheckFindsWordsOutsideTheMarks) {
    const struct {
        const char* text;
        std::set<std::string> words;
    } cases[] = {
        {"⟦Refresh⟧", {}},
        {"Refresh", {"Refresh"}},
        {"⟦Plan usage as reported by Claude Code ⟦2 minutes ago⟧.⟧", {}},
        {"⟦in %s⟧ · out 45K", {"out"}},
        // The two sides of a sentence split around a drop-down list.
        {"⟦Warn me at", {}},
        {"and at 100%⟧", {}},
        {"Brimwell 0.1.0", {}},
        {"11:06\u202fAM", {}},
        {"claude-sonnet-4-5", {}},
        {"/home/me/src/my-app", {}},
        {"1.2M · $3.20", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(unmarked(c.text), c.words) << c.text;
}

TEST(PanelLanguage, EveryTextGoesThroughTheCatalogue) {
    const brimwell::test::PseudoLocale pseudo;
    for (const Scene& scene : scenes()) {
        SCOPED_TRACE(scene.name);
        PanelScene s;
        open(s, scene);
        size_t marked = 0;
        for (const Shown& shown : readable(s.panel.get())) {
            const std::string text = shown.text.toStdString();
            EXPECT_EQ(unmarked(text), std::set<std::string>{}) << text;
            if (text.find("⟦") != std::string::npos) ++marked;
        }
        EXPECT_GT(marked, 5u);
    }
}

TEST(PanelLanguage, JapaneseHasAGlyphForEveryCharacter) {
    if (QFontDatabase::families(QFontDatabase::Japanese).isEmpty())
        GTEST_SKIP() << "no font for Japanese is installed (fonts-noto-cjk)";
    // Whether `font`, with the fonts Qt falls back to, draws `c`.
    const auto drawn = [](char32_t c, const QFont& font) {
        QTextLayout layout(QString::fromUcs4(&c, 1), font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        for (const QGlyphRun& run : layout.glyphRuns())
            for (quint32 glyph : run.glyphIndexes())
                if (glyph == 0) return false;
        return true;
    };
    // The check sees a character that no font has (U+0378 is unassigned).
    ASSERT_FALSE(drawn(U'\u0378', QFont()));

    const InLanguage inJapanese("ja", BRIMWELL_LOCALE_BUILD_DIR, "ja_JP.UTF-8");
    for (const Scene& scene : scenes()) {
        SCOPED_TRACE(scene.name);
        PanelScene s;
        open(s, scene);
        std::vector<Shown> texts = readable(s.panel.get());
        // The chart's weekdays are drawn, not shown by a widget.
        const auto locale = brimwell::platform::Locale::current();
        for (int day = 0; day < 7; ++day)
            texts.push_back(
                {QString::fromStdString(locale.narrowWeekday(now + day * 86'400)),
                 brimwell::panel::PanelStyle::font(brimwell::panel::PanelStyle::Font::caption2)});
        bool japanese = false;
        for (const Shown& shown : texts) {
            for (char32_t c : shown.text.toUcs4()) {
                if (QChar::isSpace(c) || QChar::category(c) == QChar::Other_Format) continue;
                if (c >= 0x3040 && c <= 0x30ff) japanese = true;  // kana
                EXPECT_TRUE(drawn(c, shown.font)) << "U+" << std::hex << static_cast<unsigned>(c)
                                                  << " in " << shown.text.toStdString();
            }
        }
        EXPECT_TRUE(japanese) << "the panel is not in Japanese";
    }
}

TEST(PanelLanguage, LongerTextsFitThePanelsWidth) {
    const char* const languages[][2] = {{"en", "en_US.UTF-8"},
                                        {"de", "de_DE.UTF-8"},
                                        {"fr", "fr_FR.UTF-8"},
                                        {"es", "es_ES.UTF-8"},
                                        {"ja", "ja_JP.UTF-8"}};
    for (const auto& [language, locale] : languages) {
        const InLanguage in(language, BRIMWELL_LOCALE_BUILD_DIR, locale);
        for (const Scene& scene : scenes()) {
            SCOPED_TRACE(std::string(language) + ", " + scene.name);
            PanelScene s;
            open(s, scene);
            const QWidget* panel = s.panel.get();
            EXPECT_EQ(panel->width(), brimwell::panel::Panel::width);
            const QRect inside = panel->rect();
            for (const QWidget* w : panel->findChildren<QWidget*>()) {
                if (!w->isVisibleTo(panel)) continue;
                const QRect at(w->mapTo(panel, QPoint(0, 0)), w->size());
                EXPECT_TRUE(inside.contains(at))
                    << w->metaObject()->className() << " at " << at.x() << "+" << at.width();
                // A text that does not wrap needs its whole width; one that wraps its height, to
                // a pixel (the box layouts round the heights they share out).
                const auto* l = qobject_cast<const QLabel*>(w);
                if (l && l->wordWrap()) {
                    EXPECT_GE(l->height() + 1, l->heightForWidth(l->width()))
                        << l->text().toStdString();
                } else if (l || qobject_cast<const QAbstractButton*>(w) ||
                           qobject_cast<const QComboBox*>(w)) {
                    // A project's path gives way in its middle by design.
                    if (l && l->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored) continue;
                    EXPECT_GE(w->width(), w->sizeHint().width())
                        << w->metaObject()->className() << " "
                        << (l ? l->text().toStdString() : std::string());
                }
            }
        }
    }
}
