#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>

#include "drawing/Appearance.h"

namespace brimwell::tray {

// The small frameless window that stands in for the tray where there is none: always on top at
// the top right of the primary screen, it paints the dial strip at its width in points, then the
// gauge and the title, on a background for the appearance. It tells its owner about clicks and
// about anything that may change whether it can be seen or at which scale.
class StatusWindow : public QWidget {
    Q_OBJECT

public:
    StatusWindow();

    // What to paint: the strip (device pixel ratio set), the width reserved for it, the title.
    void setContent(const QImage& strip, double stripPoints, const QString& title,
                    drawing::Appearance appearance);

    // Shown, not minimised, and (where the platform says) exposed.
    bool seen() const;

    std::function<void()> clicked;
    std::function<void(QPoint globalPosition)> menuRequested;
    std::function<void()> changed;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSize contentSize() const;
    void placeOnScreen();
    void notify();

    QImage strip_;
    double stripPoints_ = 0;
    QString title_;
    drawing::Appearance appearance_ = drawing::Appearance::light;
    bool watchingHandle_ = false;
};

}  // namespace brimwell::tray
