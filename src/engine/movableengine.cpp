// The movable engine: the step, its phases on one thread and on the worker pool, and the
// neighbour search of the design.
//
// Index of this file:
// - [SECTION] Helpers: positions read from the list or the packed copy, the sort's
//   comparison, the tuning of the phases on the workers
// - [SECTION] Free functions: CompareMovables, FindPosition, ClassifyInSquare, BlankCanvas
// - [SECTION] Construction and threads: the pool, the automatic thread count
// - [SECTION] The sort, on one thread and on the workers
// - [SECTION] The step: RunStep and the preparation, with the searches run ahead
//   (engine/searchahead.* holds their protocol)
// - [SECTION] Messages, moves and drawing
// - [SECTION] The searches of the design: GetClosestMovables, GetClosestObstacle

#include "engine/movableengine.h"

#include <algorithm>
#include <typeinfo>
#include <utility>

#include "engine/sweep.h"

namespace boids {

// [SECTION] Helpers

namespace {

// The neighbour search reads positions through one of these: straight from the list, or
// from the engine's packed copy of the sorted positions.
struct TListPositions {
    const TObjectList<TMovable>& List;
    [[nodiscard]] double X(int i) const noexcept { return List[i]->X; }
    [[nodiscard]] double Y(int i) const noexcept { return List[i]->Y; }
    [[nodiscard]] TMovable* Movable(int i) const noexcept { return List[i]; }
};

struct TSortedMovables : sweep::TPackedPositions<TSortedPosition> {
    const std::unique_ptr<TMovable>* Movables;
    [[nodiscard]] TMovable* Movable(int i) const noexcept { return Movables[i].get(); }
};

// What the sort of the positions compares: the pivot's position, copied, and the sign of the
// movables' order.
struct TPivotXY {
    double X;
    double Y;
};
constexpr auto PlacePivot = [](const auto& place) { return TPivotXY{place.X, place.Y}; };
constexpr auto ComparePlace = [](const auto& place, const TPivotXY& pivot) {
    return sweep::CompareSign(place.X, place.Y, pivot.X, pivot.Y);
};

// The tuning of the sort and the moves on the workers (the searches' is in searchahead.h).
// Movables per task: about TasksPerThread tasks for every thread, so that a thread the
// machine holds up is made up for by the others, between SmallestTask (below, handing a task
// over costs more than its movables) and LargestTask.
constexpr int TasksPerThread = 4;
constexpr int SmallestTask = 64;
constexpr int LargestTask = 4096;
// Ranges of the parallel sort shorter than this are not split further: sorting one takes
// less than handing it over.
constexpr int SmallestSplit = 512;
// The parallel sort partitions until there are this many ranges for every thread.
constexpr int RangesPerThread = 8;

[[nodiscard]] int TaskSize(int n, int threads) noexcept {
    return std::clamp(n / (threads * TasksPerThread), SmallestTask, LargestTask);
}

[[nodiscard]] int TaskCount(int n, int size) noexcept {
    return (n + size - 1) / size;
}

}  // namespace

// [SECTION] Free functions

std::int32_t CompareMovables(const TMovable& A, const TMovable& B) noexcept {
    return sweep::CompareXY(A.X, A.Y, B.X, B.Y);
}

int FindPosition(const TObjectList<TMovable>& list, const TMovable& key, int Low,
                 int High) noexcept {
    return sweep::FindPositionIn(TListPositions{list}, key.X, key.Y, Low, High);
}

TSquarePosition ClassifyInSquare(const TMovable& Movable, const TSquare& square) noexcept {
    return sweep::Classify(Movable.X, Movable.Y, square);
}

void BlankCanvas(TCanvas& Canvas) noexcept {
    Canvas.Pen.Color = clBlack;
    Canvas.Brush.Color = clBlack;
    Canvas.FillRect(Canvas.ClipRect());
}

// [SECTION] Construction and threads

TMovableEngine::TMovableEngine(TCanvas* canvas) : Canvas(canvas) {}

TMovableEngine::TMovableEngine(TCanvas* canvas, TRandom& random)
    : Canvas(canvas), m_random(&random) {}

TMovableEngine::~TMovableEngine() {
    // A worker held up in the last searches may still write its buffer: stop the pool first.
    ReleasePool();
    // Movables first, then obstacles, each in list order.
    for (auto& movable : MovableList.Items()) {
        movable.reset();
    }
    for (auto& obstacle : ObstacleList.Items()) {
        obstacle.reset();
    }
}

void TMovableEngine::ReleasePool() noexcept {
    if (m_pool) {
        // Workers read m_pool itself: none may be inside a task when it changes.
        m_pool->Close();
        m_pool->WaitForWorkers();
        m_pool.reset();
    }
}

void TMovableEngine::SetThreadCount(int threads) {
    m_automaticCores = 0;
    MakePool(threads);
}

void TMovableEngine::MakePool(int threads) {
    if (threads <= 1) {
        ReleasePool();
    } else if (!m_pool || m_pool->ThreadCount() != threads) {
        ReleasePool();
        m_pool = std::make_unique<TWorkerPool>(threads);
    }
}

void TMovableEngine::SetAutomaticThreadCount(int cores) {
    m_automaticCores = std::max(cores, 1);
    MakePool(ThreadsForFlock(MovableList.Count(), m_automaticCores, MinimumParallelMovables));
}

int TMovableEngine::ThreadsForFlock(int movables, int cores, int minimum) noexcept {
    if (cores <= 1 || movables < minimum || movables < 2) {
        return 1;
    }
    return std::clamp(movables / MovablesPerThread, 2, cores);
}

// [SECTION] The sort, on one thread and on the workers

void TMovableEngine::SortMovables() {
    const int n = MovableList.Count();
    if (UsesWorkers(n) && n / SortOnWorkersFactor >= MinimumParallelMovables) {
        SortOnWorkers(n);
        return;
    }
    auto& items = MovableList.Items();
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
    HoareQuickSort(m_places, 0, n - 1, PlacePivot, ComparePlace);
    m_reorder.clear();
    for (const TPlace& place : m_places) {
        m_reorder.push_back(std::move(items[static_cast<std::size_t>(place.Index)]));
        m_positions.push_back({place.X, place.Y});
    }
    items.swap(m_reorder);
}

void TMovableEngine::SortOnWorkers(int n) {
    // The quicksort's two ranges after a partition are sorted independently of each other:
    // partition round by round, each range of a round on its own thread, until there are
    // ranges enough for every thread to take several, then sort those to the end. The
    // result is the one the quicksort on one thread gives.
    auto& items = MovableList.Items();
    const int threads = m_pool->ThreadCount();
    m_chunkSize = TaskSize(n, threads);
    const int chunks = TaskCount(n, m_chunkSize);
    m_places.resize(static_cast<std::size_t>(n));
    m_pool->Run(
        chunks,
        [](void* context, int c) {
            auto& engine = *static_cast<TMovableEngine*>(context);
            const int first = c * engine.m_chunkSize;
            const int last = std::min(first + engine.m_chunkSize, engine.MovableList.Count());
            const auto& list = engine.MovableList.Items();
            for (int i = first; i < last; ++i) {
                const TMovable& m = *list[static_cast<std::size_t>(i)];
                engine.m_places[static_cast<std::size_t>(i)] = {m.X, m.Y, i};
            }
        },
        this);

    const std::size_t enough = static_cast<std::size_t>(threads) * RangesPerThread;
    m_ranges.clear();
    m_ranges.push_back({0, n - 1});
    while (m_ranges.size() < enough &&
           std::any_of(m_ranges.begin(), m_ranges.end(),
                       [](const TRange& r) { return r.R - r.L + 1 >= SmallestSplit; })) {
        m_split.resize(m_ranges.size() * 2);
        m_pool->Run(
            static_cast<int>(m_ranges.size()),
            [](void* context, int k) {
                auto& engine = *static_cast<TMovableEngine*>(context);
                const TRange r = engine.m_ranges[static_cast<std::size_t>(k)];
                TRange& left = engine.m_split[static_cast<std::size_t>(k) * 2];
                TRange& right = engine.m_split[static_cast<std::size_t>(k) * 2 + 1];
                if (r.R - r.L + 1 < SmallestSplit) {
                    left = r;
                    right = {0, 0};
                    return;
                }
                int i = 0;
                int j = 0;
                HoarePartition(engine.m_places, r.L, r.R, PlacePivot, ComparePlace, i, j);
                left = {r.L, j};
                right = {i, r.R};
            },
            this);
        m_ranges.clear();
        for (const TRange& r : m_split) {
            if (r.L < r.R) {
                m_ranges.push_back(r);
            }
        }
    }
    m_pool->Run(
        static_cast<int>(m_ranges.size()),
        [](void* context, int k) {
            auto& engine = *static_cast<TMovableEngine*>(context);
            const TRange r = engine.m_ranges[static_cast<std::size_t>(k)];
            HoareQuickSort(engine.m_places, r.L, r.R, PlacePivot, ComparePlace);
        },
        this);

    // Apply the order: every place names a different movable, so the chunks are independent.
    m_reorder.resize(static_cast<std::size_t>(n));
    m_positions.resize(static_cast<std::size_t>(n));
    m_pool->Run(
        chunks,
        [](void* context, int c) {
            auto& engine = *static_cast<TMovableEngine*>(context);
            auto& list = engine.MovableList.Items();
            const int first = c * engine.m_chunkSize;
            const int last = std::min(first + engine.m_chunkSize, engine.MovableList.Count());
            for (int k = first; k < last; ++k) {
                const TPlace& place = engine.m_places[static_cast<std::size_t>(k)];
                engine.m_reorder[static_cast<std::size_t>(k)] =
                    std::move(list[static_cast<std::size_t>(place.Index)]);
                engine.m_positions[static_cast<std::size_t>(k)] = {place.X, place.Y};
            }
        },
        this);
    items.swap(m_reorder);
}

// [SECTION] The step: RunStep and the preparation, with the searches run ahead

void TMovableEngine::RunStep() {
    if (Canvas == nullptr) {
        return;
    }
    TCanvas& canvas = *Canvas;
    if (m_automaticCores > 0) {
        MakePool(ThreadsForFlock(MovableList.Count(), m_automaticCores, MinimumParallelMovables));
    }
    if (m_pool) {
        // A worker held up in the last step's searches may still read its positions.
        m_pool->WaitForWorkers();
    }
    SortMovables();
    PrepareAllMovables(canvas);
    ProcessMessages();
    MoveAll(canvas);
    if (Drawing) {
        DrawAll(canvas);  // reads the flock and changes nothing of it
    }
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
    if (UsesWorkers(n)) {
        PrepareOnWorkers(canvas, n);
        return;
    }
    for (int i = 0; i < n; ++i) {
        PrepareMovable(*MovableList[i], canvas, {nullptr, -1});
    }
}

void TMovableEngine::PrepareMovable(TMovable& m, TCanvas& canvas, THandOver handOver) {
    // The hand-over is there only for the call of GetClosestMovables, which a derived engine
    // may make its own.
    m_handOver = handOver;
    struct TEndHandOver {
        THandOver& HandOver;
        ~TEndHandOver() { HandOver = {}; }
    } endHandOver{m_handOver};
    GetClosestMovables(m, m_closest);
    TObstacle* obstacle = VisibleClosestObstacle(m);
    m.PrepareToMove(m_closest, obstacle, canvas);
    m_closest.Clear();
}

TObstacle* TMovableEngine::VisibleClosestObstacle(const TMovable& m) {
    TObstacle* obstacle = GetClosestObstacle(m);
    if (obstacle != nullptr && !obstacle->Visible) {
        obstacle = nullptr;  // the nearest obstacle is hidden: nothing to avoid
    }
    return obstacle;
}

void TMovableEngine::PrepareOnWorkers(TCanvas& canvas, int n) {
    // The searches read only the sorted positions, which nothing changes during the
    // preparation, so the workers run them ahead, chunk by chunk, into buffers, and work out
    // beside them what a boid's steering takes from the positions alone. Everything else
    // stays on this thread and in the sorted order: the hand-over of each result, the key's
    // random numbers, and the sums of the neighbours' Speed and Heading and PrepareToMove,
    // which read what the movables prepared before have changed. With this engine's own
    // searches, the neighbours' DistanceSquared is written once per movable after the
    // preparation (SetLastDistances), to what the last of the hand-overs would have left.
    m_deferDistances = typeid(*this) == *m_searchesOf;
    if (m_deferDistances && m_lastFinder.size() < static_cast<std::size_t>(n)) {
        m_lastFinder.resize(static_cast<std::size_t>(n), -1);
    }
    const TMovable* leader = Leader();
    const TSortedPosition leaderPosition =
        leader != nullptr ? TSortedPosition{leader->X, leader->Y} : TSortedPosition{0.0, 0.0};
    m_searchAhead.Open(*m_pool, m_positions.data(), n, SensorRange,
                       leader != nullptr ? &leaderPosition : nullptr);
    struct TCloseJob {
        TMovableEngine& Engine;
        ~TCloseJob() {
            Engine.m_searchAhead.Close();
            // A movable threw: the distances of the searches made so far, on this thread.
            Engine.SetLastDistances(false);
        }
    } closeJob{*this};
    const int chunkSize = m_searchAhead.ChunkSize();
    for (int c = 0; c < m_searchAhead.ChunkCount(); ++c) {
        const TSearchedChunk* chunk = m_searchAhead.Take(c);
        const int last = std::min(n, (c + 1) * chunkSize);
        for (int i = c * chunkSize; i < last; ++i) {
            if (m_deferDistances && chunk != nullptr && chunk->Holds(i)) {
                PrepareFromChunk(*MovableList[i], canvas, *chunk, i);
            } else {
                PrepareMovable(*MovableList[i], canvas, {chunk, i});
            }
        }
        m_searchAhead.Done(c, chunk);
    }
    m_searchAhead.Close();
    SetLastDistances(m_pool->Idle() && n / SortOnWorkersFactor >= MinimumParallelMovables);
}

void TMovableEngine::PrepareFromChunk(TMovable& m, TCanvas& canvas, const TSearchedChunk& chunk,
                                      int i) {
    // What GetClosestMovables does with a search handed over, but for the list.
    MakeSearchKey();
    const TFoundNeighbour* const begin = chunk.Begin(i);
    const TFoundNeighbour* const end = chunk.End(i);
    TNeighbourhood neighbourhood;
    neighbourhood.Count = static_cast<int>(end - begin);
    for (const TFoundNeighbour* one = begin; one != end; ++one) {
        if (one->Index == LeaderPlace) {
            // In no list, so not for SetLastDistances: written as each search finds it.
            Pointer->DistanceSquared = one->DistanceSquared;
        } else {
            m_lastFinder[static_cast<std::size_t>(one->Index)] = i;
        }
        const TMovable& neighbour = *FoundMovable(one->Index);
        neighbourhood.SpeedSum = neighbourhood.SpeedSum + neighbour.Speed;
        neighbourhood.HeadingSum = neighbourhood.HeadingSum + neighbour.Heading;
    }
    if (neighbourhood.Count > 0) {
        const TSearchSummary& summary = chunk.Summary(i);
        neighbourhood.Closest = FoundMovable(summary.Closest);
        neighbourhood.ClosestDistanceSquared = summary.ClosestDistanceSquared;
        neighbourhood.Positions = summary.Positions;
    }
    TObstacle* obstacle = VisibleClosestObstacle(m);
    if (m.PrepareFromNeighbourhood(neighbourhood, obstacle, canvas)) {
        return;
    }
    // No shortcut: the neighbour list, with the distances written now, as the hand-over does
    // (SetLastDistances writes the same again where this movable was the last to find one).
    for (const TFoundNeighbour* one = begin; one != end; ++one) {
        TMovable* neighbour = FoundMovable(one->Index);
        neighbour->DistanceSquared = one->DistanceSquared;
        m_closest.Add(neighbour);
    }
    m.PrepareToMove(m_closest, obstacle, canvas);
    m_closest.Clear();
}

void TMovableEngine::SetLastDistances(bool onWorkers) noexcept {
    if (!m_deferDistances) {
        return;
    }
    m_deferDistances = false;
    const int n = static_cast<int>(m_positions.size());
    if (!onWorkers) {
        SetLastDistances(0, n);
        return;
    }
    m_chunkSize = TaskSize(n, m_pool->ThreadCount());
    try {
        m_pool->Run(
            TaskCount(n, m_chunkSize),
            [](void* context, int c) {
                auto& engine = *static_cast<TMovableEngine*>(context);
                const int first = c * engine.m_chunkSize;
                engine.SetLastDistances(first,
                                        std::min(first + engine.m_chunkSize,
                                                 static_cast<int>(engine.m_positions.size())));
            },
            this);
    } catch (...) {
        // The tasks throw nothing; should the pool fail to hand them out, this thread does it.
        SetLastDistances(0, n);
    }
}

void TMovableEngine::SetLastDistances(int first, int last) noexcept {
    // The distance as the search computed it: the same operands in the same order.
    const auto& items = MovableList.Items();
    for (int j = first; j < last; ++j) {
        int& finder = m_lastFinder[static_cast<std::size_t>(j)];
        if (finder >= 0) {
            const TSortedPosition& p = m_positions[static_cast<std::size_t>(j)];
            const TSortedPosition& from = m_positions[static_cast<std::size_t>(finder)];
            items[static_cast<std::size_t>(j)]->DistanceSquared =
                sweep::SquaredDistance(p.X, p.Y, from.X, from.Y);
            finder = -1;
        }
    }
}

std::size_t TMovableEngine::SearchBufferBytes() const noexcept {
    if (m_pool) {
        m_pool->WaitForWorkers();
    }
    return m_searchAhead.BufferBytes();
}

// [SECTION] Messages, moves and drawing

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
    const int n = MovableList.Count();
    // A worker still held up in this step's searches keeps the pool: then this thread moves
    // everything itself rather than wait for it.
    if (UsesWorkers(n) && n / MoveOnWorkersFactor >= MinimumParallelMovables && m_pool->Idle()) {
        MoveOnWorkers(canvas, n);
        return;
    }
    for (int i = 0; i < MovableList.Count(); ++i) {
        MovableList[i]->Move(canvas);
    }
}

