// Creating a folder with its missing ancestors for an operation that may still fail: the folders this
// call created are removed again when the operation does not keep them, so that a failed run leaves
// the file system as it found it.
#pragma once

#include <platform/result.h>

#include <string>
#include <vector>

namespace vellart {

// Creates the one folder `path` (its parent must exist). True when it was created, false when a folder
// of that name was there already (a link to one does not count); anything else fails with the system's
// text, ENOTDIR's for a name that is not a folder.
Result<bool> create_folder(std::string const& path, unsigned mode);

class NewFolders
{
public:
    // Creates `path` and every missing ancestor with `mode` (the umask applies). Fails with the
    // system's text, having removed what it created, or with ENOTDIR's text when `path` is not a folder.
    static Result<NewFolders> create(std::string const& path, unsigned mode);
    NewFolders(NewFolders&&) noexcept;
    NewFolders& operator=(NewFolders&&) noexcept;
    NewFolders(NewFolders const&) = delete;
    NewFolders& operator=(NewFolders const&) = delete;
    // Removes the created folders, innermost first, as long as they are empty; a folder someone else
    // has put something into stays.
    ~NewFolders();

    // The operation succeeded: the folders stay.
    void keep() { m_created.clear(); }

private:
    NewFolders() = default;
    void remove_created();
    std::vector<std::string> m_created; // outermost first
};

} // namespace vellart
