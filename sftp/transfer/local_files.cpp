/*
 * Opens an upload's local source and carries a download's staging file from creation to its final
 * name. local_file_size looks at a name without following links and is the first gate for source,
 * staging and destination; the opened handle is then checked again, because the name may change
 * hands between the two steps. LocalStagedFile works on the open staging file, while publish_local
 * sees only names, so sync() must come before publishing if the contents are to be on disk before
 * the name appears.
 */
#include <platform/files.h>
#include <platform/folders.h>
#include <platform/paths.h>
#include <sftp/transfer/background_flush.h>
#include <sftp/transfer/local_files.h>

namespace vellart {

namespace {

    // The regular file at `path`, opened for reading; nothing when the name is free. Whatever the name
    // holds at the moment of opening is what gets checked: a FIFO swapped in after an earlier look
    // opens without waiting and is refused here.
    Result<std::optional<FileHandle>> open_regular_file(std::string const& path)
    {
        // Tests whether a length exists, not whether it is zero: an empty file counts as present.
        // A link or folder has already failed inside the call.
        if (!TRY(local_file_size(path)))
            return std::optional<FileHandle> {};
        auto fd = TRY(open_for_reading_if_present(path));
        if (fd && TRY(status_of(fd->get())).kind != FileStatus::Kind::File)
            return fail("Expected a regular local file");
        return fd;
    }

    class LocalStagedFile final : public StagedFile
    {
    public:
        LocalStagedFile(FileHandle fd, std::uint64_t initial_length)
            : StagedFile(initial_length)
            , m_fd(std::move(fd))
            , m_background_flush(m_fd.get())
        {
        }

        Result<std::size_t> read(std::span<std::byte> buffer) override
        {
            return read_some(m_fd.get(), buffer);
        }

        Result<void> seek(std::uint64_t offset) override
        {
            // Counting restarts here, so m_stored is what was written since the last seek and
            // m_write_start + m_stored is the next file offset. After seek(1000), writes of 500
            // and 200 bytes are reported to the flush as (1000, 500) and (1500, 200).
            m_stored = 0;
            m_write_start = offset;
            return seek_to(m_fd.get(), offset);
        }

        Result<void> write(std::span<std::byte const> bytes) override
        {
            TRY(write_all(m_fd.get(), bytes));
            m_background_flush.wrote(m_write_start + m_stored, bytes.size());
            m_stored += bytes.size();
            return {};
        }

        Result<void> finish_writing() override { return {}; }
        std::uint64_t stored_bytes() const override { return m_stored; }

        // The flush after the last write, whatever the flushes during the copy did.
        Result<RemoteFsync> sync() override
        {
            TRY(m_background_flush.finish());
            TRY(sync_file(m_fd.get()));
            return RemoteFsync::NotApplicable;
        }

        // The staging file is private while it is partial; complete and verified, it takes its
        // source's permissions less the umask, like a download made by `sftp get`.
        Result<void> take_attributes(SourceAttributes const& attributes) override
        {
            TRY(m_background_flush.finish());
            if (attributes.permissions)
                TRY(give_permissions_less_umask(m_fd.get(), *attributes.permissions));
            else
                TRY(give_new_file_permissions(m_fd.get()));
            // Times come after the writes, which would otherwise move the modification time on. An
            // unknown access time takes the modification time; without a modification time neither
            // is set, even when the access time is known.
            if (attributes.modified_seconds)
                TRY(set_file_times(m_fd.get(),
                    attributes.accessed_seconds.value_or(*attributes.modified_seconds),
                    *attributes.modified_seconds));
            // Reached only when the steps above succeeded. It keeps close() from replacing the
            // source's permissions with the defaults.
            m_attributes_taken = true;
            return {};
        }

        // Without attributes of its source, a verified staging file takes the permissions any new file
        // would get.
        Result<void> close() override
        {
            TRY(m_background_flush.finish());
            if (!m_attributes_taken)
                TRY(give_new_file_permissions(m_fd.get()));
            m_fd.reset();
            return {};
        }

