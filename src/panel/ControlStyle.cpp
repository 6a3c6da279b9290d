/*
 * Provides a Fusion-based proxy style that adds a contrasting one-pixel edge to checkboxes and
 * line edits on dark palettes. It picks the edge colour by blending from the window colour toward
 * the text colour until the blend reaches 3:1 contrast.
 */
#include "panel/ControlStyle.h"

#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

#include "panel/PanelStyle.h"

namespace brimwell::panel {

namespace {

// Lightness runs 0…255, so a window below the midpoint, for example lightness 40, counts as dark.
bool darkPalette(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 128;
}

}  // namespace

// QProxyStyle takes ownership of the Fusion style it is given, so nothing here deletes it.
ControlStyle::ControlStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {
}

QColor ControlStyle::edge(const QPalette& palette) {
    const QColor window = palette.color(QPalette::Window);
    const QColor text = palette.color(QPalette::WindowText);
    // Halfway to the text colour, brighter where that is not yet 3:1 (the contrast controls
    // need to be made out).
    for (double t = 0.5; t <= 1.0; t += 0.05) {
        // Linear blend by t: t = 0.5 is the midpoint, and each step moves 5 % further toward the
        // text colour.
        const QColor c = QColor::fromRgbF(
            static_cast<float>(window.redF() + (text.redF() - window.redF()) * t),
            static_cast<float>(window.greenF() + (text.greenF() - window.greenF()) * t),
            static_cast<float>(window.blueF() + (text.blueF() - window.blueF()) * t));
        if (PanelStyle::contrast(c, window) >= 3) return c;
    }
    // The text colour is the fallback when no blend in the range reaches 3:1.
    return text;
}

void ControlStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const {
    // Fusion draws first, and the edge is laid over its own outline.
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    const bool edged = element == PE_IndicatorCheckBox || element == PE_PanelLineEdit;
    if (!edged || !darkPalette(option->palette)) return;
    // Keyboard focus keeps Fusion's highlighted outline.
    if (option->state & State_HasFocus && element == PE_PanelLineEdit) return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(edge(option->palette), 1));
    // A half-pixel inset puts the unantialiased one-pixel line on pixel centres just inside the
    // control's rect.
    painter->drawRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5));
    painter->restore();
}

}  // namespace brimwell::panel
