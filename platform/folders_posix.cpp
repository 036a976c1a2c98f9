#include <platform/file_status_posix.h>
#include <platform/folders.h>
#include <platform/os_error.h>
#include <platform/paths.h>
#include <platform/random.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace vellart {

namespace {

    constexpr std::size_t TEMPORARY_NAME_ATTEMPTS = 16;

    using OpenedFolder = std::unique_ptr<DIR, int (*)(DIR*)>;

    bool is_dot_or_dot_dot(char const* name)
    {
        return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
    }

    // Every name in `folder` except "." and "..", in the system's order: shared by the path-based and
    // the handle-based listings.
    Result<std::vector<std::string>> read_folder_names(DIR* folder)
    {
        std::vector<std::string> names;
        for (;;) {
            errno = 0;
            auto const* entry = ::readdir(folder);
            if (entry == nullptr) {
                if (errno != 0)
                    return fail(last_os_error());
                return names;
            }
            if (!is_dot_or_dot_dot(entry->d_name))
                names.emplace_back(entry->d_name);
        }
    }

    Result<FileHandle> open_folder(std::string const& path)
    {
        FileHandle folder(::open(TRY(system_path(path)), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder.valid())
            return fail(last_os_error());
        return folder;
    }

    // What describing one entry of a folder being read found.
    struct EntryDescription
    {
        enum class Outcome : std::uint8_t
        {
            Described,
            LeftOut, // vanished or denied since the folder was read
            Failed,
        };
        Outcome outcome { Outcome::LeftOut };
        FolderEntryInfo::Kind kind { FolderEntryInfo::Kind::File };
        int error { 0 };
        std::uint64_t size { 0 };
        std::int64_t modified_seconds { 0 };
    };

    // One system call, relative to the open folder: the name is never joined into a path.
    EntryDescription describe_entry(int folder, char const* name)
    {
        struct stat info {};
        if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            int const error = errno;
            if (error == ENOENT || error == ENOTDIR || error == EACCES || error == EPERM)
                return { .outcome = EntryDescription::Outcome::LeftOut };
            return { .outcome = EntryDescription::Outcome::Failed, .error = error };
        }
        auto const kind = S_ISLNK(info.st_mode) ? FolderEntryInfo::Kind::Symlink
            : S_ISDIR(info.st_mode)             ? FolderEntryInfo::Kind::Directory
                                                : FolderEntryInfo::Kind::File;
        return {
            .outcome = EntryDescription::Outcome::Described,
            .kind = kind,
            .size = kind == FolderEntryInfo::Kind::File ? static_cast<std::uint64_t>(info.st_size) : 0,
            .modified_seconds = static_cast<std::int64_t>(info.st_mtim.tv_sec),
        };
    }

    // The row of an entry that was described, nothing for one left out, or the failure that ends the
    // reading.
    Result<std::optional<FolderEntryInfo>> entry_info(std::string name, EntryDescription const& description)
    {
        switch (description.outcome) {
        case EntryDescription::Outcome::LeftOut:
            return std::optional<FolderEntryInfo> {};
        case EntryDescription::Outcome::Failed:
            return fail(os_error(description.error));
        case EntryDescription::Outcome::Described:
            break;
        }
        return FolderEntryInfo { std::move(name), description.kind, description.size,
            description.modified_seconds };
    }

    // Smaller folders are described on the calling thread alone: a second thread would cost more than
    // it saves.
    constexpr std::size_t DESCRIBE_ON_TWO_THREADS_FROM = 2048;
    // Entries are handed out in blocks of this many, so that both threads stay busy to the end even when
    // one of them is held up.
    constexpr std::size_t DESCRIBE_BLOCK = 256;

    // Describes every name of the open `folder`, the descriptions in the names' order. A stat of one
    // entry is mostly the kernel's lookup of its name, which two threads do side by side.
    std::vector<EntryDescription> describe_entries(int folder, std::vector<std::string> const& names)
    {
        std::vector<EntryDescription> descriptions(names.size());
        std::atomic<std::size_t> next_block { 0 };
        auto describe_blocks = [&] {
            for (;;) {
                auto const start = next_block.fetch_add(DESCRIBE_BLOCK, std::memory_order_relaxed);
                if (start >= names.size())
                    return;
                auto const end = std::min(names.size(), start + DESCRIBE_BLOCK);
                for (auto index = start; index < end; ++index)
                    descriptions[index] = describe_entry(folder, names[index].c_str());
            }
        };
        std::optional<std::jthread> helper;
        if (names.size() >= DESCRIBE_ON_TWO_THREADS_FROM) {
            try {
                helper.emplace(describe_blocks);
            } catch (std::system_error const&) {
                // No second thread to be had: this one describes every entry.
            }
        }
        describe_blocks();
        if (helper)
            helper->join();
        return descriptions;
    }

