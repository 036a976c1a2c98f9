// Files: opening, creating, reading, writing, flushing, locking, renaming and removing them. Every call
// the rest of the back end makes on a file goes through here. All functions block the calling thread;
// none follows a symbolic link unless it says so.
#pragma once

#include <platform/result.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace vellart {

// What the system calls an open file: a descriptor, or on Windows a HANDLE (INVALID_HANDLE_VALUE when
// there is none). Only platform code looks inside it.
#ifdef _WIN32
using NativeFile = void*;
inline NativeFile const NO_NATIVE_FILE = reinterpret_cast<void*>(-1);
#else
using NativeFile = int;
inline constexpr NativeFile NO_NATIVE_FILE = -1;
#endif

// An open file that something else owns: what every call that uses an open file takes. Copying it copies
// the reference, not the file; it is usable as long as its owner keeps the file open.
class OpenFile
{
public:
    explicit OpenFile(NativeFile native)
        : m_native(native)
    {
    }
    NativeFile native() const { return m_native; }

private:
    NativeFile m_native;
};

// Owns one open file and closes it when dropped.
class FileHandle
{
public:
    FileHandle() = default;
    explicit FileHandle(NativeFile native)
        : m_native(native)
    {
    }
    FileHandle(FileHandle&& other) noexcept
        : m_native(std::exchange(other.m_native, NO_NATIVE_FILE))
    {
    }
    FileHandle& operator=(FileHandle&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_native = std::exchange(other.m_native, NO_NATIVE_FILE);
        }
        return *this;
    }
    FileHandle(FileHandle const&) = delete;
    FileHandle& operator=(FileHandle const&) = delete;
    ~FileHandle() { reset(); }

    // The open file, for the calls that use it; valid while this handle keeps it open.
    OpenFile get() const { return OpenFile(m_native); }
    bool valid() const { return m_native != NO_NATIVE_FILE; }
    // Closes the file (if any); the handle is empty afterwards.
    void reset();
    // Gives up ownership without closing: the caller closes what this returns.
    NativeFile release() { return std::exchange(m_native, NO_NATIVE_FILE); }

private:
    NativeFile m_native { NO_NATIVE_FILE };
};

// Opening. Every opened file is closed when the calling process starts another program.

// Opens an existing file for reading without following a final symbolic link.
Result<FileHandle> open_for_reading_no_follow(std::string const& path);
// Opens a file for reading, following links (the caller has decided that a link is acceptable).
Result<FileHandle> open_for_reading(std::string const& path);
// Opens an existing file for reading and writing, never through a final symbolic link, never truncating.
Result<FileHandle> open_for_update_no_follow(std::string const& path);

// Opens `path` for reading, following links, without waiting: a FIFO without a writer, or a device,
// opens at once instead of blocking the thread forever. The caller checks what it opened
// (`status_of`) and, for a regular file, calls `wait_on_reads` before reading normally.
Result<FileHandle> open_for_reading_no_wait(std::string const& path);
// Makes reads from `file` wait for data again (clears the no-wait flag of the open file).
Result<void> wait_on_reads(OpenFile file);
// Opens for reading without following a final link and without waiting: a FIFO without a writer
// opens at once instead of blocking forever, so the caller can check what it opened (`status_of`)
// before reading from it.
Result<FileHandle> open_for_reading_no_follow_no_wait(std::string const& path);
// As `open_for_reading_no_follow_no_wait`, for a name that may legitimately be absent: nullopt when
// nothing has that name.
Result<std::optional<FileHandle>> open_for_reading_if_present(std::string const& path);

// Creates a new file that must not exist yet, never through a link (not even a dangling one),
// owner-only by default.
Result<FileHandle> create_exclusive(std::string const& path, unsigned mode = 0600);

// A file created under a private random name ("<folder>/<prefix><6 random characters>") that is
// removed when this object is dropped, unless `keep` was called (after it has been published).
class TemporaryFile
{
public:
    static Result<TemporaryFile> create_in(std::string const& folder, std::string const& prefix = ".tmp");
    TemporaryFile(TemporaryFile&&) noexcept;
    TemporaryFile& operator=(TemporaryFile&&) noexcept;
    TemporaryFile(TemporaryFile const&) = delete;
    TemporaryFile& operator=(TemporaryFile const&) = delete;
    ~TemporaryFile();

    OpenFile file() const { return m_file.get(); }
    std::string const& path() const { return m_path; }
    // Closes the file; it stays until the object is dropped or kept.
    Result<void> close();
    // The file now lives on under another name (or was moved): do not remove it.
    void keep() { m_path.clear(); }

private:
    TemporaryFile(FileHandle file, std::string path);
    // Closes the file and removes its name, unless kept; nothing to report if the removal fails.
    void discard();
    // Each platform's removal of a name; it runs after the file was closed (Windows removes no open file
    // that was not opened for deletion).
    static void remove_name(std::string const& path);
    FileHandle m_file;
    std::string m_path;
};

// A private file with no name at all: gone when closed (O_TMPFILE, or create + unlink at once).
Result<FileHandle> create_anonymous_file(std::string const& folder);

