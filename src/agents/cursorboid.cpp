#include "agents/cursorboid.h"

namespace boids {

bool TCursorBoid::PrepareToMove(const TList<TMovable>&, TObstacle*, TCanvas&) {
    return false;
}

void TCursorBoid::Move(TCanvas&) {
    if (MouseX != nullptr && MouseY != nullptr) {
        X = *MouseX;
        Y = *MouseY;
    }
}

void TCursorBoid::TurnLeft(double Amount) {
    Heading = Heading - Amount;
}

void TCursorBoid::TurnRight(double Amount) {
    Heading = Heading + Amount;
}

}  // namespace boids
