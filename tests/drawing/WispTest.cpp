#include <gtest/gtest.h>

#include <cmath>

#include "drawing/Wisp.h"

using namespace brimwell::drawing;

TEST(Wisp, HoversFallsAndSinksAway) {
    const QPointF centre(10, 10);
    const double u = 1, r = 7.4;
    // Hovering: 8u tall, centred 0.6u above the body's centre; the phase bobs it by 0.5u.
    QRectF hover = wispPath(centre, u, r, 0, 0).boundingRect();
    EXPECT_NEAR(hover.height(), 8, 1e-9);
    EXPECT_NEAR(hover.center().y(), 10.6, 1e-9);
    EXPECT_NEAR(wispPath(centre, u, r, M_PI / 2, 0).boundingRect().center().y(), 11.1, 1e-9);
    // Widest in the middle: 0.12u + u each side, plus the sway.
    EXPECT_LE(hover.width(), 2 * (0.12 + 1 + 1.1) + 1e-9);

    // At 0.6 the bottom reaches the body's lowest point and the sway has died out.
    QRectF fallen = wispPath(centre, u, r, 1.3, 0.6).boundingRect();
    EXPECT_NEAR(fallen.top(), 10 - 7.4, 1e-9);  // y up: top() is the smallest y
    EXPECT_NEAR(fallen.height(), 8 * 1.45, 1e-9);
    EXPECT_NEAR(fallen.center().x(), 10, 1e-9);

    // At 1 it lies entirely below the body.
    EXPECT_LE(wispPath(centre, u, r, 0, 1).boundingRect().bottom(), 10 - 7.4 + 1e-9);

    // Out-of-range drops are held to 0 ... 1.
    EXPECT_EQ(wispPath(centre, u, r, 0, -INFINITY), wispPath(centre, u, r, 0, 0));
    EXPECT_EQ(wispPath(centre, u, r, 0, NAN), wispPath(centre, u, r, 0, 0));
    EXPECT_EQ(wispPath(centre, u, r, 0, 5), wispPath(centre, u, r, 0, 1));
}
