#include <platform/files.h>
#include <platform/os_error.h>
#include <platform/system_path.h>

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>

namespace vellart {

namespace {

    constexpr std::size_t TEMPORARY_NAME_ATTEMPTS = 16;

    std::string parent_of(std::string const& path)
    {
        auto slash = path.find_last_of('/');
        if (slash == std::string::npos)
            return ".";
        if (slash == 0)
            return "/";
        return path.substr(0, slash);
    }

    FileStatus to_status(struct stat const& info)
    {
        auto kind = S_ISLNK(info.st_mode) ? FileStatus::Kind::Symlink
            : S_ISDIR(info.st_mode)       ? FileStatus::Kind::Directory
            : S_ISREG(info.st_mode)       ? FileStatus::Kind::File
                                          : FileStatus::Kind::Other;
        return { kind, static_cast<std::uint64_t>(info.st_size),
            static_cast<std::int64_t>(info.st_mtim.tv_sec) };
    }

    // Removes a folder this file made, with everything below it, never following links; the path came
    // through `system_path` when the folder was made, so it holds no NUL.
    void remove_created_tree(std::string const& path)
    {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }

} // namespace

std::string random_name_suffix(std::size_t length)
{
    static constexpr std::string_view ALPHABET
        = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string suffix(length, 'x');
    std::array<unsigned char, 64> random {};
    for (std::size_t i = 0; i < length; ++i) {
        if (i % random.size() == 0 && RAND_bytes(random.data(), static_cast<int>(random.size())) != 1)
            std::abort(); // no secure randomness means no private names: never guess
        suffix[i] = ALPHABET[random[i % random.size()] % ALPHABET.size()];
    }
    return suffix;
}

Result<UniqueFd> open_for_reading_no_follow(std::string const& path)
{
    UniqueFd fd(::open(TRY(system_path(path)), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid())
        return fail(last_os_error());
    return fd;
}

Result<UniqueFd> open_for_reading(std::string const& path)
{
    UniqueFd fd(::open(TRY(system_path(path)), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return fail(last_os_error());
    return fd;
}

Result<UniqueFd> create_exclusive(std::string const& path, unsigned mode)
{
    UniqueFd fd(::open(TRY(system_path(path)), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd.valid())
        return fail(last_os_error());
    return fd;
}

TemporaryFile::TemporaryFile(UniqueFd fd, std::string path)
    : m_fd(std::move(fd))
    , m_path(std::move(path))
{
}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : m_fd(std::move(other.m_fd))
    , m_path(std::exchange(other.m_path, {}))
{
}

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept
{
    if (this != &other) {
        if (!m_path.empty())
            ::unlink(m_path.c_str());
        m_fd = std::move(other.m_fd);
        m_path = std::exchange(other.m_path, {});
    }
    return *this;
}

TemporaryFile::~TemporaryFile()
{
    m_fd.reset();
    if (!m_path.empty())
        ::unlink(m_path.c_str());
}

Result<TemporaryFile> TemporaryFile::create_in(std::string const& folder, std::string const& prefix)
{
    auto base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    for (std::size_t attempt = 0;; ++attempt) {
        auto path = base + prefix + random_name_suffix(6);
        auto fd = create_exclusive(path);
        if (fd)
            return TemporaryFile(std::move(*fd), std::move(path));
        if (errno != EEXIST || attempt + 1 == TEMPORARY_NAME_ATTEMPTS)
            return fail(std::move(fd.error()));
    }
}

Result<void> TemporaryFile::close()
{
    if (m_fd.valid() && ::close(m_fd.release()) != 0)
        return fail(last_os_error());
    return {};
}

TemporaryFolder::TemporaryFolder(std::string path)
    : m_path(std::move(path))
{
}

TemporaryFolder::TemporaryFolder(TemporaryFolder&& other) noexcept
    : m_path(std::exchange(other.m_path, {}))
{
}

TemporaryFolder& TemporaryFolder::operator=(TemporaryFolder&& other) noexcept
{
    if (this != &other) {
        if (!m_path.empty())
            remove_created_tree(m_path);
        m_path = std::exchange(other.m_path, {});
    }
    return *this;
}

TemporaryFolder::~TemporaryFolder()
{
    if (!m_path.empty())
        remove_created_tree(m_path);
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

Result<UniqueFd> create_anonymous_file(std::string const& folder)
{
    UniqueFd fd(::open(TRY(system_path(folder)), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (fd.valid())
        return fd;
    // Not every file system supports O_TMPFILE: fall back to a private name removed at once.
    auto file = TRY(TemporaryFile::create_in(folder, ".tmp"));
    UniqueFd duplicate(::dup(file.fd()));
    if (!duplicate.valid())
        return fail(last_os_error());
    return duplicate; // `file` unlinks the name as it goes out of scope
}

Result<void> write_all(int fd, std::span<std::byte const> bytes)
{
    while (!bytes.empty()) {
        auto written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return fail(last_os_error());
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

Result<std::size_t> read_some(int fd, std::span<std::byte> buffer)
{
    for (;;) {
        auto count = ::read(fd, buffer.data(), buffer.size());
        if (count >= 0)
            return static_cast<std::size_t>(count);
        if (errno != EINTR)
            return fail(last_os_error());
    }
}

Result<std::size_t> read_at(int fd, std::span<std::byte> buffer, std::uint64_t offset)
{
    for (;;) {
        auto count = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
        if (count >= 0)
            return static_cast<std::size_t>(count);
        if (errno != EINTR)
            return fail(last_os_error());
    }
}

Result<void> sync_file(int fd)
{
    if (::fsync(fd) != 0)
        return fail(last_os_error());
    return {};
}

Result<void> sync_parent_folder(std::string const& path)
{
    auto parent = parent_of(path);
    UniqueFd folder(::open(TRY(system_path(parent)), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        return fail(last_os_error());
    return sync_file(folder.get());
}

Result<void> rename_no_replace(std::string const& from, std::string const& to)
{
    if (::renameat2(AT_FDCWD, TRY(system_path(from)), AT_FDCWD, TRY(system_path(to)), RENAME_NOREPLACE) != 0)
        return fail(last_os_error());
    return {};
}

Result<void> rename_replacing(std::string const& from, std::string const& to)
{
    if (::rename(TRY(system_path(from)), TRY(system_path(to))) != 0)
        return fail(last_os_error());
    return {};
}

Result<void> hard_link(std::string const& existing, std::string const& link_path)
{
    if (::link(TRY(system_path(existing)), TRY(system_path(link_path))) != 0)
        return fail(last_os_error());
    return {};
}

Result<void> remove_file(std::string const& path)
{
    if (::unlink(TRY(system_path(path))) != 0)
        return fail(last_os_error());
    return {};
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

Result<std::optional<FileStatus>> status_no_follow(std::string const& path)
{
    struct stat info {};
    if (::lstat(TRY(system_path(path)), &info) != 0) {
        if (errno == ENOENT)
            return std::optional<FileStatus> {};
        return fail(last_os_error());
    }
    return to_status(info);
}

Result<FileStatus> status_of(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return fail(last_os_error());
    return to_status(info);
}

Result<ExclusiveFileLock> ExclusiveFileLock::try_acquire(
    std::string const& path, std::string const& busy_message)
{
    UniqueFd fd(::open(TRY(system_path(path)), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid())
        return fail(last_os_error());
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return fail(busy_message);
        return fail(last_os_error());
    }
    return ExclusiveFileLock(std::move(fd));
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

Result<std::string> canonical_path(std::string const& path)
{
    char resolved[PATH_MAX];
    if (::realpath(TRY(system_path(path)), resolved) == nullptr)
        return fail(last_os_error());
    return std::string(resolved);
}

} // namespace vellart
