#include "controller/Popup.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

namespace brimwell::controller {

namespace {

constexpr int gap = 4;  // between the item and the popup

// A click on the tray item while the popup is open first closes the popup (as a click outside
// it); the same click then reaches the item. Within this many milliseconds of closing, a click
// on the item means "close", not "open again".
constexpr int reopenGuardMs = 350;

// An anchor of one point stands for an icon this far around it; within `edgeReach` of the top
// or bottom of the screen, for a panel along that edge.
constexpr int pointReach = 12;
constexpr int edgeReach = 48;

// On Wayland: the room kept free at the top and at the bottom for bars.
constexpr int waylandBars = 48;

bool compositorPlacesHere() {
    return Popup::compositorPlaces(QGuiApplication::platformName(),
                                   !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"));
}

}  // namespace

bool Popup::compositorPlaces(const QString& platform, bool waylandSession) {
    return platform.startsWith(QLatin1String("wayland")) ||
           (platform == QLatin1String("xcb") && waylandSession);
}

Popup::Popup(QWidget* content)
    : QWidget(nullptr, compositorPlacesHere() ? Qt::Window | Qt::FramelessWindowHint : Qt::Popup),
      compositorPlaces_(compositorPlacesHere()),
      content_(content),
      scroll_(new QScrollArea(this)) {
    setWindowTitle(QStringLiteral("Brimwell"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    scroll_->setWidget(content_);
    layout->addWidget(scroll_);
    content_->installEventFilter(this);
    setAttribute(Qt::WA_NoMouseReplay);  // the closing click must not reopen through the item
}

bool Popup::eventFilter(QObject* watched, QEvent* event) {
    // The content's wanted size changed (a section shown or hidden): follow it.
    if (watched == content_ && event->type() == QEvent::LayoutRequest && isVisible())
        QTimer::singleShot(0, this, [this] { fit(); });
    return QWidget::eventFilter(watched, event);
}

void Popup::fit() {
    // As tall as the content, but never taller than the screen: then in two columns where they
    // fit and help, else the content scrolls. Each try lays the content out again, which asks
    // for another fit: trying once per opening ends that.
    const QRect area = screenArea();
    QSize wanted = content_->sizeHint();
    if (arrange && columns_ == 1 && !triedTwo_ && wanted.height() > area.height()) {
        triedTwo_ = true;
        arrange(2);
        const QSize two = content_->sizeHint();
        if (two.width() <= area.width() && two.height() < wanted.height()) {
            columns_ = 2;
            wanted = two;
        } else {
            arrange(1);
        }
    }
    const int room = area.height();
    const bool scrolls = wanted.height() > room;
    const int bar = scrolls ? scroll_->verticalScrollBar()->sizeHint().width() : 0;
    setFixedSize(wanted.width() + bar, std::min(wanted.height(), room));
    reposition();
}

QRect Popup::screenArea() const {
    QScreen* screen = QGuiApplication::screenAt(anchor_.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    if (!compositorPlaces_) return area;
    return {area.left(), area.top(), area.width(), waylandHeight(area)};
}

int Popup::waylandHeight(const QRect& screen) {
    return std::max(screen.height() / 2, screen.height() - 2 * waylandBars);
}

void Popup::toggle(const QRect& anchor) {
    if (isVisible()) {
        hide();
        return;
    }
    if (sinceHidden_.isValid() && sinceHidden_.elapsed() < reopenGuardMs) return;
    anchor_ = anchor.isEmpty() ? QRect(QCursor::pos(), QSize(1, 1)) : anchor;
    if (opening) opening();
    if (arrange && columns_ != 1) arrange(1);
    columns_ = 1;
    triedTwo_ = false;
    // A tooltip of ours still showing would stand over the popup.
    QToolTip::hideText();
    fit();
    show();
    if (compositorPlaces_)
        return;  // the compositor decides where the window goes and gives it focus
    raise();
    activateWindow();
    content_->setFocus(Qt::PopupFocusReason);
}

QPoint Popup::place(const QSize& size, const QRect& given, const QRect& screen) {
    QRect anchor = given;
    if (given.width() <= 1 && given.height() <= 1) {
        const QPoint at = given.topLeft();
        anchor = QRect(at - QPoint(pointReach, pointReach), QSize(2 * pointReach, 2 * pointReach));
        if (at.y() - screen.top() < edgeReach) anchor.setTop(std::min(anchor.top(), screen.top()));
        if (screen.bottom() - at.y() < edgeReach)
            anchor.setBottom(std::max(anchor.bottom(), screen.bottom()));
    }
    // Below an item in the upper half of the screen, above one in the lower half; towards the
    // middle of the screen sideways, lined up with the item's outer edge; always on screen.
    const QPoint centre = anchor.center();
    int x = centre.x() < screen.center().x() ? anchor.left() : anchor.right() + 1 - size.width();
    int y = centre.y() < screen.center().y() ? anchor.bottom() + 1 + gap
                                             : anchor.top() - gap - size.height();
    x = std::clamp(x, screen.left(), std::max(screen.left(), screen.right() + 1 - size.width()));
    y = std::clamp(y, screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height()));
    return {x, y};
}

void Popup::reposition() {
    if (!compositorPlaces_) move(place(size(), anchor_, screenArea()));
}

bool Popup::event(QEvent* event) {
    // A window of its own on Wayland: clicking elsewhere takes its focus away.
    if (compositorPlaces_ && event->type() == QEvent::WindowDeactivate && isVisible()) hide();
    return QWidget::event(event);
}

void Popup::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Popup::hideEvent(QHideEvent* event) {
    sinceHidden_.start();
    QWidget::hideEvent(event);
    if (closed) closed();
}

}  // namespace brimwell::controller