    private:
        FileHandle m_fd;
        std::uint64_t m_write_start { 0 }; // where writing started at the last seek
        std::uint64_t m_stored { 0 };
        bool m_attributes_taken { false };
        BackgroundFlush m_background_flush; // after m_fd: stopped before the file is closed
    };

} // namespace

Result<std::size_t> LocalFileStream::read(std::span<std::byte> buffer)
{
    return read_some(m_fd.get(), buffer);
}

Result<void> LocalFileStream::seek(std::uint64_t offset)
{
    return seek_to(m_fd.get(), offset);
}

Result<std::optional<std::uint64_t>> local_file_size(std::string const& path)
{
    auto status = TRY(status_no_follow(path));
    if (!status)
        return std::optional<std::uint64_t> {};
    if (status->kind != FileStatus::Kind::File)
        return fail("Expected a regular local file");
    return std::optional<std::uint64_t>(status->size);
}

std::string local_sibling_path(std::string const& path, std::string const& name)
{
    // For "/a/b.txt" and the name "c", the last 5 of 8 characters go and the result is "/a/c"; a
    // bare "b.txt" gives "c".
    return path.substr(0, path.size() - final_component(path).size()) + name;
}

SourceAttributes local_source_attributes(FileStatus const& status)
{
    return { status.permissions, status.accessed_seconds, status.modified_seconds };
}

Result<std::unique_ptr<SourceStream>> open_local_source(std::string const& path)
{
    auto fd = TRY(open_regular_file(path));
    if (!fd)
        return fail("Local source was not found");
    // Asked of the open handle, so the attributes belong to the file being read even if the name
    // is replaced meanwhile. This must precede the move of fd below.
    auto attributes = local_source_attributes(TRY(status_of(fd->get())));
    return std::unique_ptr<SourceStream>(std::make_unique<LocalFileStream>(std::move(*fd), attributes));
}

Result<std::unique_ptr<StagedFile>> open_local_staging(std::string const& staging_path, StagingStart start)
{
    auto length = TRY(local_file_size(staging_path));
    // Fresh insists on an unused name; Resume accepts both cases, and with nothing there it
    // creates the file and starts at length 0.
    if (length && start == StagingStart::Fresh)
        return fail("Local staging name is already in use");
    auto fd = length ? TRY(open_for_update_no_follow(staging_path)) : TRY(create_exclusive(staging_path));
    auto status = TRY(status_of(fd.get()));
    if (status.kind != FileStatus::Kind::File)
        return fail("Local stage is not a regular file");
    return std::unique_ptr<StagedFile>(std::make_unique<LocalStagedFile>(std::move(fd), length.value_or(0)));
}

Result<void> publish_local(
    std::string const& staging_path, std::string const& destination, Overwrite overwrite)
{
    if (overwrite == Overwrite::Yes) {
        TRY(rename_replacing(staging_path, destination));
    } else {
        auto moved = move_no_replace(staging_path, destination);
        if (!moved)
            return fail("Could not publish the file without overwriting: " + moved.error().message());
    }
    // A rename changes the folder, so the folder must be flushed too for the new name to survive a
    // crash. If that fails, the caller gets a failure although the file already has its
    // destination name.
    return sync_parent_folder(destination);
}

Result<void> remove_local_staging(std::string const& staging_path)
{
    return remove_file_if_present(staging_path);
}

Result<std::optional<std::string>> local_destination_digest(
    std::string const& destination, std::uint64_t expected_length)
{
    auto fd = TRY(open_regular_file(destination));
    if (!fd)
        return std::optional<std::string> {};
    auto length = TRY(status_of(fd->get())).size;
    // A different length already rules out a match, so hashing is skipped. An absent file gives
    // the same empty answer, whereas a folder or link is a failure.
    if (length != expected_length)
        return std::optional<std::string> {};
    LocalFileStream stream(std::move(*fd));
    auto hashed = TRY(hash_stream(stream, length));
    return std::optional<std::string>(std::move(hashed.digest));
}

} // namespace vellart
