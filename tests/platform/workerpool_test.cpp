/*
 * Runs numbered tasks on a TWorkerPool and counts how often each one ran. CountTask tallies into a
 * TCounts owned by the test, so a skipped or repeated index shows as a count other than 1. Two
 * tests use Run, which returns once the job is done; the third drives the steps itself, in the
 * order Open, Claim until the index is negative, Close, WaitForWorkers, and only then reads the
 * counts.
 */
#include "platform/workerpool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace boids {
namespace {

struct TCounts {
    std::vector<std::atomic<int>> Runs;
    std::atomic<int> OtherThreads{0};
    // Taken on the constructing thread, so a TCounts must be built by the thread that calls the
    // pool.
    std::thread::id Caller = std::this_thread::get_id();
    // The counters are created at full size because atomics can be neither copied nor moved, so
    // the vector could not grow.
    explicit TCounts(int n) : Runs(static_cast<std::size_t>(n)) {}
};

void CountTask(void* context, int i) {
    auto& counts = *static_cast<TCounts*>(context);
    counts.Runs[static_cast<std::size_t>(i)].fetch_add(1);
    if (std::this_thread::get_id() != counts.Caller) {
        counts.OtherThreads.fetch_add(1);
    }
}

TEST(WorkerPoolTest, RunDoesEveryTaskExactlyOnceJobAfterJob) {
    for (const int threads : {1, 2, 5}) {
        SCOPED_TRACE(threads);
        TWorkerPool pool(threads);
        EXPECT_EQ(pool.ThreadCount(), threads);
        for (const int count : {0, 1, 3, 1000}) {
            for (int job = 0; job < 50; ++job) {
                TCounts counts(count);
                pool.Run(count, CountTask, &counts);
                for (int i = 0; i < count; ++i) {
                    ASSERT_EQ(counts.Runs[static_cast<std::size_t>(i)].load(), 1) << i;
                }
                // The thread count includes the caller, so a pool of one has no other thread to
                // run a task.
                if (threads == 1) {
                    ASSERT_EQ(counts.OtherThreads.load(), 0);
                }
            }
        }
    }
}

TEST(WorkerPoolTest, AFailedTaskIsRethrownAfterEveryOtherTaskHasRun) {
    TWorkerPool pool(4);
    struct TContext {
        std::vector<std::atomic<int>> Runs = std::vector<std::atomic<int>>(200);
    } context;
    const auto failing = [](void* c, int i) {
        // Counts before throwing, so the failing tasks 7, 57, 107 and 157 also end at 1.
        static_cast<TContext*>(c)->Runs[static_cast<std::size_t>(i)].fetch_add(1);
        if (i % 50 == 7) {
            throw std::runtime_error("task failed");
        }
    };
    EXPECT_THROW(pool.Run(200, failing, &context), std::runtime_error);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(context.Runs[static_cast<std::size_t>(i)].load(), 1) << i;
    }
    // The pool is usable afterwards, and the failure is not reported again.
    TCounts counts(100);
    EXPECT_NO_THROW(pool.Run(100, CountTask, &counts));
    EXPECT_EQ(counts.Runs[99].load(), 1);
}

TEST(WorkerPoolTest, AnOpenJobNeverMakesTheCallerWaitForAHeldWorker) {
    // Three threads are the caller plus two workers, so the caller must get at least 62 of the 64
    // tasks.
    TWorkerPool pool(3);
    struct THeld : TCounts {
        using TCounts::TCounts;
        TWorkerPool* Pool = nullptr;
    };
    // Only workers run this: each holds what it claimed until the close, as a worker that the
    // system stopped would.
    const auto heldTask = [](void* context, int i) {
        while (!static_cast<THeld*>(context)->Pool->JobClosed()) {
            std::this_thread::yield();
        }
        CountTask(context, i);
    };
    for (int job = 0; job < 20; ++job) {
        THeld counts(64);
        counts.Pool = &pool;
        pool.Open(64, heldTask, &counts);
        // Workers hold what they claim until the close; the caller gets every other task.
        int claimed = 0;
        for (int i = pool.Claim(); i >= 0; i = pool.Claim()) {
            CountTask(&counts, i);
            ++claimed;
        }
        EXPECT_EQ(pool.Claim(), -1);
        // Must come before WaitForWorkers: held tasks spin until JobClosed is true, so waiting
        // first could last forever.
        pool.Close();
        pool.WaitForWorkers();
        EXPECT_TRUE(pool.Idle());
        int total = 0;
        for (int i = 0; i < 64; ++i) {
            ASSERT_EQ(counts.Runs[static_cast<std::size_t>(i)].load(), 1) << i;
            ++total;
        }
        EXPECT_GE(claimed, 64 - 2);  // at most one held task per worker
        EXPECT_EQ(total, 64);
    }
}

}  // namespace
}  // namespace boids
