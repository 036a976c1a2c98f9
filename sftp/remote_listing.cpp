#include <listing/display_order.h>
#include <platform/text.h>
#include <sftp/library_error.h>
#include <sftp/remote_listing.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace vellart {

namespace {

    struct HandleCloser
    {
        void operator()(LIBSSH2_SFTP_HANDLE* handle) const { libssh2_sftp_close_handle(handle); }
    };
    using FolderHandle = std::unique_ptr<LIBSSH2_SFTP_HANDLE, HandleCloser>;

    // Longer than any name a file system allows, so that no entry is ever cut off.
    constexpr std::size_t NAME_BUFFER_SIZE = 65536;

    // A server could stream entries forever. Both limits are far above what listing any real folder
    // needs; the front end could not show more rows anyway.
    constexpr std::size_t MAX_LISTING_ENTRIES = 100'000;
    constexpr std::chrono::seconds LISTING_TIME_LIMIT { 300 };

    // A directory entry names one thing inside the folder: a name with "/" (such as "../x") would
    // point outside it once joined to a local folder, and the system would cut a name at a NUL.
    bool is_plain_name(std::string_view name)
    {
        return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
    }

    FileEntry::Kind kind_of(LIBSSH2_SFTP_ATTRIBUTES const& attributes)
    {
        if ((attributes.flags & LIBSSH2_SFTP_ATTR_PERMISSIONS) == 0)
            return FileEntry::Kind::File;
        switch (attributes.permissions & LIBSSH2_SFTP_S_IFMT) {
        case LIBSSH2_SFTP_S_IFLNK:
            return FileEntry::Kind::Symlink;
        case LIBSSH2_SFTP_S_IFDIR:
            return FileEntry::Kind::Directory;
        default:
            return FileEntry::Kind::File;
        }
    }

    std::string folder_prefix(std::string const& path)
    {
        auto end = path.find_last_not_of('/');
        return (end == std::string::npos ? std::string() : path.substr(0, end + 1)) + "/";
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
    FolderHandle folder(libssh2_sftp_open_ex(channel.sftp, path.data(), static_cast<unsigned>(path.size()),
        LIBSSH2_FXF_READ, 0, LIBSSH2_SFTP_OPENDIR));
    if (!folder)
        return fail("remote list failed: " + last_sftp_error(channel.session, channel.sftp).rendered());

    auto prefix = folder_prefix(path);
    auto name_buffer = std::make_unique<char[]>(NAME_BUFFER_SIZE);
    std::vector<FileEntry> rows;
    auto const deadline = std::chrono::steady_clock::now() + LISTING_TIME_LIMIT;
    for (std::size_t entries = 0;; ++entries) {
        if (entries > MAX_LISTING_ENTRIES)
            return fail("remote list failed: the folder holds more than "
                + std::to_string(MAX_LISTING_ENTRIES)
                + " entries, far more than any real folder; this program lists at most that many");
        if (std::chrono::steady_clock::now() > deadline)
            return fail("remote list failed: the server took more than "
                + std::to_string(LISTING_TIME_LIMIT.count()) + " seconds to list the folder");
        LIBSSH2_SFTP_ATTRIBUTES attributes {};
        int length = libssh2_sftp_readdir_ex(
            folder.get(), name_buffer.get(), NAME_BUFFER_SIZE, nullptr, 0, &attributes);
        if (length == LIBSSH2_ERROR_EAGAIN)
            continue;
        if (length < 0)
            return fail(
                "remote list failed: " + sftp_error(channel.session, channel.sftp, length).rendered());
        if (length == 0)
            break;
        std::string_view raw_name(name_buffer.get(), static_cast<std::size_t>(length));
        if (raw_name == "." || raw_name == ".." || !is_plain_name(raw_name))
            continue;
        auto name = to_valid_utf8(raw_name);
        auto row_path = prefix + name;
        std::optional<std::uint64_t> modified;
        if ((attributes.flags & LIBSSH2_SFTP_ATTR_ACMODTIME) != 0)
            modified = attributes.mtime;
        rows.push_back(FileEntry { std::move(name), std::move(row_path), kind_of(attributes),
            (attributes.flags & LIBSSH2_SFTP_ATTR_SIZE) != 0 ? attributes.filesize : 0, modified });
    }
    return rows;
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
