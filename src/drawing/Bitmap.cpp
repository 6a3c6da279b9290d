/*
 * Makes transparent premultiplied ARGB images within a size bound and draws into them through a
 * y-up point transform. It encodes them as PNG in memory and writes the bytes with stdio, so that
 * a system error text can be reported.
 */
#include "drawing/Bitmap.h"

#include <QBuffer>
#include <QByteArray>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace brimwell::drawing {

std::optional<Bitmap> Bitmap::make(long long width, long long height) {
    // The bound is checked before the casts to int, so no large value is cut down to a wrong size.
    if (width <= 0 || height <= 0 || width > maxSide || height > maxSide) return std::nullopt;
    QImage image(static_cast<int>(width), static_cast<int>(height),
                 QImage::Format_ARGB32_Premultiplied);
    // A null image means the pixel memory could not be allocated.
    if (image.isNull()) return std::nullopt;
    image.fill(Qt::transparent);
    return Bitmap(std::move(image));
}

void Bitmap::paint(double widthPoints, double heightPoints,
                   const std::function<void(QPainter&)>& draw) {
    // The negated comparisons also turn away NaN, as well as zero and negative sizes.
    if (!(widthPoints > 0) || !(heightPoints > 0)) return;
    QPainter painter(&image_);
    painter.setRenderHint(QPainter::Antialiasing);
    double sx = image_.width() / widthPoints;
    double sy = image_.height() / heightPoints;
    // Scales by sx and -sy and moves the origin to the bottom row: for a 64-pixel-high bitmap over
    // 32 points, y = 0 lands on row 64 and y = 32 on row 0.
    painter.setTransform(QTransform(sx, 0, 0, -sy, 0, image_.height()));
    draw(painter);
}

bool Bitmap::writePng(const std::string& path, std::string* reason) const {
    auto failed = [reason](const char* why) {
        if (reason) *reason = why;
        return false;
    };
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image_.save(&buffer, "PNG"))
        return failed("the picture couldn't be encoded as PNG");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return failed(std::strerror(errno));
    size_t written = std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), file);
    // errno is taken right after the write, before fclose can change it; a close error is reported
    // only when the write itself went through.
    int error = written == static_cast<size_t>(bytes.size()) ? 0 : errno;
    if (std::fclose(file) != 0 && error == 0) error = errno;
    if (error != 0) return failed(std::strerror(error));
    return true;
}

}  // namespace brimwell::drawing
