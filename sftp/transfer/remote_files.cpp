#include <sftp/library_error.h>
#include <sftp/remote_queries.h>
#include <sftp/transfer/remote_buffered_files.h>
#include <sftp/transfer/remote_files.h>
#include <sftp/transfer/remote_handle.h>
#include <sftp/transfer/remote_hard_link.h>
#include <sftp/transfer/remote_pipelined_files.h>

namespace vellart {

namespace {

    constexpr unsigned long READ_ONLY_MODE = 0644;
    constexpr unsigned long PRIVATE_MODE = 0600;
    constexpr unsigned long FRESH_STAGING_FLAGS
        = LIBSSH2_FXF_READ | LIBSSH2_FXF_WRITE | LIBSSH2_FXF_CREAT | LIBSSH2_FXF_EXCL; // 0x2B
    constexpr unsigned long EXISTING_STAGING_FLAGS = LIBSSH2_FXF_READ | LIBSSH2_FXF_WRITE; // 0x03
    constexpr long REPLACING_RENAME_FLAGS
        = LIBSSH2_SFTP_RENAME_OVERWRITE | LIBSSH2_SFTP_RENAME_ATOMIC | LIBSSH2_SFTP_RENAME_NATIVE; // 0x7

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

    // Whether group or others may read the file at `path` (a server that ignores the open's mode and
    // refuses to set it); false where the server does not say.
    bool readable_by_others(SftpChannel channel, std::string const& path)
    {
        constexpr unsigned long READABLE_BY_OTHERS = 0044;
        LIBSSH2_SFTP_ATTRIBUTES attributes {};
        if (libssh2_sftp_stat_ex(channel.sftp, path.data(), static_cast<unsigned>(path.size()),
                LIBSSH2_SFTP_LSTAT, &attributes)
            != 0)
            return false;
        return (attributes.flags & LIBSSH2_SFTP_ATTR_PERMISSIONS) != 0
            && (attributes.permissions & READABLE_BY_OTHERS) != 0;
    }

    // A download's source with the permissions and times the server gave for it.
    class AttributedSource final : public SourceStream
    {
    public:
        AttributedSource(std::unique_ptr<SourceStream> stream, RemoteFileStatus const& status)
            : m_stream(std::move(stream))
            , m_attributes { status.permissions, status.accessed_seconds, status.modified_seconds }
        {
        }

        Result<std::size_t> read(std::span<std::byte> buffer) override { return m_stream->read(buffer); }
        Result<void> seek(std::uint64_t offset) override { return m_stream->seek(offset); }
        std::optional<SourceAttributes> attributes() const override { return m_attributes; }

    private:
        std::unique_ptr<SourceStream> m_stream;
        SourceAttributes m_attributes;
    };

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
                std::make_unique<AttributedSource>(pipelined_remote_source(std::move(pipeline)), *status));
    }
    auto* handle = TRY(open_remote_handle(channel, path, LIBSSH2_FXF_READ, READ_ONLY_MODE));
    return std::unique_ptr<SourceStream>(
        std::make_unique<AttributedSource>(buffered_remote_source(channel, handle, status->size), *status));
}

Result<std::unique_ptr<StagedFile>> open_remote_staging(
    SftpChannel channel, std::string const& staging_path, StagingStart start, std::uint64_t expected_length)
{
    // A fresh run creates the file exclusively at once, and asks what holds the name only when that
    // fails: one round trip fewer for every file.
    bool const fresh = start == StagingStart::Fresh;
    std::optional<std::uint64_t> length;
    if (!fresh)
        length = TRY(remote_file_size(channel, staging_path));
    bool created = fresh || !length;
    auto handle = open_remote_handle(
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
        return buffered_remote_staging(channel, owned.release(), length.value_or(0));
    auto pipeline
        = RemotePipeline::open(channel, staging_path, PipelineAccess::ReadWrite, length.value_or(0));
    if (!pipeline)
        return fail("Could not open the private remote staging file: " + pipeline.error().message());
    auto staged = *pipeline
        ? pipelined_remote_staging(channel, owned.release(), std::move(*pipeline), length.value_or(0))
        : buffered_remote_staging(channel, owned.release(), length.value_or(0));
    staged->set_readable_by_others(readable_by_others(channel, staging_path));
    return staged;
}

Result<void> publish_remote(
    SftpChannel channel, std::string const& staging_path, std::string const& destination, Overwrite overwrite)
{
    if (overwrite == Overwrite::Yes)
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
