#include <sftp/library_error.h>
#include <sftp/remote_queries.h>
#include <sftp/transfer/remote_files.h>
#include <sftp/transfer/remote_hard_link.h>
#include <sftp/transfer/remote_pipeline.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace vellart {

namespace {

    constexpr unsigned long READ_ONLY_MODE = 0644;
    constexpr unsigned long PRIVATE_MODE = 0600;
    constexpr unsigned long FRESH_STAGING_FLAGS
        = LIBSSH2_FXF_READ | LIBSSH2_FXF_WRITE | LIBSSH2_FXF_CREAT | LIBSSH2_FXF_EXCL; // 0x2B
    constexpr unsigned long EXISTING_STAGING_FLAGS = LIBSSH2_FXF_READ | LIBSSH2_FXF_WRITE; // 0x03
    // The server answers a flush only once its disk holds everything staged: up to the whole file, which
    // on a slow disk (a USB stick, a busy NAS) takes far longer than the 20 s any other answer may take.
    // Ten minutes covers several gigabytes at a few megabytes per second and still gives up on a
    // server that never answers.
    constexpr std::chrono::milliseconds REMOTE_FLUSH_TIME_LIMIT { 10 * 60 * 1000 };
    // Small enough that libssh2 keeps a single read request in flight (it asks for up to four times
    // the buffer, in requests of at most 30000 bytes).
    constexpr std::size_t SHORT_ANSWER_BUFFER_SIZE = 7000;
    constexpr long REPLACING_RENAME_FLAGS
        = LIBSSH2_SFTP_RENAME_OVERWRITE | LIBSSH2_SFTP_RENAME_ATOMIC | LIBSSH2_SFTP_RENAME_NATIVE; // 0x7

    // One open remote file; closed when dropped.
    class RemoteHandle
    {
    public:
        RemoteHandle(SftpChannel channel, LIBSSH2_SFTP_HANDLE* handle)
            : m_channel(channel)
            , m_handle(handle)
        {
        }
        RemoteHandle(RemoteHandle const&) = delete;
        RemoteHandle& operator=(RemoteHandle const&) = delete;
        ~RemoteHandle()
        {
            if (m_handle != nullptr)
                libssh2_sftp_close_handle(m_handle);
        }

        SftpChannel channel() const { return m_channel; }
        LIBSSH2_SFTP_HANDLE* get() const { return m_handle; }
        LIBSSH2_SFTP_HANDLE* release() { return std::exchange(m_handle, nullptr); }

        Result<void> close()
        {
            int code = libssh2_sftp_close_handle(std::exchange(m_handle, nullptr));
            if (code != 0)
                return fail(sftp_error(m_channel.session, m_channel.sftp, code).to_error());
            return {};
        }

        Error error(int code) const { return sftp_error(m_channel.session, m_channel.sftp, code).to_error(); }

    private:
        SftpChannel m_channel;
        LIBSSH2_SFTP_HANDLE* m_handle;
    };

    Result<LIBSSH2_SFTP_HANDLE*> open_handle(
        SftpChannel channel, std::string const& path, unsigned long flags, unsigned long mode)
    {
        auto* handle = libssh2_sftp_open_ex(channel.sftp, path.data(), static_cast<unsigned>(path.size()),
            flags, static_cast<long>(mode), LIBSSH2_SFTP_OPENFILE);
        if (handle == nullptr)
            return fail(last_sftp_error(channel.session, channel.sftp).to_error());
        return handle;
    }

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

    SourceAttributes attributes_of(RemoteFileStatus const& status)
    {
        return { status.permissions, status.accessed_seconds, status.modified_seconds };
    }

    class RemoteSource final : public SourceStream
    {
    public:
        RemoteSource(SftpChannel channel, LIBSSH2_SFTP_HANDLE* handle, RemoteFileStatus const& status)
            : m_handle(channel, handle)
            , m_reader(m_handle, status.size)
            , m_attributes(attributes_of(status))
        {
        }

        Result<std::size_t> read(std::span<std::byte> buffer) override { return m_reader.read(buffer); }
        Result<void> seek(std::uint64_t offset) override
        {
            m_reader.seek(offset);
            return {};
        }
        std::optional<SourceAttributes> attributes() const override { return m_attributes; }

    private:
        RemoteHandle m_handle;
        RemoteReader m_reader;
        SourceAttributes m_attributes;
    };

