#include <platform/files.h>
#include <platform/os_error.h>
#include <platform/random.h>
#include <platform/system_win32.h>

#include <algorithm>
#include <limits>

namespace vellart {

namespace {

    constexpr std::size_t TEMPORARY_NAME_ATTEMPTS = 16;
    // One ReadFile or WriteFile moves at most this much (the calls count in 32 bits).
    constexpr std::size_t LARGEST_TRANSFER = std::size_t { 1 } << 30;
    // Other openers may read, write, rename and remove, as on POSIX systems, where nothing stops them.
    constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // A file this process fills privately: others may read it and rename or remove it, never write it.
    constexpr DWORD SHARE_PRIVATE = FILE_SHARE_READ | FILE_SHARE_DELETE;

    enum class Links
    {
        Follow,
        Refuse
    };

    struct OpenRequest
    {
        DWORD access;
        DWORD share { SHARE_ALL };
        DWORD disposition { OPEN_EXISTING };
        DWORD attributes { FILE_ATTRIBUTE_NORMAL };
        Links links { Links::Follow };
    };

    // Whether an open file is a link, a junction or another reparse point that stands for a name.
    Result<bool> is_link(HANDLE file)
    {
        FILE_ATTRIBUTE_TAG_INFO tag {};
        if (!::GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag))
            return fail(last_os_error());
        return is_name_surrogate(tag.FileAttributes, tag.ReparseTag);
    }

    Error win32_error(DWORD error)
    {
        return os_error(static_cast<int>(error));
    }

    // Opens or creates `path`; the error carries the system's error number when it cannot. Folders
    // open too (as with open(2)). With Links::Refuse a link at the name is refused with
    // ERROR_CANT_RESOLVE_FILENAME, and any other reparse point (a cloud placeholder, a deduplicated
    // file) is opened as what it stands for.
    Result<FileHandle> open_native(std::wstring const& path, OpenRequest const& request)
    {
        DWORD flags = request.attributes | FILE_FLAG_BACKUP_SEMANTICS;
        if (request.links == Links::Refuse)
            flags |= FILE_FLAG_OPEN_REPARSE_POINT;
        FileHandle file(::CreateFileW(
            path.c_str(), request.access, request.share, nullptr, request.disposition, flags, nullptr));
        if (!file.valid())
            return fail(win32_error(same_name_taken_error(::GetLastError())));
        if (request.links == Links::Follow)
            return file;
        FILE_ATTRIBUTE_TAG_INFO tag {};
        if (!::GetFileInformationByHandleEx(file.get().native(), FileAttributeTagInfo, &tag, sizeof tag))
            return fail(last_os_error());
        if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
            return file;
        if (is_name_surrogate(tag.FileAttributes, tag.ReparseTag))
            return fail(win32_error(ERROR_CANT_RESOLVE_FILENAME));
        file.reset();
        FileHandle target(::CreateFileW(path.c_str(), request.access, request.share, nullptr, OPEN_EXISTING,
            request.attributes | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!target.valid())
            return fail(last_os_error());
        return target;
    }

    Result<FileHandle> open_file(std::string const& path, OpenRequest const& request)
    {
        return open_native(TRY(wide_system_path(path)), request);
    }

    bool is_missing(DWORD error)
    {
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }

    bool is_missing(Error const& error)
    {
        auto code = error.os_code();
        return code && is_missing(static_cast<DWORD>(*code));
    }

    OVERLAPPED at_offset(std::uint64_t offset)
    {
        OVERLAPPED position {};
        position.Offset = static_cast<DWORD>(offset);
        position.OffsetHigh = static_cast<DWORD>(offset >> 32);
        return position;
    }

    // ReadFile and WriteFile at an offset move the file position of a synchronous handle; the calls
    // that promise not to move it put it back.
    class KeptPosition
    {
    public:
        explicit KeptPosition(HANDLE file)
            : m_file(file)
        {
            m_kept = ::SetFilePointerEx(file, LARGE_INTEGER {}, &m_position, FILE_CURRENT) != 0;
        }
        ~KeptPosition()
        {
            if (m_kept)
                ::SetFilePointerEx(m_file, m_position, nullptr, FILE_BEGIN);
        }
        KeptPosition(KeptPosition const&) = delete;
        KeptPosition& operator=(KeptPosition const&) = delete;

    private:
        HANDLE m_file;
        LARGE_INTEGER m_position {};
        bool m_kept { false };
    };

    DWORD transfer_size(std::size_t size)
    {
        return static_cast<DWORD>(std::min(size, LARGEST_TRANSFER));
    }

    // Removes a name left behind by this file's own temporary files; nothing to report if it fails.
    void remove_quietly(std::string const& path)
    {
        if (auto wide = wide_system_path(path))
            ::DeleteFileW(wide->c_str());
    }

    // A published file is a file like any other: the temporary attribute it was filled under (which lets
    // the system keep it in memory instead of writing it out) goes before it gets its final name.
    void clear_temporary_attribute(std::wstring const& path)
    {
        DWORD const attributes = ::GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_TEMPORARY) != 0) {
            DWORD const kept = attributes & ~FILE_ATTRIBUTE_TEMPORARY;
            ::SetFileAttributesW(path.c_str(), kept == 0 ? FILE_ATTRIBUTE_NORMAL : kept);
        }
    }

    Result<void> move_file(std::string const& from, std::string const& to, DWORD flags)
    {
        auto const from_path = TRY(wide_system_path(from));
        auto const to_path = TRY(wide_system_path(to));
        clear_temporary_attribute(from_path);
        if (!::MoveFileExW(from_path.c_str(), to_path.c_str(), flags))
            return fail(os_error(static_cast<int>(same_name_taken_error(::GetLastError()))));
        return {};
    }

    // Creates a new file under a random name in `folder`, retrying a taken name a few times.
    Result<std::pair<FileHandle, std::string>> create_randomly_named(
        std::string const& folder, std::string const& prefix, OpenRequest const& request)
    {
        auto base = folder.empty() || is_path_separator(folder.back()) ? folder : folder + "\\";
        for (std::size_t attempt = 0;; ++attempt) {
            auto path = base + prefix + random_name_suffix(6);
            auto file = open_native(TRY(wide_system_path(path)), request);
            if (file)
                return std::pair(std::move(*file), std::move(path));
            if (file.error().os_code() != os_errors::NAME_TAKEN || attempt + 1 == TEMPORARY_NAME_ATTEMPTS)
                return fail(std::move(file.error()));
        }
    }

} // namespace

