#include "engine/searchahead.h"

#include <algorithm>
#include <bit>
#include <thread>

#include "agents/steering.h"
#include "engine/sweep.h"

namespace boids {

namespace {

// The states of a chunk of searches run ahead.
enum TChunkState : int { csFree, csClaimed, csDone, csFailed };

}  // namespace

void TSearchAhead::Open(TWorkerPool& pool, const TSortedPosition* positions, int n,
                        double sensorRange, const TSortedPosition* leader) {
    m_pool = &pool;
    const int threads = pool.ThreadCount();
    const int chunkSize = std::clamp(n / (threads * ChunksPerThread), SmallestChunk, LargestChunk);
    m_slots = SlotsPerThread * threads + ExtraSlots;
    m_chunkCount = (n + chunkSize - 1) / chunkSize;
    if (static_cast<int>(m_chunks.size()) < m_slots) {
        m_chunks.resize(static_cast<std::size_t>(m_slots));
        m_slotWriting = std::make_unique<std::atomic<bool>[]>(static_cast<std::size_t>(m_slots));
    }
    if (m_chunkStatesSize < m_chunkCount) {
        m_chunkStates = std::make_unique<TChunkProgress[]>(static_cast<std::size_t>(m_chunkCount));
        m_chunkStatesSize = m_chunkCount;
    }
    for (int c = 0; c < m_chunkCount; ++c) {
        m_chunkStates[static_cast<std::size_t>(c)].State.store(csFree, std::memory_order_relaxed);
        m_chunkStates[static_cast<std::size_t>(c)].Progress.store(0, std::memory_order_relaxed);
    }
    const std::size_t foundLimit = (ChunkBufferBytes - (sizeof(int) + sizeof(TSearchSummary)) *
                                                           static_cast<std::size_t>(chunkSize)) /
                                   sizeof(TFoundNeighbour);
    // Room for twice the most neighbours any chunk has had, a power of two, so that a steady
    // flock, whose chunks cover other boids from step to step, allocates nothing, and the room
    // grows a few times in a run, not with every new most.
    m_job = {positions,
             n,
             chunkSize,
             sensorRange,
             std::min(foundLimit, std::bit_ceil(m_foundHighWater * 2)),
             foundLimit,
             leader != nullptr,
             leader != nullptr ? *leader : TSortedPosition{0.0, 0.0}};
    m_consumedChunks.store(0, std::memory_order_relaxed);
    pool.Open(
        m_chunkCount,
        [](void* context, int c) {
            (void)static_cast<TSearchAhead*>(context)->SearchTask(c, true);
        },
        this);
    if (m_hold.load(std::memory_order_relaxed)) {
        const int workers = threads - 1;
        const int held = std::min(m_chunkCount, workers);
        while (m_held.load() < held) {
            std::this_thread::yield();
        }
    }
}

void TSearchAhead::Close() noexcept {
    if (m_pool != nullptr) {
        m_pool->Close();
    }
}

void TSearchAhead::Done(int c, const TSearchedChunk* taken) noexcept {
    // Only a chunk handed over is read: a late worker may still write the buffer of another.
    if (taken != nullptr) {
        m_foundHighWater = std::max(m_foundHighWater, taken->Found.size());
    }
    m_consumedChunks.store(c + 1, std::memory_order_release);
}

void TSearchAhead::HoldWorkers(bool hold, const std::atomic<bool>* until) noexcept {
    m_holdUntil.store(until);
    m_hold.store(hold, std::memory_order_relaxed);
}

void TSearchAhead::Hold() const noexcept {
    if (!m_hold.load(std::memory_order_relaxed)) {
        return;
    }
    m_held.fetch_add(1);
    const std::atomic<bool>* until = m_holdUntil.load();
    while (!m_pool->JobClosed() || (until != nullptr && !until->load())) {
        std::this_thread::yield();
    }
    m_held.fetch_sub(1);
}

std::size_t TSearchAhead::BufferBytes() const noexcept {
    std::size_t bytes = 0;
    for (const TSearchedChunk& chunk : m_chunks) {
        bytes += chunk.Found.capacity() * sizeof(TFoundNeighbour) +
                 chunk.Ends.capacity() * sizeof(int) +
                 chunk.Summaries.capacity() * sizeof(TSearchSummary);
    }
    return bytes;
}

void TSearchAhead::Search(int c, TSearchedChunk& chunk, std::atomic<int>& progress,
                          bool worker) const {
    // Only the job's copy: this may run on after the step has gone on to the handlers.
    const TSearchJob& job = m_job;
    const int n = job.Count;
    const int first = c * job.ChunkSize;
    const int last = std::min(n, first + job.ChunkSize);
    const sweep::TPackedPositions<TSortedPosition> positions{job.Positions};
    chunk.First = first;
    chunk.Found.clear();
    if (chunk.Found.capacity() < job.FoundReserve) {
        chunk.Found.reserve(job.FoundReserve);
    }
    chunk.Ends.clear();
    chunk.Ends.reserve(static_cast<std::size_t>(job.ChunkSize));
    chunk.Summaries.clear();
    chunk.Summaries.reserve(static_cast<std::size_t>(job.ChunkSize));
    bool held = !worker;
    for (int i = first; i < last; ++i) {
        const double mx = job.Positions[i].X;
        const double my = job.Positions[i].Y;
        const std::size_t begin = chunk.Found.size();
        bool fits = true;
        // What TBoid::PrepareToMove sums and picks from the positions, in the same order.
        double sumX = 0;
        double sumY = 0;
        TSearchSummary summary;
        const auto found = [&](int j, double x, double y) {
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
            const double d2 = sweep::SquaredDistance(x, y, mx, my);
            const bool firstFound = chunk.Found.size() == begin;
            chunk.Found.push_back({j, d2});
            sumX = sumX + x;
            sumY = sumY + y;
            if (firstFound || d2 < summary.ClosestDistanceSquared) {
                summary.Closest = j;
                summary.ClosestDistanceSquared = d2;
            }
            return true;
        };
        sweep::Sweep(positions, n, mx, my, job.SensorRange,
                     [&](int j, double x, double y) { return j == i || found(j, x, y); });
        if (fits && job.HasLeader &&
            sweep::LeaderInSquare(job.Leader.X, job.Leader.Y, mx, my, job.SensorRange)) {
            (void)found(LeaderPlace, job.Leader.X, job.Leader.Y);
        }
        if (!fits) {
            chunk.Found.resize(begin);
            break;
        }
        const int count = static_cast<int>(chunk.Found.size() - begin);
        if (count > 0) {
            const TSortedPosition& closest =
                summary.Closest == LeaderPlace ? job.Leader : job.Positions[summary.Closest];
            summary.Positions = NeighbourPositions(mx, my, count, sumX, sumY, closest.X, closest.Y);
        }
        chunk.Summaries.push_back(summary);
        chunk.Ends.push_back(static_cast<int>(chunk.Found.size()));
        progress.store(i - first + 1, std::memory_order_relaxed);
        if (!held) {
            // For tests: a worker the machine stops here holds what it read of the job.
            Hold();
            held = true;
        }
    }
    if (!held) {
        Hold();
    }
}

bool TSearchAhead::SearchTask(int c, bool wait) noexcept {
    // The buffer of this chunk is the one of chunk c - Slots(), which must have been handed
    // over first, and which a late worker may still be writing.
    std::atomic<bool>& writing = m_slotWriting[static_cast<std::size_t>(c % m_slots)];
    for (;;) {
        bool idle = false;
        if (m_consumedChunks.load(std::memory_order_acquire) > c - m_slots &&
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
        Search(c, m_chunks[static_cast<std::size_t>(c % m_slots)],
               m_chunkStates[static_cast<std::size_t>(c)].Progress, wait);
        writing.store(false, std::memory_order_release);
        state.store(csDone, std::memory_order_release);
    } catch (...) {
        // Out of memory: the stepping thread searches this chunk itself, as it goes.
        writing.store(false, std::memory_order_release);
        state.store(csFailed, std::memory_order_release);
    }
    return true;
}

const TSearchedChunk* TSearchAhead::Take(int c) {
    std::atomic<int>& state = m_chunkStates[static_cast<std::size_t>(c)].State;
    const std::atomic<int>& progress = m_chunkStates[static_cast<std::size_t>(c)].Progress;
    int lastProgress = -1;
    auto lastChange = std::chrono::steady_clock::time_point{};
    for (;;) {
        int seen = state.load(std::memory_order_acquire);
        if (seen == csDone) {
            return &m_chunks[static_cast<std::size_t>(c % m_slots)];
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
                    if (later < c + m_slots) {
                        (void)SearchTask(later, false);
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

}  // namespace boids