    Result<void> set_remote_attributes(RemoteHandle const& handle, SourceAttributes const& source);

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
            auto* session = m_handle.channel().session;
            libssh2_session_set_timeout(session, REMOTE_FLUSH_TIME_LIMIT.count());
            int code = libssh2_sftp_fsync(m_handle.get());
            libssh2_session_set_timeout(session, LIBRARY_BLOCKING_TIME_LIMIT.count());
            if (code == 0)
                return RemoteFsync::Yes;
            auto error = sftp_error(m_handle.channel().session, m_handle.channel().sftp, code);
            if (error.is_sftp_status(LIBSSH2_FX_OP_UNSUPPORTED))
                return RemoteFsync::No;
            return fail("remote fsync failed: " + error.rendered());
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

    // The published file's permissions and times, set on the verified staging file.
    Result<void> set_remote_attributes(RemoteHandle const& handle, SourceAttributes const& source)
    {
        LIBSSH2_SFTP_ATTRIBUTES attributes {};
        if (source.permissions) {
            attributes.flags |= LIBSSH2_SFTP_ATTR_PERMISSIONS;
            attributes.permissions = *source.permissions & 0777U;
        }
        if (source.modified_seconds) {
            attributes.flags |= LIBSSH2_SFTP_ATTR_ACMODTIME;
            // SFTP version 3 carries times as unsigned 32-bit seconds.
            auto clamp = [](std::int64_t seconds) {
                return static_cast<unsigned long>(std::clamp<std::int64_t>(seconds, 0, 0xFFFFFFFFLL));
            };
            attributes.mtime = clamp(*source.modified_seconds);
            attributes.atime = clamp(source.accessed_seconds.value_or(*source.modified_seconds));
        }
        if (attributes.flags == 0)
            return {};
        if (int code = libssh2_sftp_fsetstat(handle.get(), &attributes); code != 0)
            return fail(
                "Could not give the remote file its permissions and time: " + handle.error(code).message());
        return {};
    }

    Result<RemoteFsync> flush_remote(RemoteHandle const& handle)
    {
        auto* session = handle.channel().session;
        libssh2_session_set_timeout(session, REMOTE_FLUSH_TIME_LIMIT.count());
        int code = libssh2_sftp_fsync(handle.get());
        libssh2_session_set_timeout(session, LIBRARY_BLOCKING_TIME_LIMIT.count());
        if (code == 0)
            return RemoteFsync::Yes;
        auto error = sftp_error(handle.channel().session, handle.channel().sftp, code);
        if (error.is_sftp_status(LIBSSH2_FX_OP_UNSUPPORTED))
            return RemoteFsync::No;
        return fail("remote fsync failed: " + error.rendered());
    }

    // A remote source read through the pipeline's channels.
    class PipelinedSource final : public SourceStream
    {
    public:
        PipelinedSource(std::unique_ptr<RemotePipeline> pipeline, RemoteFileStatus const& status)
            : m_pipeline(std::move(pipeline))
            , m_attributes(attributes_of(status))
        {
        }

        Result<std::size_t> read(std::span<std::byte> buffer) override { return m_pipeline->read(buffer); }
        Result<void> seek(std::uint64_t offset) override { return m_pipeline->seek(offset); }
        std::optional<SourceAttributes> attributes() const override { return m_attributes; }

    private:
        std::unique_ptr<RemotePipeline> m_pipeline;
        SourceAttributes m_attributes;
    };

    // The staging file of an upload: written and read back through the pipeline's channels; created,
    // flushed and closed last through the session's own channel, whose handle was opened first.
    class PipelinedStagedFile final : public StagedFile
    {
    public:
        PipelinedStagedFile(SftpChannel channel, LIBSSH2_SFTP_HANDLE* handle,
            std::unique_ptr<RemotePipeline> pipeline, std::uint64_t initial_length)
            : StagedFile(initial_length)
            , m_handle(channel, handle)
            , m_pipeline(std::move(pipeline))
            , m_write_end(initial_length)
        {
        }

        Result<std::size_t> read(std::span<std::byte> buffer) override { return m_pipeline->read(buffer); }

        Result<void> seek(std::uint64_t offset) override
        {
            TRY(finish_writing());
            TRY(m_pipeline->seek(offset));
            m_pipeline->set_expected_end(m_write_end);
            m_write_start = offset;
            return {};
        }

        Result<void> write(std::span<std::byte const> bytes) override { return m_pipeline->write(bytes); }

        Result<void> finish_writing() override
        {
            TRY(m_pipeline->finish_writing());
            m_write_end = std::max(m_write_end, m_write_start + m_pipeline->acknowledged_bytes());
            return {};
        }

