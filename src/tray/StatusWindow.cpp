/*
 * Sizes the window from its content: setContent stores the strip, its width, the trimmed title and
 * the appearance, and only when the measured size changes resizes and re-anchors at the primary
 * screen's top right. paintEvent lays things out left to right in the order contentSize measures
 * them. Showing, hiding, state changes, exposure and screen changes all end in notify, which calls
 * `changed`.
 */
#include "tray/StatusWindow.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <cmath>

#include "drawing/Colors.h"
#include "tray/TrayIconArt.h"

namespace brimwell::tray {

namespace {

constexpr int padding = 3;       // points around the content
constexpr int stripHeight = 18;  // points
constexpr int screenMargin = 4;  // points between the window and the screen's edges
constexpr int gaugeWidth = 14;   // points
constexpr int gap = 4;           // points between the strip, the gauge and the text

// A fixed pixel size, so contentSize measures the text in the same font paintEvent draws it with.
QFont titleFont() {
    QFont font;
    font.setPixelSize(13);
    return font;
}

}  // namespace

StatusWindow::StatusWindow()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("Brimwell"));
    setFixedSize(contentSize());
}

void StatusWindow::setContent(const QImage& strip, double stripPoints, const QString& title,
                              drawing::Appearance appearance) {
    strip_ = strip;
    stripPoints_ = stripPoints;
    title_ = title.trimmed();
    appearance_ = appearance;
    const QSize size = contentSize();
    // Placement is redone only on a size change, since the window is anchored by its right edge.
    if (size != this->size()) {
        setFixedSize(size);
        placeOnScreen();
    }
    update();
}

// With a 36-point strip and a title 25 points wide: 36 + 4 + 14 + 4 + 25 = 83, plus padding gives
// 89 × 24. Without a strip: 14 + 4 + 25 + 6 = 49 wide.
QSize StatusWindow::contentSize() const {
    double width = stripPoints_;
    if (!title_.isEmpty()) {
        if (width > 0) width += gap;
        width += gaugeWidth + gap + QFontMetricsF(titleFont()).horizontalAdvance(title_);
    }
    return {static_cast<int>(std::ceil(width)) + 2 * padding, stripHeight + 2 * padding};
}

void StatusWindow::placeOnScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // QRect::right() is the last pixel, hence + 1: for an area 1920 wide and a window 89 wide, x
    // is 1920 - 89 - 4 = 1827.
    move(area.right() + 1 - width() - screenMargin, area.top() + screenMargin);
}

// Until a native handle exists, shown and not minimised decides alone.
bool StatusWindow::seen() const {
    if (!isVisible() || isMinimized()) return false;
    const QWindow* handle = windowHandle();
    return !handle || handle->isExposed();
}

void StatusWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = appearance_ == drawing::Appearance::dark;
    painter.setPen(Qt::NoPen);
    painter.setBrush(dark ? QColor(38, 38, 40) : QColor(246, 246, 246));
    painter.drawRect(rect());
    double x = padding;
    if (!strip_.isNull()) painter.drawImage(QPointF(x, padding), strip_);
    // Advances by the reserved width even with no strip, so the title sits where it will once the
    // strip arrives.
    x += stripPoints_;
    if (title_.isEmpty()) return;
    if (stripPoints_ > 0) x += gap;
    const QColor ink = drawing::Colors::labelColor(appearance_).qcolor();
    // The gauge is 12 points high, one point below the top padding.
    drawGauge(painter, QRectF(x, padding + 1, gaugeWidth, stripHeight - 6), ink);
    x += gaugeWidth + gap;
    painter.setPen(ink);
    painter.setFont(titleFont());
    painter.drawText(QRectF(x, padding, width() - x, stripHeight), Qt::AlignVCenter | Qt::AlignLeft,
                     title_);
}

void StatusWindow::mouseReleaseEvent(QMouseEvent* event) {
    // A release outside the window does nothing, so pressing and dragging off cancels the click.
    if (!rect().contains(event->position().toPoint())) return;
    if (event->button() == Qt::LeftButton && clicked) clicked();
    if (event->button() == Qt::RightButton && menuRequested)
        menuRequested(event->globalPosition().toPoint());
}

void StatusWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) notify();
}

void StatusWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The handle may only exist after the first show, and the filter and connection are set up
    // just once.
    if (!watchingHandle_ && windowHandle()) {
        // Exposure and screen changes reach the window handle, not the widget.
        windowHandle()->installEventFilter(this);
        connect(windowHandle(), &QWindow::screenChanged, this, [this] { notify(); });
        watchingHandle_ = true;
    }
    placeOnScreen();
    notify();
}

void StatusWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    notify();
}

bool StatusWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose) notify();
    return QWidget::eventFilter(watched, event);
}

void StatusWindow::notify() {
    if (changed) changed();
}

}  // namespace brimwell::tray
