#pragma once

#include "drawing/DialStrip.h"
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

    void setPlaceholder(int dials) override { placeholder_ = dials; }
    double placeholderWidth() const override {
        return placeholder_ > 0 ? drawing::dialsSize(placeholder_).width() : 0;
    }

    void setTitle(const QString& text) override { title_ = text; }
    QString title() const override { return title_; }

    void setToolTip(const std::optional<QString>& text) override {
        tip_ = text;
        ++tipSets;
    }
    std::optional<QString> toolTip() const override { return tip_; }

    bool visible() const override { return shown; }
    double scale() const override { return pixelScale; }
    drawing::Appearance appearance() const override { return look; }

    Sample sample() const override {
        Sample s;
        if (!strip_.isNull()) s.picture = drawing::DialStrip::slotsIn(strip_.width() / pixelScale);
        s.placeholder = static_cast<int>(placeholderWidth());
        s.button = s.placeholder + (title_.isEmpty() ? 0 : 40);
        return s;
    }

    bool shown = true;
    double pixelScale = 2;
    drawing::Appearance look = drawing::Appearance::light;
    int pictureSets = 0, tipSets = 0;

private:
    QImage strip_;
    int dials_ = 0;
    int placeholder_ = 0;
    QString title_;
    std::optional<QString> tip_;
};

}  // namespace brimwell::test
