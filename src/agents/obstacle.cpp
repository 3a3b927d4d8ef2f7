#include "agents/obstacle.h"

#include "platform/trunc.h"

namespace boids {

TObstacle::TObstacle(std::int32_t X_, std::int32_t Y_, std::int32_t Radius_, TColor Color_,
                     TCanvas* Canvas)
    : TMovable(Canvas) {
    X = X_;
    Y = Y_;
    Speed = 0;
    Radius = Radius_;
    // Formed in 64 bits so that radii of any 32-bit size give the true square.
    const std::int64_t range = std::int64_t{3} * Radius_;
    AvoidRangeSquared = static_cast<double>(range * range);
    Color = Color_;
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
