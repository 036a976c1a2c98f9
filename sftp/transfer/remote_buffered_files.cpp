#include <sftp/transfer/remote_buffered_files.h>
#include <sftp/transfer/remote_handle.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace vellart {

namespace {

    // Small enough that libssh2 keeps a single read request in flight (it asks for up to four times
    // the buffer, in requests of at most 30000 bytes).
    constexpr std::size_t SHORT_ANSWER_BUFFER_SIZE = 7000;

    // Reads through a large buffer so that libssh2 keeps many read requests in flight, and hands the
    // bytes out in the caller's smaller blocks.
    //
    // libssh2 keeps up to four times the buffer it is given in read requests ahead of the position.
    // Giving it at most a quarter of the bytes still expected means no request starts past the
    // expected end; from there on, one small read finds the end (or bytes the file gained).
    //
    // libssh2 fails a pipelined read when the server answers one request with fewer bytes than asked
    // ("Read Packet At Unexpected Offset"), although the bytes up to that short answer are already in
    // the buffer and counted in the handle's position. The reader keeps those bytes, continues from
    // where they ended, and from then on reads with one request in flight, which short answers do not
    // disturb.
    class RemoteReader
    {
    public:
        RemoteReader(RemoteHandle const& handle, std::uint64_t expected_end)
            : m_handle(handle)
            , m_expected_end(expected_end)
        {
        }

        void set_expected_end(std::uint64_t expected_end) { m_expected_end = expected_end; }

        Result<std::size_t> read(std::span<std::byte> destination)
        {
            if (m_next == m_filled)
                TRY(fill());
            auto count = std::min(destination.size(), m_filled - m_next);
            std::memcpy(destination.data(), m_buffer.data() + m_next, count);
            m_next += count;
            return count;
        }

        // Forgets what was read ahead and positions the file; libssh2 drops its outstanding requests.
        void seek(std::uint64_t offset)
        {
            m_next = m_filled = 0;
            m_position = offset;
            libssh2_sftp_seek64(m_handle.get(), offset);
        }

    private:
        std::size_t request_size() const
        {
            auto limit = m_one_request_at_a_time ? SHORT_ANSWER_BUFFER_SIZE : REMOTE_READ_BUFFER_SIZE;
            auto remaining = m_expected_end > m_position ? m_expected_end - m_position : 0;
            return static_cast<std::size_t>(std::clamp<std::uint64_t>(remaining / 4, 1, limit));
        }

        Result<void> fill()
        {
            m_buffer.resize(REMOTE_READ_BUFFER_SIZE);
            m_next = m_filled = 0;
            for (;;) {
                auto wanted = request_size();
                auto count
                    = libssh2_sftp_read(m_handle.get(), reinterpret_cast<char*>(m_buffer.data()), wanted);
                if (count >= 0) {
                    m_filled = static_cast<std::size_t>(count);
                    break;
                }
                auto error = sftp_error(
                    m_handle.channel().session, m_handle.channel().sftp, static_cast<int>(count));
                if (!is_short_answer(error) || m_one_request_at_a_time)
                    return fail(error.to_error());
                // The bytes libssh2 placed before it met the request after the short answer are valid;
                // there may be none when the short answer ended an earlier call.
                auto reached = libssh2_sftp_tell64(m_handle.get());
                if (reached < m_position || reached - m_position > wanted)
                    return fail(error.to_error());
                m_one_request_at_a_time = true;
                libssh2_sftp_seek64(m_handle.get(), reached);
                m_filled = static_cast<std::size_t>(reached - m_position);
                if (m_filled > 0)
                    break;
            }
            m_position += m_filled;
            return {};
        }

        static bool is_short_answer(LibraryError const& error)
        {
            return error.kind == LibraryError::Kind::Session && error.code == LIBSSH2_ERROR_SFTP_PROTOCOL
                && error.message == "Read Packet At Unexpected Offset";
        }

        RemoteHandle const& m_handle;
        std::uint64_t m_expected_end;
        std::uint64_t m_position { 0 }; // the file offset of m_buffer[m_filled]
        bool m_one_request_at_a_time { false };
        std::vector<std::byte> m_buffer;
        std::size_t m_next { 0 };
        std::size_t m_filled { 0 };
    };

    class RemoteSource final : public SourceStream
    {
    public:
        RemoteSource(SftpChannel channel, LIBSSH2_SFTP_HANDLE* handle, std::uint64_t expected_size)
            : m_handle(channel, handle)
            , m_reader(m_handle, expected_size)
        {
        }

