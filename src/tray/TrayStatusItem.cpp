#include "tray/TrayStatusItem.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "desktop/Translated.h"
#include "drawing/DialStrip.h"
#include "tray/NotifierIconRow.h"
#include "tray/TrayIconArt.h"
#include "tray/XEmbedIconRow.h"

namespace brimwell::tray {

namespace {

// A host that tells nothing about an icon's place gives it one slot of the strip.
double slotPoints() {
    return drawing::DialStrip::slotRect(0).width();
}

// The name trays list a dial's icon under: "Brimwell: 5 hours".
QString dialName(const QString& dial) {
    return QString::fromStdString(platform::fill(
        // TRANSLATORS: %s is what a tray icon's dial shows, "5 hours", "Week" or a budget's name.
        platform::translate("Brimwell: %s"), {dial.toStdString()}));
}

}  // namespace

TrayStatusItem::TrayStatusItem(StatusItemEnvironment environment, Transport transport)
    : StatusItemBase(std::move(environment)), transport_(transport) {
    if (transport == Transport::notifier)
        row_ = std::make_unique<NotifierIconRow>(menu());
    else
        row_ = std::make_unique<XEmbedIconRow>(menu());
    row_->clicked = [this](const QRect& anchor) {
        if (clicked) clicked(anchor);
    };
    row_->changed = [this] {
        if (changed) changed();
    };
    // Tray icons are drawn at the primary screen's scale.
    QObject::connect(qApp, &QGuiApplication::primaryScreenChanged, &context_, [this] {
        if (changed) changed();
    });
}

TrayStatusItem::~TrayStatusItem() = default;

void TrayStatusItem::updateToolTip() {
    for (int position = 0; position < row_->count(); ++position)
        row_->setToolTip(position, toolTipAt(position));
}

std::optional<QString> TrayStatusItem::toolTipAt(int position) const {
    if (quiet_) return std::nullopt;
    if (!toolTip_ || position >= dialIcons() || static_cast<size_t>(position) >= dialNames_.size())
        return toolTip_;
    // The dial's own line (the one that begins with its name) first, then the others in their
    // order; hosts that show only the first line (LXQt) so still tell which dial is under the
    // pointer.
    const QString& lead = dialNames_[static_cast<size_t>(position)];
    QStringList lines = toolTip_->split(QLatin1Char('\n'));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].startsWith(lead)) {
            lines.move(i, 0);
            break;
        }
    }
    return lines.join(QLatin1Char('\n'));
}

int TrayStatusItem::dialIcons() const {
    return strip_.isNull() ? placeholder_ : dials_;
}

void TrayStatusItem::update() {
    const int dials = dialIcons();
    const bool withTitle = !title_.trimmed().isEmpty();
    const int count = dials + (withTitle ? 1 : 0);
    const int before = row_->count();
    row_->setCount(count);
    shown_.resize(static_cast<size_t>(count));
    const int side = slotSide(scale());
    const drawing::Appearance look = appearance();
    for (int position = 0; position < count; ++position) {
        const bool isTitle = position == dials;
        Shown now;
        now.set = true;
        if (isTitle) {
            now.title = title_;
            now.look = look;
            // TRANSLATORS: the name trays list the icon of today's token count under.
            now.name = desktop::translated("Brimwell: today");
        } else {
            now.slot = dialSlot(strip_, position);
            now.name = static_cast<size_t>(position) < dialNames_.size()
                           ? dialName(dialNames_[static_cast<size_t>(position)])
                           : QStringLiteral("Brimwell");
        }
        if (quiet_) now.name.clear();
        // Positions the row has just made, and positions whose picture changed, are redrawn.
        Shown& was = shown_[static_cast<size_t>(position)];
        if (position < before && was == now) continue;
        if (isTitle) {
            row_->setIcon(
                position,
                [text = title_, appearance = look](int s) {
                    return titleIcon(text, appearance, s);
                },
                side);
        } else {
            row_->setIcon(
                position, [slot = now.slot](int s) { return squareIcon(slot, s); }, side);
        }
        row_->setName(position, now.name);
        if (position >= before) row_->setToolTip(position, toolTipAt(position));
        was = now;
    }
}

bool TrayStatusItem::visible() const {
    // Seen while the host holds the icons (tray hosts say nothing about being covered). With
    // nothing to show yet the item counts as seen, so that the first picture can be drawn.
    return !screenLocked() && (row_->count() == 0 || row_->shown());
}

double TrayStatusItem::scale() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return std::max(1.0, screen ? screen->devicePixelRatio() : 1.0);
}

StatusItem::Sample TrayStatusItem::sample() const {
    Sample sample;
    const int held = row_->held();
    if (held == 0) return sample;
    // The dial icons held, each showing a slot cut from the strip: a strip drawn narrower than
    // its dial count leaves the last icons without a slot.
    for (int position = 0; position < held && position < static_cast<int>(shown_.size());
         ++position)
        if (!shown_[static_cast<size_t>(position)].slot.isNull()) ++sample.picture;
    sample.placeholder = static_cast<int>(placeholderWidth());
    double button = 0;
    for (int position = 0; position < held; ++position) {
        const QRect place = row_->geometry(position);
        button += place.isEmpty() ? slotPoints() : place.width();
    }
    sample.button = static_cast<int>(std::lround(button));
    return sample;
}

}  // namespace brimwell::tray