// Reading and writing.

Result<void> write_all(OpenFile file, std::span<std::byte const> bytes);
// Writes all of `bytes` at `offset` without moving the file position.
Result<void> write_at(OpenFile file, std::span<std::byte const> bytes, std::uint64_t offset);
// Reads up to `buffer.size()` bytes, retrying on EINTR; returns 0 at end of file.
Result<std::size_t> read_some(OpenFile file, std::span<std::byte> buffer);
Result<std::size_t> read_at(OpenFile file, std::span<std::byte> buffer, std::uint64_t offset);

// Sets the file position to `offset` bytes from the start.
Result<void> seek_to(OpenFile file, std::uint64_t offset);
// Sets the file position to the end and returns the file's length.
Result<std::uint64_t> seek_to_end(OpenFile file);

// Flushes a file's data and metadata to stable storage.
Result<void> sync_file(OpenFile file);
// Asks the system to start writing the file's bytes in [offset, offset + length) to storage and
// returns without waiting for them (Linux: sync_file_range). Only a head start for a later
// `sync_file`, which alone guarantees anything: where the system offers no such call, or refuses it,
// nothing happens.
void start_writeback(OpenFile file, std::uint64_t offset, std::uint64_t length);

// Permissions.

// Gives the open file the mode an ordinary new file gets: read and write for everyone, less the
// process's umask (0666 & ~umask). Where the kernel does not report the umask (before Linux 4.7), the
// usual umask 022 is assumed.
Result<void> give_default_file_mode(OpenFile file);
// Gives an open file the permissions a newly created file gets: 0666 less the process's umask (as
// `open` would have). When the umask cannot be read, the file keeps owner-only permissions (0600).
Result<void> give_new_file_permissions(OpenFile file);
// Gives the file owner-only read, write and execute permission.
Result<void> make_owner_executable(OpenFile file);
// Gives the open file the read, write and execute bits of `permissions` (a file's mode & 0777) less
// the process's umask, as a file copied from another with those permissions gets them. When the umask
// cannot be read, 022 is assumed. Windows keeps its own access rules: nothing changes there.
Result<void> give_permissions_less_umask(OpenFile file, unsigned permissions);

// Times.

// Sets the open file's last access and last modification times, in whole seconds since 1970.
Result<void> set_file_times(OpenFile file, std::int64_t accessed_seconds, std::int64_t modified_seconds);

// Names.

// Renames `from` to `to`, failing with the system's EEXIST text if `to` exists (file or folder).
Result<void> rename_no_replace(std::string const& from, std::string const& to);
// Gives the file `from` the name `to`, never replacing anything there: renameat2 with RENAME_NOREPLACE,
// which works on file systems without hard links (FAT, exFAT, many network shares), or where the file
// system does not support that rename, a hard link followed by removing `from`. A taken name fails
// with the system's EEXIST text.
Result<void> move_no_replace(std::string const& from, std::string const& to);
// Renames `from` to `to`, replacing a file at `to`.
Result<void> rename_replacing(std::string const& from, std::string const& to);
// Gives `existing` the second name `link_path`; fails if that name exists.
Result<void> hard_link(std::string const& existing, std::string const& link_path);
Result<void> remove_file(std::string const& path);
// Removes a name; a name that is already gone counts as removed.
Result<void> remove_file_if_present(std::string const& path);

// What a name or an open file is.

struct FileStatus
{
    enum class Kind
    {
        File,
        Directory,
        Symlink,
        Other
    };
    Kind kind;
    std::uint64_t size;
    std::int64_t modified_seconds;
    // The read, write and execute bits for owner, group and others (mode & 0777); on Windows 0444 for a
    // read-only file and 0644 otherwise.
    unsigned permissions { 0 };
    std::int64_t accessed_seconds { 0 };
};
// lstat: describes the name itself. Returns nullopt when nothing has that name.
Result<std::optional<FileStatus>> status_no_follow(std::string const& path);
// stat: describes what the name resolves to, following links. Returns nullopt when nothing does
// (a missing name or a dangling link).
Result<std::optional<FileStatus>> status_following(std::string const& path);
Result<FileStatus> status_of(OpenFile file);

// An exclusive whole-file lock that never waits. Held by the open file (flock, or LockFileEx on
// Windows), so two threads of one process exclude each other too. Released when dropped.
class ExclusiveFileLock
{
public:
    // Fails with `busy_message` when another holder has the lock.
    static Result<ExclusiveFileLock> try_acquire(std::string const& path, std::string const& busy_message);
    ExclusiveFileLock(ExclusiveFileLock&&) noexcept = default;
    ExclusiveFileLock& operator=(ExclusiveFileLock&&) noexcept = default;
    // Releases the lock before closing the file: Windows may release a lock some time after its file
    // was closed, and a holder that has just let go must not find its own lock still taken.
    ~ExclusiveFileLock();

private:
    explicit ExclusiveFileLock(FileHandle file)
        : m_file(std::move(file))
    {
    }
    FileHandle m_file;
};

} // namespace vellart
