/*
 * Shows one usage window as a title, a percentage figure, a painted track and a caption. display
 * stores the clamped fill share and the tint, which paintEvent later reads to paint the trough and
 * the filled part inside the track widget's geometry. The caption is hidden when no window is
 * given.
 */
#include "panel/LimitBar.h"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "panel/PanelStyle.h"

namespace brimwell::panel {

using namespace PanelStyle;

LimitBar::LimitBar(QWidget* parent)
    : QWidget(parent),
      title_(titleLabel()),
      value_(figureLabel()),
      caption_(label(Font::caption, Tone::secondary, QFont::Normal, true)),
      track_(new QWidget) {
    QVBoxLayout* column = titledColumn(this, 3, title_, value_);
    track_->setFixedHeight(6);
    column->addWidget(track_);
    column->addWidget(caption_);
}

void LimitBar::display(const QString& title, const std::optional<limits::Limits::Window>& w,
                       const std::string& detail, double now, const platform::Locale& locale,
                       const std::string& pace) {
    title_->setText(title);
    // A missing window counts as a share of 0 for the fill and the tint.
    const double share = w ? w->current(now) : 0;
    value_->setText(w ? QString::fromStdString(limits::percentText(share)) : QStringLiteral("—"));
    // "not below 0" also keeps a NaN share at an empty bar.
    fill_ = share > 0 ? std::min(share, 100.0) : 0.0;
    tint_ = color(w, now);
    caption_->setVisible(w.has_value());
    if (w) {
        std::string text;
        // Joins the non-empty parts with " · ". With an empty detail, a reset text and a pace, the
        // caption reads "reset · pace".
        for (const std::string& part : {detail, w->resetText(now, locale), pace}) {
            if (part.empty()) continue;
            if (!text.empty()) text += " · ";
            text += part;
        }
        caption_->setText(QString::fromStdString(text));
    }
    update();
}

QColor LimitBar::color(const std::optional<limits::Limits::Window>& w, double now) {
    if (!w) return QColor(142, 142, 147);  // the system gray, the same on light and dark
    const double c = w->current(now);
    // e is the share clamped to 0…1. The hue falls from 0.33 (green) at 0 to 0 (red) at 1, and the
    // value dims from 0.9 to 0.82. At 50 % the hue is 0.165.
    const double e = c > 0 ? std::min(c, 100.0) / 100 : 0;
    return QColor::fromHsvF(static_cast<float>((1 - e) * 0.33), 0.8f,
                            static_cast<float>(0.9 - 0.08 * e));
}

void LimitBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 6-pixel track loses a pixel at top and bottom, giving a 4-pixel bar with radius 2.
    const QRectF bar = QRectF(track_->geometry()).adjusted(0, 1, 0, -1);
    const double radius = bar.height() / 2;
    QColor trough = PanelStyle::color(palette(), Tone::tertiary);
    trough.setAlphaF(0.3f);
    p.setPen(Qt::NoPen);
    p.setBrush(trough);
    p.drawRoundedRect(bar, radius, radius);
    if (fill_ > 0) {
        QRectF filled = bar;
        // The width is never below the height, so even a tiny share shows as a full round dot
        // rather than a sliver.
        filled.setWidth(std::max(bar.height(), bar.width() * fill_ / 100));
        p.setBrush(tint_);
        p.drawRoundedRect(filled, radius, radius);
    }
}

}  // namespace brimwell::panel
