/*
 * Counts, deletes, renames and creates local items, turning failures into messages that name what
 * they concern. Counting and deleting share walk_item, told apart by a flag: it opens the item's
 * parent folder, reads the item's status through that handle, and has a TreeWalk descend from
 * folder handle to folder handle, so the paths joined on the way down serve only the messages.
 * Renaming and creating work on whole paths instead: they check the new name, look for an item
 * already holding it, and only then make the change.
 */
#include <listing/local_changes.h>
#include <listing/new_name.h>
#include <platform/folders.h>
#include <platform/paths.h>

namespace vellart {

namespace {

    std::string quoted(std::string const& text)
    {
        return "\"" + text + "\"";
    }

    std::string child_path(std::string const& folder, std::string const& name)
    {
        return join_folder_and_name(folder, name);
    }

    // The folder holding `path` and the item's own name; fails for a path that names no item (a root,
    // or a path ending in a separator).
    Result<PathSplit> split_item_path(std::string const& path)
    {
        auto name = std::string(final_component(path));
        // Without this, "/a/.." would split into "/a" and "..", and a deletion would work on the
        // folder above "/a".
        if (name.empty() || name == "." || name == "..")
            return fail("\"" + path + "\" does not name a file or folder.");
        return PathSplit { parent_folder(path), std::move(name) };
    }

    Result<FileStatus> existing_status(std::string const& path)
    {
        auto status = TRY(status_no_follow(path));
        if (!status)
            return fail(quoted(path) + " no longer exists.");
        return *status;
    }

    void add_item(FolderTally& tally, FileStatus const& status)
    {
        switch (status.kind) {
        case FileStatus::Kind::Directory:
            ++tally.folders;
            break;
        case FileStatus::Kind::Symlink:
            ++tally.links;
            break;
        case FileStatus::Kind::File:
        // Whatever is neither folder nor link counts as a file, so every item lands in exactly one
        // of the three counts.
        case FileStatus::Kind::Other:
            ++tally.files;
            tally.bytes += status.size;
            break;
        }
    }

    // One instance serves one item: the tally and the entry count run on through all levels of the
    // recursion, so the entry limit holds for the whole tree and not for each folder.
    class TreeWalk
    {
    public:
        explicit TreeWalk(bool removing)
            : m_removing(removing)
        {
        }

        // Counts (and when removing, removes) everything inside the open folder `folder`, whose path is
        // `path`, `depth` levels below the item.
        Result<void> walk(FolderHandle const& folder, std::string const& path, std::uint64_t depth)
        {
            // walk_item starts at depth 1, so a folder at depth 256 is still read and one at 257
            // fails before its names are. This also bounds the recursion and the handles held at
            // once, one for each level.
            if (depth > MAX_TREE_DEPTH)
                return fail("Stopped at " + quoted(path) + ": the folders are nested more than "
                    + std::to_string(MAX_TREE_DEPTH) + " levels deep.");
            auto names = folder.child_names();
            if (!names)
                return fail("Could not read " + quoted(path) + ": " + names.error().message());
            for (auto const& name : *names) {
                auto const item_path = child_path(path, name);
                // Counted before the status is read, so names that have vanished use up the limit
                // too. The 1,000,000th name passes and the next one fails.
                if (++m_entries > MAX_TREE_ENTRIES)
                    return fail("Stopped at " + quoted(item_path) + ": the folder holds more than "
                        + std::to_string(MAX_TREE_ENTRIES) + " items.");
                auto found = folder.child_status(name);
                if (!found)
                    return fail("Could not read " + quoted(item_path) + ": " + found.error().message());
                std::optional<FileStatus> const entry = *found;
                if (!entry)
                    continue; // gone while the walk ran
                FileStatus const status = *entry;
                if (status.kind == FileStatus::Kind::Directory) {
                    auto child = folder.open_child_folder(name);
                    if (!child)
                        return fail("Could not open " + quoted(item_path) + ": " + child.error().message());
                    // The contents go before the folder itself, which must be empty when
                    // remove_child gets to it. A failure inside is passed up unchanged, so the
                    // message names the innermost path.
                    TRY(walk(*child, item_path, depth + 1));
                }
                if (m_removing) {
                    auto removed = folder.remove_child(name, status.kind);
                    if (!removed)
                        return fail(
                            "Could not delete " + quoted(item_path) + ": " + removed.error().message());
                }
                // Reached only after any removal has succeeded, so a deletion tallies just what is
                // gone.
                add_item(m_tally, status);
            }
            return {};
        }

        FolderTally const& tally() const { return m_tally; }

    private:
        bool m_removing;
        FolderTally m_tally;
        std::uint64_t m_entries { 0 };
    };

    Result<FolderTally> walk_item(std::string const& path, bool removing)
    {
        auto split = TRY(split_item_path(path));
        auto parent = FolderHandle::open(split.folder);
        if (!parent)
            return fail("Could not open " + quoted(split.folder) + ": " + parent.error().message());
        auto status = TRY(parent->child_status(split.name));
        if (!status)
            return fail(quoted(path) + " no longer exists.");
        TreeWalk walk(removing);
        if (status->kind == FileStatus::Kind::Directory) {
            auto folder = parent->open_child_folder(split.name);
            if (!folder)
                return fail("Could not open " + quoted(path) + ": " + folder.error().message());
            TRY(walk.walk(*folder, path, 1));
        }
        FolderTally tally = walk.tally();
        // A folder's own entry is left out: one holding two files and a subfolder gives 2 files
        // and 1 folder. A single link gives 1 link.
        if (status->kind != FileStatus::Kind::Directory)
            add_item(tally, *status);
        // The item itself goes last, through the same parent handle its status came from. If this
        // fails, a folder's contents are already gone.
        if (removing) {
            auto removed = parent->remove_child(split.name, status->kind);
            if (!removed)
                return fail("Could not delete " + quoted(path) + ": " + removed.error().message());
        }
        return tally;
    }

} // namespace

Result<FolderTally> count_local_item(std::string const& path)
{
    return walk_item(path, false);
}

Result<FolderTally> delete_local_item(std::string const& path)
{
    return walk_item(path, true);
}

Result<std::string> rename_local_item(std::string const& path, std::string const& new_name)
{
    TRY(check_new_name(new_name));
    auto split = TRY(split_item_path(path));
    // Comes before the same-name shortcut, so renaming a vanished item to its own name still
    // fails.
    TRY(existing_status(path));
    auto destination = child_path(split.folder, new_name);
    // Must precede the check below, which would find the item itself and report its name as taken.
    if (new_name == split.name)
        return destination;
    if (TRY(status_no_follow(destination)))
        return fail("An item named " + quoted(new_name) + " already exists in " + quoted(split.folder) + ".");
    // The name can be taken after the check above, so the rename itself must refuse to replace.
    auto renamed = rename_no_replace(path, destination);
    if (!renamed)
        return fail("Could not rename " + quoted(split.name) + " to " + quoted(new_name) + ": "
            + renamed.error().message());
    return destination;
}

Result<std::string> create_local_folder(std::string const& folder, std::string const& name)
{
    TRY(check_new_name(name));
    auto path = child_path(folder, name);
    if (TRY(status_no_follow(path)))
        return fail("An item named " + quoted(name) + " already exists in " + quoted(folder) + ".");
    auto created = create_folder(path, 0777);
    if (!created)
        return fail("Could not create the folder " + quoted(name) + ": " + created.error().message());
    // False here means that something took the name between the check and the call.
    if (!*created)
        return fail("An item named " + quoted(name) + " already exists in " + quoted(folder) + ".");
    return path;
}

} // namespace vellart
