#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <typeinfo>
#include <vector>

#include "agents/cursorboid.h"
#include "agents/movable.h"
#include "agents/obstacle.h"
#include "engine/searchahead.h"
#include "platform/application.h"
#include "platform/canvas.h"
#include "platform/list.h"
#include "platform/workerpool.h"

namespace boids {

/// Where a movable lies relative to the neighbour-search square.
enum class TSquarePosition : std::uint8_t {
    spLeft = 0,
    spInside = 1,
    spAboveBelow = 2,
    spRight = 3
};

/// The neighbour-search square; all four edges belong to it.
struct TSquare {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
};

/// The order of the movable list: the X difference cut toward zero, then the Y difference.
/// Not transitive: movables less than a pixel apart in X are equal on X.
[[nodiscard]] std::int32_t CompareMovables(const TMovable& A, const TMovable& B) noexcept;

/// Binary search of the sorted list for `Key` (compared like a movable by X and Y). Low is an
/// exclusive bound, High an inclusive one, Low < High; the result lies in (Low, High].
[[nodiscard]] int FindPosition(const TObjectList<TMovable>& list, const TMovable& key, int Low,
                               int High) noexcept;

[[nodiscard]] TSquarePosition ClassifyInSquare(const TMovable& Movable,
                                               const TSquare& square) noexcept;

/// Paints the whole clip rectangle black; leaves pen and brush black.
void BlankCanvas(TCanvas& Canvas) noexcept;

/// Owns everything that moves on the drawing area and advances it one step at a time.
///
/// RunStep sorts the movables by position, lets each movable prepare its move from the
/// neighbours inside a square of side SensorRange and the nearest obstacle, lets the window
/// handle pending messages, then moves, blanks and draws everything. Handlers that run inside
/// the message processing may add or free movables and obstacles and change any setting.
class TMovableEngine {
public:
    /// With a generator of its own, started from the fixed seed.
    explicit TMovableEngine(TCanvas* Canvas);
    /// Drawing from `random`, which must outlive the engine (the window's generator, which
    /// its cursor boid draws from too).
    TMovableEngine(TCanvas* Canvas, TRandom& random);
    virtual ~TMovableEngine();

    TMovableEngine(const TMovableEngine&) = delete;
    TMovableEngine& operator=(const TMovableEngine&) = delete;

    void SetNewCanvas(TCanvas* newCanvas) noexcept { Canvas = newCanvas; }

    /// The generator that the engine's search key and the movables it makes draw from.
    [[nodiscard]] TRandom& Random() noexcept { return *m_random; }
    [[nodiscard]] const TRandom& Random() const noexcept { return *m_random; }

    /// The threads a step may use, the caller's included; 1 (the default) steps on the
    /// calling thread alone. Not to be called from inside a step. With more than one, a flock
    /// of at least MinimumParallelMovables is sorted, searched and moved on worker threads
    /// too, with the same result, bit for bit: the searches run ahead into buffers, and the
    /// stepping thread hands each result over, draws the search key's random numbers and
    /// prepares the movables in the same order as before. Moves then run on several
    /// threads at once, so each movable's Move must touch only that movable; and in flocks
    /// of at least DrawOnWorkersFactor x MinimumParallelMovables each thread draws every
    /// obstacle and movable, in list order, into a band of rows of its own, so Draw is called
    /// once per thread, on several at once, and must only draw on the canvas it is given.
    void SetThreadCount(int threads);
    /// Lets every step choose its thread count by the flock's size (ThreadsForFlock), at
    /// most `cores`: a small flock steps on fewer threads, where more would only slow it. The
    /// workers are made again only when the count changes. SetThreadCount ends this.
    void SetAutomaticThreadCount(int cores);
    /// The threads that step a flock of `movables` best, with `cores` at hand: one below
    /// `minimum` (where the step never uses the workers), then one for every
    /// MovablesPerThread movables, at least two and at most `cores`.
    [[nodiscard]] static int ThreadsForFlock(int movables, int cores,
                                             int minimum = DefaultMinimumParallelMovables) noexcept;
    /// For tests: every worker acts as one the system holds up in the searches, after the
    /// first search of its chunk, until the job is closed and, with `until`, *until is true
    /// (TSearchAhead::HoldWorkers).
    void HoldClaimedSearches(bool hold, const std::atomic<bool>* until = nullptr) noexcept {
        m_searchAhead.HoldWorkers(hold, until);
    }
    [[nodiscard]] int ThreadCount() const noexcept { return m_pool ? m_pool->ThreadCount() : 1; }
    /// For tests: the worker pool, or none with one thread.
    [[nodiscard]] TWorkerPool* WorkerPool() noexcept { return m_pool.get(); }
    /// For tests: how many chunks of searches the stepping thread has made again itself
    /// because the worker that had claimed them was late.
    [[nodiscard]] std::int64_t LateSearchChunks() const noexcept {
        return m_searchAhead.LateChunks();
    }
    /// The bytes the buffers of the searches run ahead hold (their capacity); at most
    /// SearchBufferBytesPerThread per thread of the step, however dense the flock. Waits for
    /// the workers of the last step.
    [[nodiscard]] std::size_t SearchBufferBytes() const noexcept;
    static constexpr std::size_t SearchBufferBytesPerThread = TSearchAhead::BufferBytesPerThread;

