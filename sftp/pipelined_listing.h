// One remote folder read on a raw SFTP channel (raw_sftp_channel.h) with several READDIR requests in
// flight, so that the server reads the next part of the folder while the last part travels, instead
// of one round trip per answer as libssh2 reads a folder. Only the remote listing uses it.
//
// The folder is opened, READDIR requests keep PIPELINED_READDIRS in flight on its handle until an
// answer says the folder has ended, and the handle is closed. Answers are matched to their requests by
// ID and taken in the order the requests went out (an answer that arrives early waits, at most one per
// request in flight), so the rows come in the server's order whatever order it answers in. An answer to
// a request that was never sent, or one answered already, ends the listing. Every answer is bounded by
// SFTP_MAX_PACKET_SIZE, and the rows by RemoteFolderRows' limits.
//
// Blocks the calling thread within the session's time limits; used by the thread that uses the session.
#pragma once

#include <listing/file_entry.h>
#include <platform/result.h>
#include <sftp/raw_sftp_channel.h>

#include <cstddef>
#include <string>
#include <vector>

namespace vellart {

// OpenSSH's server answers a READDIR with at most 100 entries, so 32 requests in flight ask for 3,200
// entries per round trip: a folder of 10,000 over a path with a 50 ms round trip takes about four round
// trips instead of a hundred. Answers that wait for their turn are at most 32 (8 MiB).
inline constexpr std::size_t PIPELINED_READDIRS = 32;

struct PipelinedListing
{
    // The rows in the server's order, or "remote list failed: ..." with the server's status, the bound
    // the server broke, or what went wrong on the channel.
    Result<std::vector<FileEntry>> rows;
    // Every request was answered and nothing else arrived: the channel can carry the next exchange.
    // False after a failure half way, when answers may still be on their way.
    bool channel_in_step { false };
};

PipelinedListing read_folder_pipelined(RawSftpChannel const& channel, std::string const& path);

} // namespace vellart
