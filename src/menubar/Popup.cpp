#include "menubar/Popup.h"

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

namespace brimwell::menubar {

namespace {

constexpr int gap = 4;  // between the item and the popup

// A click on the tray item while the popup is open first closes the popup (as a click outside
// it); the same click then reaches the item. Within this many milliseconds of closing, a click
// on the item means "close", not "open again".
constexpr int reopenGuardMs = 350;

}  // namespace

Popup::Popup(QWidget* content)
    : QWidget(nullptr, Qt::Popup), content_(content), scroll_(new QScrollArea(this)) {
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
    // As tall as the content, but never taller than the screen; then the content scrolls.
    const QSize wanted = content_->sizeHint();
    const int room = screenArea().height();
    const bool scrolls = wanted.height() > room;
    const int bar = scrolls ? scroll_->verticalScrollBar()->sizeHint().width() : 0;
    setFixedSize(wanted.width() + bar, std::min(wanted.height(), room));
    reposition();
}

QRect Popup::screenArea() const {
    QScreen* screen = QGuiApplication::screenAt(anchor_.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
}

void Popup::toggle(const QRect& anchor) {
    if (isVisible()) {
        hide();
        return;
    }
    if (sinceHidden_.isValid() && sinceHidden_.elapsed() < reopenGuardMs) return;
    anchor_ = anchor.isEmpty() ? QRect(QCursor::pos(), QSize(1, 1)) : anchor;
    if (opening) opening();
    // A tooltip of ours still showing would stand over the popup.
    QToolTip::hideText();
    fit();
    show();
    raise();
    activateWindow();
    content_->setFocus(Qt::PopupFocusReason);
}

QPoint Popup::place(const QSize& size, const QRect& anchor, const QRect& screen) {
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
    move(place(size(), anchor_, screenArea()));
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

}  // namespace brimwell::menubar
