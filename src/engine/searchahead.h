#pragma once

// The neighbour searches of a step, run ahead of the preparation on the worker pool.
//
// The protocol, once:
//
// - The job. The stepping thread opens one pool job of ChunkCount() tasks; task c searches
//   the movables c * ChunkSize() ... of the sorted list (a chunk). The job reads only its
//   TSearchJob, copied when it opens, and the sorted positions, which change only in the
//   next step's sort, once no worker is inside a task: never the movable list, a movable or
//   a setting, which the window's handlers change while a late worker may still search.
//   Neighbours are recorded by their place in the sorted list; the hand-over maps them back.
// - The states. Each chunk is free, claimed, done or failed, and counts its searches made
//   (its progress). A worker claims a free chunk (free -> claimed), searches it into a buffer
//   and marks it done; a worker that ran out of memory marks it failed. The stepping thread
//   takes the chunks in order (Take): a done chunk is handed to the preparation; a free one
//   it claims itself and searches as it prepares; a claimed one it waits for while the
//   worker makes progress, but a worker whose progress stands still for LateWorkerTime is
//   late, and the stepping thread searches that chunk itself (the late worker's buffer is
//   never read). With at most MostThreadsHelping threads it also searches later free chunks
//   into their buffers while it waits.
// - The ring of buffers. Chunk c is searched into buffer c % Slots(). The buffer is taken
//   only once the preparation is done with chunk c - Slots() (Done) and no late worker still
//   writes it (each buffer has a writing flag), so the searches run at most Slots() chunks
//   ahead and the buffers hold a few chunks' neighbours, never the whole step's.
// - The summaries. Beside each search the worker works out what the boid's steering takes
//   from the positions alone (TSearchSummary), with the same operations in the same order
//   as TBoid::PrepareToMove, so that the stepping thread keeps only what depends on the
//   moves prepared before.
// - The leader. When the pointer leads the flock, the job copies its position too, and each
//   search that has it inside its square finds it after the movables, as LeaderPlace (it
//   stands in no list); the summaries count it as the boid's own sums and picks do.
// - The budget. A buffer holds at most ChunkBufferBytes. A chunk whose neighbours do not fit
//   ends before the movable that overflows it; the stepping thread searches the rest itself.
// - The close. Close ends the job: no task is handed out after it, and a held-up worker that
//   has a chunk finishes it on the job's copy. The next step's Open waits for it.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "agents/movable.h"
#include "platform/workerpool.h"

namespace boids {

/// A movable's position in the sorted list, 16 bytes: one cache line holds four.
struct TSortedPosition {
    double X;
    double Y;
};

/// The place a search gives the leading pointer, which stands in no list.
inline constexpr int LeaderPlace = -2;

/// One neighbour a search found: its place in the sorted list (LeaderPlace for the leading
/// pointer) and its squared distance.
struct TFoundNeighbour {
    int Index;
    double DistanceSquared;
};

/// What depends on the positions alone in what a boid's steering takes from one movable's
/// neighbours (TNeighbourhood), worked out beside its search: the closest neighbour's place in
/// the sorted list (-1 without neighbours, LeaderPlace for the leading pointer) and squared
/// distance, and the centre and the
/// directions.
struct TSearchSummary {
    int Closest = -1;
    double ClosestDistanceSquared = 0.0;
    TNeighbourPositions Positions;
};

/// The searches of the movables First, First + 1, ... of the sorted list, handed to the
/// preparation: Holds(i) tells whether movable i's neighbours are in it (a chunk that did not
/// fit its buffer holds fewer than its size), Begin(i) and End(i) where they lie.
class TSearchedChunk {
public:
    [[nodiscard]] bool Holds(int i) const noexcept {
        return i >= First && i - First < static_cast<int>(Ends.size());
    }
    [[nodiscard]] const TFoundNeighbour* Begin(int i) const noexcept {
        const int k = i - First;
        return Found.data() + (k == 0 ? 0 : Ends[static_cast<std::size_t>(k - 1)]);
    }
    [[nodiscard]] const TFoundNeighbour* End(int i) const noexcept {
        return Found.data() + Ends[static_cast<std::size_t>(i - First)];
    }
    [[nodiscard]] const TSearchSummary& Summary(int i) const noexcept {
        return Summaries[static_cast<std::size_t>(i - First)];
    }

private:
    friend class TSearchAhead;
    int First = 0;
    std::vector<TFoundNeighbour> Found;
    std::vector<int> Ends;  // Ends[k]: where the neighbours of movable First + k end
    std::vector<TSearchSummary> Summaries;  // Summaries[k]: of movable First + k
};

/// The searches run ahead of one step's preparation, on a worker pool (protocol above).
/// Kept from step to step, so that a steady flock allocates nothing.
class TSearchAhead {
public:
    /// The most bytes the buffers hold, per thread of the step: 2 x threads + 2 buffers of
    /// ChunkBufferBytes, however dense the flock (one boid of 100,000 on one spot alone has
    /// 1.6 MB of neighbours).
    static constexpr std::size_t BufferBytesPerThread = std::size_t{2} << 20;