        Result<std::size_t> read(std::span<std::byte> buffer) override { return m_reader.read(buffer); }
        Result<void> seek(std::uint64_t offset) override
        {
            m_reader.seek(offset);
            return {};
        }

    private:
        RemoteHandle m_handle;
        RemoteReader m_reader;
    };

    class RemoteStagedFile final : public StagedFile
    {
    public:
        RemoteStagedFile(SftpChannel channel, LIBSSH2_SFTP_HANDLE* handle, std::uint64_t initial_length)
            : StagedFile(initial_length)
            , m_handle(channel, handle)
            , m_reader(m_handle, initial_length)
            , m_write_end(initial_length)
        {
        }

        Result<std::size_t> read(std::span<std::byte> buffer) override { return m_reader.read(buffer); }

        Result<void> seek(std::uint64_t offset) override
        {
            TRY(finish_writing());
            m_reader.set_expected_end(std::max(m_write_end, initial_length()));
            m_reader.seek(offset);
            m_write_position = offset;
            m_stored = 0;
            return {};
        }

        Result<void> write(std::span<std::byte const> bytes) override
        {
            while (pending() > 0 && pending() + bytes.size() > REMOTE_WRITE_WINDOW)
                TRY(hand_over_pending());
            if (m_window.size() < 2 * REMOTE_WRITE_WINDOW)
                m_window.resize(2 * REMOTE_WRITE_WINDOW);
            if (m_end + bytes.size() > m_window.size()) {
                std::memmove(m_window.data(), m_window.data() + m_begin, pending());
                m_end -= m_begin;
                m_begin = 0;
            }
            std::memcpy(m_window.data() + m_end, bytes.data(), bytes.size());
            m_end += bytes.size();
            return hand_over_pending();
        }

        Result<void> finish_writing() override
        {
            while (pending() > 0)
                TRY(hand_over_pending());
            return {};
        }

        std::uint64_t stored_bytes() const override { return m_stored; }
        std::uint64_t unordered_tail() const override { return REMOTE_WRITE_WINDOW; }

        Result<RemoteFsync> sync() override
        {
            TRY(finish_writing());
            return flush_remote(m_handle);
        }

        Result<void> take_attributes(SourceAttributes const& attributes) override
        {
            TRY(finish_writing());
            return set_remote_attributes(m_handle, attributes);
        }

        Result<void> close() override
        {
            TRY(finish_writing());
            return m_handle.close();
        }

    private:
        std::size_t pending() const { return m_end - m_begin; }

        // Gives libssh2 every unacknowledged byte: it sends those it has not sent yet, waits for the
        // oldest acknowledgement and reports how many bytes from the front are now stored.
        Result<void> hand_over_pending()
        {
            auto written = libssh2_sftp_write(
                m_handle.get(), reinterpret_cast<char const*>(m_window.data() + m_begin), pending());
            if (written < 0)
                return fail(m_handle.error(static_cast<int>(written)));
            m_begin += static_cast<std::size_t>(written);
            m_stored += static_cast<std::uint64_t>(written);
            m_write_end = std::max(m_write_end, m_write_position + m_stored);
            if (m_begin == m_end)
                m_begin = m_end = 0;
            return {};
        }

        RemoteHandle m_handle;
        RemoteReader m_reader;
        std::uint64_t m_write_position { 0 }; // where writing started at the last seek
        std::uint64_t m_write_end; // the end of what the file holds, as far as this object knows
        // Bytes handed to libssh2 but not yet acknowledged are m_window[m_begin, m_end).
        std::vector<std::byte> m_window;
        std::size_t m_begin { 0 };
        std::size_t m_end { 0 };
        std::uint64_t m_stored { 0 };
    };

} // namespace

std::unique_ptr<SourceStream> buffered_remote_source(
    SftpChannel channel, LIBSSH2_SFTP_HANDLE* handle, std::uint64_t expected_size)
{
    return std::make_unique<RemoteSource>(channel, handle, expected_size);
}

std::unique_ptr<StagedFile> buffered_remote_staging(
    SftpChannel channel, LIBSSH2_SFTP_HANDLE* handle, std::uint64_t initial_length)
{
    return std::make_unique<RemoteStagedFile>(channel, handle, initial_length);
}

} // namespace vellart
