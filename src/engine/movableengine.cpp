#include "engine/movableengine.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <thread>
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

// The sort-and-sweep search round the point (mx, my). `found(i, x, y)` is called for every
// position i of the sorted list that the sweep finds inside the square, in list order (the
// movable searched for included, when it is inside), and ends the sweep by returning false.
// Draws nothing from the generator: the caller makes the search key, whose creation does.
template <typename Positions, typename Found>
void Sweep(const Positions& positions, int n, double mx, double my, double SensorRange,
           Found&& found) {
    const double h = SensorRange * 0.5;
    TSquare square{Trunc(mx - h), Trunc(my - h), Trunc(mx + h), Trunc(my + h)};
    if (square.Left < 0) {
        square.Left = 0;
    }
    if (square.Top < 0) {
        square.Top = 0;
    }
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

// What the sort of the positions compares: the pivot's position, copied, and the sign of the
// movables' order.
struct TPivotXY {
    double X;
    double Y;
};
constexpr auto PlacePivot = [](const auto& place) { return TPivotXY{place.X, place.Y}; };
constexpr auto ComparePlace = [](const auto& place, const TPivotXY& pivot) {
    return CompareSign(place.X, place.Y, pivot.X, pivot.Y);
};

// The states of a chunk of searches run ahead.
enum TChunkState : int { csFree, csClaimed, csDone, csFailed };

// Movables per task: enough tasks for every thread to take several, so that a thread the
// machine holds up is made up for by the others, but not so small that the hand-over counts.
[[nodiscard]] int ChunkSize(int n, int threads, int perThread, int smallest, int largest) noexcept {
    const int size = n / (threads * perThread);
    return size < smallest ? smallest : (size > largest ? largest : size);
}

[[nodiscard]] int ChunkCount(int n, int size) noexcept {
    return (n + size - 1) / size;
}

}  // namespace

std::int32_t CompareMovables(const TMovable& A, const TMovable& B) noexcept {
    return CompareXY(A.X, A.Y, B.X, B.Y);
}

int FindPosition(const TObjectList<TMovable>& list, const TMovable& key, int Low,
                 int High) noexcept {
    return FindPositionIn(TListPositions{list}, key.X, key.Y, Low, High);
}

TSquarePosition ClassifyInSquare(const TMovable& Movable, const TSquare& square) noexcept {
    return Classify(Movable.X, Movable.Y, square);
}

void BlankCanvas(TCanvas& Canvas) noexcept {
    Canvas.Pen.Color = clBlack;
    Canvas.Brush.Color = clBlack;
    Canvas.FillRect(Canvas.ClipRect());
}

TMovableEngine::TMovableEngine(TCanvas* canvas) : Canvas(canvas) {}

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
        m_pool->SetHoldClaimedTasks(m_holdClaimed);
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

void TMovableEngine::HoldClaimedSearches(bool hold) noexcept {
    m_holdClaimed = hold;
    if (m_pool) {
        m_pool->SetHoldClaimedTasks(hold);
    }
}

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
    m_chunkSize = ChunkSize(n, threads, 4, 64, 4096);
    const int chunks = ChunkCount(n, m_chunkSize);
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

    // Ranges shorter than this are not split further: sorting one takes less than handing
    // it over.
    constexpr int SmallestSplit = 512;
    const std::size_t enough = static_cast<std::size_t>(threads) * 8;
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
        PrepareMovable(*MovableList[i], canvas);
    }
}

void TMovableEngine::PrepareMovable(TMovable& m, TCanvas& canvas) {
    GetClosestMovables(m, m_closest);
    TObstacle* obstacle = GetClosestObstacle(m);
    if (obstacle != nullptr && !obstacle->Visible) {
        obstacle = nullptr;  // the nearest obstacle is hidden: nothing to avoid
    }
    m.PrepareToMove(m_closest, obstacle, canvas);
    m_closest.Clear();
}