        std::uint64_t stored_bytes() const override { return m_pipeline->acknowledged_bytes(); }
        std::uint64_t unordered_tail() const override { return PIPELINE_UNORDERED_TAIL; }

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
            TRY(m_pipeline->close());
            return m_handle.close();
        }

    private:
        RemoteHandle m_handle;
        std::unique_ptr<RemotePipeline> m_pipeline;
        std::uint64_t m_write_start { 0 };
        std::uint64_t m_write_end;
    };

    // Whether `remote_preflight` failed because something holds the name.
    bool destination_taken(Error const& preflight_error)
    {
        return preflight_error.message() == REMOTE_DESTINATION_EXISTS;
    }

    Result<void> rename_plainly(
        SftpChannel channel, std::string const& from, std::string const& to, long flags)
    {
        int code = libssh2_sftp_rename_ex(channel.sftp, from.data(), static_cast<unsigned>(from.size()),
            to.data(), static_cast<unsigned>(to.size()), flags);
        if (code != 0)
            return fail(sftp_error(channel.session, channel.sftp, code).to_error());
        return {};
    }

    // Where a replaced destination waits while the staging file takes its name: the staging name with
    // ".replaced" in place of ".partial", so it stays as private as the staging file.
    std::string aside_path(std::string const& staging_path)
    {
        constexpr std::string_view STAGING_SUFFIX = ".partial";
        auto stem = std::string_view(staging_path);
        if (stem.ends_with(STAGING_SUFFIX))
            stem.remove_suffix(STAGING_SUFFIX.size());
        return std::string(stem) + ".replaced";
    }

    // Replaces the destination. SFTP's rename flags reach the wire only from protocol version 5, and
    // most servers speak version 3, where a plain rename onto an existing name is refused (OpenSSH,
    // and most others); "posix-rename@openssh.com" replaces atomically. Without the extension, a plain
    // rename with the replacing flags publishes on servers whose rename replaces, as rename() does.
    // Where it is refused because the name is taken by a regular file, that file first moves aside to
    // a private name and is removed once the staging file holds the destination name; should that
    // rename fail, it moves back. The name is then briefly absent, never holding anything else.
    Result<void> rename_replacing(
        SftpChannel channel, std::string const& staging_path, std::string const& destination)
    {
        int code = libssh2_sftp_posix_rename_ex(
            channel.sftp, staging_path.data(), staging_path.size(), destination.data(), destination.size());
        if (code == 0)
            return {};
        auto error = sftp_error(channel.session, channel.sftp, code);
        if (!error.is_sftp_status(LIBSSH2_FX_OP_UNSUPPORTED))
            return fail("remote finalize refused: " + error.rendered());

        auto renamed = rename_plainly(channel, staging_path, destination, REPLACING_RENAME_FLAGS);
        if (renamed)
            return {};
        auto occupied = remote_file_size(channel, destination);
        if (!occupied || !*occupied)
            return fail("remote finalize refused: " + renamed.error().message());

        auto const aside = aside_path(staging_path);
        if (auto moved = rename_plainly(channel, destination, aside, 0); !moved)
            return fail("remote finalize refused: the server neither replaces a file by renaming nor "
                        "offers posix-rename@openssh.com, and moving the old file aside failed: "
                + moved.error().message());
        if (auto published = rename_plainly(channel, staging_path, destination, 0); !published) {
            auto restored = rename_plainly(channel, aside, destination, 0);
            return fail("remote finalize refused: " + published.error().message()
                + (restored ? std::string() : ". The replaced file is kept as " + aside));
        }
        // The destination is complete: should the old file stay under its private name, that changes
        // nothing the transfer promised.
        [[maybe_unused]] auto removed = remove_remote_staging(channel, aside);
        return {};
    }

} // namespace

std::string remote_sibling_path(std::string const& remote_path, std::string const& name)
{
    auto slash = remote_path.find_last_of('/');
    return slash == std::string::npos ? name : remote_path.substr(0, slash + 1) + name;
}

Result<std::unique_ptr<SourceStream>> open_remote_source(SftpChannel channel, std::string const& path)
{
    auto status = TRY(remote_file_status(channel, path));
    if (!status)
        return fail("Remote source was not found");
    if (status->size > PIPELINE_THRESHOLD) {
        if (auto pipeline = TRY(RemotePipeline::open(channel, path, PipelineAccess::Read, status->size)))
            return std::unique_ptr<SourceStream>(
                std::make_unique<PipelinedSource>(std::move(pipeline), *status));
    }
    auto* handle = TRY(open_handle(channel, path, LIBSSH2_FXF_READ, READ_ONLY_MODE));
    return std::unique_ptr<SourceStream>(std::make_unique<RemoteSource>(channel, handle, *status));
}

