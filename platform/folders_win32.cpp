#include <platform/folders.h>
#include <platform/os_error.h>
#include <platform/paths.h>
#include <platform/random.h>
#include <platform/system_win32.h>

#include <aclapi.h>

#include <memory>
#include <utility>

namespace vellart {

namespace {

    constexpr std::size_t TEMPORARY_NAME_ATTEMPTS = 16;
    constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // A folder held open without FILE_SHARE_DELETE can be neither renamed nor removed, nor can any folder
    // above it: what FolderHandle opens by name below it is what it was when it was opened.
    constexpr DWORD SHARE_KEEPING_NAME = FILE_SHARE_READ | FILE_SHARE_WRITE;

    bool is_missing(DWORD error)
    {
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }

    bool is_missing(Error const& error)
    {
        auto code = error.os_code();
        return code && is_missing(static_cast<DWORD>(*code));
    }

    Error win32_error(DWORD error)
    {
        return os_error(static_cast<int>(error));
    }

    bool is_dot_or_dot_dot(wchar_t const* name)
    {
        return (name[0] == L'.' && name[1] == L'\0')
            || (name[0] == L'.' && name[1] == L'.' && name[2] == L'\0');
    }

    std::wstring joined(std::wstring folder, std::wstring_view name)
    {
        if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/')
            folder += L'\\';
        folder += name;
        return folder;
    }

    struct FindCloser
    {
        void operator()(HANDLE search) const { ::FindClose(search); }
    };
    using Search = std::unique_ptr<void, FindCloser>;

