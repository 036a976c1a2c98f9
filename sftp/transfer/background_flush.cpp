#include <sftp/transfer/background_flush.h>

#include <system_error>

namespace vellart {

namespace {

    // Written bytes are handed to the disk in steps of this size: the disk starts early, in a few
    // calls per second.
    constexpr std::uint64_t WRITEBACK_STEP = std::uint64_t { 8 } * 1024 * 1024;
    // A flush every this many bytes: what the storage's caches hold when the last flush comes, and
    // so how long that flush waits (a few tenths of a second per 512 MiB on virtual disks).
    constexpr std::uint64_t FLUSH_STEP = std::uint64_t { 64 } * 1024 * 1024;

} // namespace

BackgroundFlush::BackgroundFlush(OpenFile file)
    : m_file(file)
{
}

BackgroundFlush::~BackgroundFlush()
{
    stop();
}

void BackgroundFlush::wrote(std::uint64_t offset, std::uint64_t length)
{
    if (offset != m_unhanded_end)
        m_unhanded_start = m_unhanded_end = offset; // after a seek
    m_unhanded_end += length;
    if (m_unhanded_end - m_unhanded_start >= WRITEBACK_STEP) {
        start_writeback(m_file, m_unhanded_start, m_unhanded_end - m_unhanded_start);
        m_unhanded_start = m_unhanded_end;
    }
    m_unflushed += length;
    if (m_unflushed < FLUSH_STEP)
        return;
    m_unflushed = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_flush_asked = true;
    }
    if (!m_thread.joinable()) {
        try {
            m_thread = std::thread([this] { run(); });
        } catch (std::system_error const&) {
            // No thread to be had: the flush after the last write does all the work, as without this.
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            return;
        }
    }
    m_wake.notify_one();
}

void BackgroundFlush::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_flush_asked || m_stopping; });
        // A flush asked for before `finish` still runs: what it reports is reported by `finish`.
        if (!m_flush_asked)
            return;
        m_flush_asked = false;
        lock.unlock();
        auto flushed = sync_file(m_file);
        lock.lock();
        if (!flushed && !m_failure)
            m_failure = std::move(flushed.error());
    }
}

void BackgroundFlush::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

Result<void> BackgroundFlush::finish()
{
    stop();
    if (m_failure)
        return fail(*m_failure);
    return {};
}

} // namespace vellart