    // Removes a folder this file made, with everything below it, never following links; the path came
    // through `system_path` when the folder was made, so it holds no NUL.
    void remove_created_tree(std::string const& path)
    {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }

} // namespace

struct FolderReader::State
{
    DIR* folder { nullptr };
    int folder_fd { -1 };
    ~State()
    {
        if (folder != nullptr)
            ::closedir(folder);
    }
};

FolderReader::FolderReader(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}
FolderReader::FolderReader(FolderReader&&) noexcept = default;
FolderReader& FolderReader::operator=(FolderReader&&) noexcept = default;
FolderReader::~FolderReader() = default;

Result<FolderReader> FolderReader::open(std::string const& path)
{
    if (path.empty())
        return fail(os_error(ENOENT));
    auto state = std::make_unique<State>();
    state->folder = ::opendir(TRY(system_path(path)));
    if (state->folder == nullptr)
        return fail(last_os_error());
    state->folder_fd = ::dirfd(state->folder);
    if (state->folder_fd < 0)
        return fail(last_os_error());
    return FolderReader(std::move(state));
}

Result<std::optional<FolderEntryInfo>> FolderReader::next()
{
    for (;;) {
        errno = 0;
        auto const* entry = ::readdir(m_state->folder);
        if (entry == nullptr) {
            if (errno != 0)
                return fail(last_os_error());
            return std::optional<FolderEntryInfo> {};
        }
        if (is_dot_or_dot_dot(entry->d_name))
            continue;
        auto described = TRY(entry_info(entry->d_name, describe_entry(m_state->folder_fd, entry->d_name)));
        if (described)
            return described;
    }
}

Result<std::vector<FolderEntryInfo>> FolderReader::read_all()
{
    // The names first, then their descriptions: an entry's failure comes before a failure of the
    // reading that happened after the entry was read, as with `next`.
    std::vector<std::string> names;
    std::optional<Error> reading_failure;
    for (;;) {
        errno = 0;
        auto const* entry = ::readdir(m_state->folder);
        if (entry == nullptr) {
            if (errno != 0)
                reading_failure = last_os_error();
            break;
        }
        if (!is_dot_or_dot_dot(entry->d_name))
            names.emplace_back(entry->d_name);
    }

    auto const descriptions = describe_entries(m_state->folder_fd, names);
    std::vector<FolderEntryInfo> entries;
    entries.reserve(names.size());
    for (std::size_t index = 0; index < names.size(); ++index)
        if (auto described = TRY(entry_info(std::move(names[index]), descriptions[index])))
            entries.push_back(std::move(*described));
    if (reading_failure)
        return fail(std::move(*reading_failure));
    return entries;
}

Result<std::vector<std::string>> list_folder_names(std::string const& path)
{
    if (path.empty())
        return fail(os_error(ENOENT));
    OpenedFolder folder(::opendir(TRY(system_path(path))), ::closedir);
    if (!folder)
        return fail(last_os_error());
    return read_folder_names(folder.get());
}

Result<FolderHandle> FolderHandle::open(std::string const& path)
{
    if (path.empty())
        return fail(os_error(ENOENT));
    return FolderHandle(TRY(open_folder(path)));
}

