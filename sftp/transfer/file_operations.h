// The transfer file operations for both directions. Direction decides which side is local: a download
// reads a remote source and stages and publishes locally; an upload reads a local source (or the review
// copy of an archive) and stages and publishes on the server through the transfer's SFTP channel.
// Nothing here writes the destination name except `publish_staged`.
#pragma once

#include <sftp/session.h>
#include <sftp/transfer/journal.h>
#include <sftp/transfer/streams.h>

#include <memory>
#include <optional>
#include <string>

namespace vellart {

struct SourceRequest
{
    Direction direction;
    std::string local_path;
    std::string remote_path;
    std::optional<std::string> reviewed_sha256;
};

// The readable, rewindable source. An upload of an archive (or of anything with a reviewed digest)
// reads the private review copy, which holds exactly the reviewed bytes.
Result<std::unique_ptr<SourceStream>> open_source(SourceRequest const& request, SftpChannel channel);

// ".vellart-" + the journal's partial ID + ".partial" beside the destination.
Result<std::string> staging_path(Journal const& journal);

Result<std::unique_ptr<StagedFile>> open_staging(
    SftpChannel channel, Journal const& journal, StagingStart start);

// Flushes the staged bytes: remotely through the server's fsync extension, locally to this computer's
// storage.
Result<RemoteFsync> sync_staged(StagedFile& staged);

// Moves the closed staging file to the destination name, never replacing an existing file unless the
// journal's binding allows it.
Result<void> publish_staged(Journal const& journal, std::string const& staging, SftpChannel channel);

// Removes the staging file; one that is already gone counts as removed.
Result<void> remove_staging(Journal const& journal, SftpChannel channel);

// The destination's digest when it already holds a file of the journal's length; nothing otherwise.
Result<std::optional<std::string>> destination_digest(SftpChannel channel, Journal const& journal);

} // namespace vellart