void TMovableEngine::PrepareOnWorkers(TCanvas& canvas, int n) {
    // The searches read only the sorted positions, which nothing changes during the
    // preparation, so the workers run them ahead, chunk by chunk, into buffers. Everything
    // else stays on this thread and in the sorted order: the hand-over of each result, with
    // its writes of DistanceSquared and the key's random numbers, and PrepareToMove, which
    // reads what the movables prepared before it have changed.
    const int threads = m_pool->ThreadCount();
    m_chunkSize = ChunkSize(n, threads, 8, 8, 64);
    m_chunkSlots = 2 * threads + 2;
    const int chunks = ChunkCount(n, m_chunkSize);
    if (static_cast<int>(m_chunks.size()) < m_chunkSlots) {
        m_chunks.resize(static_cast<std::size_t>(m_chunkSlots));
        m_slotWriting =
            std::make_unique<std::atomic<bool>[]>(static_cast<std::size_t>(m_chunkSlots));
    }
    if (m_chunkStatesSize < chunks) {
        m_chunkStates = std::make_unique<TChunkProgress[]>(static_cast<std::size_t>(chunks));
        m_chunkStatesSize = chunks;
    }
    for (int c = 0; c < chunks; ++c) {
        m_chunkStates[static_cast<std::size_t>(c)].State.store(csFree, std::memory_order_relaxed);
        m_chunkStates[static_cast<std::size_t>(c)].Progress.store(0, std::memory_order_relaxed);
    }
    // A power of two, so that the room grows a few times in a run, not with every new most.
    const std::size_t foundLimit =
        (ChunkBufferBytes - sizeof(int) * static_cast<std::size_t>(m_chunkSize)) / sizeof(TFound);
    m_searchJob = {m_positions.data(),
                   n,
                   m_chunkSize,
                   SensorRange,
                   std::min(foundLimit, std::bit_ceil(m_foundHighWater * 2)),
                   foundLimit};
    m_consumedChunks.store(0, std::memory_order_relaxed);
    m_pool->Open(
        chunks,
        [](void* context, int c) {
            (void)static_cast<TMovableEngine*>(context)->SearchChunkTask(c, true);
        },
        this);
    struct TCloseJob {
        TMovableEngine& Engine;
        ~TCloseJob() {
            Engine.m_pool->Close();
            Engine.m_searched = nullptr;
            Engine.m_searchedIndex = -1;
        }
    } closeJob{*this};
    for (int c = 0; c < chunks; ++c) {
        m_searched = ChunkForPreparation(c);
        const int last = std::min(n, (c + 1) * m_chunkSize);
        for (int i = c * m_chunkSize; i < last; ++i) {
            m_searchedIndex = i;
            PrepareMovable(*MovableList[i], canvas);
        }
        if (m_searched != nullptr) {
            m_foundHighWater = std::max(m_foundHighWater, m_searched->Found.size());
        }
        m_searched = nullptr;
        m_consumedChunks.store(c + 1, std::memory_order_release);
    }
}

