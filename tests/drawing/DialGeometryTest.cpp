#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "drawing/ArrivalCurves.h"
#include "drawing/DialGeometry.h"

using namespace brimwell::drawing;

namespace {

// The angle of a local point on the body, in degrees 0 ... 360.
double angleOf(QPointF p) {
    double a = std::atan2(p.y(), p.x()) * 180 / std::numbers::pi;
    return a < 0 ? a + 360 : a;
}

}  // namespace

TEST(DialGeometry, NumbersForTheTwoDialSizes) {
    const struct {
        double w, u, R, n, alpha, c, E, P;
    } cases[] = {
        {14, 0.875, 6.4, 2.0125, 18.33, 6.075, 9.9, 9.3},
        {16, 1, 7.4, 2.3, 18.11, 7.034, 11.4, 10.8},
    };
    for (const auto& c : cases) {
        auto g = DialGeometry::make(QRectF(1, 1, c.w, c.w));
        ASSERT_TRUE(g);
        EXPECT_DOUBLE_EQ(g->u, c.u);
        EXPECT_NEAR(g->R, c.R, 1e-12);
        EXPECT_NEAR(g->n, c.n, 1e-12);
        EXPECT_NEAR(g->alphaDegrees, c.alpha, 0.005);
        EXPECT_NEAR(g->c, c.c, 0.001);
        EXPECT_NEAR(g->E, c.E, 1e-12);
        EXPECT_NEAR(g->P, c.P, 1e-12);
        EXPECT_NEAR(g->lipX, c.P + 0.45 * c.u, 1e-12);
        EXPECT_NEAR(g->lipY, c.n + 0.75 * c.u, 1e-12);
        EXPECT_DOUBLE_EQ(g->cx, 1 + c.w / 2);

        // Lengths and their running sums; only the mouth line is never stroked.
        double arc = c.R * (360 - 2 * g->alphaDegrees) * std::numbers::pi / 180;
        EXPECT_NEAR(g->L, 2 * g->d + 2 * (c.P - g->c) + arc + 2 * g->lipY, 1e-9);
        EXPECT_NEAR(g->S, g->L - 2 * g->lipY, 1e-12);
        EXPECT_DOUBLE_EQ(g->bounds[5], g->L);

        // The outline's corners are met exactly.
        auto near = [](QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); };
        EXPECT_LT(near(g->pointAt(0), {g->lipX, g->lipY}), 1e-12);
        EXPECT_LT(near(g->pointAt(g->bounds[0]), {g->P, g->n}), 1e-12);
        EXPECT_LT(near(g->pointAt(g->bounds[1]), {g->c, g->n}), 1e-12);
        EXPECT_LT(near(g->pointAt(g->bounds[2]), {g->c, -g->n}), 1e-9);
        EXPECT_LT(near(g->pointAt(g->bounds[3]), {g->P, -g->n}), 1e-12);
        EXPECT_LT(near(g->pointAt(g->bounds[4]), {g->lipX, -g->lipY}), 1e-12);
        EXPECT_LT(near(g->pointAt(g->L), {g->lipX, g->lipY}), 1e-12);
        EXPECT_LT(near(g->pointAt(g->L + 5), {g->lipX, g->lipY}), 1e-12);  // clamped

        // The ring grows from half of L: about 204° in the local frame, 249° on screen.
        double start = angleOf(g->pointAt(g->L / 2));
        EXPECT_NEAR(start, 204, 1.5);
        EXPECT_NEAR(angleOf(g->T().map(g->pointAt(g->L / 2)) - QPointF(g->cx, g->cy)), 249, 1.5);
    }
}

TEST(DialGeometry, TheFlaskShapeIsBodyAndTiltedNeck) {
    auto g = DialGeometry::make(QRectF(0, 0, 16, 16));
    ASSERT_TRUE(g);
    QPainterPath shape = g->flaskShape();
    EXPECT_TRUE(shape.contains(QPointF(8, 8)));  // centre
    // Along the neck (45° up and right), beyond the body's radius but before the tip.
    double along = (g->R + g->P) / 2 / std::numbers::sqrt2;
    EXPECT_TRUE(shape.contains(QPointF(8 + along, 8 + along)));
    EXPECT_FALSE(shape.contains(QPointF(8 + 10, 8 + 10)));  // beyond the tip
    // Where the body and the neck rectangle overlap is still inside (nonzero winding).
    EXPECT_TRUE(
        shape.contains(QPointF(8 + 6.5 / std::numbers::sqrt2, 8 + 6.5 / std::numbers::sqrt2)));
    // Outside the body on the other side of the neck.
    EXPECT_FALSE(shape.contains(QPointF(8 + 7.6, 8 - 0.1)));
    EXPECT_FALSE(shape.contains(QPointF(1.0, 15.0)));
}

