// A small pool of worker threads for the commands that must not run on the main thread. Work runs to
// its end on the worker that took it; the pool never interrupts it. An exception that escapes a task
// ends that task only: the worker lives on, and the task's failure handler hears what happened.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vellart {

class WorkerPool
{
public:
    // Called on the worker, with a message for the user, when the task ended by an exception.
    using FailureHandler = std::function<void(std::string const& message)>;

    explicit WorkerPool(std::size_t size);
    // Waits for the work queued and running to end (nothing may be submitted meanwhile), then for the
    // workers.
    ~WorkerPool();
    WorkerPool(WorkerPool const&) = delete;
    WorkerPool& operator=(WorkerPool const&) = delete;

    // Any thread. Never blocks for longer than it takes to queue the task. Without a failure handler an
    // escaped exception is written to standard error.
    void submit(std::function<void()> task, FailureHandler on_failure = {});

    // Tasks queued or running.
    std::size_t pending_count() const;

private:
    struct Job
    {
        std::function<void()> task;
        FailureHandler on_failure;
    };

    void work();
    void stop_workers();

    // The workers wait on a plain condition variable for a flag under the mutex, never on a stop token.
    // libstdc++ 12 has no futex-like wait for Windows, and its stand-in can miss a wake-up and sleep for
    // ever (the waiter reads the value before it takes the wait table's lock; the notifier signals
    // without taking it). That hangs every std::atomic wait there, std::latch and the semaphores, and a
    // condition_variable_any wait with a stop token: its stop_callback's removal waits on such a
    // semaphore when the stop request is running the callback.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_queue;
    std::size_t m_running = 0;
    bool m_stopping = false;
    // Last member: its threads are joined before the queue they read goes away.
    std::vector<std::jthread> m_threads;
};

// The message for the exception being handled (call only inside a catch block).
std::string describe_escaped_exception();

} // namespace vellart
