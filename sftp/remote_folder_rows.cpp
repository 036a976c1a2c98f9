#include <platform/text.h>
#include <sftp/remote_folder_rows.h>

namespace vellart {

namespace {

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

    FileEntry::Kind kind_of(SftpAttributes const& attributes)
    {
        if (!attributes.permissions)
            return FileEntry::Kind::File;
        switch (*attributes.permissions & SFTP_FILE_TYPE_MASK) {
        case SFTP_FILE_TYPE_LINK:
            return FileEntry::Kind::Symlink;
        case SFTP_FILE_TYPE_DIRECTORY:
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

} // namespace

RemoteFolderRows::RemoteFolderRows(std::string const& path)
    : m_prefix(folder_prefix(path))
    , m_deadline(std::chrono::steady_clock::now() + LISTING_TIME_LIMIT)
{
}

Result<void> RemoteFolderRows::add(std::string_view raw_name, SftpAttributes const& attributes)
{
    if (++m_entries > MAX_LISTING_ENTRIES)
        return fail("remote list failed: the folder holds more than " + std::to_string(MAX_LISTING_ENTRIES)
            + " entries, far more than any real folder; this program lists at most that many");
    if (raw_name.size() > REMOTE_NAME_MAX_LENGTH)
        return fail(remote_name_too_long());
    if (raw_name == "." || raw_name == ".." || !is_plain_name(raw_name))
        return {};
    auto name = to_valid_utf8(raw_name);
    auto row_path = m_prefix + name;
    std::optional<std::uint64_t> modified;
    if (attributes.modified)
        modified = *attributes.modified;
    m_rows.push_back(FileEntry {
        std::move(name), std::move(row_path), kind_of(attributes), attributes.size.value_or(0), modified });
    return {};
}

Result<void> RemoteFolderRows::check_time() const
{
    if (std::chrono::steady_clock::now() > m_deadline)
        return fail("remote list failed: the server took more than "
            + std::to_string(LISTING_TIME_LIMIT.count()) + " seconds to list the folder");
    return {};
}

Error remote_name_too_long()
{
    return Error("remote list failed: the server sent a name of more than "
        + std::to_string(REMOTE_NAME_MAX_LENGTH) + " bytes, longer than any file system allows");
}

} // namespace vellart
