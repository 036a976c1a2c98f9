// The remote file path through libssh2 on the session's own SFTP channel: used when the server opens
// no channel for the pipeline (a server that limits the sessions per user); internal to
// sftp/transfer/ (remote_files.cpp). All calls block the calling worker thread within the session's
// time limits.
//
// Speed: libssh2 pipelines requests only within one call. Reads therefore ask for
// REMOTE_READ_BUFFER_SIZE bytes at a time (libssh2 keeps several requests outstanding for such a
// buffer) and hand them out in blocks of at most TRANSFER_BLOCK_SIZE; writes hand libssh2 every byte
// it has not yet seen acknowledged plus the new block, so up to REMOTE_WRITE_WINDOW bytes stay in
// flight. Memory stays bounded by those two sizes whatever the file size.
#pragma once

#include <sftp/session.h>
#include <sftp/transfer/streams.h>

#include <libssh2_sftp.h>

#include <cstdint>
#include <memory>

namespace vellart {

inline constexpr std::size_t REMOTE_READ_BUFFER_SIZE = std::size_t { 2 } * 1024 * 1024;
inline constexpr std::size_t REMOTE_WRITE_WINDOW = std::size_t { 2 } * 1024 * 1024;

// A download's source, owning `handle` (open for reading); `expected_size` is where reading is
// expected to end.
std::unique_ptr<SourceStream> buffered_remote_source(
    SftpChannel channel, LIBSSH2_SFTP_HANDLE* handle, std::uint64_t expected_size);

// An upload's staging file, owning `handle` (open for reading and writing), `initial_length` bytes
// long when opened.
std::unique_ptr<StagedFile> buffered_remote_staging(
    SftpChannel channel, LIBSSH2_SFTP_HANDLE* handle, std::uint64_t initial_length);

} // namespace vellart
