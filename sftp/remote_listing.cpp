/*
 * Reads one folder over SFTP and hands its entries back as listing rows. list_remote_folder leases
 * a session, starts SFTP on it, reads the folder and only then sorts, so read_remote_folder itself
 * returns the server's order. Reading goes through the session's extension channel when there is
 * one, and otherwise through a libssh2 loop that feeds each entry to RemoteFolderRows, which
 * applies the bounds and name rules.
 */
#include <listing/display_order.h>
#include <sftp/library_error.h>
#include <sftp/pipelined_listing.h>
#include <sftp/remote_folder_rows.h>
#include <sftp/remote_listing.h>

#include <memory>

namespace vellart {

namespace {

    // Closes the folder on each way out of the reading loop, failures included; unique_ptr skips
    // the call when the open returned null.
    struct HandleCloser
    {
        void operator()(LIBSSH2_SFTP_HANDLE* handle) const { libssh2_sftp_close_handle(handle); }
    };
    using FolderHandle = std::unique_ptr<LIBSSH2_SFTP_HANDLE, HandleCloser>;

    // One byte more than the longest name RemoteFolderRows accepts: libssh2 refuses a name that does
    // not fit with its terminating NUL.
    constexpr std::size_t NAME_BUFFER_SIZE = REMOTE_NAME_MAX_LENGTH + 1;

    // Copies a field only when its flag says the server sent it. An absent size becomes 0 in the
    // row, and absent permissions make it a plain file.
    SftpAttributes attributes_of(LIBSSH2_SFTP_ATTRIBUTES const& attributes)
    {
        SftpAttributes fields;
        if ((attributes.flags & LIBSSH2_SFTP_ATTR_SIZE) != 0)
            fields.size = attributes.filesize;
        if ((attributes.flags & LIBSSH2_SFTP_ATTR_PERMISSIONS) != 0)
            fields.permissions = static_cast<std::uint32_t>(attributes.permissions);
        if ((attributes.flags & LIBSSH2_SFTP_ATTR_ACMODTIME) != 0)
            fields.modified = static_cast<std::uint32_t>(attributes.mtime);
        return fields;
    }

    std::string fold_ascii(std::string const& name)
    {
        std::string folded = name;
        for (auto& byte : folded)
            if (byte >= 'A' && byte <= 'Z')
                byte = static_cast<char>(byte - 'A' + 'a');
        return folded;
    }

} // namespace

Result<std::vector<FileEntry>> read_remote_folder(SftpChannel channel, std::string const& path)
{
    if (channel.owner != nullptr) {
        if (auto raw = channel.owner->extension_channel(); raw && *raw != nullptr) {
            auto listing = read_folder_pipelined(**raw, path);
            // Discarding also lets the next call open a fresh channel. Once this path has started,
            // its result is final, even a failure: the folder is not read again below.
            if (!listing.channel_in_step)
                channel.owner->discard_extension_channel();
            return std::move(listing.rows);
        }
    }
    return read_remote_folder_one_at_a_time(channel, path);
}

Result<std::vector<FileEntry>> read_remote_folder_one_at_a_time(SftpChannel channel, std::string const& path)
{
    FolderHandle folder(libssh2_sftp_open_ex(channel.sftp, path.data(), static_cast<unsigned>(path.size()),
        LIBSSH2_FXF_READ, 0, LIBSSH2_SFTP_OPENDIR));
    if (!folder)
        return fail("remote list failed: " + last_sftp_error(channel.session, channel.sftp).rendered());

    auto name_buffer = std::make_unique<char[]>(NAME_BUFFER_SIZE);
    RemoteFolderRows rows(path);
    for (;;) {
        TRY(rows.check_time());
        LIBSSH2_SFTP_ATTRIBUTES attributes {};
        int length = libssh2_sftp_readdir_ex(
            folder.get(), name_buffer.get(), NAME_BUFFER_SIZE, nullptr, 0, &attributes);
        // Going round again passes check_time, so repeated EAGAIN still ends at the listing's time
        // limit.
        if (length == LIBSSH2_ERROR_EAGAIN)
            continue;
        if (length == LIBSSH2_ERROR_BUFFER_TOO_SMALL)
            return fail(remote_name_too_long());
        if (length < 0)
            return fail(
                "remote list failed: " + sftp_error(channel.session, channel.sftp, length).rendered());
        if (length == 0)
            break;
        // The view uses the returned length, not the terminator, so a NUL inside a name stays
        // visible to add, which leaves that entry out.
        TRY(rows.add(std::string_view(name_buffer.get(), static_cast<std::size_t>(length)),
            attributes_of(attributes)));
    }
    return std::move(rows).take();
}

void sort_remote_rows(std::vector<FileEntry>& rows)
{
    // The server's order is kept for equal keys, as the local listing keeps the enumeration's.
    sort_for_display(rows, fold_ascii);
}

Result<std::vector<FileEntry>> list_remote_folder(
    SftpProfile const& profile, std::string const& path, SessionSource& sessions)
{
    auto lease = TRY(sessions.lease(profile));
    TRY(lease->start_sftp());
    auto rows = TRY(read_remote_folder(lease->channel(), path));
    sort_remote_rows(rows);
    return rows;
}

} // namespace vellart
