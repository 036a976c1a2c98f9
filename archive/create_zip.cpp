#include <archive/create_zip.h>
#include <platform/files.h>
#include <platform/folders.h>
#include <platform/os_error.h>
#include <platform/paths.h>
#include <platform/text.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <ranges>
#include <tuple>

namespace vellart {

namespace {

    // Folders created for a destination get the usual permissions, less the user's umask.
    constexpr unsigned DESTINATION_FOLDER_MODE = 0777;

    std::string without_trailing_slashes(std::string path)
    {
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        return path;
    }

    // The last component of a path, or nothing when the path has no name there (empty, the root, or
    // ending in "." or "..").
    std::optional<std::string> final_name(std::string const& path)
    {
        auto trimmed = without_trailing_slashes(path);
        auto name = std::string(final_component(trimmed));
        if (name.empty() || name == "." || name == "..")
            return std::nullopt;
        return name;
    }

    // The last component of a path as the folder that holds it sees it: "." for the root.
    std::string last_component(std::string const& trimmed)
    {
        auto name = std::string(final_component(trimmed));
        return name.empty() ? "." : name;
    }

    std::string join(std::string const& folder, std::string const& name)
    {
        return folder.ends_with('/') ? folder + name : folder + "/" + name;
    }

    bool lies_inside(std::string const& path, std::string const& folder)
    {
        return path.starts_with(folder.ends_with('/') ? folder : folder + "/");
    }

    // The canonical form `folder` will have once its missing folders are created: the canonical form
    // of its longest existing ancestor, followed by the rest, whose "." and ".." pieces can be read
    // as written because nothing there exists yet, links included.
    Result<std::string> planned_canonical_folder(std::string const& folder)
    {
        std::deque<std::string> missing;
        auto existing = folder;
        auto canonical = canonical_path(existing);
        while (!canonical) {
            auto parent = parent_folder(existing);
            if (parent == existing)
                return fail(std::move(canonical).error());
            missing.push_front(last_component(without_trailing_slashes(existing)));
            existing = parent;
            canonical = canonical_path(existing);
        }
        auto planned = *canonical;
        for (auto const& piece : missing) {
            if (piece == "." || piece.empty())
                continue;
            if (piece == "..") {
                planned = parent_folder(planned);
                continue;
            }
            planned = join(planned, piece);
        }
        return planned;
    }

    // The name a source is stored under: its last component as the caller wrote it. A path that ends in
    // "." or ".." names a folder by where it leads, so its canonical last component is used instead; the
    // root has none, and its contents are stored at the top of the archive.
    std::string source_entry_name(std::string const& source, std::string const& canonical_source)
    {
        if (auto name = final_name(source))
            return to_valid_utf8(*name);
        return to_valid_utf8(final_name(canonical_source).value_or(""));
    }

    // A file name as the archive stores it: text, with "\" written as the only separator ZIP knows,
    // "/". On systems where "\" is an ordinary character, a name whose pieces would then not all be
    // plain names ("..\x", "a\\b", "x\") has no safe archive path: nothing.
    std::optional<std::string> archive_piece(std::string text)
    {
        if (text.find('\\') == std::string::npos)
            return text;
        std::ranges::replace(text, '\\', '/');
        for (auto piece : std::views::split(text, '/')) {
            std::string_view view(piece.begin(), piece.end());
            if (view.empty() || view == "." || view == "..")
                return std::nullopt;
        }
        return text;
    }

