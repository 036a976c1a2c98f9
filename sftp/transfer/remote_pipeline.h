// Bulk reads and writes of one remote file with many SFTP requests in flight, spread over several SFTP
// channels of the transfer's own verified session; only the transfer engine (remote_files.cpp) uses it.
// libssh2 keeps requests in flight only within one call and one channel; this speaks SFTP directly on
// channels of its own, so that every pass over a remote file (the hash of a download's source, the copy
// in both directions, the read-back of an upload) keeps the network path full.
//
// Each channel opens the file with its own handle. Requests carry exact offsets and go out in file
// order; answers are taken in that same order (an answer that arrives early waits beside its channel),
// so reads hand out the file's bytes in order and writes are acknowledged as a growing prefix. A read
// answered with fewer bytes than asked is continued at once from where its bytes end; a server that
// answers every read short (Go's pkg/sftp answers at most 32 KiB) is asked, from its first short answer
// on, for what it answers, and the reads already in flight have their rest requested at the same time,
// so that short answers never cost a round trip each.
//
// Every handle must belong to the same file: the handles' attributes (FSTAT) agree, or, from a server
// that cannot describe a handle, the path's attributes right before and right after every channel's
// open agree. Where neither can be asked, `open` gives nullptr and the caller uses one channel.
//
// All calls block the calling worker thread within the session's time limits; the waits for the
// network sleep on the socket (session_wait.h), never spin. Used by one thread at a
// time, like its session; no libssh2 SFTP call of the session may run while requests are in flight.
#pragma once

#include <platform/result.h>
#include <sftp/session.h>
#include <sftp/sftp_channel_io.h>
#include <sftp/sftp_packet.h>
#include <sftp/transfer/streams.h>

#include <libssh2.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vellart {

// At most this many bytes of one transfer are in flight (requested and not yet answered) at any time.
// A 1 Gbit/s path with a 50 ms round trip holds 6.25 MB; 8 MiB fills it, and bounds what the transfer
// buffers (libssh2 queues answers that arrive before they are taken) whatever the file size. More is
// slower where the CPU is the limit: OpenSSH's server queues the answers of each channel in one buffer
// that it compacts by moving what it holds, and with 16 MiB in flight that moving cost a read pass on
// loopback about a third of its speed.
inline constexpr std::size_t PIPELINE_IN_FLIGHT = std::size_t { 8 } * 1024 * 1024;
// How far below its length a cut-off staging file may lack bytes: PIPELINE_IN_FLIGHT, or 16 MiB for a
// partial left by an earlier version, which kept that much in flight.
inline constexpr std::size_t PIPELINE_UNORDERED_TAIL = std::size_t { 16 } * 1024 * 1024;
static_assert(PIPELINE_UNORDERED_TAIL >= PIPELINE_IN_FLIGHT);
// OpenSSH's server gives every channel a 2 MiB window, so one channel carries at most 2 MiB of writes
// per round trip; four carry 8 MiB (enough for 1 Gbit/s at 50 ms), and every channel is a process on
// the server (OpenSSH's default MaxSessions is 10).
inline constexpr std::size_t PIPELINE_CHANNELS = 4;
// Bytes per write request, and per read request unless the server states that it serves larger ones;
// requests start at multiples of their size.
inline constexpr std::size_t PIPELINE_REQUEST_SIZE = TRANSFER_BLOCK_SIZE;
// The largest read request: what OpenSSH's server states with "limits@openssh.com" (255 KiB). Fewer,
// larger answers cost both ends less per byte; writes stay at PIPELINE_REQUEST_SIZE, the unit in which
// a cut-off upload may leave holes.
inline constexpr std::size_t PIPELINE_MAX_READ_SIZE = std::size_t { 255 } * 1024;
// A short answer smaller than this is continued but not taken as the server's answer size: asking less
// would only multiply the requests.
inline constexpr std::size_t PIPELINE_MIN_READ_SIZE = std::size_t { 4 } * 1024;
// At most this many read requests are in flight (PIPELINE_IN_FLIGHT in 32 KiB answers).
inline constexpr std::size_t PIPELINE_MAX_READS_IN_FLIGHT = 256;

enum class PipelineAccess
{
    Read,
    ReadWrite, // an existing file (the staging file, created beforehand)
};

class RemotePipeline
{
public:
    // Opens up to PIPELINE_CHANNELS channels with the file open on each. nullptr when the server opened
    // no further channel (a server that limits the sessions per user), or when it can tell neither what
    // a handle nor what the path is: the caller then uses the session's own SFTP channel. `expected_end` is
    // where reading is expected to end; requests never start past it, and one read there finds the end (or
    // bytes the file gained).
    static Result<std::unique_ptr<RemotePipeline>> open(
        SftpChannel channel, std::string const& path, PipelineAccess access, std::uint64_t expected_end);

    RemotePipeline(RemotePipeline const&) = delete;
    RemotePipeline& operator=(RemotePipeline const&) = delete;
    // Closing a channel also frees every answer libssh2 still holds for it.
    ~RemotePipeline() = default;

    std::size_t channel_count() const { return m_lanes.size(); }
    // Bytes per read request: the server's stated largest read, at most PIPELINE_MAX_READ_SIZE, or
    // PIPELINE_REQUEST_SIZE from a server that states none; smaller once the server answered a read
    // short before the expected end (what it answered, at least PIPELINE_MIN_READ_SIZE).
    std::size_t read_size() const { return m_read_size; }
    void set_expected_end(std::uint64_t expected_end) { m_expected_end = expected_end; }