Result<std::unique_ptr<StagedFile>> open_remote_staging(
    SftpChannel channel, std::string const& staging_path, bool fresh, std::uint64_t expected_length)
{
    // A fresh run creates the file exclusively at once, and asks what holds the name only when that
    // fails: one round trip fewer for every file.
    std::optional<std::uint64_t> length;
    if (!fresh)
        length = TRY(remote_file_size(channel, staging_path));
    bool created = fresh || !length;
    auto handle = open_handle(
        channel, staging_path, created ? FRESH_STAGING_FLAGS : EXISTING_STAGING_FLAGS, PRIVATE_MODE);
    if (!handle && fresh && TRY(remote_file_size(channel, staging_path)))
        return fail("Remote staging name is already in use");
    if (!handle)
        return fail("Could not open the private remote staging file: " + handle.error().message());
    if (created) {
        // Some servers ignore the mode sent with the open and create the file 0644. Setting it again
        // keeps the partial owner-only where the server allows it; a refusal leaves it as created.
        LIBSSH2_SFTP_ATTRIBUTES attributes {};
        attributes.flags = LIBSSH2_SFTP_ATTR_PERMISSIONS;
        attributes.permissions = PRIVATE_MODE;
        libssh2_sftp_fsetstat(*handle, &attributes);
    }
    RemoteHandle owned(channel, *handle);
    if (expected_length <= PIPELINE_THRESHOLD)
        return std::unique_ptr<StagedFile>(
            std::make_unique<RemoteStagedFile>(channel, owned.release(), length.value_or(0)));
    auto pipeline
        = RemotePipeline::open(channel, staging_path, PipelineAccess::ReadWrite, length.value_or(0));
    if (!pipeline)
        return fail("Could not open the private remote staging file: " + pipeline.error().message());
    if (*pipeline)
        return std::unique_ptr<StagedFile>(std::make_unique<PipelinedStagedFile>(
            channel, owned.release(), std::move(*pipeline), length.value_or(0)));
    return std::unique_ptr<StagedFile>(
        std::make_unique<RemoteStagedFile>(channel, owned.release(), length.value_or(0)));
}

Result<void> publish_remote(
    SftpChannel channel, std::string const& staging_path, std::string const& destination, bool overwrite)
{
    if (overwrite)
        return rename_replacing(channel, staging_path, destination);

    auto linked = remote_hard_link(channel, staging_path, destination);
    if (linked && *linked == HardLinkOutcome::Linked)
        return remove_remote_staging(channel, staging_path);
    if (!linked) {
        // Refused: the name is taken (what the link exists to detect), or the server's file system
        // has no hard links, in which case the checked rename below still publishes.
        if (auto free = remote_preflight(channel, destination); !free)
            return fail(destination_taken(free.error())
                    ? free.error().message()
                    : "remote finalize refused: " + linked.error().message());
    }

    // Without the extension: SFTP version 3's rename carries no flags, and while OpenSSH's server
    // refuses to replace an existing name, others call rename(), which replaces. Checking the name
    // once more immediately before renaming leaves such servers only the small window between the
    // check and the rename in which a file that appears there is replaced.
    TRY(remote_preflight(channel, destination));
    auto renamed = rename_plainly(channel, staging_path, destination, 0);
    if (!renamed) {
        // A server whose rename refuses a taken name: the file appeared after the check.
        if (auto free = remote_preflight(channel, destination); !free && destination_taken(free.error()))
            return fail(std::move(free.error()));
        return fail("remote finalize refused: " + renamed.error().message());
    }
    return {};
}

Result<void> remove_remote_staging(SftpChannel channel, std::string const& staging_path)
{
    int code = libssh2_sftp_unlink_ex(
        channel.sftp, staging_path.data(), static_cast<unsigned>(staging_path.size()));
    if (code == 0)
        return {};
    auto error = sftp_error(channel.session, channel.sftp, code);
    if (error.is_sftp_status(LIBSSH2_FX_NO_SUCH_FILE))
        return {};
    return fail(error.to_error());
}

Result<std::optional<std::string>> remote_destination_digest(
    SftpChannel channel, std::string const& destination, std::uint64_t expected_length)
{
    auto length = TRY(remote_file_size(channel, destination));
    if (!length || *length != expected_length)
        return std::optional<std::string> {};
    auto source = TRY(open_remote_source(channel, destination));
    auto hashed = TRY(hash_stream(*source, length));
    return std::optional<std::string>(std::move(hashed.digest));
}

} // namespace vellart
