#include <platform/files.h>
#include <platform/folders.h>
#include <platform/os_error.h>
#include <sftp/transfer/checkpoint.h>
#include <sftp/transfer/transfer_id.h>

#include <array>

namespace vellart {

namespace {

    // A journal holds two paths and a few short fields; a file far larger is not one of ours.
    constexpr std::uint64_t MAX_JOURNAL_SIZE = std::uint64_t { 1024 } * 1024;

} // namespace

Result<CheckpointLock> lock_checkpoint(std::string const& checkpoint_folder, std::string_view transfer_id)
{
    auto canonical = TRY(parse_transfer_id(transfer_id));
    TRY(create_private_folder(checkpoint_folder));
    auto lock_path = checkpoint_folder + "/checkpoint-" + canonical.substr(0, 2) + ".lock";
    // Whatever keeps the lock from being taken (a holder, or something else at the lock file's name),
    // the checkpoint cannot be used now.
    auto lock = ExclusiveFileLock::try_acquire(lock_path, std::string(CHECKPOINT_BUSY_MESSAGE));
    if (!lock)
        return fail(std::string(CHECKPOINT_BUSY_MESSAGE));
    auto journal_path = checkpoint_folder + "/" + canonical + ".json";
    return CheckpointLock(std::move(*lock), std::move(canonical), std::move(journal_path));
}

Result<std::optional<Journal>> read_journal(CheckpointLock const& lock)
{
    auto file = TRY(open_for_reading_if_present(lock.journal_path()));
    if (!file)
        return std::optional<Journal> {};
    auto status = TRY(status_of(file->get()));
    if (status.kind != FileStatus::Kind::File)
        return fail("The transfer journal is not a regular file");
    if (status.size > MAX_JOURNAL_SIZE)
        return fail("The transfer journal is larger than any journal this program writes");
    std::string text;
    std::array<std::byte, 4096> buffer {};
    for (;;) {
        auto count = TRY(read_some(file->get(), buffer));
        if (count == 0)
            break;
        text.append(reinterpret_cast<char const*>(buffer.data()), count);
        if (text.size() > MAX_JOURNAL_SIZE)
            return fail("The transfer journal is larger than any journal this program writes");
    }
    return std::optional<Journal>(TRY(parse_journal(text)));
}

Result<void> write_journal(CheckpointLock const& lock, Journal const& journal)
{
    auto const& path = lock.journal_path();
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return fail("Missing transfer directory");
    auto text = TRY(serialise_journal(journal));

    auto temporary = TemporaryFile::create_in(path.substr(0, slash), ".tmp");
    if (!temporary) {
        if (temporary.error().os_code() == os_errors::NAME_TAKEN)
            return fail("too many temporary files exist");
        return fail(std::move(temporary.error()));
    }
    // From here on, dropping `temporary` on a failure removes it and leaves the old journal as it was.
    TRY(write_all(temporary->file(), std::as_bytes(std::span(text))));
    TRY(sync_file(temporary->file()));
    TRY(temporary->close());
    auto renamed = rename_replacing(temporary->path(), path);
    if (!renamed)
        return fail("failed to persist temporary file: " + renamed.error().message());
    temporary->keep();
    // The rename itself must survive a crash, or a resumed run could see the previous state.
    return sync_parent_folder(path);
}

Result<void> remove_journal(CheckpointLock const& lock)
{
    return remove_file(lock.journal_path());
}

} // namespace vellart