    // The next bytes from the position; 0 at the end of the file.
    Result<std::size_t> read(std::span<std::byte> destination);
    // Takes every answer still due, then moves the position (for reading and writing). After writing,
    // the file is opened anew on every channel first, so that reading sees what the server stored.
    Result<void> seek(std::uint64_t offset);

    // Writes at the position. Bytes are sent in requests of at most PIPELINE_REQUEST_SIZE; a request
    // is sent only once everything more than PIPELINE_IN_FLIGHT bytes before its end is acknowledged,
    // so whatever the moment a connection is cut, the file holds every byte written below its length
    // minus PIPELINE_IN_FLIGHT (above that, requests that never ran leave holes that read as zeros).
    Result<void> write(std::span<std::byte const> bytes);
    // Sends what `write` still holds and waits for every acknowledgement. Reads and writes are never in
    // flight together: reading after writing, and writing after reading, starts with a seek.
    Result<void> finish_writing();
    // Bytes written since the last seek that the server acknowledged: always a prefix.
    std::uint64_t acknowledged_bytes() const { return m_acknowledged; }

    // Takes every answer still due and closes the handles, reporting the first refusal.
    Result<void> close();

private:
    struct Lane
    {
        OwnedChannel channel;
        std::string handle;
        std::map<std::uint32_t, std::vector<char>> early; // answers that came before the one awaited
        // Requests sent on this channel and not yet answered, with the most an early answer may hold.
        std::map<std::uint32_t, std::size_t> unanswered;
    };
    struct Request
    {
        std::uint32_t id;
        std::size_t lane;
        std::uint64_t offset;
        std::uint32_t length; // asked for, or written
        bool is_write;
        // Of the length, what this request is expected to bring, as counted in m_in_flight_bytes: less
        // once the rest was asked for separately.
        std::uint32_t counted { length };
    };
    // The requests that describe and open the file on one channel: the path's attributes before and
    // after the open (0: not asked, with a single channel).
    struct OpenIds
    {
        std::uint32_t before { 0 };
        std::uint32_t open { 0 };
        std::uint32_t after { 0 };
    };
    struct Answer
    {
        SftpPacketType type { 0 };
        std::size_t data_length { 0 }; // DATA: bytes placed into the caller's span
        std::uint32_t status { 0 };
        std::vector<char> body; // everything after the request ID, for HANDLE and ATTRS
    };

    explicit RemotePipeline(SftpChannel channel);

    // The steps of open(), in order.
    void open_channels();
    bool take_greetings();
    Result<std::uint32_t> ask_limits();
    Result<std::vector<OpenIds>> send_opens(std::string const& path, PipelineAccess access);
    Result<void> take_handles(std::vector<OpenIds> const& ids);
    Result<bool> check_one_file(std::vector<OpenIds> const& ids);
    Result<void> reopen_handles();

    Result<void> send(Lane& lane, std::string_view packet);
    // Sends request `id` on `lane` (a read of `read_length` bytes, or 0): only an answer to a request
    // sent and not yet answered is taken.
    Result<void> send_request(
        Lane& lane, std::uint32_t id, std::string_view packet, std::uint32_t read_length = 0);
    // Keeps `answer` (its type, then everything after the request ID) until request `id` is awaited.
    Result<void> keep_early(Lane& lane, std::uint32_t id, std::vector<char> answer);
    Result<void> receive(Lane& lane, std::span<char> into);
    Result<Answer> await_answer(std::size_t lane, std::uint32_t id, std::span<std::byte> data);
    Error status_error(Answer const& answer) const;
    Result<std::size_t> query_read_size(std::uint32_t id);
    std::uint32_t next_id() { return m_next_id++; }

    Result<Request> send_read(std::uint64_t offset, std::uint32_t length);
    Result<void> request_range(std::uint64_t from, std::uint64_t to);
    Result<void> top_up_reads();
    Result<void> fill();
    Result<void> continue_short_answer(Request const& request, std::size_t count);
    Result<void> split_reads_in_flight();
    Result<void> send_write();
    Result<void> await_oldest_write();
    Result<void> drain();

    LIBSSH2_SESSION* m_session;
    NativeSocket m_socket;
    std::string m_path;
    PipelineAccess m_access { PipelineAccess::Read };
    bool m_written { false }; // since the handles were opened
    std::vector<Lane> m_lanes;
    std::size_t m_next_lane { 0 };
    std::uint32_t m_next_id { 1 };
    std::deque<Request> m_in_flight; // in file order
    std::size_t m_in_flight_bytes { 0 };
    SftpPacketWriter m_packet; // reused for every request sent

    // Reading.
    std::uint64_t m_expected_end { 0 };
    std::uint64_t m_position { 0 }; // the file offset of m_block[m_block_filled]
    std::uint64_t m_next_offset { 0 }; // where the next read request starts
    bool m_at_end { false };
    std::size_t m_read_size { PIPELINE_REQUEST_SIZE };
    std::vector<std::byte> m_block; // one read request's bytes (the largest asked)
    std::size_t m_block_next { 0 };
    std::size_t m_block_filled { 0 };

    // Writing.
    std::vector<std::byte> m_chunk;
    std::size_t m_chunk_filled { 0 };
    std::uint64_t m_write_offset { 0 }; // the file offset of m_chunk[0]
    std::uint64_t m_acknowledged { 0 };
};

} // namespace vellart