    /// One simulation step. Does nothing without a canvas.
    virtual void RunStep();
    /// Appends to ClosestMovables the movables the sort-and-sweep search finds inside the
    /// square of side SensorRange centred on Movable (never Movable itself), writing each
    /// one's DistanceSquared. The list is not emptied first. Not an exact range query: the
    /// sweep follows the roughly sorted list and may miss movables inside the square. A
    /// leading pointer (Leader) inside the square comes last.
    virtual void GetClosestMovables(const TMovable& Movable, TList<TMovable>& ClosestMovables);
    /// The obstacle nearest to Movable's position, visible or not; none for an empty list.
    [[nodiscard]] virtual TObstacle* GetClosestObstacle(const TMovable& Movable);

    TObjectList<TMovable> MovableList;
    TObjectList<TObstacle> ObstacleList;
    TCanvas* Canvas = nullptr;            // not owned
    bool Blanking = true;                 // paint the canvas black in every step
    bool Drawing = true;                  // draw in every step; off where no one looks
    double MaxSpeed = 5.0;                // flock setting, pixels per step at full speed
    double SpeedChange = 0.09;            // flock setting
    double SensorRange = 60.0;            // side of the neighbour-search square, pixels
    TApplication* Application = nullptr;  // not owned; processes window messages in a step
    /// The pointer as a boid (Run, Pointer): the cursor boid, not owned, in neither list, so
    /// never sorted, prepared, moved or drawn by a step, nor counted in the flock. With
    /// pmLeader every neighbour search also finds it when it stands inside the search's
    /// square, after the movables the sweep found (an exact test, not the sweep), writing its
    /// DistanceSquared as a neighbour's; with pmPredator the boid engine hands it to every
    /// boid with the settings (TBoidEngine::UsePointer). pmOff or none: the design's step.
    TMovable* Pointer = nullptr;
    TPointerMode PointerMode = TPointerMode::pmOff;
    double PredatorRange = DefaultPredatorRange;  // pixels
    /// The pointer while it leads the flock; none otherwise.
    [[nodiscard]] TMovable* Leader() const noexcept {
        return PointerMode == TPointerMode::pmLeader ? Pointer : nullptr;
    }

    /// Smaller flocks step on the calling thread alone, whatever the thread count: below
    /// this the hand-over costs more than the workers save (measured with the benchmark).
    int MinimumParallelMovables = DefaultMinimumParallelMovables;
    static constexpr int DefaultMinimumParallelMovables = 128;
    /// Movables per thread of the automatic thread count. Measured with `threads/N/T` of the
    /// benchmark: 250 boids step fastest on four threads (about 2x one), slower on eight and
    /// barely faster than one on fifteen, where the hand-overs of a 200-us step outweigh
    /// the searches; 2,500 and more gain up to every core.
    static constexpr int MovablesPerThread = 60;

protected:
    /// A class whose GetClosestMovables and GetClosestObstacle are this one's says so in its
    /// constructor: then a step on several threads may prepare its boids from the summaries
    /// the searches made beside them (PrepareFromNeighbourhood). A class derived further,
    /// which may search its own way, takes the ordinary path.
    void KeepsTheSearchesOf(const std::type_info& type) noexcept { m_searchesOf = &type; }

private:
    TRandom m_ownRandom;
    TRandom* m_random = &m_ownRandom;

    // A movable's position with its place in the list before the sort, for the sort.
    struct TPlace {
        double X;
        double Y;
        int Index;
    };
    struct TRange {
        int L;
        int R;
    };

    // The phases of a step, in the order RunStep runs them.
    void SortMovables();
    void PrepareAllMovables(TCanvas& canvas);
    void ProcessMessages();
    void MoveAll(TCanvas& canvas);
    void DrawAll(TCanvas& canvas);