    struct FolderChild
    {
        std::string raw_name;
        std::string text_name; // the raw name as UTF-8, with U+FFFD for what is not
        std::string entry_name; // the text name as the archive stores it
    };

} // namespace

Result<ArchiveWriteResult> create_zip_archive(
    std::vector<std::string> const& sources, std::string const& destination)
{
    auto creation = TRY(ZipCreation::begin(sources, destination));
    TRY(creation.add_sources());
    return creation.publish();
}

ZipCreation::ZipCreation(std::vector<Source> sources, std::string canonical_destination,
    NewFolders new_folders, TemporaryFile temporary, ZipWriter writer)
    : m_sources(std::move(sources))
    , m_canonical_destination(std::move(canonical_destination))
    , m_new_folders(std::move(new_folders))
    , m_temporary(std::move(temporary))
    , m_writer(std::move(writer))
{
}

Result<std::vector<ZipCreation::Source>> ZipCreation::check_sources(
    std::vector<std::string> const& sources, std::string const& canonical_destination)
{
    std::vector<Source> checked;
    checked.reserve(sources.size());
    for (auto const& source : sources) {
        auto canonical_source = canonical_path(source);
        if (!canonical_source)
            return fail("could not read source " + source + ": " + canonical_source.error().message());
        auto status = status_following(source).value_or(std::nullopt);
        bool is_folder = status && status->kind == FileStatus::Kind::Directory;
        if (canonical_destination == *canonical_source
            || (is_folder && lies_inside(canonical_destination, *canonical_source)))
            return fail("destination cannot be inside selected source " + source);
        checked.push_back({ source, std::move(*canonical_source) });
    }
    return checked;
}

Result<ZipCreation> ZipCreation::begin(
    std::vector<std::string> const& sources, std::string const& destination)
{
    if (sources.empty())
        return fail("choose at least one file or folder");
    // Any failure to look (a missing folder, no access) means there is nothing to protect yet; the
    // publishing rename still refuses to replace whatever may be there by then.
    if (auto existing = status_following(destination); existing && existing->has_value())
        return fail("destination already exists");
    auto name = final_name(destination);
    if (!name)
        return fail("choose a destination ZIP file");

    // The sources are checked against where the destination will be before any folder is created, and
    // again if creating the folders made it resolve elsewhere.
    auto folder = parent_folder(destination);
    auto planned_folder = TRY(planned_canonical_folder(folder));
    auto checked_sources = TRY(check_sources(sources, join(planned_folder, *name)));
    auto new_folders = TRY(NewFolders::create(folder, DESTINATION_FOLDER_MODE));
    auto canonical_folder = TRY(canonical_path(folder));
    auto canonical_destination = join(canonical_folder, *name);
    if (canonical_folder != planned_folder)
        checked_sources = TRY(check_sources(sources, canonical_destination));

    auto temporary = TRY(TemporaryFile::create_in(canonical_folder, ".tmp"));
    auto writer = TRY(ZipWriter::start(temporary.file()));
    return ZipCreation(std::move(checked_sources), std::move(canonical_destination), std::move(new_folders),
        std::move(temporary), std::move(writer));
}

Result<void> ZipCreation::add_sources()
{
    for (auto const& source : m_sources) {
        // A link named with a trailing "/" would be looked at through the link.
        auto path = without_trailing_slashes(source.path);
        auto name = source_entry_name(path, source.canonical_path);
        auto stored = archive_piece(name);
        if (!stored)
            return fail("refusing to archive unsafe name " + path);
        // The source itself is looked at from the folder that holds it, like every child below it.
        auto holder = TRY(FolderHandle::open(parent_folder(path)));
        TRY(add_child(holder, last_component(path), path, *stored));
    }
    return {};
}

Result<void> ZipCreation::add_child(
    FolderHandle const& folder, std::string const& child, std::string const& path, std::string const& name)
{
    auto status = TRY(folder.child_status(child));
    if (!status)
        return fail(os_error(os_errors::NOT_FOUND)); // vanished since its folder was listed
    if (status->kind == FileStatus::Kind::Symlink)
        return fail("refusing to archive symbolic link " + path);

    if (!name.empty() && !m_names.insert(name).second)
        return fail("duplicate archive path refused: " + name);

    if (status->kind == FileStatus::Kind::Directory)
        return add_folder_contents(TRY(folder.open_child_folder(child)), path, name);

    auto file = TRY(folder.open_child_for_reading_no_wait(child));
    auto opened = TRY(status_of(file.get()));
    if (opened.kind != FileStatus::Kind::File)
        return fail("refusing to archive special file " + path);
    m_bytes += TRY(m_writer.add_file(name, file.get(), opened.size));
    ++m_entries;
    entry_written(name);
    return {};
}

Result<void> ZipCreation::add_folder_contents(
    FolderHandle const& folder, std::string const& path, std::string const& name)
{
    if (!name.empty()) {
        TRY(m_writer.add_folder(name + "/"));
        ++m_entries;
        entry_written(name + "/");
    }
    std::vector<FolderChild> children;
    for (auto& raw_name : TRY(folder.child_names())) {
        auto text_name = to_valid_utf8(raw_name);
        auto entry_name = archive_piece(text_name);
        if (!entry_name)
            return fail("refusing to archive unsafe name " + join(path, raw_name));
        children.push_back({ std::move(raw_name), std::move(text_name), std::move(*entry_name) });
    }
    // std::string compares as unsigned bytes: ordinal UTF-8 order. Raw names break the tie between two
    // names that were repaired into the same text (the second is then refused as a duplicate).
    std::ranges::sort(children, [](FolderChild const& a, FolderChild const& b) {
        return std::tie(a.text_name, a.raw_name) < std::tie(b.text_name, b.raw_name);
    });
    for (auto const& child : children)
        TRY(add_child(folder, child.raw_name, join(path, child.raw_name),
            name.empty() ? child.entry_name : name + "/" + child.entry_name));
    return {};
}

void ZipCreation::entry_written(std::string const& name)
{
    if (m_entry_hook)
        m_entry_hook(name);
}

Result<ArchiveWriteResult> ZipCreation::publish()
{
    TRY(m_writer.finish());
    // Private while it was written; published with the mode any new file of the user's gets.
    TRY(give_default_file_mode(m_temporary.file()));
    TRY(sync_file(m_temporary.file()));
    TRY(m_temporary.close());
    TRY(rename_no_replace(m_temporary.path(), m_canonical_destination));
    m_temporary.keep();
    m_new_folders.keep();
    // The archive is whole and under its final name; a folder that cannot be flushed only makes the
    // new name less durable, and reporting a failure for a published archive would mislead the caller.
    [[maybe_unused]] auto synced = sync_parent_folder(m_canonical_destination);
    return ArchiveWriteResult { m_canonical_destination, m_entries, m_bytes };
}

} // namespace vellart