void TMovableEngine::SearchChunk(int c, TSearchChunk& chunk, std::atomic<int>& progress) const {
    // Only the job's copy: this may run on after the step has gone on to the handlers.
    const TSearchJob& job = m_searchJob;
    const int n = job.Count;
    const int first = c * job.ChunkSize;
    const int last = std::min(n, first + job.ChunkSize);
    const TPackedPositions<TPosition> positions{job.Positions, nullptr};
    chunk.First = first;
    chunk.Found.clear();
    // Room for twice the most neighbours any chunk has had, so that a steady flock, whose
    // chunks cover other boids from step to step, allocates nothing.
    if (chunk.Found.capacity() < job.FoundReserve) {
        chunk.Found.reserve(job.FoundReserve);
    }
    chunk.Ends.clear();
    chunk.Ends.reserve(static_cast<std::size_t>(job.ChunkSize));
    bool held = false;
    for (int i = first; i < last; ++i) {
        const double mx = job.Positions[i].X;
        const double my = job.Positions[i].Y;
        const std::size_t begin = chunk.Found.size();
        bool fits = true;
        Sweep(positions, n, mx, my, job.SensorRange, [&](int j, double x, double y) {
            if (j == i) {
                return true;
            }
            if (chunk.Found.size() == chunk.Found.capacity()) {
                // The buffer never grows past its budget: the chunk ends before this movable,
                // and the stepping thread searches the rest itself.
                if (chunk.Found.capacity() >= job.FoundLimit) {
                    fits = false;
                    return false;
                }
                chunk.Found.reserve(std::min(
                    job.FoundLimit, std::max<std::size_t>(chunk.Found.capacity() * 2, 64)));
            }
            chunk.Found.push_back({j, SquaredDistance(x, y, mx, my)});
            return true;
        });
        if (!fits) {
            chunk.Found.resize(begin);
            break;
        }
        chunk.Ends.push_back(static_cast<int>(chunk.Found.size()));
        progress.store(i - first + 1, std::memory_order_relaxed);
        if (!held) {
            // For tests: a worker the machine stops here holds what it read of the job.
            m_pool->HoldPoint();
            held = true;
        }
    }
    if (!held) {
        m_pool->HoldPoint();
    }
}

bool TMovableEngine::SearchChunkTask(int c, bool wait) noexcept {
    // The buffer of this chunk is the one of chunk c - m_chunkSlots, which must have been
    // handed over first, and which a late worker may still be writing: so the searches run
    // at most that far ahead, and the buffers hold a few chunks' neighbours, not the whole
    // step's.
    std::atomic<bool>& writing = m_slotWriting[static_cast<std::size_t>(c % m_chunkSlots)];
    for (;;) {
        bool idle = false;
        if (m_consumedChunks.load(std::memory_order_acquire) > c - m_chunkSlots &&
            writing.compare_exchange_strong(idle, true, std::memory_order_acquire)) {
            break;
        }
        if (!wait || m_pool->JobClosed()) {
            return false;
        }
        std::this_thread::yield();
    }
    std::atomic<int>& state = m_chunkStates[static_cast<std::size_t>(c)].State;
    int expected = csFree;
    if (!state.compare_exchange_strong(expected, csClaimed, std::memory_order_acq_rel)) {
        writing.store(false, std::memory_order_release);
        return false;  // the stepping thread has taken it
    }
    try {
        SearchChunk(c, m_chunks[static_cast<std::size_t>(c % m_chunkSlots)],
                    m_chunkStates[static_cast<std::size_t>(c)].Progress);
        writing.store(false, std::memory_order_release);
        state.store(csDone, std::memory_order_release);
    } catch (...) {
        // Out of memory: the stepping thread searches this chunk itself, as it goes.
        writing.store(false, std::memory_order_release);
        state.store(csFailed, std::memory_order_release);
    }
    return true;
}

std::size_t TMovableEngine::SearchBufferBytes() const noexcept {
    if (m_pool) {
        m_pool->WaitForWorkers();
    }
    std::size_t bytes = 0;
    for (const TSearchChunk& chunk : m_chunks) {
        bytes += chunk.Found.capacity() * sizeof(TFound) + chunk.Ends.capacity() * sizeof(int);
    }
    return bytes;
}

