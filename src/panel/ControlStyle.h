#pragma once

#include <QProxyStyle>

namespace brimwell::panel {

// The portable Fusion style with one change for dark palettes: Fusion outlines checkboxes and
// text fields in a shade darker than the window, which vanishes on a dark window. On a dark
// palette they get an edge that stands out from the window instead; light palettes look as
// Fusion draws them.
class ControlStyle : public QProxyStyle {
public:
    ControlStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

    // The edge colour on `palette`: at least 3:1 against its window.
    static QColor edge(const QPalette& palette);
};

}  // namespace brimwell::panel
