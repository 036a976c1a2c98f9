#include <sftp/library_error.h>
#include <sftp/transfer/remote_folders.h>

#include <libssh2_sftp.h>

#include <optional>

namespace vellart {

namespace {

    constexpr long NEW_FOLDER_MODE = 0777;

    enum class FolderState
    {
        Absent,
        Folder,
        Taken,
    };

    // What holds the name: a link counts as a folder when it leads to one (the user may well upload
    // into /srv/www that links elsewhere); the server resolves it, as it would for any other client.
    Result<FolderState> folder_state(SftpChannel channel, std::string const& path)
    {
        LIBSSH2_SFTP_ATTRIBUTES attributes {};
        int code = libssh2_sftp_stat_ex(
            channel.sftp, path.data(), static_cast<unsigned>(path.size()), LIBSSH2_SFTP_STAT, &attributes);
        if (code != 0) {
            auto error = sftp_error(channel.session, channel.sftp, code);
            if (error.is_sftp_status(LIBSSH2_FX_NO_SUCH_FILE))
                return FolderState::Absent;
            return fail("Could not create the remote folder " + path + ": " + error.rendered());
        }
        bool folder = (attributes.flags & LIBSSH2_SFTP_ATTR_PERMISSIONS) != 0
            && (attributes.permissions & LIBSSH2_SFTP_S_IFMT) == LIBSSH2_SFTP_S_IFDIR;
        return folder ? FolderState::Folder : FolderState::Taken;
    }

} // namespace

std::string remote_parent_folder(std::string const& path)
{
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

Result<void> RemoteFolderMaker::make(SftpChannel channel, std::string const& path)
{
    if (path.empty() || path == "." || path == "/" || m_known.contains(path))
        return {};
    auto state = TRY(folder_state(channel, path));
    if (state == FolderState::Taken)
        return fail("The remote name " + path + " is taken by something that is not a folder");
    if (state == FolderState::Absent) {
        TRY(make(channel, remote_parent_folder(path)));
        int code = libssh2_sftp_mkdir_ex(
            channel.sftp, path.data(), static_cast<unsigned>(path.size()), NEW_FOLDER_MODE);
        if (code != 0) {
            // Made meanwhile by someone else: merged into like any existing folder.
            auto error = sftp_error(channel.session, channel.sftp, code);
            if (TRY(folder_state(channel, path)) != FolderState::Folder)
                return fail("Could not create the remote folder " + path + ": " + error.rendered());
        }
    }
    m_known.insert(path);
    return {};
}

} // namespace vellart
