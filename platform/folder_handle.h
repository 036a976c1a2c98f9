// An open folder through which its children are looked at and opened by name: what walking a tree
// needs so that a folder swapped for a link while the walk runs is never followed. Every call works
// relative to the folder that was opened, never by resolving a path again.
#pragma once

#include <platform/files.h>
#include <platform/result.h>
#include <platform/unique_fd.h>

#include <optional>
#include <string>
#include <vector>

namespace vellart {

class FolderHandle
{
public:
    // Opens the folder `path` leads to; links on the way, the last one included, are followed (the
    // caller chose this folder by its path).
    static Result<FolderHandle> open(std::string const& path);

    // Describes the child `name` itself (a link is not followed). Nothing when no child has the name.
    Result<std::optional<FileStatus>> child_status(std::string const& name) const;
    // Opens the child folder `name`; fails (ELOOP or ENOTDIR) when it is a link or no longer a folder.
    Result<FolderHandle> open_child_folder(std::string const& name) const;
    // Opens the child `name` for reading without following a link and without waiting, so that a FIFO
    // opens at once; the caller checks what it opened before reading.
    Result<UniqueFd> open_child_for_reading_no_wait(std::string const& name) const;
    // The children's names as the file system holds them, without "." and "..", in the system's order.
    Result<std::vector<std::string>> child_names() const;

private:
    explicit FolderHandle(UniqueFd fd)
        : m_fd(std::move(fd))
    {
    }
    UniqueFd m_fd;
};

} // namespace vellart
