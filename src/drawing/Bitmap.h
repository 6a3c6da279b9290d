#pragma once

#include <QImage>
#include <QPainter>
#include <functional>
#include <optional>
#include <string>

namespace brimwell::drawing {

// A transparent RGBA pixel grid to render one picture into and write as PNG.
class Bitmap {
public:
    // Neither side may exceed this (8192 × 8192 × 4 bytes = 256 MiB at most), so no number
    // from a command line can ask for an unbounded allocation.
    static constexpr long long maxSide = 8192;

    // Nothing when a side is not positive, is above maxSide, or the memory is not there.
    static std::optional<Bitmap> make(long long width, long long height);

    const QImage& image() const { return image_; }
    QImage takeImage() { return std::move(image_); }

    // Runs `draw` with an antialiasing painter whose coordinates are points, y up, origin at
    // the lower left, `widthPoints` × `heightPoints` covering the whole bitmap (this sets the
    // scale in pixels per point, separately along x and y).
    void paint(double widthPoints, double heightPoints, const std::function<void(QPainter&)>& draw);

    // Encodes as PNG and writes the bytes to `path` with a plain write. false when either fails,
    // with what went wrong in `reason` when one is given ("No such file or directory").
    bool writePng(const std::string& path, std::string* reason = nullptr) const;

private:
    explicit Bitmap(QImage image) : image_(std::move(image)) {}
    QImage image_;
};

}  // namespace brimwell::drawing
