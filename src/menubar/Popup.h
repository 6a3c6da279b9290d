#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <functional>

class QScrollArea;

namespace brimwell::menubar {

// The window that opens from the tray item and holds the panel: placed next to the item on the
// side away from the screen's edge and kept on screen, focused when it opens, closed by a click
// elsewhere, by Escape or by a second click on the item. Its size follows the content's; content
// taller than the screen scrolls.
class Popup : public QWidget {
    Q_OBJECT

public:
    explicit Popup(QWidget* content);

    // Opens the popup at `anchor` (the item's geometry on screen; empty: at the mouse pointer),
    // or closes it when it is open.
    void toggle(const QRect& anchor);

    // Where a popup of `size` goes for `anchor` on a screen whose free area is `screen`.
    static QPoint place(const QSize& size, const QRect& anchor, const QRect& screen);

    std::function<void()> opening;  // called each time before the popup shows
    std::function<void()> closed;   // called each time it has closed

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fit();
    void reposition();
    QRect screenArea() const;

    QWidget* content_;
    QScrollArea* scroll_;
    QRect anchor_;
    QElapsedTimer sinceHidden_;
};

}  // namespace brimwell::menubar
