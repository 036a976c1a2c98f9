// A remote file of known size read whole over a request channel, every read in flight at once: one
// read per block and one more at the size, where the server must answer end of file. A short answer
// has its rest asked for at once. The bytes are kept in a buffer of exactly the size given (the
// caller bounds it); an answer longer than its read asked for, or to a read not in flight, ends the
// read with an error. What the answers said of the file's length is kept: bytes past the size, or
// the file ending (or a read refused) before it.
#pragma once

#include <platform/result.h>
#include <sftp/transfer/request_channel.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vellart {

class WholeFileRead
{
public:
    // Sends the reads of `size` bytes of the open `handle`; their answers will carry `tag`.
    Result<void> start(RequestChannel& channel, std::string handle, std::size_t tag, std::size_t size);
    // Takes the answer to one of the reads, asking for the rest of a short one.
    Result<void> take(SftpAnswer const& answer, RequestChannel& channel);

    // Every read sent has been answered.
    bool done() const { return m_reads.empty(); }
    std::uint64_t bytes_read() const { return m_read; }
    // The file holds bytes past the size.
    bool longer() const { return m_longer; }
    // The file ended before the size, or a read was refused.
    bool shorter() const { return m_shorter; }
    // The bytes read; the buffer is left empty.
    std::vector<std::byte> take_content() { return std::exchange(m_content, {}); }

private:
    Result<void> send(RequestChannel& channel, std::uint64_t offset, std::uint32_t length);

    std::string m_handle;
    std::size_t m_tag { 0 };
    std::map<std::uint32_t, std::pair<std::uint64_t, std::uint32_t>> m_reads; // by ID: offset, length
    std::vector<std::byte> m_content;
    std::uint64_t m_read { 0 };
    bool m_longer { false };
    bool m_shorter { false };
};

} // namespace vellart