void TMovableEngine::MoveOnWorkers(TCanvas& canvas, int n) {
    // Every movable's move reads and writes only that movable.
    m_chunkSize = TaskSize(n, m_pool->ThreadCount());
    m_moveCanvas = &canvas;
    m_pool->Run(
        TaskCount(n, m_chunkSize),
        [](void* context, int c) {
            auto& engine = *static_cast<TMovableEngine*>(context);
            const int first = c * engine.m_chunkSize;
            const int last = std::min(first + engine.m_chunkSize, engine.MovableList.Count());
            for (int i = first; i < last; ++i) {
                engine.MovableList[i]->Move(*engine.m_moveCanvas);
            }
        },
        this);
}

void TMovableEngine::DrawAll(TCanvas& canvas) {
    if (Blanking) {
        BlankCanvas(canvas);
    }
    const int n = MovableList.Count();
    if (UsesWorkers(n) && n / DrawOnWorkersFactor >= MinimumParallelMovables && m_pool->Idle() &&
        canvas.Bitmap().Height() >= m_pool->ThreadCount()) {
        DrawOnWorkers(canvas);
        return;
    }
    for (int i = 0; i < ObstacleList.Count(); ++i) {
        ObstacleList[i]->Draw(canvas);
    }
    for (int i = 0; i < MovableList.Count(); ++i) {
        MovableList[i]->Draw(canvas);
    }
}