Result<std::optional<FileStatus>> FolderHandle::child_status(std::string const& name) const
{
    struct stat info {};
    if (::fstatat(m_folder.get().native(), TRY(system_path(name)), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return std::optional<FileStatus> {};
        return fail(last_os_error());
    }
    return to_status(info);
}

Result<FolderHandle> FolderHandle::open_child_folder(std::string const& name) const
{
    FileHandle folder(::openat(
        m_folder.get().native(), TRY(system_path(name)), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid())
        return fail(last_os_error());
    return FolderHandle(std::move(folder));
}

Result<FileHandle> FolderHandle::open_child_for_reading_no_wait(std::string const& name) const
{
    FileHandle file(::openat(m_folder.get().native(), TRY(system_path(name)),
        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.valid())
        return fail(last_os_error());
    return file;
}

Result<std::vector<std::string>> FolderHandle::child_names() const
{
    // The listing gets a descriptor of its own, so that this handle stays usable and is closed once.
    int duplicate = ::openat(m_folder.get().native(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (duplicate < 0)
        return fail(last_os_error());
    OpenedFolder folder(::fdopendir(duplicate), ::closedir);
    if (!folder) {
        auto error = last_os_error();
        ::close(duplicate);
        return fail(std::move(error));
    }
    return read_folder_names(folder.get());
}

Result<void> FolderHandle::remove_child(std::string const& name, FileStatus::Kind kind) const
{
    int flags = kind == FileStatus::Kind::Directory ? AT_REMOVEDIR : 0;
    if (::unlinkat(m_folder.get().native(), TRY(system_path(name)), flags) != 0)
        return fail(last_os_error());
    return {};
}

Result<void> create_folders(std::string const& path, unsigned mode)
{
    if (path.empty())
        return fail(os_error(ENOENT));
    TRY(system_path(path));
    for (std::size_t start = 1;;) {
        auto slash = path.find('/', start);
        auto prefix = path.substr(0, slash);
        if (::mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST)
            return fail(last_os_error());
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return fail(last_os_error());
    if (!S_ISDIR(info.st_mode))
        return fail(os_error(ENOTDIR));
    return {};
}

Result<bool> create_folder(std::string const& path, unsigned mode)
{
    if (::mkdir(TRY(system_path(path)), mode) == 0)
        return true;
    if (errno != EEXIST)
        return fail(last_os_error());
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return fail(last_os_error());
    if (!S_ISDIR(info.st_mode))
        return fail(os_error(ENOTDIR));
    return false;
}

Result<void> create_private_folder(std::string const& path)
{
    TRY(create_folders(path, 0700));
    // Checked and narrowed through one open descriptor, so that what is checked is what is changed.
    auto folder = TRY(open_folder(path));
    struct stat info {};
    if (::fstat(folder.get().native(), &info) != 0)
        return fail(last_os_error());
    if (info.st_uid != ::geteuid())
        return fail("The folder \"" + path + "\" belongs to another user.");
    if ((info.st_mode & 077) != 0 && ::fchmod(folder.get().native(), 0700) != 0)
        return fail(last_os_error());
    return {};
}

Result<NewFolders> NewFolders::create(std::string const& path, unsigned mode)
{
    if (path.empty())
        return fail(os_error(ENOENT));
    TRY(system_path(path)); // every prefix below is a prefix of this path
    NewFolders folders;
    for (std::size_t start = 1;;) {
        auto slash = path.find('/', start);
        auto prefix = path.substr(0, slash);
        if (::mkdir(prefix.c_str(), mode) == 0)
            folders.m_created.push_back(prefix);
        else if (errno != EEXIST)
            return fail(last_os_error());
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return fail(last_os_error());
    if (!S_ISDIR(info.st_mode))
        return fail(os_error(ENOTDIR));
    return folders;
}

void NewFolders::remove_created()
{
    for (auto folder = m_created.rbegin(); folder != m_created.rend(); ++folder)
        ::rmdir(folder->c_str()); // fails, and so keeps the folder, when something was put into it
    m_created.clear();
}

void TemporaryFolder::remove_tree_quietly(std::string const& path)
{
    remove_created_tree(path);
}

Result<TemporaryFolder> TemporaryFolder::create_in(std::string const& parent, std::string const& prefix)
{
    auto base = parent.empty() || parent.back() == '/' ? parent : parent + "/";
    for (std::size_t attempt = 0;; ++attempt) {
        auto path = base + prefix + random_name_suffix(6);
        if (::mkdir(TRY(system_path(path)), 0700) == 0)
            return TemporaryFolder(std::move(path));
        if (errno != EEXIST || attempt + 1 == TEMPORARY_NAME_ATTEMPTS)
            return fail(last_os_error());
    }
}

Result<void> remove_tree(std::string const& path)
{
    TRY(system_path(path));
    std::error_code error;
    std::filesystem::remove_all(path, error); // removes links themselves, never their targets
    if (error)
        return fail(os_error(error.value()));
    return {};
}

Result<void> sync_parent_folder(std::string const& path)
{
    auto folder = TRY(open_folder(parent_folder(path)));
    return sync_file(folder.get());
}

Result<void> sync_file_system_of(std::string const& path)
{
    auto folder = TRY(open_folder(path));
    if (::syncfs(folder.get().native()) != 0)
        return fail(last_os_error());
    return {};
}

} // namespace vellart