    /// Opens the searches of the n sorted positions with the given sensor range on `pool`
    /// (ThreadCount() > 1), which must have no job open. `positions` must stay unchanged
    /// until every worker has left the job.
    /// `leader`: the leading pointer's position, or none.
    void Open(TWorkerPool& pool, const TSortedPosition* positions, int n, double sensorRange,
              const TSortedPosition* leader = nullptr);
    [[nodiscard]] int ChunkCount() const noexcept { return m_chunkCount; }
    [[nodiscard]] int ChunkSize() const noexcept { return m_job.ChunkSize; }
    /// Chunk c for the preparation, in increasing c: its searches, or none when the stepping
    /// thread must search its movables itself.
    [[nodiscard]] const TSearchedChunk* Take(int c);
    /// The preparation is done with chunk c, which Take gave as `taken`; its buffer may be
    /// used again.
    void Done(int c, const TSearchedChunk* taken) noexcept;
    /// Ends the job; late workers may still finish their chunks on the job's copy.
    void Close() noexcept;

    /// The bytes the buffers hold (their capacity). Only while no worker is inside a task.
    [[nodiscard]] std::size_t BufferBytes() const noexcept;
    /// How many chunks the stepping thread searched itself because their worker was late.
    [[nodiscard]] std::int64_t LateChunks() const noexcept { return m_lateChunks; }
    /// For tests: a worker that has made the first search of its chunk waits there until the
    /// job is closed (and, with `until`, until *until is true), as a worker that the system
    /// stopped there would; Open returns only once every worker (or one per chunk) is held.
    void HoldWorkers(bool hold, const std::atomic<bool>* until = nullptr) noexcept;

private:
    // What the searches read, copied when their job opens (see the protocol).
    struct TSearchJob {
        const TSortedPosition* Positions = nullptr;
        int Count = 0;
        int ChunkSize = 1;
        double SensorRange = 0;
        std::size_t FoundReserve = 0;  // room each chunk gets at first
        std::size_t FoundLimit = 0;    // the most neighbours a chunk's buffer holds
        bool HasLeader = false;        // the pointer leads, at Leader
        TSortedPosition Leader{0.0, 0.0};
    };
    // Of each chunk: its state (free, claimed, done, failed) and how many of its searches
    // are made, each on a cache line of its own.
    struct alignas(64) TChunkProgress {
        std::atomic<int> State{0};
        std::atomic<int> Progress{0};
    };

    // Movables per chunk: about ChunksPerThread chunks for every thread, so that a thread the
    // machine holds up is made up for by the others, between SmallestChunk (below, the
    // hand-over of a chunk counts against its searches, a few microseconds each) and
    // LargestChunk (above, the stepping thread waits long for the first chunk).
    static constexpr int ChunksPerThread = 8;
    static constexpr int SmallestChunk = 8;
    static constexpr int LargestChunk = 64;
    // A worker whose searches make no progress for this long is late: the stepping thread
    // makes its chunk itself. One search takes microseconds even in the largest flocks (about
    // 10 us at 100,000 boids).
    static constexpr std::chrono::microseconds LateWorkerTime{50};
    // Up to this many threads the stepping thread searches too: a search takes about four
    // times as long as the hand-over and preparation of its result (measured at 2,500 boids),
    // so up to three workers cannot keep the stepping thread busy.
    static constexpr int MostThreadsHelping = 4;
    // Buffers in the ring per thread, and two more: the workers run at most that many chunks
    // ahead of the preparation, enough that none waits for a buffer while the stepping thread
    // hands over a chunk.
    static constexpr int SlotsPerThread = 2;
    static constexpr int ExtraSlots = 2;
    // A chunk's buffer holds at most this many bytes of neighbours and ends: with the slots
    // above, at most BufferBytesPerThread per thread ((2 x threads + 2) / 4 buffers of 2 MiB
    // is at most threads from two threads on). Half a MiB holds 32,768 neighbours: a clump of
    // a few thousand boids still fits several to a chunk.
    static constexpr std::size_t ChunkBufferBytes = BufferBytesPerThread / 4;

    [[nodiscard]] int Slots() const noexcept { return m_slots; }
    // Searches chunk c into its buffer unless someone has taken it; with `wait` (a worker),
    // waits for the buffer. Whether it searched.
    bool SearchTask(int c, bool wait) noexcept;
    void Search(int c, TSearchedChunk& chunk, std::atomic<int>& progress, bool worker) const;
    void Hold() const noexcept;

    TWorkerPool* m_pool = nullptr;
    TSearchJob m_job;  // written only while no worker is inside a task
    int m_chunkCount = 0;
    int m_slots = 1;
    std::vector<TSearchedChunk> m_chunks;                // the ring, m_slots buffers
    std::unique_ptr<std::atomic<bool>[]> m_slotWriting;  // a worker writes the buffer
    std::atomic<int> m_consumedChunks{0};                // chunks the preparation has finished with
    std::unique_ptr<TChunkProgress[]> m_chunkStates;
    int m_chunkStatesSize = 0;
    std::size_t m_foundHighWater = 0;  // the most neighbours of one chunk so far
    std::int64_t m_lateChunks = 0;
    std::atomic<bool> m_hold{false};
    std::atomic<const std::atomic<bool>*> m_holdUntil{nullptr};
    mutable std::atomic<int> m_held{0};  // workers waiting in Hold
};

}  // namespace boids
