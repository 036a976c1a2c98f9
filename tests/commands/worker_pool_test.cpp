#include <commands/worker_pool.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace vellart {
namespace {

    // What std::latch does, on a mutex and a condition variable: libstdc++ 12's std::latch can sleep
    // through its wake-up on Windows (commands/worker_pool.h says why), and these tests run there too.
    // As with std::latch, the waiter may destroy it as soon as its wait returns: the count is lowered
    // and the waiters are woken under the lock. The tests still declare theirs before the pool, so that
    // the workers have ended before it goes.
    class CountDown
    {
    public:
        explicit CountDown(std::ptrdiff_t count)
            : m_count(count)
        {
        }

        void count_down()
        {
            std::scoped_lock lock(m_mutex);
            --m_count;
            m_reached_zero.notify_all();
        }

        void wait()
        {
            std::unique_lock lock(m_mutex);
            m_reached_zero.wait(lock, [this] { return m_count <= 0; });
        }

        void arrive_and_wait()
        {
            count_down();
            wait();
        }

    private:
        std::mutex m_mutex;
        std::condition_variable m_reached_zero;
        std::ptrdiff_t m_count;
    };

    TEST(WorkerPool, RunsEveryTaskOnItsWorkersAtOnce)
    {
        constexpr std::size_t WORKERS = 4;
        constexpr int TASKS = 1000;
        // Each task of the first batch waits for all the others: they finish only if every worker runs
        // one at the same time (a pool that ran fewer at once would never get past this).
        CountDown all_running(WORKERS);
        CountDown first_batch_done(WORKERS);
        std::atomic<int> ran = 0;
        CountDown all_done(TASKS);
        WorkerPool pool(WORKERS);
        for (std::size_t index = 0; index < WORKERS; ++index)
            pool.submit([&] {
                all_running.arrive_and_wait();
                first_batch_done.count_down();
            });
        first_batch_done.wait();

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
        CountDown release(1);
        CountDown started(1);
        WorkerPool pool(1);
        pool.submit([&] {
            started.count_down();
            release.wait();
        });
        pool.submit([] { });
        started.wait();
        EXPECT_EQ(pool.pending_count(), 2U);
        release.count_down();
    }

    // Each pool goes while its workers wait for work. When they waited with a stop token, this hung on
    // Windows within a few rounds: the stop request's wake-up could be lost (commands/worker_pool.h).
    TEST(WorkerPool, GoesPromptlyWhileItsWorkersWait)
    {
        for (int round = 0; round < 200; ++round) {
            CountDown ran(4);
            WorkerPool pool(2);
            for (int index = 0; index < 4; ++index)
                pool.submit([&] { ran.count_down(); });
            ran.wait();
        }
    }

    TEST(WorkerPool, RunsTheQueuedWorkBeforeItGoes)
    {
        std::atomic<int> ran = 0;
        {
            CountDown release(1);
            WorkerPool pool(1);
            pool.submit([&] {
                release.wait();
                ran.fetch_add(1);
            });
            for (int index = 0; index < 10; ++index)
                pool.submit([&] { ran.fetch_add(1); });
            release.count_down();
        }
        EXPECT_EQ(ran.load(), 11);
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
        std::vector<std::string> reported(cases.size());
        std::vector<std::unique_ptr<CountDown>> answered;
        for (std::size_t index = 0; index < cases.size(); ++index)
            answered.push_back(std::make_unique<CountDown>(1));
        CountDown ran(1);
        bool failure_reported = false;
        // One worker: the same thread must survive every case and still run the work after it.
        WorkerPool pool(1);
        for (std::size_t index = 0; index < cases.size(); ++index) {
            pool.submit(cases[index].task, [&, index](std::string const& message) {
                reported[index] = message;
                answered[index]->count_down();
            });
            answered[index]->wait();
            EXPECT_EQ(reported[index], cases[index].message);
        }
        // Without a failure handler the exception is only written out.
        pool.submit([] { throw std::bad_alloc(); });
        pool.submit([&] { ran.count_down(); }, [&](std::string const&) { failure_reported = true; });
        ran.wait();
        EXPECT_FALSE(failure_reported);
    }

    TEST(WorkerPool, AFailureHandlerThatThrowsDoesNotEndTheWorker)
    {
        CountDown ran(1);
        WorkerPool pool(1);
        pool.submit([] { throw std::runtime_error("first"); },
            [](std::string const&) { throw std::runtime_error("the handler failed too"); });
        pool.submit([&] { ran.count_down(); });
        ran.wait();
    }

} // namespace
} // namespace vellart
