/*
 * Keeps a boid on the mouse pointer: it takes no steering decision, and Move copies the position
 * read through two pointers, doing nothing while either is null.
 */
#include "agents/cursorboid.h"

#include <cmath>
#include <numbers>

#include "agents/steering.h"

namespace boids {

bool TCursorBoid::PrepareToMove(const TList<TMovable>&, TObstacle*, TCanvas&) {
    return false;
}

void TCursorBoid::Move(TCanvas&) {
    if (MouseX != nullptr && MouseY != nullptr) {
        MoveTo(*MouseX, *MouseY);
    }
}

void TCursorBoid::MoveTo(double x, double y) noexcept {
    if (HeadsAlongItsPath) {
        // Must precede the writes to X and Y, which still hold the old position here. Heading 3.0
        // with direction -3.0 becomes about 3.28, not -3.0.
        DeltaX = x - X;
        DeltaY = y - Y;
        if (DeltaX != 0 || DeltaY != 0) {
            // std::remainder is exact, so the heading is the same bits on every machine.
            Heading = Heading + std::remainder(DirectionAngle(DeltaX, DeltaY) - Heading,
                                               2 * std::numbers::pi);
        }
    }
    X = x;
    Y = y;
}

void TCursorBoid::TurnLeft(double Amount) {
    Heading = Heading - Amount;
}

void TCursorBoid::TurnRight(double Amount) {
    Heading = Heading + Amount;
}

}  // namespace boids
