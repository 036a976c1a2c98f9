#include <commands/worker_pool.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace vellart {
namespace {

    TEST(WorkerPool, RunsEveryTaskOnItsWorkersAtOnce)
    {
        constexpr std::size_t WORKERS = 4;
        WorkerPool pool(WORKERS);
        // Each task of the first batch waits for all the others: they finish only if every worker runs
        // one at the same time (a pool that ran fewer at once would never get past this).
        std::latch all_running(WORKERS);
        std::latch first_batch_done(WORKERS);
        for (std::size_t index = 0; index < WORKERS; ++index)
            pool.submit([&] {
                all_running.arrive_and_wait();
                first_batch_done.count_down();
            });
        first_batch_done.wait();

        constexpr int TASKS = 1000;
        std::atomic<int> ran = 0;
        std::latch all_done(TASKS);
        for (int index = 0; index < TASKS; ++index)
            pool.submit([&] {
                ran.fetch_add(1);
                all_done.count_down();
            });
        all_done.wait();
        EXPECT_EQ(ran.load(), TASKS);
    }

    TEST(WorkerPool, CountsTasksUntilTheyHaveRun)
    {
        WorkerPool pool(1);
        std::latch release(1);
        std::latch started(1);
        pool.submit([&] {
            started.count_down();
            release.wait();
        });
        pool.submit([] { });
        started.wait();
        EXPECT_EQ(pool.pending_count(), 2U);
        release.count_down();
    }

    // Before the pool caught them, any of these ended the whole process through std::terminate.
    TEST(WorkerPool, AnExceptionEndsOnlyItsTaskAndReachesItsFailureHandler)
    {
        struct Case
        {
            std::function<void()> task;
            std::string message;
        };
        std::vector<Case> const cases {
            { [] { throw std::bad_alloc(); }, "There was not enough memory to finish the command." },
            { [] { throw std::runtime_error("disk on fire"); },
                "The command stopped on an unexpected error: disk on fire" },
            { [] { throw 7; }, "The command stopped on an unexpected error." },
        };
        // One worker: the same thread must survive every case and still run the work after it.
        WorkerPool pool(1);
        for (auto const& [task, expected] : cases) {
            std::string reported;
            std::latch answered(1);
            pool.submit(task, [&](std::string const& message) {
                reported = message;
                answered.count_down();
            });
            answered.wait();
            EXPECT_EQ(reported, expected);
        }
        // Without a failure handler the exception is only written out.
        pool.submit([] { throw std::bad_alloc(); });
        std::latch ran(1);
        bool failure_reported = false;
        pool.submit([&] { ran.count_down(); }, [&](std::string const&) { failure_reported = true; });
        ran.wait();
        EXPECT_FALSE(failure_reported);
    }

    TEST(WorkerPool, AFailureHandlerThatThrowsDoesNotEndTheWorker)
    {
        WorkerPool pool(1);
        pool.submit([] { throw std::runtime_error("first"); },
            [](std::string const&) { throw std::runtime_error("the handler failed too"); });
        std::latch ran(1);
        pool.submit([&] { ran.count_down(); });
        ran.wait();
    }

} // namespace
} // namespace vellart
