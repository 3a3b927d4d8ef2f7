#include "platform/workerpool.h"

#include <system_error>

namespace boids {

// How the job's fields stay safe without a lock: Publish writes them only after it has closed
// the previous job (the claim counter at Closed) and seen no worker inside a task loop. A
// worker first enters (m_inside + 1), then claims; every one of these operations is
// sequentially consistent, so a worker that entered after Publish looked either finds the
// counter closed and leaves without reading the fields, or claims from the new job, whose
// fields the counter's release then makes visible.

TWorkerPool::TWorkerPool(int threadCount) {
    const int workers = threadCount > 1 ? threadCount - 1 : 0;
    m_workers.reserve(static_cast<std::size_t>(workers));
    try {
        for (int i = 0; i < workers; ++i) {
            try {
                m_workers.emplace_back([this] { WorkerLoop(); });
            } catch (const std::system_error&) {
                // The system has no thread (or no stack) to spare, e.g. under a limit on the
                // address space: go on with the workers already started. Every thread count
                // gives the same flock, only later.
                break;
            }
        }
    } catch (...) {
        m_stop.store(true);
        m_job.fetch_add(1);
        m_job.notify_all();
        for (std::thread& worker : m_workers) {
            worker.join();
        }
        throw;
    }
}

TWorkerPool::~TWorkerPool() {
    Close();
    WaitForWorkers();
    m_stop.store(true);
    m_job.fetch_add(1);
    m_job.notify_all();
    for (std::thread& worker : m_workers) {
        worker.join();
    }
}

void TWorkerPool::WorkerLoop() {
    std::uint32_t seen = 0;
    for (;;) {
        std::uint32_t job = m_job.load();
        if (job == seen) {
            const auto until = std::chrono::steady_clock::now() + SpinTime;
            while (job == seen && std::chrono::steady_clock::now() < until) {
                std::this_thread::yield();
                job = m_job.load();
            }
        }
        if (job == seen) {
            m_sleepers.fetch_add(1);
            m_job.wait(seen);
            m_sleepers.fetch_sub(1);
            continue;
        }
        if (m_stop.load()) {
            return;
        }
        seen = job;
        RunClaimedTasks();
    }
}

void TWorkerPool::RunClaimedTasks() {
    m_inside.fetch_add(1);
    for (;;) {
        const int i = m_next.fetch_add(1);
        if (i >= Closed || i >= m_count) {
            break;
        }
        try {
            m_task(m_context, i);
        } catch (...) {
            KeepException();
        }
        m_finished.fetch_add(1, std::memory_order_release);
    }
    m_inside.fetch_sub(1, std::memory_order_release);
}

void TWorkerPool::KeepException() noexcept {
    if (!m_failed.exchange(true)) {
        m_exception = std::current_exception();
    }
}

void TWorkerPool::Publish(int count, TTask task, void* context) {
    Close();
    WaitForWorkers();
    m_task = task;
    m_context = context;
    m_count = count;
    m_exception = nullptr;
    m_failed.store(false, std::memory_order_relaxed);
    m_finished.store(0, std::memory_order_relaxed);
    m_next.store(0);
    m_job.fetch_add(1);
    if (m_sleepers.load() > 0) {
        m_job.notify_all();
    }
}

void TWorkerPool::Open(int count, TTask task, void* context) {
    Publish(count, task, context);
}

int TWorkerPool::Claim() noexcept {
    const int i = m_next.fetch_add(1);
    return i < m_count ? i : -1;
}

void TWorkerPool::Close() noexcept {
    m_next.store(Closed);
}

void TWorkerPool::WaitForWorkers() const noexcept {
    while (m_inside.load() != 0) {
        std::this_thread::yield();
    }
}

void TWorkerPool::Run(int count, TTask task, void* context) {
    Publish(count, task, context);
    for (int i = Claim(); i >= 0; i = Claim()) {
        try {
            task(context, i);
        } catch (...) {
            KeepException();
        }
        m_finished.fetch_add(1, std::memory_order_release);
    }
    Close();
    // The step waits for this thread: spin a while before giving its core away.
    for (int spins = 0; m_finished.load(std::memory_order_acquire) != count; ++spins) {
        if (spins > FinishSpins) {
            std::this_thread::yield();
        }
    }
    if (m_failed.load(std::memory_order_acquire)) {
        std::exception_ptr failure = m_exception;
        m_exception = nullptr;
        m_failed.store(false, std::memory_order_relaxed);
        std::rethrow_exception(failure);
    }
}

}  // namespace boids
