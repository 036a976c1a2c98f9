// What a transfer of several selected files and folders will do, before anything is queued: the body
// of "plan_transfer". Walks each selected folder (a local one for an upload, a remote one for a
// download) and gives the files to transfer with their sizes, the folders to create on the destination
// side (empty ones included, parents before children), what is left out and why, and for every file
// whose destination name is already taken, what holds it.
//
// Links are never followed, on either side: a link, and anything that is neither a file nor a folder
// (a FIFO, a socket, a device), is listed as skipped with the reason and nothing behind it is read. Names
// come from the file system or the server: one that is not a plain name (it holds "/" or NUL, or is
// "." or "..") or not valid UTF-8 is skipped too, never joined into a path. The walk is bounded like
// a listing: MAX_PLAN_ENTRIES entries in all.
#pragma once

#include <platform/result.h>
#include <sftp/profile.h>
#include <sftp/session_source.h>
#include <sftp/transfer/journal.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vellart {

inline constexpr std::size_t MAX_PLAN_ENTRIES = 100'000;

enum class EntryKind
{
    File,
    Folder,
    Link,
    Other,
};

// What already has a planned file's destination name.
struct ExistingEntry
{
    EntryKind kind;
    std::uint64_t size; // 0 unless a file
    std::optional<std::int64_t> modified_seconds;
};

struct PlannedFile
{
    std::string source;
    std::string destination;
    std::uint64_t size;
    std::optional<std::int64_t> modified_seconds;
    std::optional<ExistingEntry> existing; // the destination name is taken
    // When it is: the destination with the next free name beside it, "name (1).ext", "name (2).ext", ...,
    // for keeping both.
    std::optional<std::string> alternative;
};

struct SkippedEntry
{
    std::string path; // the source path, as text that can be shown
    std::string reason;
};

struct TransferPlan
{
    std::vector<PlannedFile> files;
    std::vector<std::string> folders; // destination folders, parents first
    std::vector<SkippedEntry> skipped;
    std::uint64_t total_bytes { 0 };
};

// `sources` are absolute local paths (uploads) or remote paths (downloads); `destination` is the folder
// on the other side that receives them, each under its own name. Leases its session from `sessions`.
Result<TransferPlan> plan_transfer(SftpProfile const& profile, Direction direction,
    std::vector<std::string> const& sources, std::string const& destination,
    SessionSource& sessions = own_sessions());

// The same over a session that is already open.
Result<TransferPlan> plan_transfer(SftpChannel channel, Direction direction,
    std::vector<std::string> const& sources, std::string const& destination);

} // namespace vellart
