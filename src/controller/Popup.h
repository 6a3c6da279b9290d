#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <functional>

class QScrollArea;

namespace brimwell::controller {

// The window that opens from the tray item and holds the panel: placed next to the item on the
// side away from the screen's edge and kept on screen, focused when it opens, closed by a click
// elsewhere, by Escape or by a second click on the item. Its size follows the content's; content
// taller than the screen scrolls.
//
// On Wayland a client cannot place its windows: there it is a window without a title bar (so
// without minimise and maximise buttons; titled "Brimwell" for the window list) that the
// compositor places, short enough to fit the screen with a bar along an edge, closed when it
// loses the focus or by Escape. So it is too for an X11 Brimwell inside a Wayland session
// (Xwayland): there the pointer it reads is the screen's centre and the screen has no work area
// that leaves the bar out, so a popup placed by Brimwell would cover the bar.
class Popup : public QWidget {
    Q_OBJECT

public:
    explicit Popup(QWidget* content);

    // Opens the popup at `anchor` (the item's geometry on screen; empty: at the mouse pointer),
    // or closes it when it is open.
    void toggle(const QRect& anchor);

    // Where a popup of `size` goes for `anchor` on a screen whose free area is `screen`. An
    // anchor of one point (where a click was, the icon unknown) stands for an icon around it,
    // which near the top or bottom of the screen reaches to that edge: a panel is there.
    static QPoint place(const QSize& size, const QRect& anchor, const QRect& screen);

    // The room a window may take on a Wayland screen of `screen`: a bar along an edge is not
    // part of what Qt reports as free.
    static int waylandHeight(const QRect& screen);

    // Whether the compositor places the popup: on Qt's Wayland platforms, and on X11 inside a
    // Wayland session (Xwayland).
    static bool compositorPlaces(const QString& platform, bool waylandSession);

    std::function<void()> opening;  // called each time before the popup shows
    std::function<void()> closed;   // called each time it has closed
    // Lays the content out in one column or two; the popup takes two where one would scroll,
    // two fit the screen's width and are shorter. Each opening starts with one.
    std::function<void(int columns)> arrange;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fit();
    void reposition();
    QRect screenArea() const;

    // First: event() reads it, and making the children below already sends events.
    bool compositorPlaces_;
    QWidget* content_;
    QScrollArea* scroll_;
    QRect anchor_;
    int columns_ = 1;
    bool triedTwo_ = false;  // since the popup opened: two columns did not help
    QElapsedTimer sinceHidden_;
};

}  // namespace brimwell::controller
