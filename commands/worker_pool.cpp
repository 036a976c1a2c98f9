#include <commands/worker_pool.h>

#include <cstdio>
#include <exception>
#include <new>

namespace vellart {

namespace {

    constexpr char const* OUT_OF_MEMORY_MESSAGE = "There was not enough memory to finish the command.";
    constexpr char const* UNEXPECTED_MESSAGE = "The command stopped on an unexpected error";

    // Inside a catch block: tells the task's failure handler (or standard error) what escaped the task.
    // Nothing leaves this function, not even a failure to build the message.
    void report_escaped_exception(WorkerPool::FailureHandler const& on_failure) noexcept
    {
        try {
            auto const message = describe_escaped_exception();
            if (on_failure)
                on_failure(message);
            else
                std::fprintf(stderr, "vellart: a background task ended early: %s\n", message.c_str());
        } catch (...) {
            std::fputs("vellart: a background task ended early\n", stderr);
        }
    }

} // namespace

std::string describe_escaped_exception()
{
    try {
        throw;
    } catch (std::bad_alloc const&) {
        return OUT_OF_MEMORY_MESSAGE;
    } catch (std::exception const& error) {
        return std::string(UNEXPECTED_MESSAGE) + ": " + error.what();
    } catch (...) {
        return std::string(UNEXPECTED_MESSAGE) + ".";
    }
}

WorkerPool::WorkerPool(std::size_t size)
{
    m_threads.reserve(size);
    try {
        for (std::size_t index = 0; index < size; ++index)
            m_threads.emplace_back([this] { work(); });
    } catch (...) {
        // The workers already started would wait for ever: the threads' destructors join them.
        stop_workers();
        throw;
    }
}

WorkerPool::~WorkerPool()
{
    stop_workers();
    m_threads.clear();
}

void WorkerPool::stop_workers()
{
    {
        std::scoped_lock lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
}

void WorkerPool::submit(std::function<void()> task, FailureHandler on_failure)
{
    {
        std::scoped_lock lock(m_mutex);
        m_queue.push_back({ std::move(task), std::move(on_failure) });
    }
    m_wake.notify_one();
}

std::size_t WorkerPool::pending_count() const
{
    std::scoped_lock lock(m_mutex);
    return m_queue.size() + m_running;
}

void WorkerPool::work()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty())
            return;
        auto job = std::move(m_queue.front());
        m_queue.pop_front();
        ++m_running;
        lock.unlock();
        // An exception escaping a thread's function would end the whole process, every running
        // transfer with it: it ends only its own task.
        try {
            job.task();
        } catch (...) {
            report_escaped_exception(job.on_failure);
        }
        job = {};
        lock.lock();
        --m_running;
    }
}

} // namespace vellart
