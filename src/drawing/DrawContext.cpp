#include "drawing/DrawContext.h"

#include "platform/Defaults.h"
#include "platform/SettingsKeys.h"

namespace brimwell::drawing {

DrawContext DrawContext::reading(QPainter& painter, Appearance appearance,
                                 const platform::Defaults& settings) {
    return DrawContext{painter, appearance, settings.boolean(platform::SettingsKeys::fillReverse)};
}

}  // namespace brimwell::drawing
