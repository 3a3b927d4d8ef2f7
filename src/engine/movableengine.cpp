#include "engine/movableengine.h"

#include <utility>

#include "platform/trunc.h"

namespace boids {

namespace {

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

// The neighbour search reads positions through one of these: straight from the list, or
// from the engine's packed copy of the sorted positions.
struct TListPositions {
    const TObjectList<TMovable>& List;
    [[nodiscard]] double X(int i) const noexcept { return List[i]->X; }
    [[nodiscard]] double Y(int i) const noexcept { return List[i]->Y; }
    [[nodiscard]] TMovable* Movable(int i) const noexcept { return List[i]; }
};

template <typename Position>
struct TPackedPositions {
    const Position* Positions;
    const std::unique_ptr<TMovable>* Movables;
    [[nodiscard]] double X(int i) const noexcept { return Positions[i].X; }
    [[nodiscard]] double Y(int i) const noexcept { return Positions[i].Y; }
    [[nodiscard]] TMovable* Movable(int i) const noexcept { return Movables[i].get(); }
};

template <typename Positions>
[[nodiscard]] int FindPositionIn(const Positions& positions, double keyX, double keyY, int Low,
                                 int High) noexcept {
    while (High - Low > 1) {
        // Low >= -1 and High >= Low + 2, so the sum is never negative and a shift halves it
        // as the division cut toward zero does.
        const int Mid = static_cast<int>(static_cast<unsigned>(Low + High) >> 1u);
        if (ComesAfter(keyX, keyY, positions.X(Mid), positions.Y(Mid))) {
            Low = Mid;
        } else {
            High = Mid;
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

template <typename Positions>
void Sweep(const Positions& positions, int n, const TMovable& M, double SensorRange,
           TList<TMovable>& ClosestMovables) {
    const double h = SensorRange * 0.5;
    TSquare square{Trunc(M.X - h), Trunc(M.Y - h), Trunc(M.X + h), Trunc(M.Y + h)};
    if (square.Left < 0) {
        square.Left = 0;
    }
    if (square.Top < 0) {
        square.Top = 0;
    }
    // The search key is a bare movable; making one draws its speed and heading from the
    // program's generator, like every movable. It lives on the stack: no allocation.
    TMovable key(nullptr);
    key.X = square.Left;
    key.Y = square.Top;
    const int Start = FindPositionIn(positions, key.X, key.Y, -1, n);
    key.X = static_cast<double>(square.Right) + 1;
    const int End = FindPositionIn(positions, key.X, key.Y, -1, n);
    double C = square.Left;  // the column cursor
    int i = Start;
    while (i < n && i < End) {
        const double x = positions.X(i);
        const double y = positions.Y(i);
        const TSquarePosition where = Classify(x, y, square);
        if (where == TSquarePosition::spInside) {
            C = x;
            TMovable* m = positions.Movable(i);
            if (m != &M) {
                m->DistanceSquared = (x - M.X) * (x - M.X) + (y - M.Y) * (y - M.Y);
                ClosestMovables.Add(m);
            }
            ++i;
        } else if (where == TSquarePosition::spAboveBelow) {
            C = C + 1.0;
            key.X = C;
            i = FindPositionIn(positions, key.X, key.Y, i, End);
        } else if (where == TSquarePosition::spLeft) {
            ++i;
        } else {
            break;  // spRight
        }
    }
}

}  // namespace

std::int32_t CompareMovables(const TMovable& A, const TMovable& B) noexcept {
    return CompareXY(A.X, A.Y, B.X, B.Y);
}

int FindPosition(const TObjectList<TMovable>& List, const TMovable& Key, int Low,
                 int High) noexcept {
    return FindPositionIn(TListPositions{List}, Key.X, Key.Y, Low, High);
}

TSquarePosition ClassifyInSquare(const TMovable& Movable, const TSquare& Square) noexcept {
    return Classify(Movable.X, Movable.Y, Square);
}

void BlankCanvas(TCanvas& Canvas) noexcept {
    Canvas.Pen.Color = clBlack;
    Canvas.Brush.Color = clBlack;
    Canvas.FillRect(Canvas.ClipRect());
}

TMovableEngine::TMovableEngine(TCanvas* Canvas_) : Canvas(Canvas_) {}

TMovableEngine::~TMovableEngine() {
    // Movables first, then obstacles, each in list order.
    for (auto& movable : MovableList.Items()) {
        movable.reset();
    }
    for (auto& obstacle : ObstacleList.Items()) {
        obstacle.reset();
    }
}

void TMovableEngine::SortMovables() {
    auto& items = MovableList.Items();
    const int n = MovableList.Count();
    m_places.clear();
    for (int i = 0; i < n; ++i) {
        const TMovable* m = items[static_cast<std::size_t>(i)].get();
        m_places.push_back({m->X, m->Y, i});
    }
    m_positions.clear();
    if (n == 0) {
        return;
    }
    // The same quicksort, with the same comparisons, as sorting the list itself would make,
    // but on positions that lie side by side in memory.
    struct TPivot {
        double X;
        double Y;
    };
    HoareQuickSort(
        m_places, 0, n - 1,
        [](const TPlace& p) {
            return TPivot{p.X, p.Y};
        },
        [](const TPlace& a, const TPivot& p) { return CompareSign(a.X, a.Y, p.X, p.Y); });
    m_reorder.clear();
    for (const TPlace& place : m_places) {
        m_reorder.push_back(std::move(items[static_cast<std::size_t>(place.Index)]));
        m_positions.push_back({place.X, place.Y});
    }
    items.swap(m_reorder);
}

void TMovableEngine::RunStep() {
    if (Canvas == nullptr) {
        return;
    }
    TCanvas& canvas = *Canvas;
    SortMovables();
    PrepareAllMovables(canvas);
    ProcessMessages();
    MoveAll(canvas);
    DrawAll(canvas);
}

void TMovableEngine::PrepareAllMovables(TCanvas& canvas) {
    m_closest.Clear();
    // A neighbour list never holds more than the other movables; with room for them all,
    // a step allocates only when the flock has grown.
    m_closest.Reserve(MovableList.Count());
    // No handler runs here and nothing moves, so the packed positions stay true until the
    // guard clears the mark, also when a movable throws.
    const int n = MovableList.Count();
    m_placesValid = true;
    struct TInvalidate {
        bool& Flag;
        ~TInvalidate() { Flag = false; }
    } invalidate{m_placesValid};
    for (int i = 0; i < n; ++i) {
        TMovable& M = *MovableList[i];
        GetClosestMovables(M, m_closest);
        TObstacle* obstacle = GetClosestObstacle(M);
        if (obstacle != nullptr && !obstacle->Visible) {
            obstacle = nullptr;
        }
        M.PrepareToMove(m_closest, obstacle, canvas);
        m_closest.Clear();
    }
}

void TMovableEngine::ProcessMessages() {
    // Handlers may add or free movables and obstacles here: every list is read afresh after.
    // The neighbour list is empty, so it refers to no movable a handler frees.
    m_closest.Clear();
    if (Application != nullptr) {
        Application->ProcessMessages();
    }
}

void TMovableEngine::MoveAll(TCanvas& canvas) {
    for (int i = 0; i < ObstacleList.Count(); ++i) {
        ObstacleList[i]->Move(canvas);
    }
    for (int i = 0; i < MovableList.Count(); ++i) {
        MovableList[i]->Move(canvas);
    }
}

void TMovableEngine::DrawAll(TCanvas& canvas) {
    if (Blanking) {
        BlankCanvas(canvas);
    }
    for (int i = 0; i < ObstacleList.Count(); ++i) {
        ObstacleList[i]->Draw(canvas);
    }
    for (int i = 0; i < MovableList.Count(); ++i) {
        MovableList[i]->Draw(canvas);
    }
}

void TMovableEngine::GetClosestMovables(const TMovable& Movable, TList<TMovable>& ClosestMovables) {
    const int n = MovableList.Count();
    if (m_placesValid && static_cast<int>(m_positions.size()) == n) {
        const TPackedPositions<TPosition> positions{m_positions.data(), MovableList.Items().data()};
        Sweep(positions, n, Movable, SensorRange, ClosestMovables);
    } else {
        Sweep(TListPositions{MovableList}, n, Movable, SensorRange, ClosestMovables);
    }
}

TObstacle* TMovableEngine::GetClosestObstacle(const TMovable& Movable) {
    TObstacle* nearest = nullptr;
    double nearestDistance = 0;
    for (int i = 0; i < ObstacleList.Count(); ++i) {
        TObstacle* o = ObstacleList[i];
        const double d =
            (o->X - Movable.X) * (o->X - Movable.X) + (o->Y - Movable.Y) * (o->Y - Movable.Y);
        if (nearest == nullptr || d < nearestDistance) {
            nearest = o;
            nearestDistance = d;
        }
    }
    return nearest;
}

}  // namespace boids