void FileHandle::reset()
{
    if (m_native != NO_NATIVE_FILE)
        ::CloseHandle(std::exchange(m_native, NO_NATIVE_FILE));
}

Result<FileHandle> open_for_reading_no_follow(std::string const& path)
{
    return open_file(path, { .access = GENERIC_READ, .links = Links::Refuse });
}

Result<FileHandle> open_for_reading(std::string const& path)
{
    return open_file(path, { .access = GENERIC_READ });
}

Result<FileHandle> open_for_update_no_follow(std::string const& path)
{
    return open_file(path, { .access = GENERIC_READ | GENERIC_WRITE, .links = Links::Refuse });
}

// Windows has no FIFOs in the file system, and opening never waits for a writer: the "no wait" opens
// are the ordinary ones.
Result<FileHandle> open_for_reading_no_wait(std::string const& path)
{
    return open_for_reading(path);
}

Result<void> wait_on_reads(OpenFile)
{
    return {};
}

Result<FileHandle> open_for_reading_no_follow_no_wait(std::string const& path)
{
    return open_for_reading_no_follow(path);
}

Result<std::optional<FileHandle>> open_for_reading_if_present(std::string const& path)
{
    auto file = open_native(TRY(wide_system_path(path)), { .access = GENERIC_READ, .links = Links::Refuse });
    if (file)
        return std::optional<FileHandle>(std::move(*file));
    if (is_missing(file.error()))
        return std::optional<FileHandle> {};
    return fail(std::move(file.error()));
}

// The mode has no Windows counterpart: a new file takes the permissions its folder passes on, and the
// per-user folders the back end writes into are the user's alone.
Result<FileHandle> create_exclusive(std::string const& path, unsigned)
{
    return open_file(path,
        { .access = GENERIC_READ | GENERIC_WRITE | DELETE,
            .disposition = CREATE_NEW,
            .links = Links::Refuse });
}

void TemporaryFile::remove_name(std::string const& path)
{
    remove_quietly(path);
}

Result<TemporaryFile> TemporaryFile::create_in(std::string const& folder, std::string const& prefix)
{
    auto created = create_randomly_named(folder, prefix,
        { .access = GENERIC_READ | GENERIC_WRITE | DELETE,
            .share = SHARE_PRIVATE,
            .disposition = CREATE_NEW,
            .attributes = FILE_ATTRIBUTE_TEMPORARY,
            .links = Links::Refuse });
    if (!created)
        return fail(std::move(created.error()));
    return TemporaryFile(std::move(created->first), std::move(created->second));
}

Result<void> TemporaryFile::close()
{
    if (m_file.valid() && !::CloseHandle(m_file.release()))
        return fail(last_os_error());
    return {};
}

// Removed by the system when its last handle closes; nobody else may open it meanwhile.
Result<FileHandle> create_anonymous_file(std::string const& folder)
{
    auto created = create_randomly_named(folder, ".tmp",
        { .access = GENERIC_READ | GENERIC_WRITE | DELETE,
            .share = 0,
            .disposition = CREATE_NEW,
            .attributes = FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE,
            .links = Links::Refuse });
    if (!created)
        return fail(std::move(created.error()));
    return std::move(created->first);
}

