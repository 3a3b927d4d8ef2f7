#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <thread>
#include <vector>

namespace boids {

/// A fixed set of worker threads that take part in jobs of numbered tasks, for the engine's
/// step. The thread that opens a job (the stepping thread) takes part in it as well.
///
/// - A job is a task function, a context and a count. Tasks are claimed in increasing order
///   with one atomic counter, by the workers and by the stepping thread alike; each task is
///   claimed exactly once.
/// - Nothing on the path of a job allocates or locks: a job is handed over through atomics.
/// - A worker that runs out of tasks watches for the next job for at most SpinTime (the
///   steps of an unpaced run follow each other closely), then sleeps on an atomic wait, so
///   an idle or paced program burns no cores.
/// - The stepping thread never waits for a worker to wake up: it claims what is left itself.
///   Run waits only for tasks a worker has already claimed; a job driven through Open, Claim
///   and Close waits for nothing, and a later Open first waits until no worker is still
///   inside a task of an earlier job (so that the job's data may be reused).
class TWorkerPool {
public:
    using TTask = void (*)(void* context, int index);

    /// `threadCount` threads in all, the caller's included: starts threadCount - 1 workers.
    explicit TWorkerPool(int threadCount);
    ~TWorkerPool();

    TWorkerPool(const TWorkerPool&) = delete;
    TWorkerPool& operator=(const TWorkerPool&) = delete;

    [[nodiscard]] int ThreadCount() const noexcept {
        return static_cast<int>(m_workers.size()) + 1;
    }

    /// Runs task(context, i) for every i from 0 to count - 1, on the workers and the calling
    /// thread, and returns when all have finished. The first exception a task threw (on any
    /// thread) is rethrown here once every task has finished.
    void Run(int count, TTask task, void* context);

    /// Opens a job for the workers without waiting for it: the caller takes part through
    /// Claim and must Close the job before opening the next. Tasks of such a job must not
    /// throw (a task that does has its exception dropped).
    void Open(int count, TTask task, void* context);
    /// The next unclaimed task of the open job, or -1 when every task is claimed.
    [[nodiscard]] int Claim() noexcept;
    /// No task of the open job is handed out after this; tasks already claimed run on.
    void Close() noexcept;
    /// Whether the job has been closed; for tasks that wait on the caller.
    [[nodiscard]] bool JobClosed() const noexcept { return m_next.load() >= Closed; }
    /// Waits until no worker is inside a task, so that data the tasks used may change.
    void WaitForWorkers() const noexcept;
    /// Whether no worker is inside a task (one held up in a job already closed may be).
    [[nodiscard]] bool Idle() const noexcept { return m_inside.load() == 0; }

private:
    // The claim counter starts at Closed when a job is closed: far above any count, so that a
    // claim after the close fails without reading the job's fields.
    static constexpr int Closed = 1 << 30;
    // How long an idle worker watches for the next job before it sleeps: longer than the
    // gap between two jobs of a step, short against a frame of a paced window.
    static constexpr std::chrono::microseconds SpinTime{100};
    // How often Run checks for the workers' last tasks before it yields its core between
    // checks: a few microseconds of spinning (a check is a load of one cache line), about the
    // time a worker's last task of a chunk of moves or of the sort still takes.
    static constexpr int FinishSpins = 2000;

    void WorkerLoop();
    void Publish(int count, TTask task, void* context);
    void RunClaimedTasks();
    void KeepException() noexcept;

    std::vector<std::thread> m_workers;
    // The job: written only while no worker is inside one (m_inside is 0), read by workers
    // after a claim succeeded.
    TTask m_task = nullptr;
    void* m_context = nullptr;
    int m_count = 0;
    std::atomic<int> m_next{Closed};      // the next task to hand out
    std::atomic<int> m_finished{0};       // tasks of the job that have finished
    std::atomic<int> m_inside{0};         // workers inside the job's task loop
    std::atomic<std::uint32_t> m_job{0};  // changes with every job; workers wait on it
    std::atomic<int> m_sleepers{0};       // workers in an atomic wait
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_failed{false};  // an exception is kept in m_exception
    std::exception_ptr m_exception;
};

}  // namespace boids
