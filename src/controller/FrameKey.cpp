/*
 * Builds the cache key for tray frames: make copies the plan's shares and drawing conditions, and
 * styleText folds the chosen dials into one string so a change in them alters the key.
 */
#include "controller/FrameKey.h"

#include "platform/Shortest.h"

namespace brimwell::controller {

FrameKey FrameKey::make(const Settings& s, const Plan& plan, const Dials& dials,
                        drawing::Appearance appearance, double scale) {
    FrameKey key;
    // A shown dial without a reported share gets -1 and a hidden one -2, so showing or hiding a
    // dial alters the key.
    key.a = (s.session || plan.budget) ? plan.a.value_or(-1) : -2;
    key.b = (s.week && !plan.budget) ? plan.b.value_or(-1) : -2;
    key.ea = plan.ea.value_or(-1);
    key.eb = plan.eb.value_or(-1);
    key.reverse = s.reverse;
    key.appearance = appearance;
    key.scale = scale;
    key.style = styleText(dials.pairs, dials.blanks, s);
    return key;
}

std::string FrameKey::styleText(const std::vector<drawing::DialPair>& pairs,
                                const std::vector<bool>& blanks, const Settings& settings) {
    std::string text;
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (i > 0) text += ',';
        text += platform::shortest(pairs[i].percent.value_or(-1));
        text += '/';
        text += platform::shortest(pairs[i].elapsed.value_or(-1));
    }
    text += '|';
    for (bool blank : blanks) text += blank ? 'b' : 's';
    text += '|';
    if (settings.mode == "fill") text += settings.potion;
    return text;
}

}  // namespace brimwell::controller
