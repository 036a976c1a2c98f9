/*
 * Keeps a table of reads in flight, keyed by request ID, that drives the whole exchange. Starting
 * fills it; each answer removes its entry and then stores bytes, sets a length flag or sends a
 * follow-up read, which adds a new entry. The read is complete once the table is empty, and the
 * flags mean something only then.
 */
#include <sftp/transfer/streams.h>
#include <sftp/transfer/whole_file_read.h>

#include <libssh2_sftp.h>

#include <algorithm>

namespace vellart {

namespace {

    constexpr std::size_t REQUEST_BYTES = TRANSFER_BLOCK_SIZE; // per read

} // namespace

Result<void> WholeFileRead::start(
    RequestChannel& channel, std::string handle, std::size_t tag, std::size_t size)
{
    m_handle = std::move(handle);
    m_tag = tag;
    m_content.assign(size, std::byte { 0 });
    for (std::size_t offset = 0; offset < size; offset += REQUEST_BYTES)
        TRY(send(channel, offset, static_cast<std::uint32_t>(std::min(REQUEST_BYTES, size - offset))));
    // With a size of 0 the loop sends nothing and this one-byte read is the only one.
    return send(channel, size, 1);
}

Result<void> WholeFileRead::send(RequestChannel& channel, std::uint64_t offset, std::uint32_t length)
{
    auto& read = channel.begin(SftpPacketType::Read);
    read.string(m_handle);
    read.u64(offset);
    read.u32(length);
    auto id = TRY(channel.send(m_tag));
    m_reads.emplace(id, std::pair { offset, length });
    return {};
}

Result<void> WholeFileRead::take(SftpAnswer const& answer, RequestChannel& channel)
{
    auto request = m_reads.find(answer.id);
    if (request == m_reads.end())
        return fail("the server answered a request that was never sent or was answered already");
    // Copied out of the map, so both values outlive the erase.
    auto [offset, length] = request->second;
    m_reads.erase(request);
    if (answer.type != SftpPacketType::Data) {
        // End of file is the expected answer only at the size itself; any other status there
        // counts as a refusal.
        if (answer.status() != LIBSSH2_FX_EOF || offset < m_content.size())
            m_shorter = true; // a refusal, or a file shorter than the size
        return {};
    }
    auto fields = answer.fields();
    auto data = fields.string();
    if (!data || data->size() > length || !fields.at_end())
        return fail("the server answered a read with more bytes than it asked for");
    if (offset >= m_content.size()) {
        m_longer = m_longer || !data->empty();
        return {};
    }
    auto count = std::min<std::size_t>(data->size(), m_content.size() - offset);
    std::ranges::transform(data->substr(0, count), m_content.begin() + static_cast<std::ptrdiff_t>(offset),
        [](char byte) { return static_cast<std::byte>(byte); });
    m_read += count;
    // Asking again after an empty answer could repeat the same read forever.
    if (count == 0)
        m_shorter = true;
    else if (count < length) // answered short: the rest is asked for at once
        TRY(send(channel, offset + count, length - static_cast<std::uint32_t>(count)));
    return {};
}

} // namespace vellart
