#include "agents/obstacle.h"

#include <cstdint>

#include "platform/trunc.h"

namespace boids {

TObstacle::TObstacle(std::int32_t x, std::int32_t y, std::int32_t radius, TColor color,
                     TCanvas* Canvas, TRandom& random)
    : TMovable(Canvas, random) {
    X = x;
    Y = y;
    Speed = 0;
    SetRadius(radius);
    Color = color;
    Visible = true;
}

void TObstacle::SetRadius(std::int32_t radius) noexcept {
    Radius = radius;
    // 3 x Radius is exact in a double, and its square is rounded once, so every radius gives
    // the true square rounded to a double; a 64-bit integer square overflows from
    // |Radius| = 1012333500 on.
    const double range = 3.0 * radius;
    AvoidRangeSquared = range * range;
}

bool TObstacle::Hits(std::int32_t x, std::int32_t y) const noexcept {
    // In 64 bits: a difference of two 32-bit values is below 2^32 in size. Once both are
    // within the radius (at most 2^31 in size), the sum of their squares is at most 2^63.
    const auto magnitude = [](std::int64_t v) {
        return static_cast<std::uint64_t>(v < 0 ? -v : v);
    };
    const std::uint64_t dx = magnitude(std::int64_t{x} - Trunc(X));
    const std::uint64_t dy = magnitude(std::int64_t{y} - Trunc(Y));
    const std::uint64_t r = magnitude(Radius);
    if (dx > r || dy > r) {
        return false;
    }
    return dx * dx + dy * dy <= r * r;
}

int ObstacleAt(const TObjectList<TObstacle>& obstacles, std::int32_t x, std::int32_t y) noexcept {
    for (int i = obstacles.Count() - 1; i >= 0; --i) {
        const TObstacle& o = *obstacles[i];
        if (o.Visible && o.Hits(x, y)) {
            return i;
        }
    }
    return -1;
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
