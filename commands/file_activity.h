// FileActivity keeps file operations and the update installer apart: any number of shared holds
// (uploads, downloads, discards, extractions, ZIP creations) or the one exclusive hold (the update
// installer). Neither operation ever waits; both are safe from any thread.
#pragma once

#include <platform/result.h>

#include <atomic>
#include <cstdint>

namespace vellart {

class FileActivity;

// Releases its hold when dropped. Move-only.
class FileActivityGuard
{
public:
    FileActivityGuard(FileActivityGuard&& other) noexcept;
    FileActivityGuard& operator=(FileActivityGuard&& other) noexcept;
    FileActivityGuard(FileActivityGuard const&) = delete;
    FileActivityGuard& operator=(FileActivityGuard const&) = delete;
    ~FileActivityGuard();

private:
    friend class FileActivity;
    enum class Hold
    {
        Shared,
        Exclusive
    };
    FileActivityGuard(FileActivity& activity, Hold hold);
    void release();

    FileActivity* m_activity;
    Hold m_hold;
};

class FileActivity
{
public:
    // Fails with "An update is in progress. Try the file operation after the restart." while the
    // exclusive hold exists.
    Result<FileActivityGuard> try_begin_file_operation();
    // Fails with "Wait for running file operations to finish before updating." while any shared hold
    // exists (or the exclusive one does).
    Result<FileActivityGuard> try_begin_update();

    // For tests and diagnostics: the number of shared holds, or -1 for the exclusive hold.
    std::int64_t holders() const { return m_state.load(); }

private:
    friend class FileActivityGuard;
    static constexpr std::int64_t EXCLUSIVE = -1;
    // Number of shared holds, or EXCLUSIVE.
    std::atomic<std::int64_t> m_state { 0 };
};

} // namespace vellart
