#pragma once

// The sort-and-sweep neighbour search on the sorted positions, shared by the engine's own
// search and the searches run ahead on the workers (searchahead.cpp). Internal to the engine.

#include <cstdint>

#include "engine/movableengine.h"
#include "platform/trunc.h"

namespace boids::sweep {

[[nodiscard]] inline std::int32_t CompareXY(double ax, double ay, double bx, double by) noexcept {
    const std::int32_t c = Trunc(ax - bx);
    if (c != 0) {
        return c;
    }
    return Trunc(ay - by);
}

// Whether CompareXY(ax, ay, bx, by) > 0: Trunc(d) > 0 exactly when d >= 1, and Trunc(d) = 0
// exactly when neither d >= 1 nor d <= -1 (NaN included), so this is the same test on the
// same rounded differences, without the conversions to integers. The three comparisons are
// combined as bits, so that the search that runs this has one branch per probe, not three.
[[nodiscard]] inline bool ComesAfter(double ax, double ay, double bx, double by) noexcept {
    const double dx = ax - bx;
    const double dy = ay - by;
    const int xAfter = dx >= 1.0;
    const int xLevel = !(dx <= -1.0);
    const int yAfter = dy >= 1.0;
    return (xAfter | (xLevel & yAfter)) != 0;
}

// The sign of CompareXY(ax, ay, bx, by), from the same tests: Trunc(d) < 0 exactly when
// d <= -1.
[[nodiscard]] inline int CompareSign(double ax, double ay, double bx, double by) noexcept {
    const double dx = ax - bx;
    const double dy = ay - by;
    const int xLevel = static_cast<int>(!(dx >= 1.0)) & static_cast<int>(!(dx <= -1.0));
    const int after = static_cast<int>(dx >= 1.0) | (xLevel & static_cast<int>(dy >= 1.0));
    const int before = static_cast<int>(dx <= -1.0) | (xLevel & static_cast<int>(dy <= -1.0));
    return after - before;
}

template <typename Positions>
[[nodiscard]] int FindPositionIn(const Positions& positions, double keyX, double keyY, int Low,
                                 int High) noexcept {
    while (High - Low > 1) {
        // Low >= -1 and High >= Low + 2, so the sum is never negative and a shift halves it
        // as the division cut toward zero does.
        const int mid = static_cast<int>(static_cast<unsigned>(Low + High) >> 1u);
        if (ComesAfter(keyX, keyY, positions.X(mid), positions.Y(mid))) {
            Low = mid;
        } else {
            High = mid;
        }
    }
    return High;
}

[[nodiscard]] inline TSquarePosition Classify(double x, double y, const TSquare& s) noexcept {
    if (x < s.Left) {
        return TSquarePosition::spLeft;
    }
    if (x > s.Right) {
        return TSquarePosition::spRight;
    }
    if (y > s.Bottom || y < s.Top) {
        return TSquarePosition::spAboveBelow;
    }
    return TSquarePosition::spInside;
}

// The sorted positions side by side, read by index.
template <typename Position>
struct TPackedPositions {
    const Position* Positions;
    [[nodiscard]] double X(int i) const noexcept { return Positions[i].X; }
    [[nodiscard]] double Y(int i) const noexcept { return Positions[i].Y; }
};

// The sort-and-sweep search round the point (mx, my). `found(i, x, y)` is called for every
// position i of the sorted list that the sweep finds inside the square, in list order (the
// movable searched for included, when it is inside), and ends the sweep by returning false.
// Draws nothing from the generator: the caller makes the search key, whose creation does.
// The square of side SensorRange round (mx, my) that the search looks in: edges cut toward
// zero, the left and top ones raised to 0.
[[nodiscard]] inline TSquare SearchSquare(double mx, double my, double SensorRange) noexcept {
    const double h = SensorRange * 0.5;
    TSquare square{Trunc(mx - h), Trunc(my - h), Trunc(mx + h), Trunc(my + h)};
    if (square.Left < 0) {
        square.Left = 0;
    }
    if (square.Top < 0) {
        square.Top = 0;
    }
    return square;
}

template <typename Positions, typename Found>
void Sweep(const Positions& positions, int n, double mx, double my, double SensorRange,
           Found&& found) {
    const TSquare square = SearchSquare(mx, my, SensorRange);
    double keyX = square.Left;
    const double keyY = square.Top;
    const int start = FindPositionIn(positions, keyX, keyY, -1, n);
    keyX = static_cast<double>(square.Right) + 1;
    const int end = FindPositionIn(positions, keyX, keyY, -1, n);
    double c = square.Left;  // the column cursor
    int i = start;
    while (i < n && i < end) {
        const double x = positions.X(i);
        const double y = positions.Y(i);
        const TSquarePosition where = Classify(x, y, square);
        if (where == TSquarePosition::spInside) {
            c = x;
            if (!found(i, x, y)) {
                break;
            }
            ++i;
        } else if (where == TSquarePosition::spAboveBelow) {
            c = c + 1.0;
            keyX = c;
            i = FindPositionIn(positions, keyX, keyY, i, end);
        } else if (where == TSquarePosition::spLeft) {
            ++i;
        } else {
            break;  // spRight
        }
    }
}

[[nodiscard]] inline double SquaredDistance(double x, double y, double mx, double my) noexcept {
    return (x - mx) * (x - mx) + (y - my) * (y - my);
}

// Whether a leading pointer at (px, py), which stands in no list, is inside the square of the
// search round (mx, my): then the search finds it after every movable it found.
[[nodiscard]] inline bool LeaderInSquare(double px, double py, double mx, double my,
                                         double SensorRange) noexcept {
    return Classify(px, py, SearchSquare(mx, my, SensorRange)) == TSquarePosition::spInside;
}

}  // namespace boids::sweep
