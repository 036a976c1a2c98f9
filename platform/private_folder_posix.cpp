#include <platform/files.h>
#include <platform/os_error.h>
#include <platform/private_folder.h>
#include <platform/unique_fd.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellart {

Result<void> create_private_folder(std::string const& path)
{
    TRY(create_folders(path, 0700));
    // Checked and narrowed through one open descriptor, so that what is checked is what is changed.
    UniqueFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        return fail(last_os_error());
    struct stat info {};
    if (::fstat(folder.get(), &info) != 0)
        return fail(last_os_error());
    if (info.st_uid != ::geteuid())
        return fail("The folder \"" + path + "\" belongs to another user.");
    if ((info.st_mode & 077) != 0 && ::fchmod(folder.get(), 0700) != 0)
        return fail(last_os_error());
    return {};
}

} // namespace vellart
