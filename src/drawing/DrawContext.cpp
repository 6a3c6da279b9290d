/*
 * Makes a drawing context whose reverse flag is the stored fill-reverse setting.
 */
#include "drawing/DrawContext.h"

#include "platform/Defaults.h"
#include "platform/Setting.h"
#include "platform/SettingsKeys.h"

namespace brimwell::drawing {

DrawContext DrawContext::reading(QPainter& painter, Appearance appearance,
                                 const platform::Defaults& settings) {
    // The flag is read once here, so later changes to the setting need a new context.
    return DrawContext{painter, appearance,
                       platform::Setting::flag(settings, platform::SettingsKeys::fillReverse)};
}

}  // namespace brimwell::drawing
