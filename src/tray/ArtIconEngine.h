#pragma once

#include <QIconEngine>

#include "tray/TrayIconRow.h"

namespace brimwell::tray {

// An icon drawn afresh for every size it is asked for, so that a tray host that embeds it at
// any size gets a bitmap made for that size, not a scaled one.
class ArtIconEngine : public QIconEngine {
public:
    explicit ArtIconEngine(TrayIconRow::Art art) : art_(std::move(art)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override;
    QIconEngine* clone() const override { return new ArtIconEngine(art_); }

private:
    TrayIconRow::Art art_;
};

}  // namespace brimwell::tray