    // A folder's entries through FindFirstFileExW: one system call per block of entries, each with its
    // attributes, reparse tag, size and time.
    class FolderSearch
    {
    public:
        // Fails with the system's error (os_code() holds its number). A folder without entries at all (a
        // drive's root has not even "." and "..") is a folder without entries, not ERROR_FILE_NOT_FOUND.
        static Result<FolderSearch> start(std::wstring const& folder)
        {
            FolderSearch search;
            HANDLE found = ::FindFirstFileExW(joined(folder, L"*").c_str(), FindExInfoBasic, &search.m_entry,
                FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
            if (found == INVALID_HANDLE_VALUE) {
                DWORD const error = ::GetLastError();
                DWORD const attributes = ::GetFileAttributesW(folder.c_str());
                if (error == ERROR_FILE_NOT_FOUND && attributes != INVALID_FILE_ATTRIBUTES
                    && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                    search.m_done = true;
                    return search;
                }
                if (error != ERROR_FILE_NOT_FOUND && attributes != INVALID_FILE_ATTRIBUTES
                    && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                    return fail(win32_error(ERROR_DIRECTORY));
                return fail(win32_error(error));
            }
            search.m_search.reset(found);
            search.m_pending = true;
            return search;
        }

        // The next entry other than "." and "..", nullptr at the end.
        Result<WIN32_FIND_DATAW const*> next()
        {
            for (;;) {
                if (m_done)
                    return nullptr;
                if (!m_pending) {
                    if (!::FindNextFileW(m_search.get(), &m_entry)) {
                        DWORD const error = ::GetLastError();
                        m_done = true;
                        if (error == ERROR_NO_MORE_FILES)
                            return nullptr;
                        return fail(win32_error(error));
                    }
                }
                m_pending = false;
                if (!is_dot_or_dot_dot(m_entry.cFileName))
                    return &m_entry;
            }
        }

    private:
        FolderSearch() = default;
        Search m_search;
        WIN32_FIND_DATAW m_entry {};
        bool m_pending { false }; // m_entry holds an entry not yet handed out
        bool m_done { false };
    };

    Result<std::vector<std::string>> read_names(std::wstring const& folder)
    {
        auto search = TRY(FolderSearch::start(folder));
        std::vector<std::string> names;
        for (;;) {
            auto entry = TRY(search.next());
            if (entry == nullptr)
                return names;
            names.push_back(utf8_text(entry->cFileName));
        }
    }

    // Opens a folder; with `no_follow`, a link or junction at the name is refused
    // (ERROR_CANT_RESOLVE_FILENAME) and a name that is not a folder fails with ERROR_DIRECTORY.
    Result<FileHandle> open_folder(std::wstring const& path, DWORD access, DWORD share, bool no_follow)
    {
        DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
        if (no_follow)
            flags |= FILE_FLAG_OPEN_REPARSE_POINT;
        FileHandle folder(::CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, flags, nullptr));
        if (!folder.valid())
            return fail(last_os_error());
        FILE_ATTRIBUTE_TAG_INFO tag {};
        if (!::GetFileInformationByHandleEx(folder.get().native(), FileAttributeTagInfo, &tag, sizeof tag))
            return fail(last_os_error());
        if (no_follow && is_name_surrogate(tag.FileAttributes, tag.ReparseTag))
            return fail(os_error(ERROR_CANT_RESOLVE_FILENAME));
        if ((tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            return fail(os_error(ERROR_DIRECTORY));
        return folder;
    }

    // The path the system reached an open folder by, in the "\\?\" form that takes any length.
    Result<std::wstring> path_of(HANDLE folder)
    {
        std::wstring path(MAX_PATH, L'\0');
        for (;;) {
            DWORD const length = ::GetFinalPathNameByHandleW(
                folder, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
            if (length == 0)
                return fail(last_os_error());
            bool const fits = length < path.size();
            path.resize(length);
            if (fits)
                return path;
        }
    }

    // Creates every missing folder on the way to `path`, outermost first; `created` gets each one this
    // call made. The folders are made with the permissions their parent passes on.
    Result<void> create_missing(std::string const& path, std::vector<std::string>* created)
    {
        if (path.empty())
            return fail(os_error(ERROR_PATH_NOT_FOUND));
        TRY(system_path(path)); // every prefix below is a prefix of this path
        for (auto start = path_root_length(path);;) {
            auto separator = path.find_first_of("/\\", start);
            if (separator != start) {
                auto prefix = path.substr(0, separator);
                if (::CreateDirectoryW(TRY(wide_system_path(prefix)).c_str(), nullptr)) {
                    if (created != nullptr)
                        created->push_back(prefix);
                } else if (DWORD error = ::GetLastError(); error != ERROR_ALREADY_EXISTS) {
                    return fail(os_error(static_cast<int>(error)));
                }
            }
            if (separator == std::string::npos)
                break;
            start = separator + 1;
        }
        DWORD const attributes = ::GetFileAttributesW(TRY(wide_system_path(path)).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return fail(last_os_error());
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            return fail(os_error(ERROR_DIRECTORY));
        return {};
    }

    // Removes the tree at `path`, deepest first, never entering a link or junction (those are removed as
    // names). A read-only file loses that attribute so that it can go, as it would on POSIX systems.
    Result<void> remove_tree_at(std::wstring const& root)
    {
        struct Pending
        {
            std::wstring path;
            bool entered;
        };
        std::vector<Pending> pending { { root, false } };
        while (!pending.empty()) {
            auto& top = pending.back();
            if (top.entered) {
                if (!::RemoveDirectoryW(top.path.c_str()) && !is_missing(::GetLastError()))
                    return fail(last_os_error());
                pending.pop_back();
                continue;
            }
            top.entered = true;
            auto const folder = top.path;
            auto search = FolderSearch::start(folder);
            if (!search) {
                if (is_missing(search.error()))
                    continue;
                return fail(std::move(search.error()));
            }
            for (;;) {
                auto entry = TRY(search->next());
                if (entry == nullptr)
                    break;
                auto const& found = *entry;
                auto child = joined(folder, found.cFileName);
                bool const is_folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
                bool const is_reparse = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
                if (is_folder && !is_reparse) {
                    pending.push_back({ std::move(child), false });
                    continue;
                }
                if ((found.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0)
                    ::SetFileAttributesW(child.c_str(), found.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
                bool const removed
                    = is_folder ? ::RemoveDirectoryW(child.c_str()) : ::DeleteFileW(child.c_str());
                if (!removed && !is_missing(::GetLastError()))
                    return fail(last_os_error());
            }
        }
        return {};
    }

    void remove_created_tree(std::string const& path)
    {
        if (auto wide = wide_system_path(path))
            (void)remove_tree_at(*wide);
    }

    // Flushes an open folder's own record where the file system can; where it cannot, the folder's
    // changes are in the file system's journal already.
    Result<void> flush_folder(std::wstring const& path)
    {
        FileHandle folder(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, SHARE_ALL, nullptr,
            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!folder.valid())
            return fail(last_os_error());
        if (!::FlushFileBuffers(folder.get().native())) {
            DWORD const error = ::GetLastError();
            if (error != ERROR_INVALID_FUNCTION && error != ERROR_ACCESS_DENIED)
                return fail(os_error(static_cast<int>(error)));
        }
        return {};
    }

} // namespace

struct FolderReader::State
{
    std::optional<FolderSearch> search;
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
        return fail(os_error(ERROR_PATH_NOT_FOUND));
    auto search = TRY(FolderSearch::start(TRY(wide_system_path(path))));
    auto state = std::make_unique<State>();
    state->search.emplace(std::move(search));
    return FolderReader(std::move(state));
}

// Everything a row needs comes with the entry itself: nothing can vanish between reading the folder
// and describing the entry.
Result<std::optional<FolderEntryInfo>> FolderReader::next()
{
    auto const* entry = TRY(m_state->search->next());
    if (entry == nullptr)
        return std::optional<FolderEntryInfo> {};
    auto const& found = *entry;
    auto kind = is_name_surrogate(found.dwFileAttributes, found.dwReserved0) ? FolderEntryInfo::Kind::Symlink
        : (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FolderEntryInfo::Kind::Directory
                                                                   : FolderEntryInfo::Kind::File;
    std::uint64_t size = 0;
    if (kind == FolderEntryInfo::Kind::File)
        size = (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    return FolderEntryInfo { utf8_text(found.cFileName), kind, size, unix_seconds(found.ftLastWriteTime) };
}

// Each entry arrives described: nothing is left to do on a second thread.
Result<std::vector<FolderEntryInfo>> FolderReader::read_all()
{
    std::vector<FolderEntryInfo> entries;
    while (auto entry = TRY(next()))
        entries.push_back(std::move(*entry));
    return entries;
}

Result<std::vector<std::string>> list_folder_names(std::string const& path)
{
    if (path.empty())
        return fail(os_error(ERROR_PATH_NOT_FOUND));
    return read_names(TRY(wide_system_path(path)));
}

Result<FolderHandle> FolderHandle::open(std::string const& path)
{
    if (path.empty())
        return fail(os_error(ERROR_PATH_NOT_FOUND));
    return FolderHandle(
        TRY(open_folder(TRY(wide_system_path(path)), GENERIC_READ, SHARE_KEEPING_NAME, false)));
}

Result<std::optional<FileStatus>> FolderHandle::child_status(std::string const& name) const
{
    TRY(system_path(name));
    auto const child = joined(TRY(path_of(m_folder.get().native())), TRY(wide_text(name)));
    FileHandle file(::CreateFileW(child.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) {
        if (is_missing(::GetLastError()))
            return std::optional<FileStatus> {};
        return fail(last_os_error());
    }
    return std::optional<FileStatus>(TRY(status_of(file.get())));
}

Result<FolderHandle> FolderHandle::open_child_folder(std::string const& name) const
{
    TRY(system_path(name));
    auto const child = joined(TRY(path_of(m_folder.get().native())), TRY(wide_text(name)));
    return FolderHandle(TRY(open_folder(child, GENERIC_READ, SHARE_KEEPING_NAME, true)));
}

Result<FileHandle> FolderHandle::open_child_for_reading_no_wait(std::string const& name) const
{
    TRY(system_path(name));
    auto const child = joined(TRY(path_of(m_folder.get().native())), TRY(wide_text(name)));
    return open_for_reading_no_follow(utf8_text(child));
}

Result<std::vector<std::string>> FolderHandle::child_names() const
{
    return read_names(TRY(path_of(m_folder.get().native())));
}

Result<void> FolderHandle::remove_child(std::string const& name, FileStatus::Kind kind) const
{
    TRY(system_path(name));
    auto const child = joined(TRY(path_of(m_folder.get().native())), TRY(wide_text(name)));
    // A link to a folder is a folder's reparse point: RemoveDirectoryW removes the link, not its target.
    bool removed = kind == FileStatus::Kind::Directory ? ::RemoveDirectoryW(child.c_str()) != 0
                                                       : ::DeleteFileW(child.c_str()) != 0;
    if (!removed && kind == FileStatus::Kind::Symlink && ::GetLastError() == ERROR_ACCESS_DENIED)
        removed = ::RemoveDirectoryW(child.c_str()) != 0;
    if (!removed)
        return fail(last_os_error());
    return {};
}

// The mode has no Windows counterpart: new folders take the permissions their parent passes on.
Result<void> create_folders(std::string const& path, unsigned)
{
    return create_missing(path, nullptr);
}

Result<bool> create_folder(std::string const& path, unsigned)
{
    auto const wide = TRY(wide_system_path(path));
    if (::CreateDirectoryW(wide.c_str(), nullptr))
        return true;
    if (::GetLastError() != ERROR_ALREADY_EXISTS)
        return fail(last_os_error());
    DWORD const attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return fail(last_os_error());
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return fail(os_error(ERROR_DIRECTORY));
    return false;
}

namespace {

    // The user running the process, and the owner the system gives what it creates (the same user, or
    // the Administrators group for an elevated administrator).
    struct ProcessIdentity
    {
        std::vector<std::byte> user;
        std::vector<std::byte> default_owner;
    };

    Result<std::vector<std::byte>> token_information(HANDLE token, TOKEN_INFORMATION_CLASS kind)
    {
        DWORD size = 0;
        ::GetTokenInformation(token, kind, nullptr, 0, &size);
        if (size == 0)
            return fail(last_os_error());
        std::vector<std::byte> information(size);
        if (!::GetTokenInformation(token, kind, information.data(), size, &size))
            return fail(last_os_error());
        return information;
    }

    Result<ProcessIdentity> process_identity()
    {
        HANDLE token = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
            return fail(last_os_error());
        FileHandle owned_token(token);
        return ProcessIdentity { TRY(token_information(token, TokenUser)),
            TRY(token_information(token, TokenOwner)) };
    }

    // Only the user, with full control, passed on to everything inside; nothing inherited from above.
    Result<void> make_private(HANDLE folder, PSID user)
    {
        EXPLICIT_ACCESS_W access {};
        access.grfAccessPermissions = GENERIC_ALL;
        access.grfAccessMode = SET_ACCESS;
        access.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
        access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
        access.Trustee.TrusteeType = TRUSTEE_IS_USER;
        access.Trustee.ptstrName = static_cast<wchar_t*>(user);
        PACL list = nullptr;
        if (DWORD error = ::SetEntriesInAclW(1, &access, nullptr, &list); error != ERROR_SUCCESS)
            return fail(os_error(static_cast<int>(error)));
        DWORD const error = ::SetSecurityInfo(folder, SE_FILE_OBJECT,
            DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr, list, nullptr);
        ::LocalFree(list);
        if (error != ERROR_SUCCESS)
            return fail(os_error(static_cast<int>(error)));
        return {};
    }

} // namespace

// Checked and narrowed through one open handle, so that what is checked is what is changed. The folder's
// list of who may enter it is replaced by one entry for the user.
Result<void> create_private_folder(std::string const& path)
{
    TRY(create_folders(path, 0700));
    auto folder = TRY(open_folder(TRY(wide_system_path(path)), READ_CONTROL | WRITE_DAC, SHARE_ALL, false));
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (DWORD error = ::GetSecurityInfo(folder.get().native(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
            &owner, nullptr, nullptr, nullptr, &descriptor);
        error != ERROR_SUCCESS)
        return fail(os_error(static_cast<int>(error)));
    std::unique_ptr<void, decltype(&::LocalFree)> owned_descriptor(descriptor, ::LocalFree);
    auto const identity = TRY(process_identity());
    auto* user = reinterpret_cast<TOKEN_USER const*>(identity.user.data())->User.Sid;
    auto* default_owner = reinterpret_cast<TOKEN_OWNER const*>(identity.default_owner.data())->Owner;
    if (!::EqualSid(owner, user) && !::EqualSid(owner, default_owner))
        return fail("The folder \"" + path + "\" belongs to another user.");
    return make_private(folder.get().native(), user);
}

Result<NewFolders> NewFolders::create(std::string const& path, unsigned)
{
    NewFolders folders;
    TRY(create_missing(path, &folders.m_created));
    return folders;
}

void NewFolders::remove_created()
{
    for (auto folder = m_created.rbegin(); folder != m_created.rend(); ++folder)
        if (auto wide = wide_system_path(*folder))
            ::RemoveDirectoryW(wide->c_str()); // fails, and so keeps the folder, when something was put in
    m_created.clear();
}

void TemporaryFolder::remove_tree_quietly(std::string const& path)
{
    remove_created_tree(path);
}

Result<TemporaryFolder> TemporaryFolder::create_in(std::string const& parent, std::string const& prefix)
{
    auto base = parent.empty() || is_path_separator(parent.back()) ? parent : parent + "\\";
    for (std::size_t attempt = 0;; ++attempt) {
        auto path = base + prefix + random_name_suffix(6);
        if (::CreateDirectoryW(TRY(wide_system_path(path)).c_str(), nullptr))
            return TemporaryFolder(std::move(path));
        if (::GetLastError() != ERROR_ALREADY_EXISTS || attempt + 1 == TEMPORARY_NAME_ATTEMPTS)
            return fail(last_os_error());
    }
}

Result<void> remove_tree(std::string const& path)
{
    auto const wide = TRY(wide_system_path(path));
    DWORD const attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (is_missing(::GetLastError()))
            return {};
        return fail(last_os_error());
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        // A link (to a folder or not) or a file: only the name goes.
        bool const removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? ::RemoveDirectoryW(wide.c_str())
                                                                          : ::DeleteFileW(wide.c_str());
        if (!removed && !is_missing(::GetLastError()))
            return fail(last_os_error());
        return {};
    }
    auto removed = remove_tree_at(wide);
    if (!removed && !is_missing(removed.error()))
        return removed;
    return {};
}

Result<void> sync_parent_folder(std::string const& path)
{
    return flush_folder(TRY(wide_system_path(parent_folder(path))));
}

// Windows flushes a whole volume only for an administrator: the files and folders of the tree at `path`
// (never what a link leads to) are flushed one by one instead.
Result<void> sync_file_system_of(std::string const& path)
{
    std::vector<std::wstring> folders { TRY(wide_system_path(path)) };
    while (!folders.empty()) {
        auto folder = std::move(folders.back());
        folders.pop_back();
        auto search = TRY(FolderSearch::start(folder));
        for (;;) {
            auto entry = TRY(search.next());
            if (entry == nullptr)
                break;
            auto const& found = *entry;
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
                continue;
            auto child = joined(folder, found.cFileName);
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                folders.push_back(std::move(child));
                continue;
            }
            FileHandle file(::CreateFileW(child.c_str(), GENERIC_WRITE, SHARE_ALL, nullptr, OPEN_EXISTING,
                FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
            if (!file.valid() || !::FlushFileBuffers(file.get().native()))
                return fail(last_os_error());
        }
        TRY(flush_folder(folder));
    }
    return {};
}

} // namespace vellart