TEST(DialGeometry, TracesOnePointPerFourTenthsAndEveryCorner) {
    auto g = DialGeometry::make(QRectF(1, 1, 14, 14));
    ASSERT_TRUE(g);
    QPainterPath whole = g->trace(0, g->S);
    int steps = static_cast<int>(g->S / 0.4);
    // k = 0 ... m, plus the four corners strictly inside (B1 ... B4), where a new sub-path
    // starts from the same point.
    EXPECT_EQ(whole.elementCount(), steps + 1 + 4 + 4);
    int moves = 0;
    for (int i = 0; i < whole.elementCount(); ++i) moves += whole.elementAt(i).isMoveTo();
    EXPECT_EQ(moves, 5);
    EXPECT_EQ(g->trace(1, 1.1).elementCount(), 2);  // at least one step
    QPointF first = whole.elementAt(0);
    EXPECT_LT(QLineF(first, g->T().map(QPointF(g->lipX, g->lipY))).length(), 1e-9);
}

TEST(DialGeometry, RefusesRectanglesThatCannotHoldTheNeck) {
    EXPECT_FALSE(DialGeometry::make(QRectF(0, 0, 1.6, 1.6)));
    EXPECT_FALSE(DialGeometry::make(QRectF(0, 0, 0, 0)));
    EXPECT_FALSE(DialGeometry::make(QRectF(0, 0, -14, 14)));
    EXPECT_FALSE(DialGeometry::make(QRectF(NAN, 0, 14, 14)));
    EXPECT_FALSE(DialGeometry::make(QRectF(0, 0, INFINITY, 14)));
    EXPECT_TRUE(DialGeometry::make(QRectF(0, 0, 1.7, 1.7)));
    // A huge rectangle traces a bounded number of points.
    auto huge = DialGeometry::make(QRectF(0, 0, 1e7, 1e7));
    ASSERT_TRUE(huge);
    EXPECT_LE(huge->trace(0, huge->S).elementCount(), 4096 + 1 + 4 + 4);
}

TEST(ArrivalCurves, ShapesOfTheArrival) {
    ArrivalCurves none = ArrivalCurves::of(std::nullopt);
    EXPECT_FALSE(none.arriving);
    EXPECT_EQ(none.settle, 1);
    EXPECT_EQ(none.ramp, 1);
    EXPECT_EQ(none.glow, 0);
    EXPECT_EQ(none.boost, 1);

    // The first 0.18 belongs to the falling wisp.
    for (double a : {-1.0, 0.0, 0.1, 0.18}) {
        ArrivalCurves early = ArrivalCurves::of(a);
        EXPECT_EQ(early.r, 0) << a;
        EXPECT_EQ(early.settle, 0) << a;
        EXPECT_EQ(early.glow, 1) << a;
        EXPECT_DOUBLE_EQ(early.boost, 2.6) << a;
    }
    ArrivalCurves starting = ArrivalCurves::of(0.25);
    EXPECT_NEAR(starting.r, 0.085, 0.001);
    EXPECT_NEAR(starting.ramp, 0.569, 0.001);
    EXPECT_EQ(starting.settle, 0);  // s < 0 until r = 0.1

    ArrivalCurves done = ArrivalCurves::of(1);
    EXPECT_EQ(done.r, 1);
    EXPECT_NEAR(done.settle, 1, 0.005);
    EXPECT_EQ(done.glow, 0);
    EXPECT_DOUBLE_EQ(done.boost, 1 + 1.6 * std::exp(-4.5));
    EXPECT_EQ(ArrivalCurves::of(7).r, 1);
    EXPECT_EQ(ArrivalCurves::of(INFINITY).r, 1);

    // The glow is one minus a smoothstep: halfway when g = 0.5, that is s = 0.3.
    double r = 0.1 + 0.9 * 0.3;
    EXPECT_NEAR(ArrivalCurves::of(0.18 + r * 0.82).glow, 0.5, 1e-9);
}
