// The remote file path through the pipeline's channels of its own (remote_pipeline.h): used whenever
// the server opens at least one further channel, which is the usual case; internal to sftp/transfer/
// (remote_files.cpp). All calls block the calling worker thread within the session's time limits.
#pragma once

#include <sftp/session.h>
#include <sftp/transfer/remote_pipeline.h>
#include <sftp/transfer/streams.h>

#include <libssh2_sftp.h>

#include <cstdint>
#include <memory>

namespace vellart {

// A download's source, read through `pipeline`.
std::unique_ptr<SourceStream> pipelined_remote_source(std::unique_ptr<RemotePipeline> pipeline);

// An upload's staging file: written and read back through `pipeline`; flushed and closed last through
// `handle` on the session's own channel (opened first, when the file was created), which it owns.
std::unique_ptr<StagedFile> pipelined_remote_staging(SftpChannel channel, LIBSSH2_SFTP_HANDLE* handle,
    std::unique_ptr<RemotePipeline> pipeline, std::uint64_t initial_length);

} // namespace vellart