void TMovableEngine::DrawOnWorkers(TCanvas& canvas) {
    // Each thread draws everything, in list order, into a band of rows of its own: every
    // pixel is painted by the same draws in the same order as on one thread, so its last
    // writer and colour stay the same.
    const int threads = m_pool->ThreadCount();
    TBitmap& bitmap = canvas.Bitmap();
    if (static_cast<int>(m_bands.size()) != threads || m_bandsBitmap != &bitmap ||
        m_bands.front().ClipRect() != canvas.ClipRect()) {
        m_bands.clear();
        m_bands.reserve(static_cast<std::size_t>(threads));
        const int height = bitmap.Height();
        for (int b = 0; b < threads; ++b) {
            m_bands.emplace_back(bitmap);
            m_bands.back().SetBand(height * b / threads, height * (b + 1) / threads);
        }
        m_bandsBitmap = &bitmap;
    }
    for (TCanvas& band : m_bands) {
        band.BeginBand(canvas);
    }
    m_pool->Run(
        threads,
        [](void* context, int b) {
            auto& engine = *static_cast<TMovableEngine*>(context);
            TCanvas& band = engine.m_bands[static_cast<std::size_t>(b)];
            for (int i = 0; i < engine.ObstacleList.Count(); ++i) {
                engine.ObstacleList[i]->Draw(band);
            }
            for (int i = 0; i < engine.MovableList.Count(); ++i) {
                engine.MovableList[i]->Draw(band);
            }
        },
        this);
    canvas.EndBands(m_bands.data(), threads);
}

