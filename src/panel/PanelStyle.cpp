/*
 * Builds the panel's fonts, text colours, dividers and column layouts from the application font
 * and a palette. Labels and dividers record their tone as a dynamic property, and applyTones later
 * turns each recorded tone into colours taken from the root's palette, so it has to run again
 * after that palette changes. columns and spread work on the same pair of box layouts: columns
 * builds them with the second column at stretch 0, and spread moves items between them and resets
 * that stretch.
 */
#include "panel/PanelStyle.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace brimwell::panel::PanelStyle {
namespace {

// The name of the property that holds a widget's tone as an int; applyTones skips every widget
// without it.
constexpr const char* toneProperty = "brimwellTone";

// The desktop's body size is the 13-point body text of the scale these roles come from; the
// smaller roles stay a little larger than that scale would give, since Linux UI fonts at small
// sizes read worse.
struct Role {
    double scale;
    QFont::Weight weight;
};

// Scales multiply the application font's size, so a 10-point desktop font gives a 12-point title3
// and an 8.5-point caption.
Role role(Font font) {
    switch (font) {
        case Font::body:
            return {1.0, QFont::Normal};
        case Font::headline:
            return {1.0, QFont::DemiBold};
        case Font::title3:
            return {1.2, QFont::Normal};
        case Font::callout:
            return {0.95, QFont::Normal};
        case Font::caption:
            return {0.85, QFont::Normal};
        case Font::caption2:
            return {0.8, QFont::Normal};
    }
    // Reached only for a value outside the enum, which then gets the body role.
    return {1.0, QFont::Normal};
}

// Interpolates each channel on its own, where t = 0 gives a and t = 1 gives b; alpha is dropped,
// so the result is opaque.
QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// The relative luminance of a colour, as contrast ratios are defined on it.
double luminance(const QColor& c) {
    // Undoes the sRGB transfer curve per channel: 0.5 becomes ((0.5 + 0.055) / 1.055)^2.4, about
    // 0.214.
    auto channel = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// Small notes must stay readable: at least this contrast with the window behind them.
constexpr double noteContrast = 4.5;

}  // namespace

// Symmetric in its arguments; the 0.05 added to each side keeps black from dividing by zero: black
// and white give 1.05 / 0.05 = 21, and equal colours give 1.
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QFont font(Font which, QFont::Weight weight) {
    const Role r = role(which);
    QFont f = QApplication::font();
    // A font set in pixels reports a point size of -1, so the pixel size is scaled instead,
    // rounded and kept at least 1: 13 px at caption's 0.85 becomes 11 px.
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * r.scale);
    else
        f.setPixelSize(std::max(1, static_cast<int>(std::lround(f.pixelSize() * r.scale))));
    // QFont::Normal means "the role's own", so a caller can't force a normal weight onto the
    // DemiBold headline role.
    f.setWeight(weight == QFont::Normal ? r.weight : weight);
    return f;
}

QColor color(const QPalette& palette, Tone tone) {
    const QColor text = palette.color(QPalette::WindowText);
    const QColor window = palette.color(QPalette::Window);
    switch (tone) {
        case Tone::primary:
            return text;
        case Tone::secondary:
            return mix(text, window, 0.38);
        case Tone::tertiary: {
            // Faded as far as the notes stay readable on this palette's window.
            double fade = 0.55;
            // Starts 55% of the way to the window colour and steps back by 0.01 until the 4.5:1
            // contrast holds; if even the plain text falls short, fade drops below zero and the
            // clamp returns the text colour unchanged.
            while (fade > 0 && contrast(mix(text, window, fade), window) < noteContrast)
                fade -= 0.01;
            return mix(text, window, std::max(0.0, fade));
        }
    }
    return text;
}

void setTone(QWidget* widget, Tone tone) {
    widget->setProperty(toneProperty, static_cast<int>(tone));
}

