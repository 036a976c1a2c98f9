// Gets a file that is being written onto its disk while the writing goes on, so that the flush after
// the last write has little left to do; only the local staging file of a download (local_files.cpp)
// uses it. The disk's work (writing the bytes, and emptying the caches of the storage beneath, which
// a flush waits for and which can take as long as writing) then overlaps with the network's.
//
// Only a head start: the caller still flushes the file itself after its last write, and that flush
// alone is the guarantee. Used by one writer thread; the flushes run on a thread of their own.
#pragma once

#include <platform/files.h>
#include <platform/result.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

namespace vellart {

class BackgroundFlush
{
public:
    // `file` must stay open until `finish` returned or this object is gone.
    explicit BackgroundFlush(OpenFile file);
    BackgroundFlush(BackgroundFlush const&) = delete;
    BackgroundFlush& operator=(BackgroundFlush const&) = delete;
    ~BackgroundFlush();

    // Notes `length` bytes just written at `offset`: asks the system to start writing them out and,
    // every FLUSH_STEP bytes, has the thread flush the file. Never waits for the disk.
    void wrote(std::uint64_t offset, std::uint64_t length);
    // Waits for the flushes asked for and stops the thread. The first failure of a flush it ran: the
    // system reports a failed write-back to one flush only, so a later flush of the file could succeed
    // although bytes were lost, and the failure must reach the caller from here.
    Result<void> finish();

private:
    void run();
    void stop();

    OpenFile m_file;
    // Bytes written and not yet handed to the disk: [m_unhanded_start, m_unhanded_end).
    std::uint64_t m_unhanded_start { 0 };
    std::uint64_t m_unhanded_end { 0 };
    std::uint64_t m_unflushed { 0 }; // bytes written since the last flush was asked for

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_flush_asked { false };
    bool m_stopping { false };
    std::optional<Error> m_failure;
    std::thread m_thread; // started by the first flush asked for
};

} // namespace vellart