    // The same phases on the worker pool.
    [[nodiscard]] bool UsesWorkers(int n) const noexcept {
        return m_pool && n >= MinimumParallelMovables && n >= 2;
    }
    void ReleasePool() noexcept;
    void MakePool(int threads);
    void SortOnWorkers(int n);
    // The searches of chunk and place of the sorted list that a preparation hands over.
    struct THandOver {
        const TSearchedChunk* Chunk = nullptr;
        int Place = -1;
    };
    // One movable's neighbours (handed over from `handOver` where it holds them), nearest
    // visible obstacle and PrepareToMove.
    void PrepareMovable(TMovable& m, TCanvas& canvas, THandOver handOver);
    void PrepareOnWorkers(TCanvas& canvas, int n);
    // Movable i's preparation from chunk's search and summary: the Speed and Heading sums and
    // PrepareFromNeighbourhood, or, where the movable has no shortcut, the neighbour list
    // and PrepareToMove. The neighbours' DistanceSquared is left to SetLastDistances.
    void PrepareFromChunk(TMovable& m, TCanvas& canvas, const TSearchedChunk& chunk, int i);
    [[nodiscard]] TObstacle* VisibleClosestObstacle(const TMovable& m);
    // Gives every movable a search of this step found the squared distance from the last one
    // that found it, as the hand-overs would have written it one by one; on the workers where
    // they are free.
    void SetLastDistances(bool onWorkers) noexcept;
    void SetLastDistances(int first, int last) noexcept;
    void MoveOnWorkers(TCanvas& canvas, int n);
    void DrawOnWorkers(TCanvas& canvas);
    // The sweep itself, on this thread, writing each neighbour's DistanceSquared.
    void SearchHere(const TMovable& Movable, TList<TMovable>& ClosestMovables);
    // Appends the leading pointer, with its DistanceSquared, when it is inside the square.
    void AddLeader(const TMovable& Movable, TList<TMovable>& ClosestMovables) const;
    // A search's neighbour at `place` of the sorted list, or the leading pointer.
    [[nodiscard]] TMovable* FoundMovable(int place) const noexcept;
    // The search key of GetClosestMovables, made and dropped for the numbers it draws.
    void MakeSearchKey();

    TList<TMovable> m_closest;                 // the neighbour list, reused from step to step
    std::vector<TPlace> m_places;              // scratch for the sort
    std::vector<TSortedPosition> m_positions;  // the sorted positions; valid while m_placesValid
    bool m_placesValid = false;                // true during the preparation, where nothing moves
    std::vector<std::unique_ptr<TMovable>> m_reorder;  // scratch for applying the sort

    std::unique_ptr<TWorkerPool> m_pool;  // none with one thread
    int m_automaticCores = 0;             // the most threads of the automatic count; 0: off
    int m_chunkSize = 1;                  // movables per task of the current phase
    std::vector<TRange> m_ranges;         // the parallel sort's ranges still to sort
    std::vector<TRange> m_split;          // the ranges after a round of partitions
    // The sort and the moves are cheap against the searches: they go to the workers only in
    // flocks this many times the minimum (2,048 and 1,024 boids with the default minimum);
    // below, the hand-over costs more than the workers save (measured with the benchmark).
    static constexpr int SortOnWorkersFactor = 16;
    static constexpr int MoveOnWorkersFactor = 8;
    // Drawing goes to the workers from this many times the minimum (1,024 boids with the
    // default): each band draws the whole flock clipped to its rows, so a thread's share
    // costs about a third of drawing the flock on one thread (a boid's line is a few pixels
    // and most of its cost is the call itself), which pays only once the flock is large.
    static constexpr int DrawOnWorkersFactor = 8;
    // Canvases of bands of rows of the drawing area, one per thread, for drawing on the
    // workers; made again when the canvas or the thread count changes.
    std::vector<TCanvas> m_bands;
    const TBitmap* m_bandsBitmap = nullptr;
    TSearchAhead m_searchAhead;       // the searches run ahead of the preparation
    THandOver m_handOver;             // what PrepareMovable hands to GetClosestMovables
    TCanvas* m_moveCanvas = nullptr;  // the canvas of the move on the workers
    const std::type_info* m_searchesOf = &typeid(TMovableEngine);  // see KeepsTheSearchesOf
    // During a preparation from summaries, of each place of the sorted list: the place of the
    // last movable whose handed-over search found it, -1 for none or where a search wrote its
    // DistanceSquared itself; -1 everywhere between steps.
    std::vector<int> m_lastFinder;
    bool m_deferDistances = false;
};

}  // namespace boids