Result<void> write_all(OpenFile file, std::span<std::byte const> bytes)
{
    while (!bytes.empty()) {
        DWORD written = 0;
        if (!::WriteFile(file.native(), bytes.data(), transfer_size(bytes.size()), &written, nullptr))
            return fail(last_os_error());
        if (written == 0)
            return fail(os_error(ERROR_WRITE_FAULT));
        bytes = bytes.subspan(written);
    }
    return {};
}

Result<void> write_at(OpenFile file, std::span<std::byte const> bytes, std::uint64_t offset)
{
    KeptPosition kept(file.native());
    while (!bytes.empty()) {
        auto position = at_offset(offset);
        DWORD written = 0;
        if (!::WriteFile(file.native(), bytes.data(), transfer_size(bytes.size()), &written, &position))
            return fail(last_os_error());
        if (written == 0)
            return fail(os_error(ERROR_WRITE_FAULT));
        bytes = bytes.subspan(written);
        offset += written;
    }
    return {};
}

Result<std::size_t> read_some(OpenFile file, std::span<std::byte> buffer)
{
    DWORD count = 0;
    if (!::ReadFile(file.native(), buffer.data(), transfer_size(buffer.size()), &count, nullptr)) {
        if (::GetLastError() == ERROR_BROKEN_PIPE) // the writing end of a pipe closed: its end
            return 0;
        return fail(last_os_error());
    }
    return count;
}

Result<std::size_t> read_at(OpenFile file, std::span<std::byte> buffer, std::uint64_t offset)
{
    KeptPosition kept(file.native());
    auto position = at_offset(offset);
    DWORD count = 0;
    if (!::ReadFile(file.native(), buffer.data(), transfer_size(buffer.size()), &count, &position)) {
        if (::GetLastError() == ERROR_HANDLE_EOF)
            return 0;
        return fail(last_os_error());
    }
    return count;
}

Result<void> seek_to(OpenFile file, std::uint64_t offset)
{
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max()))
        return fail(os_error(ERROR_NEGATIVE_SEEK));
    LARGE_INTEGER distance {};
    distance.QuadPart = static_cast<LONGLONG>(offset);
    if (!::SetFilePointerEx(file.native(), distance, nullptr, FILE_BEGIN))
        return fail(last_os_error());
    return {};
}

Result<std::uint64_t> seek_to_end(OpenFile file)
{
    LARGE_INTEGER end {};
    if (!::SetFilePointerEx(file.native(), LARGE_INTEGER {}, &end, FILE_END))
        return fail(last_os_error());
    return static_cast<std::uint64_t>(end.QuadPart);
}

Result<void> sync_file(OpenFile file)
{
    if (!::FlushFileBuffers(file.native()))
        return fail(last_os_error());
    return {};
}

// Windows has no call that starts writing a range without waiting for it; FlushFileBuffers does the
// whole work at `sync_file`.
void start_writeback(OpenFile, std::uint64_t, std::uint64_t) { }

// Windows files carry no mode bits: access comes from the folder's inherited permissions, and a
// program runs by its name's extension. The three calls have nothing to change.
Result<void> give_default_file_mode(OpenFile)
{
    return {};
}

Result<void> give_new_file_permissions(OpenFile)
{
    return {};
}

Result<void> make_owner_executable(OpenFile)
{
    return {};
}

Result<void> give_permissions_less_umask(OpenFile, unsigned)
{
    return {};
}

Result<void> set_file_times(OpenFile file, std::int64_t accessed_seconds, std::int64_t modified_seconds)
{
    constexpr std::int64_t UNIX_EPOCH_IN_SYSTEM_TIME = 116'444'736'000'000'000;
    constexpr std::int64_t SYSTEM_TIME_PER_SECOND = 10'000'000;
    auto to_file_time = [](std::int64_t seconds) {
        auto value = static_cast<std::uint64_t>(seconds * SYSTEM_TIME_PER_SECOND + UNIX_EPOCH_IN_SYSTEM_TIME);
        return FILETIME { static_cast<DWORD>(value & 0xFFFFFFFFU), static_cast<DWORD>(value >> 32) };
    };
    auto accessed = to_file_time(accessed_seconds);
    auto modified = to_file_time(modified_seconds);
    if (!::SetFileTime(file.native(), nullptr, &accessed, &modified))
        return fail(last_os_error());
    return {};
}

// MoveFileExW without MOVEFILE_REPLACE_EXISTING never replaces a file or a folder, on every file system
// Windows writes (FAT and exFAT included): there is no need for the hard-link fallback.
Result<void> rename_no_replace(std::string const& from, std::string const& to)
{
    return move_file(from, to, 0);
}

Result<void> move_no_replace(std::string const& from, std::string const& to)
{
    return move_file(from, to, 0);
}

