/*
 * Turns each dial's share and elapsed part (-1 when missing), the blank flags and, in "fill" mode,
 * the potion into text, so a change in any of these changes the frame key.
 */
#include "menubar/FrameKey.h"

#include "platform/Shortest.h"

namespace brimwell::menubar {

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

}  // namespace brimwell::menubar
