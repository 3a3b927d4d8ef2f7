#include "agents/obstacle.h"

#include "platform/trunc.h"

namespace boids {

TObstacle::TObstacle(std::int32_t x, std::int32_t y, std::int32_t radius, TColor color,
                     TCanvas* Canvas, TRandom& random)
    : TMovable(Canvas, random) {
    X = x;
    Y = y;
    Speed = 0;
    Radius = radius;
    // 3 x Radius is exact in a double, and its square is rounded once, so every radius gives
    // the true square rounded to a double; a 64-bit integer square overflows from
    // |Radius| = 1012333500 on.
    const double range = 3.0 * radius;
    AvoidRangeSquared = range * range;
    Color = color;
    Visible = true;
}

void TObstacle::Draw(TCanvas& Canvas) {
    if (!Visible) {
        return;
    }
    const std::int32_t cx = Trunc(X);
    const std::int32_t cy = Trunc(Y);
    const std::int32_t h = Radius / 2;
    Canvas.Brush.Color = Color;
    Canvas.Pen.Color = Color;
    Canvas.Ellipse(cx - h, cy - h, cx + h, cy + h);
    Canvas.Brush.Color = clWhite;
}

bool TObstacle::PrepareToMove(const TList<TMovable>&, TObstacle*, TCanvas&) {
    return false;
}

}  // namespace boids