// [SECTION] The searches of the design: GetClosestMovables, GetClosestObstacle

void TMovableEngine::GetClosestMovables(const TMovable& Movable, TList<TMovable>& ClosestMovables) {
    MakeSearchKey();
    const THandOver handOver = m_handOver;
    if (handOver.Chunk != nullptr && handOver.Chunk->Holds(handOver.Place) &&
        handOver.Place < MovableList.Count() && MovableList[handOver.Place] == &Movable) {
        // Found by the workers ahead of the preparation: hand the result over as the sweep
        // would have made it.
        // The leading pointer, when it was inside the square, comes last, as AddLeader adds it.
        for (const TFoundNeighbour* one = handOver.Chunk->Begin(handOver.Place);
             one != handOver.Chunk->End(handOver.Place); ++one) {
            TMovable* m = FoundMovable(one->Index);
            m->DistanceSquared = one->DistanceSquared;
            ClosestMovables.Add(m);
            if (m_deferDistances && one->Index != LeaderPlace) {
                m_lastFinder[static_cast<std::size_t>(one->Index)] = -1;  // written here
            }
        }
        return;
    }
    SearchHere(Movable, ClosestMovables);
    AddLeader(Movable, ClosestMovables);
}

void TMovableEngine::AddLeader(const TMovable& Movable, TList<TMovable>& ClosestMovables) const {
    TMovable* leader = Leader();
    if (leader == nullptr || leader == &Movable ||
        !sweep::LeaderInSquare(leader->X, leader->Y, Movable.X, Movable.Y, SensorRange)) {
        return;
    }
    // The operands in the order of a search run ahead, so both give the same bits.
    leader->DistanceSquared = sweep::SquaredDistance(leader->X, leader->Y, Movable.X, Movable.Y);
    ClosestMovables.Add(leader);
}

