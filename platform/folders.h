// Folders: reading and walking them, creating them (privately, with their missing ancestors, or for an
// operation that may still fail), temporary folders, removing trees, and flushing what a folder holds.
#pragma once

#include <platform/files.h>
#include <platform/result.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vellart {

// Reading.

struct FolderEntryInfo
{
    enum class Kind
    {
        File,
        Directory,
        Symlink
    };
    std::string name; // raw bytes as the file system holds them
    Kind kind;
    std::uint64_t size; // the file's length; 0 for folders and links
    std::int64_t modified_seconds; // last write of the entry itself, seconds since 1970 (may be negative)
};

// Reads one folder's entries with what a listing row needs, describing each entry itself (a link is
// never followed).
class FolderReader
{
public:
    // Fails with the system's description ("... (os error N)"); an empty path is refused with the
    // "not found" text without asking the system.
    static Result<FolderReader> open(std::string const& path);
    FolderReader(FolderReader&&) noexcept;
    FolderReader& operator=(FolderReader&&) noexcept;
    ~FolderReader();

    // The next entry, or nullopt at the end. "." and "..", and entries that vanish or are denied while
    // the folder is read, are skipped; any other failure ends the reading with its description.
    Result<std::optional<FolderEntryInfo>> next();

    // Every remaining entry, as `next` gives them one by one: the same entries in the same order, and
    // the failure `next` would have ended with. Where describing an entry takes a system call of its
    // own, a large folder's entries are described on two threads.
    Result<std::vector<FolderEntryInfo>> read_all();

private:
    struct State;
    explicit FolderReader(std::unique_ptr<State>);
    std::unique_ptr<State> m_state;
};

// The names in a folder as the file system holds them (raw bytes), without "." and "..", in the order
// the system gives them. Nothing is described or skipped: a name that vanishes before the caller looks
// at it is the caller's failure to report.
Result<std::vector<std::string>> list_folder_names(std::string const& path);

// An open folder through which its children are looked at and opened by name: what walking a tree
// needs so that a folder swapped for a link while the walk runs is never followed. Every call works
// relative to the folder that was opened, never by resolving a path again.
class FolderHandle
{
public:
    // Opens the folder `path` leads to; links on the way, the last one included, are followed (the
    // caller chose this folder by its path).
    static Result<FolderHandle> open(std::string const& path);

    // Describes the child `name` itself (a link is not followed). Nothing when no child has the name.
    Result<std::optional<FileStatus>> child_status(std::string const& name) const;
    // Opens the child folder `name`; fails (ELOOP or ENOTDIR) when it is a link or no longer a folder.
    Result<FolderHandle> open_child_folder(std::string const& name) const;
    // Opens the child `name` for reading without following a link and without waiting, so that a FIFO
    // opens at once; the caller checks what it opened before reading.
    Result<FileHandle> open_child_for_reading_no_wait(std::string const& name) const;
    // The children's names as the file system holds them, without "." and "..", in the system's order.
    Result<std::vector<std::string>> child_names() const;
    // Removes the child `name` itself: an empty folder when `kind` is Directory, otherwise the name of a
    // file or link (a link's target is never touched). Fails with the system's text, ENOTEMPTY's for a
    // folder that still holds something.
    Result<void> remove_child(std::string const& name, FileStatus::Kind kind) const;

private:
    explicit FolderHandle(FileHandle folder)
        : m_folder(std::move(folder))
    {
    }
    FileHandle m_folder;
};

// Creating.

// Creates `path` and any missing ancestor with `mode` (the umask applies); an existing folder is fine.
// Fails with ENOTDIR's text when `path` is not a folder.
Result<void> create_folders(std::string const& path, unsigned mode = 0700);

// Creates the one folder `path` (its parent must exist). True when it was created, false when a folder
// of that name was there already (a link to one does not count); anything else fails with the system's
// text, ENOTDIR's for a name that is not a folder.
Result<bool> create_folder(std::string const& path, unsigned mode);

// A folder only its user may enter: the per-user data and cache folders and the transfer checkpoints
// live in such folders, since they hold the saved server, user name, pinned fingerprint and queue.
// Creates `path` (and any missing parent) with mode 0700. An existing folder must belong to the user
// running the process; one that others may read, write or enter is narrowed to 0700. Fails with the
// system's description, or with "The folder \"<path>\" belongs to another user." (nothing is changed).
Result<void> create_private_folder(std::string const& path);

// Creating a folder with its missing ancestors for an operation that may still fail: the folders this
// call created are removed again when the operation does not keep them, so that a failed run leaves
// the file system as it found it.
class NewFolders
{
public:
    // Creates `path` and every missing ancestor with `mode` (the umask applies). Fails with the
    // system's text, having removed what it created, or with ENOTDIR's text when `path` is not a folder.
    static Result<NewFolders> create(std::string const& path, unsigned mode);
    NewFolders(NewFolders&&) noexcept;
    NewFolders& operator=(NewFolders&&) noexcept;
    NewFolders(NewFolders const&) = delete;
    NewFolders& operator=(NewFolders const&) = delete;
    // Removes the created folders, innermost first, as long as they are empty; a folder someone else
    // has put something into stays.
    ~NewFolders();

    // The operation succeeded: the folders stay.
    void keep() { m_created.clear(); }

private:
    NewFolders() = default;
    void remove_created();
    std::vector<std::string> m_created; // outermost first
};

// A folder created under a private random name that is removed with everything in it when dropped,
// unless `keep` was called.
class TemporaryFolder
{
public:
    static Result<TemporaryFolder> create_in(std::string const& parent, std::string const& prefix);
    TemporaryFolder(TemporaryFolder&&) noexcept;
    TemporaryFolder& operator=(TemporaryFolder&&) noexcept;
    TemporaryFolder(TemporaryFolder const&) = delete;
    TemporaryFolder& operator=(TemporaryFolder const&) = delete;
    ~TemporaryFolder();

    std::string const& path() const { return m_path; }
    void keep() { m_path.clear(); }

private:
    explicit TemporaryFolder(std::string path);
    void discard();
    // Each platform's removal of the folder and everything below it, never following links; nothing to
    // report if it fails.
    static void remove_tree_quietly(std::string const& path);
    std::string m_path;
};

// Removing and flushing.

// Removes a folder and everything below it, never following links. Missing is not an error.
Result<void> remove_tree(std::string const& path);

// Flushes the folder that holds `path`, so that a rename or link into it survives a crash.
Result<void> sync_parent_folder(std::string const& path);

// Flushes every written file of the file system that holds `path` to stable storage: one call for a
// whole extracted tree instead of one per file.
Result<void> sync_file_system_of(std::string const& path);

} // namespace vellart
