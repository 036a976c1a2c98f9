// The byte streams a transfer moves data through: the source (a local file, the review copy of an
// archive, or a remote file) and the staging file (local or remote), with the two loops that read
// them for verification. Every loop moves at most TRANSFER_BLOCK_SIZE bytes per step.
#pragma once

#include <platform/result.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace vellart {

inline constexpr std::size_t TRANSFER_BLOCK_SIZE = 65536;

class ReadableStream
{
public:
    virtual ~ReadableStream() = default;
    // Reads up to `buffer.size()` bytes from the current position; 0 means the end of the stream.
    virtual Result<std::size_t> read(std::span<std::byte> buffer) = 0;
};

// What a published file takes over from its source: the permission bits (mode & 0777) and the times,
// each when the source's side reported it.
struct SourceAttributes
{
    std::optional<unsigned> permissions;
    std::optional<std::int64_t> accessed_seconds;
    std::optional<std::int64_t> modified_seconds;
};

// A readable stream that can start again from its first byte, or from any other.
class SourceStream : public ReadableStream
{
public:
    virtual Result<void> seek(std::uint64_t offset) = 0;
    Result<void> rewind() { return seek(0); }
    // The source's permissions and times as they were when it was opened; nothing where the stream
    // is not the file itself (the review copy of an archive).
    virtual std::optional<SourceAttributes> attributes() const { return std::nullopt; }
};

// Whether the server flushed the staged file to its storage: the transfer's "remoteFsync".
enum class RemoteFsync
{
    Yes,
    No, // the server cannot flush (it lacks the extension); not an error
    NotApplicable, // a local staging file, flushed by this computer
};

// How a run opens its staging file: a fresh run creates it and fails when the name is taken; a resumed
// run opens the one an earlier run left, or creates it again when it is gone.
enum class StagingStart
{
    Fresh,
    Resume
};

// The private partial file a transfer stages into. Writes may be kept in flight (a bounded window)
// until `finish_writing`; reads, seeks and `sync` happen only when nothing is in flight.
class StagedFile : public ReadableStream
{
public:
    // How long the staging file was when it was opened (0 when it was created).
    std::uint64_t initial_length() const { return m_initial_length; }

    virtual Result<void> seek(std::uint64_t offset) = 0;
    virtual Result<void> write(std::span<std::byte const> bytes) = 0;
    // Waits until every byte handed to `write` is stored.
    virtual Result<void> finish_writing() = 0;
    // Bytes written since the last seek that are known to be stored.
    virtual std::uint64_t stored_bytes() const = 0;
    virtual Result<RemoteFsync> sync() = 0;
    // Gives the verified staging file what the published file keeps of its source: the permission bits
    // and, when they are given, the times. Until then the staging file stays owner-only.
    virtual Result<void> take_attributes(SourceAttributes const& attributes) = 0;
    virtual Result<void> close() = 0;
    // How far below its length a staging file that was cut off may lack bytes: writes kept in flight
    // together may be stored in any order, so requests that never ran leave holes (reading as zeros)
    // in the last bytes below the length. 0 where writes are stored in order.
    virtual std::uint64_t unordered_tail() const { return 0; }
    // Whether other accounts on the computer that stores the staging file may read it: a server that
    // ignores the mode a file is created with and refuses to set it leaves it readable to them.
    bool readable_by_others() const { return m_readable_by_others; }
    void set_readable_by_others(bool readable) { m_readable_by_others = readable; }

protected:
    explicit StagedFile(std::uint64_t initial_length)
        : m_initial_length(initial_length)
    {
    }

private:
    std::uint64_t m_initial_length;
    bool m_readable_by_others { false };
};

// Hears after every block of a pass over a file how many of its bytes the pass has read; an error it
// returns ends the pass with that error (a stop that was asked for).
using PassObserver = std::function<Result<void>(std::uint64_t done)>;

struct StreamDigest
{
    std::uint64_t bytes;
    std::string digest; // 64 lowercase hexadecimal digits
};

// Reads `stream` to its end and hashes it; "File changed or exceeded the expected length" as soon as it
// holds more than `ceiling` bytes (no ceiling: unlimited).
Result<StreamDigest> hash_stream(
    ReadableStream& stream, std::optional<std::uint64_t> ceiling, PassObserver const& observer = {});

// Compares the next `count` bytes of `source` and `staged`.
Result<void> compare_prefix(
    ReadableStream& source, ReadableStream& staged, std::uint64_t count, PassObserver const& observer = {});

// How many leading bytes of a staged partial of `length` bytes hold the source's bytes, with both
// streams at their starts. The partial must equal the source below
// `length` minus its unordered tail. Leaves the source positioned at the end of the prefix. Within the tail
// the first difference ends the prefix when the partial holds only zeros from it to the end of its block (a
// write request that never ran); any other difference is "Saved partial differs from the source. ...", as
// below the tail.
Result<std::uint64_t> verified_prefix(
    SourceStream& source, StagedFile& staged, std::uint64_t length, PassObserver const& observer = {});

} // namespace vellart