const TMovableEngine::TSearchChunk* TMovableEngine::ChunkForPreparation(int c) {
    std::atomic<int>& state = m_chunkStates[static_cast<std::size_t>(c)].State;
    const std::atomic<int>& progress = m_chunkStates[static_cast<std::size_t>(c)].Progress;
    TSearchChunk& shared = m_chunks[static_cast<std::size_t>(c % m_chunkSlots)];
    int lastProgress = -1;
    auto lastChange = std::chrono::steady_clock::time_point{};
    for (;;) {
        int seen = state.load(std::memory_order_acquire);
        if (seen == csDone) {
            return &shared;
        }
        if (seen == csFree) {
            if (state.compare_exchange_strong(seen, csClaimed, std::memory_order_acq_rel)) {
                return nullptr;  // no worker got to it: the preparation searches as it goes
            }
            continue;
        }
        if (seen == csClaimed) {
            // A worker has it. With few workers the searches are what the step waits for:
            // search a later chunk nobody has taken. With many, this thread's own part is:
            // wait while the worker gets on, but never for one that makes no progress.
            if (m_pool->ThreadCount() <= MostThreadsHelping) {
                const int later = m_pool->Claim();
                if (later >= 0) {
                    // One too far ahead for a buffer stays free: this thread meets it in
                    // order and searches it then.
                    if (later < c + m_chunkSlots) {
                        (void)SearchChunkTask(later, false);
                    }
                    continue;
                }
            }
            const int now = progress.load(std::memory_order_relaxed);
            const auto time = std::chrono::steady_clock::now();
            if (now != lastProgress) {
                lastProgress = now;
                lastChange = time;
                continue;
            }
            if (time - lastChange < LateWorkerTime) {
                // This thread is the one the step waits for: giving its core away could cost
                // it a whole time slice, so it spins, and yields only once the wait is long.
                if (time - lastChange > LateWorkerTime / 4) {
                    std::this_thread::yield();
                }
                continue;
            }
            ++m_lateChunks;
        }
        // A late worker, or one that ran out of memory for its buffer: the preparation
        // searches this chunk itself, boid by boid, into the neighbour list that already has
        // room for every movable, so the step needs no memory that it lacks.
        return nullptr;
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
    m_chunkSize = ChunkSize(n, m_pool->ThreadCount(), 4, 64, 4096);
    m_moveCanvas = &canvas;
    m_pool->Run(
        ChunkCount(n, m_chunkSize),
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
    for (int i = 0; i < ObstacleList.Count(); ++i) {
        ObstacleList[i]->Draw(canvas);
    }
    for (int i = 0; i < MovableList.Count(); ++i) {
        MovableList[i]->Draw(canvas);
    }
}

void TMovableEngine::GetClosestMovables(const TMovable& Movable, TList<TMovable>& ClosestMovables) {
    // The search key is a bare movable; making one draws its speed and heading from the
    // program's generator, like every movable. It lives on the stack: no allocation.
    [[maybe_unused]] const TMovable key(nullptr);
    if (m_searched != nullptr && m_searchedIndex >= 0 && m_searchedIndex < MovableList.Count() &&
        MovableList[m_searchedIndex] == &Movable) {
        // Found by the workers ahead of the preparation: hand the result over as the sweep
        // would have made it.
        const TSearchChunk& chunk = *m_searched;
        const int k = m_searchedIndex - chunk.First;
        if (k >= static_cast<int>(chunk.Ends.size())) {
            // The chunk's buffer was full before this movable: search it here, as below.
            return SearchHere(Movable, ClosestMovables);
        }
        const int begin = k == 0 ? 0 : chunk.Ends[static_cast<std::size_t>(k - 1)];
        const int end = chunk.Ends[static_cast<std::size_t>(k)];
        for (int f = begin; f < end; ++f) {
            const TFound& one = chunk.Found[static_cast<std::size_t>(f)];
            TMovable* m = MovableList[one.Index];
            m->DistanceSquared = one.DistanceSquared;
            ClosestMovables.Add(m);
        }
        return;
    }
    SearchHere(Movable, ClosestMovables);
}

void TMovableEngine::SearchHere(const TMovable& Movable, TList<TMovable>& ClosestMovables) {
    const int n = MovableList.Count();
    const auto add = [&](auto& positions) {
        Sweep(positions, n, Movable.X, Movable.Y, SensorRange, [&](int i, double x, double y) {
            TMovable* m = positions.Movable(i);
            if (m != &Movable) {
                m->DistanceSquared = SquaredDistance(x, y, Movable.X, Movable.Y);
                ClosestMovables.Add(m);
            }
            return true;
        });
    };
    if (m_placesValid && static_cast<int>(m_positions.size()) == n) {
        const TPackedPositions<TPosition> positions{m_positions.data(), MovableList.Items().data()};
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