Result<void> rename_replacing(std::string const& from, std::string const& to)
{
    return move_file(from, to, MOVEFILE_REPLACE_EXISTING);
}

Result<void> hard_link(std::string const& existing, std::string const& link_path)
{
    auto const existing_path = TRY(wide_system_path(existing));
    auto const link = TRY(wide_system_path(link_path));
    if (!::CreateHardLinkW(link.c_str(), existing_path.c_str(), nullptr))
        return fail(os_error(static_cast<int>(same_name_taken_error(::GetLastError()))));
    return {};
}

namespace {

    // DeleteFileW for a file or a link to a file; a link to a folder (or a junction) is removed with
    // RemoveDirectoryW, which removes the link and never what it leads to.
    DWORD remove_name(std::wstring const& path)
    {
        if (::DeleteFileW(path.c_str()))
            return ERROR_SUCCESS;
        DWORD const error = ::GetLastError();
        DWORD const attributes = ::GetFileAttributesW(path.c_str());
        if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES
            && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
            && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            return ::RemoveDirectoryW(path.c_str()) ? ERROR_SUCCESS : ::GetLastError();
        return error;
    }

} // namespace

Result<void> remove_file(std::string const& path)
{
    if (DWORD error = remove_name(TRY(wide_system_path(path))); error != ERROR_SUCCESS)
        return fail(os_error(static_cast<int>(error)));
    return {};
}

Result<void> remove_file_if_present(std::string const& path)
{
    if (DWORD error = remove_name(TRY(wide_system_path(path))); error != ERROR_SUCCESS && !is_missing(error))
        return fail(os_error(static_cast<int>(error)));
    return {};
}

namespace {

    enum class Described
    {
        Name, // a link itself
        Target // what a link leads to
    };

    Result<std::optional<FileStatus>> status_at(std::string const& path, Described described)
    {
        auto const wide = TRY(wide_system_path(path));
        DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
        if (described == Described::Name)
            flags |= FILE_FLAG_OPEN_REPARSE_POINT;
        FileHandle file(::CreateFileW(
            wide.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING, flags, nullptr));
        if (!file.valid()) {
            if (is_missing(::GetLastError()))
                return std::optional<FileStatus> {};
            return fail(last_os_error());
        }
        return std::optional<FileStatus>(TRY(status_of(file.get())));
    }

} // namespace

Result<std::optional<FileStatus>> status_no_follow(std::string const& path)
{
    return status_at(path, Described::Name);
}

Result<std::optional<FileStatus>> status_following(std::string const& path)
{
    return status_at(path, Described::Target);
}

Result<FileStatus> status_of(OpenFile file)
{
    if (::GetFileType(file.native()) != FILE_TYPE_DISK)
        return FileStatus { FileStatus::Kind::Other, 0, 0 };
    FILE_BASIC_INFO basic {};
    FILE_STANDARD_INFO standard {};
    if (!::GetFileInformationByHandleEx(file.native(), FileBasicInfo, &basic, sizeof basic)
        || !::GetFileInformationByHandleEx(file.native(), FileStandardInfo, &standard, sizeof standard))
        return fail(last_os_error());
    auto kind = standard.Directory ? FileStatus::Kind::Directory : FileStatus::Kind::File;
    if ((basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && TRY(is_link(file.native())))
        kind = FileStatus::Kind::Symlink;
    auto size = kind == FileStatus::Kind::File ? static_cast<std::uint64_t>(standard.EndOfFile.QuadPart) : 0;
    unsigned permissions = (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0644;
    return FileStatus { kind, size, unix_seconds(basic.LastWriteTime.QuadPart), permissions,
        unix_seconds(basic.LastAccessTime.QuadPart) };
}

// LockFileEx locks belong to the handle, so a second handle, in this thread, another thread or another
// process, is refused. The lock covers every byte the file could have.
Result<ExclusiveFileLock> ExclusiveFileLock::try_acquire(
    std::string const& path, std::string const& busy_message)
{
    auto file = TRY(open_file(path,
        { .access = GENERIC_READ | GENERIC_WRITE, .disposition = OPEN_ALWAYS, .links = Links::Refuse }));
    OVERLAPPED whole_file {};
    if (!::LockFileEx(file.get().native(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
            MAXDWORD, &whole_file)) {
        if (::GetLastError() == ERROR_LOCK_VIOLATION)
            return fail(busy_message);
        return fail(last_os_error());
    }
    return ExclusiveFileLock(std::move(file));
}

ExclusiveFileLock::~ExclusiveFileLock()
{
    if (!m_file.valid())
        return;
    OVERLAPPED whole_file {};
    ::UnlockFileEx(m_file.get().native(), 0, MAXDWORD, MAXDWORD, &whole_file);
}

} // namespace vellart
