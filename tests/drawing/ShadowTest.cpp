#include <gtest/gtest.h>

#include "DialPicture.h"
#include "drawing/Shadow.h"

using namespace brimwell::drawing;
using brimwell::test::DialPicture;

namespace {

QPainterPath square(double x, double y, double side) {
    QPainterPath path;
    path.addRect(QRectF(x, y, side, side));
    return path;
}

}  // namespace

TEST(Shadow, GlowsAroundTheShapeScaledWithThePainterAndInsideTheClip) {
    DialPicture pic;
    pic.draw([](DrawContext& context) {
        // A square at (4, 4) with a 2-point blur, offset 3 points up; a second one clipped.
        Shadow glow{QColor(255, 0, 0, 255), 2, QPointF(0, 3)};
        glow.fill(context.painter, square(4, 4, 4), QColor(0, 0, 255));
        context.painter.setClipRect(QRectF(14, 0, 10, 24));
        glow.fill(context.painter, square(16, 4, 4), QColor(0, 0, 255));
    });
    EXPECT_EQ(pic.at(6, 6), QColor(0, 0, 255));  // the shape itself on top
    // Above the square, where the offset shadow lies: red, fading with distance.
    QColor above = pic.at(6, 9);
    EXPECT_GT(above.alpha(), 200);
    EXPECT_EQ(above.red(), 255);
    EXPECT_GT(pic.at(6, 12).alpha(), 10);  // blur reaches about a point beyond the shadow
    EXPECT_LT(pic.at(6, 12).alpha(), above.alpha());
    EXPECT_LT(pic.at(6, 2).alpha(), 20);  // below, the shadow has moved away
    EXPECT_EQ(pic.at(6, 16).alpha(), 0);  // beyond the blur's reach
    // The clipped one: no glow left of the clip's edge at x = 14.
    EXPECT_GT(pic.at(15, 9).alpha(), 10);
    EXPECT_EQ(pic.at(13.5, 9).alpha(), 0);
}