QLabel* label(Font role, Tone tone, QFont::Weight weight, bool wrap) {
    auto* l = new QLabel;
    l->setFont(font(role, weight));
    l->setWordWrap(wrap);
    // Plain text keeps a "<" in a name or path from being taken as rich-text markup.
    l->setTextFormat(Qt::PlainText);
    // The vertical Minimum policy lets a wrapped label grow taller for its extra lines.
    if (wrap) l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    setTone(l, tone);
    return l;
}

void applyTones(QWidget* root) {
    // Colours come from the root's palette rather than each widget's own, so calling this again
    // doesn't fade an already faded colour a second time.
    const QPalette& base = root->palette();
    // findChildren searches recursively, but root itself is never toned.
    for (QWidget* w : root->findChildren<QWidget*>()) {
        const QVariant tone = w->property(toneProperty);
        if (!tone.isValid()) continue;
        QPalette p = w->palette();
        const QColor c = color(base, static_cast<Tone>(tone.toInt()));
        // The same colour goes into all three text roles, so labels, checkboxes and plain frame
        // lines each pick it up, whichever role they draw with.
        p.setColor(QPalette::WindowText, c);
        p.setColor(QPalette::Text, c);
        p.setColor(QPalette::ButtonText, c);
        w->setPalette(p);
    }
}

QVBoxLayout* titledColumn(QWidget* owner, int spacing, QLabel* title, QLabel* figure) {
    // The layout is installed on owner; the stretch between the two labels pushes the figure to
    // the right edge.
    auto* column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    auto* row = new QHBoxLayout;
    row->addWidget(title, 0, Qt::AlignBaseline);
    row->addStretch(1);
    row->addWidget(figure, 0, Qt::AlignBaseline);
    column->addLayout(row);
    return column;
}

QLabel* titleLabel() {
    return label(Font::callout, Tone::primary, QFont::Medium);
}

QLabel* figureLabel() {
    return label(Font::title3, Tone::primary, QFont::DemiBold);
}

QVBoxLayout* columns(QWidget* owner, int spacing, QVBoxLayout** second) {
    auto* row = new QHBoxLayout(owner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(columnGap);
    auto* first = new QVBoxLayout;
    *second = new QVBoxLayout;
    for (QVBoxLayout* column : {first, *second}) {
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(spacing);
        column->setAlignment(Qt::AlignTop);
        // Equal shares once both hold something (spread): each column as wide as a one-column
        // panel's. The empty second column takes no share, or it would halve the first.
        row->addLayout(column, column == first ? 1 : 0);
    }
    return first;
}

void spread(QVBoxLayout* first, QVBoxLayout* second, QWidget* from, bool two) {
    if (two) {
        const int at = first->indexOf(from);
        // When `from` is no longer in the first column (already spread), nothing moves and the
        // stretch stays as it is.
        if (at < 0) return;
        while (first->count() > at) second->addItem(first->takeAt(at));
    } else {
        while (second->count() > 0) first->addItem(second->takeAt(0));
    }
    // The row from columns is the second column's parent, so its stretch can follow: 1 gives equal
    // halves, and 0 while it is empty.
    if (auto* row = qobject_cast<QBoxLayout*>(second->parent()))
        row->setStretchFactor(second, two ? 1 : 0);
}

QWidget* divider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    // Toned like the notes, so the line follows the palette through applyTones.
    setTone(line, Tone::tertiary);
    return line;
}

QPalette darkPalette() {
    QPalette p;
    const QColor window(0x2a, 0x2b, 0x2e), base(0x1e, 0x1f, 0x22), text(0xe8, 0xe8, 0xea);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x3a, 0x3b, 0x3f));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Light, QColor(0x4a, 0x4b, 0x50));
    p.setColor(QPalette::Midlight, QColor(0x40, 0x41, 0x45));
    p.setColor(QPalette::Mid, QColor(0x30, 0x31, 0x35));
    p.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x1a));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, QColor(0x3d, 0x8e, 0xe6));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x8b, 0x90));
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, text);
    // Every disabled text role gets a single grey.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(0x80, 0x80, 0x84));
    return p;
}

}  // namespace brimwell::panel::PanelStyle
