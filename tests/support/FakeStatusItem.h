#pragma once

#include <cmath>

#include "tray/StatusItem.h"

namespace brimwell::test {

// A status item that only remembers what it was given, for tests of the tray controller.
// Tests set `shown`, `pixelScale` and `look` to play the desktop, and count the pictures and
// tooltips set, which a real item would redraw.
class FakeStatusItem : public tray::StatusItem {
public:
    void setPicture(const QImage& strip, int dials) override {
        strip_ = strip;
        dials_ = strip.isNull() ? 0 : dials;
        ++pictureSets;
    }
    bool hasPicture() const override { return !strip_.isNull(); }
    const QImage& picture() const { return strip_; }
    int dials() const { return dials_; }

    void setPlaceholderWidth(double points) override {
        placeholder_ = points;
    }
    double placeholderWidth() const override { return placeholder_; }

    void setTitle(const QString& text) override {
        title_ = text;
    }
    QString title() const override { return title_; }

    void setToolTip(const std::optional<QString>& text) override {
        tip_ = text;
        ++tipSets;
    }
    std::optional<QString> toolTip() const override { return tip_; }

    bool visible() const override { return shown; }
    double scale() const override { return pixelScale; }
    QString appearance() const override { return look; }

    Sample sample() const override {
        Sample s;
        if (!strip_.isNull())
            s.picture = static_cast<int>(std::lround((strip_.width() / pixelScale - 2 + 3) / 19.6));
        s.placeholder = static_cast<int>(placeholder_);
        s.button = static_cast<int>(placeholder_) + (title_.isEmpty() ? 0 : 40);
        return s;
    }

    bool shown = true;
    double pixelScale = 2;
    QString look = "light";
    int pictureSets = 0, tipSets = 0;

private:
    QImage strip_;
    int dials_ = 0;
    double placeholder_ = 0;
    QString title_;
    std::optional<QString> tip_;
};

}  // namespace brimwell::test