TMovable* TMovableEngine::FoundMovable(int place) const noexcept {
    return place == LeaderPlace ? Pointer
                                : MovableList.Items()[static_cast<std::size_t>(place)].get();
}

void TMovableEngine::MakeSearchKey() {
    // The search key is a bare movable; making one draws its speed and heading from the
    // engine's generator, like every movable. It lives on the stack: no allocation.
    [[maybe_unused]] const TMovable key(nullptr, Random());
}

void TMovableEngine::SearchHere(const TMovable& Movable, TList<TMovable>& ClosestMovables) {
    const int n = MovableList.Count();
    const auto add = [&](auto& positions) {
        sweep::Sweep(
            positions, n, Movable.X, Movable.Y, SensorRange, [&](int i, double x, double y) {
                TMovable* m = positions.Movable(i);
                if (m != &Movable) {
                    m->DistanceSquared = sweep::SquaredDistance(x, y, Movable.X, Movable.Y);
                    ClosestMovables.Add(m);
                    if (m_deferDistances) {
                        m_lastFinder[static_cast<std::size_t>(i)] = -1;  // written here
                    }
                }
                return true;
            });
    };
    if (m_placesValid && static_cast<int>(m_positions.size()) == n) {
        const TSortedMovables positions{{m_positions.data()}, MovableList.Items().data()};
        add(positions);
    } else {
        const TListPositions positions{MovableList};
        add(positions);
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
