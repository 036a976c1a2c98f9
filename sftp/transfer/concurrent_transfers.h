// The small files of a batch, several in flight at once over one SFTP channel of the batch's one
// verified session (request_channel.h). A small file is bound by round trips, not bytes: each of its
// steps waits for the server once, so one file after another costs every step's round trip in turn.
// Here up to CONCURRENT_TRANSFERS files take their steps side by side, their requests matched to their
// answers by ID.
//
// Each item is exactly a single transfer: its own transfer ID, checkpoint lock, journal, private
// staging file (created exclusively, owner-only), its bytes flushed and read back from where they are
// stored and compared by SHA-256 with the source's digest, the source's mode and times given only to
// the verified file, then published without replacing anything unless the item says overwrite; its
// own progress events and its own outcome or message. An upload stages on the server: flushed by
// "fsync@openssh.com", published by "hardlink@openssh.com" (and the staging name removed) or, to
// replace, by "posix-rename@openssh.com". A download reads the remote file once, whole, and stages,
// flushes, verifies and publishes here as a single download does.
//
// The journal is written and flushed at the same points as in a single run (before the staging file
// is created, and before publishing), so a batch killed at any moment leaves every item exactly where
// a single run killed there would: resumable item by item. Local flushes are not batched: a journal
// that has not reached the disk before the staging file exists would leave that file behind unnamed
// by any checkpoint, and one that has not before publishing would make a resume refuse the published
// file as a destination that is taken.
//
// An item takes this path only when it is fresh (no journal under its ID), has a transfer ID, its
// source is a regular file of at most CONCURRENT_MAX_BYTES, and an upload has no reviewed digest and
// its server offers the extension it publishes with (a server without "fsync@openssh.com" stores
// without the flush, reported as for a single run). Anything this path does not settle itself (a destination
// that is taken, a refusal by the server at any step, a source that changed, a local failure) leaves the item
// to the ordinary single run, which then resumes from the item's journal and gives exactly the message a
// single transfer gives: an item's failure never stops or changes the others. When the channel itself fails
// (the connection is lost, or the server sends an answer that is malformed, larger than asked, or to a
// request that is not in flight), every item in flight is left to the ordinary run.
//
// Bytes in flight are bounded: an item holds at most its file (CONCURRENT_MAX_BYTES) and has one pass
// of its bytes in flight at a time (an upload's writes, then its read-back; a download's reads), so at
// most CONCURRENT_TRANSFERS × CONCURRENT_MAX_BYTES (4 MiB) of data are in flight or held, and the
// channel's receive window holds every answer to them. Every answer is bounded by the channel.
//
// Runs on the batch's worker thread and blocks it; no other call may use the session meanwhile.
#pragma once

#include <sftp/profile.h>
#include <sftp/session.h>
#include <sftp/transfer/transfer_run.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vellart {

inline constexpr std::size_t CONCURRENT_TRANSFERS = 16;
inline constexpr std::uint64_t CONCURRENT_MAX_BYTES = std::uint64_t { 256 } * 1024;

// What may take the concurrent path, as far as the request alone tells: a transfer with an ID, and for
// an upload, without a reviewed digest and not of an archive.
bool may_transfer_concurrently(TransferRequest const& request);

struct ConcurrentTransfers
{
    // By index into the items given: how the item ended, or nothing where it is left to the ordinary
    // run (not taken, not started, or handed back).
    std::vector<std::optional<Result<TransferOutcome>>> ended;
    // An item was asked to stop: no item started after that.
    bool stopped { false };
    // The channel failed; the session may be lost.
    bool channel_failed { false };
};

// Told about each item as soon as it ended here, by index into the items given.
using ConcurrentItemListener = std::function<void(std::size_t, Result<TransferOutcome> const&)>;

ConcurrentTransfers run_concurrent_transfers(std::string const& checkpoint_folder, SftpProfile const& profile,
    std::vector<TransferRequest const*> const& items, VerifiedSession& session,
    ProgressListener const& progress, ConcurrentItemListener const& item_ended);

} // namespace vellart
