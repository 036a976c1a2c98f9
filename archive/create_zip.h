// Packing local files and folders into a new ZIP archive. The archive is written to a private temporary
// file beside the destination, flushed, and only then given its final name, never replacing anything
// there; every failure removes the temporary file and leaves the destination as it was. Links are
// refused rather than followed, folder contents go in ordinal UTF-8 name order, depth first, and two
// entries with one name are refused, so the same inputs always give the same archive, byte for byte.
// The tree is walked through folder handles: a folder is opened once and its children are opened
// through it, so a folder swapped for a link during the walk is never followed.
//
// Runs on the calling thread and blocks on the file system.
#pragma once

#include <archive/archive_write_result.h>
#include <archive/zip/zip_writer.h>
#include <platform/files.h>
#include <platform/folders.h>
#include <platform/result.h>

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace vellart {

// The whole operation behind "create_zip": `ZipCreation`'s three steps in a row.
Result<ArchiveWriteResult> create_zip_archive(
    std::vector<std::string> const& sources, std::string const& destination);

// One archive creation, step by step. Dropping it before `publish` has succeeded removes the temporary
// file.
class ZipCreation
{
public:
    // Checks the sources and the destination (nothing is written when these checks fail), creates the
    // destination's folder when it is missing, and creates the temporary file in it. Folders created
    // here are removed again unless the archive is published.
    static Result<ZipCreation> begin(std::vector<std::string> const& sources, std::string const& destination);

    // Adds every source in the order given, each folder with everything below it.
    Result<void> add_sources();

    // Finishes the archive, flushes it to stable storage and renames it to the destination, failing
    // (with the system's text) if something has appeared there meanwhile.
    Result<ArchiveWriteResult> publish();

    std::string const& temporary_path() const { return m_temporary.path(); }

    // Called with each entry's name after the entry has been written. Tests use it to change the tree
    // while the walk runs.
    void set_entry_hook(std::function<void(std::string const&)> hook) { m_entry_hook = std::move(hook); }

private:
    struct Source
    {
        std::string path; // as the caller wrote it
        std::string canonical_path;
    };
    // Every source resolves, and none is the destination or a folder that holds it.
    static Result<std::vector<Source>> check_sources(
        std::vector<std::string> const& sources, std::string const& canonical_destination);
    ZipCreation(std::vector<Source> sources, std::string canonical_destination, NewFolders new_folders,
        TemporaryFile temporary, ZipWriter writer);

    // Adds the child `child` of `folder`; `path` is its path for messages, `name` its entry name.
    Result<void> add_child(FolderHandle const& folder, std::string const& child, std::string const& path,
        std::string const& name);
    Result<void> add_folder_contents(
        FolderHandle const& folder, std::string const& path, std::string const& name);
    void entry_written(std::string const& name);

    std::vector<Source> m_sources;
    std::string m_canonical_destination;
    NewFolders m_new_folders; // declared before the temporary file inside them, so dropped after it
    TemporaryFile m_temporary;
    ZipWriter m_writer;
    // Names already written, folders without their trailing "/", so that a file and a folder collide.
    std::unordered_set<std::string> m_names;
    std::uint64_t m_entries { 0 };
    std::uint64_t m_bytes { 0 };
    std::function<void(std::string const&)> m_entry_hook;
};

} // namespace vellart
