// The remote half of the transfer file operations, over the transfer's SFTP channel: the source of a
// download, and the staging file, publishing and destination check of an upload. All calls block the
// calling worker thread within the session's time limits.
//
// A remote file is read and written on one of two paths: through the pipeline's channels of its own
// (remote_pipelined_files.h) whenever the server opens them, or else through libssh2 on the session's
// own channel (remote_buffered_files.h).
#pragma once

#include <sftp/session.h>
#include <sftp/transfer/journal.h>
#include <sftp/transfer/streams.h>

#include <memory>
#include <optional>
#include <string>

namespace vellart {

// The SFTP staging name beside `remote_path`: everything up to and including its last "/", then `name`;
// `name` alone (in the session's starting folder) when the path has no "/".
std::string remote_sibling_path(std::string const& remote_path, std::string const& name);

// Files up to this length move through the session's own SFTP channel, whose one call keeps all their
// bytes in flight: opening the pipeline's channels (two round trips each, one after the other) would
// cost more than the file. Larger files go through the pipeline.
inline constexpr std::uint64_t PIPELINE_THRESHOLD = std::uint64_t { 2 } * 1024 * 1024;

// The remote file of a download, opened for reading; it reports the permissions and times the server
// gave for it.
Result<std::unique_ptr<SourceStream>> open_remote_source(SftpChannel channel, std::string const& path);

// Creates the staging file (READ|WRITE|CREAT|EXCL, mode 0600) for a fresh run or when it is absent, or
// opens the existing one for reading and writing as it is. `expected_length` is the source's length.
Result<std::unique_ptr<StagedFile>> open_remote_staging(
    SftpChannel channel, std::string const& staging_path, StagingStart start, std::uint64_t expected_length);

// Gives the staging file the destination name. With Overwrite::Yes: "posix-rename@openssh.com", which
// replaces atomically, or where a server lacks it a rename with flags OVERWRITE|ATOMIC|NATIVE. Without:
// "hardlink@openssh.com" and removing the staging name, which never replaces; where a server lacks it,
// a check that the name is still free immediately followed by a plain rename.
Result<void> publish_remote(SftpChannel channel, std::string const& staging_path,
    std::string const& destination, Overwrite overwrite);

// Unlinks the staging file; one that is already gone counts as removed.
Result<void> remove_remote_staging(SftpChannel channel, std::string const& staging_path);

// The digest of the destination when it is a regular file of exactly `expected_length` bytes.
Result<std::optional<std::string>> remote_destination_digest(
    SftpChannel channel, std::string const& destination, std::uint64_t expected_length);

} // namespace vellart
