/*
 * Replaces the engine's neighbour search with a plain scan of the whole movable list, so the cost
 * of one search grows with the flock's size.
 */
#include "bruteforceengine.h"

#include "platform/trunc.h"

namespace boids::bench {

void TBruteForceEngine::GetClosestMovables(const TMovable& Movable,
                                           TList<TMovable>& ClosestMovables) {
    const double h = SensorRange * 0.5;
    TSquare square{Trunc(Movable.X - h), Trunc(Movable.Y - h), Trunc(Movable.X + h),
                   Trunc(Movable.Y + h)};
    if (square.Left < 0) {
        square.Left = 0;
    }
    if (square.Top < 0) {
        square.Top = 0;
    }
    for (int i = 0; i < MovableList.Count(); ++i) {
        TMovable* m = MovableList[i];
        if (m != &Movable && ClassifyInSquare(*m, square) == TSquarePosition::spInside) {
            const double dx = m->X - Movable.X;
            const double dy = m->Y - Movable.Y;
            // The squared distance is stored in the neighbour itself, so it holds for this search
            // only: a later one that finds the same movable overwrites it.
            m->DistanceSquared = dx * dx + dy * dy;
            ClosestMovables.Add(m);
        }
    }
}

}  // namespace boids::bench
