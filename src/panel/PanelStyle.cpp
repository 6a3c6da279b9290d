#include "panel/PanelStyle.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

namespace brimwell::panel::PanelStyle {
namespace {

constexpr const char* toneProperty = "brimwellTone";

// The desktop's body size is the 13-point body text of the scale these roles come from; the
// smaller roles stay a little larger than that scale would give, since Linux UI fonts at small
// sizes read worse.
struct Role {
    double scale;
    QFont::Weight weight;
};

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
    return {1.0, QFont::Normal};
}

QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

}  // namespace

QFont font(Font which, QFont::Weight weight) {
    const Role r = role(which);
    QFont f = QApplication::font();
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * r.scale);
    else
        f.setPixelSize(std::max(1, static_cast<int>(f.pixelSize() * r.scale + 0.5)));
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
        case Tone::tertiary:
            return mix(text, window, 0.55);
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
    l->setTextFormat(Qt::PlainText);
    if (wrap) l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    setTone(l, tone);
    return l;
}

void applyTones(QWidget* root) {
    const QPalette base = root->palette();
    for (QWidget* w : root->findChildren<QWidget*>()) {
        const QVariant tone = w->property(toneProperty);
        if (!tone.isValid()) continue;
        QPalette p = w->palette();
        const QColor c = color(base, static_cast<Tone>(tone.toInt()));
        p.setColor(QPalette::WindowText, c);
        p.setColor(QPalette::Text, c);
        p.setColor(QPalette::ButtonText, c);
        w->setPalette(p);
    }
}

QVBoxLayout* titledColumn(QWidget* owner, int spacing, QLabel* title, QLabel* figure) {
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

QWidget* divider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    setTone(line, Tone::tertiary);
    return line;
}

}  // namespace brimwell::panel::PanelStyle
