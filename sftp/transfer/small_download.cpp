/*
 * Downloads one small remote file as a chain of steps, each driven by an answer on a shared
 * channel: describe, open, read whole into memory, close. Only after the remote close does it
 * write the bytes to a local staging file, read them back, compare digests and publish. A result
 * made with end() finishes the item, Verdict::Ordinary hands it to the ordinary run, and a plain
 * error comes from trouble on the channel. The checkpoint lock and the progress entry are taken in
 * prepare() and kept by the item.
 */
#include <platform/files.h>
#include <platform/folders.h>
#include <platform/paths.h>
#include <platform/sha256.h>
#include <sftp/transfer/checkpoint.h>
#include <sftp/transfer/concurrent_item.h>
#include <sftp/transfer/concurrent_transfers.h>
#include <sftp/transfer/file_operations.h>
#include <sftp/transfer/local_files.h>
#include <sftp/transfer/progress_reporter.h>
#include <sftp/transfer/transfer_checks.h>
#include <sftp/transfer/transfer_id.h>
#include <sftp/transfer/whole_file_read.h>

#include <libssh2_sftp.h>

#include <algorithm>
#include <memory>

namespace vellart {

namespace {

    constexpr std::size_t MAX_HANDLE_LENGTH = 256; // SFTP gives a handle at most 256 bytes
    constexpr unsigned DOWNLOAD_FOLDER_MODE = 0777; // narrowed by the user's umask, like any new folder

    constexpr std::string_view VERIFICATION_FAILED
        = "Staged bytes failed checksum verification; destination was preserved.";

    // What a small download needs of the source's ATTRS: a regular file, its size, and what the
    // published file keeps (permissions and times).
    struct RemoteSource
    {
        std::uint64_t size { 0 };
        SourceAttributes attributes;
    };

    // Reads the fields in the order SFTP version 3 sends them: flags, size, owner and group,
    // permissions, times. Each is present only when its flag is set, so the reader has to follow
    // the flags exactly to stay in step.
    std::optional<RemoteSource> parse_regular_file(SftpPacketReader fields)
    {
        auto flags = fields.u32();
        // Both are required: the size sets how much to read, and the permissions carry the file
        // type.
        if (!flags || (*flags & SFTP_ATTR_SIZE) == 0 || (*flags & SFTP_ATTR_PERMISSIONS) == 0)
            return std::nullopt;
        RemoteSource source;
        auto size = fields.u64();
        if (!size)
            return std::nullopt;
        source.size = *size;
        // Owner and group are not used but must be consumed, or the owner would be read as the
        // permissions. The second read happens only if the first one succeeded.
        if ((*flags & SFTP_ATTR_UIDGID) != 0 && (!fields.u32() || !fields.u32()))
            return std::nullopt;
        auto permissions = fields.u32();
        // The file type sits above the permission bits: 0100644 masks to 0100000, a regular file,
        // while a symbolic link's 0120777 masks to 0120000 and is turned down.
        if (!permissions || (*permissions & LIBSSH2_SFTP_S_IFMT) != LIBSSH2_SFTP_S_IFREG)
            return std::nullopt;
        // Drops the set-user, set-group and sticky bits: 0104755 becomes 0755.
        source.attributes.permissions = *permissions & 0777U;
        if ((*flags & SFTP_ATTR_ACMODTIME) != 0) {
            auto accessed = fields.u32();
            auto modified = fields.u32();
            if (!accessed || !modified)
                return std::nullopt;
            source.attributes.accessed_seconds = *accessed;
            source.attributes.modified_seconds = *modified;
        }
        return source;
    }

    // One download taking its steps: the source described, opened, read whole and closed over the
    // channel; then everything else here, as a single download does it.
    class SmallDownload final : public ConcurrentItem
    {
    public:
        SmallDownload(ConcurrentServer const& server, TransferRequest const& request, std::size_t tag)
            : m_server(server)
            , m_request(request)
            , m_tag(tag)
        {
        }

        Result<Verdict> start(RequestChannel& channel) override;
        Result<Verdict> take(SftpAnswer const& answer, RequestChannel& channel) override;
        // False until prepare() has created the reporter, since before that there is no entry that
        // could hold a request.
        bool stop_requested() const override { return m_progress && m_progress->stop_requested(); }

    private:
        enum class Step
        {
            Describing, // the source's lstat
            Opening,
            Reading,
            Closing,
        };

        Result<void> prepare();
        Result<Verdict> read_all(RequestChannel& channel);
        Result<Verdict> take_read(SftpAnswer const& answer, RequestChannel& channel);
        Result<Verdict> close(RequestChannel& channel);
        // Stages, verifies and publishes the bytes read; nothing when the ordinary run is to do it.
        Result<std::optional<TransferOutcome>> stage_and_publish();

        // These are references, so the server description and the request must outlive the item.
        ConcurrentServer const& m_server;
        TransferRequest const& m_request;
        std::size_t m_tag;

        // The order of these three matters. Members are destroyed in reverse, so the reporter goes
        // first, then the entry in the running list, and the checkpoint lock last; another run
        // cannot enter the same ID while the old entry is still there.
        std::unique_ptr<CheckpointLock> m_lock;
        std::optional<RunningTransfers::Registration> m_registration;
        std::unique_ptr<ProgressReporter> m_progress;

        Step m_step { Step::Describing };
        std::size_t m_awaiting { 0 };
        bool m_changed { false }; // the source ended before its size or went past it, or was refused
        // Holds a progress error until the close is answered, so that the remote handle is closed
        // before the item ends.
        std::optional<Error> m_stopped;
        RemoteSource m_source;
        std::string m_handle;
        WholeFileRead m_file;
        std::vector<std::byte> m_content;
    };

    // Any failure leaves the item to the ordinary run, which meets it again and reports it as a single
    // transfer does.
    Result<void> SmallDownload::prepare()
    {
        // A path with an embedded NUL would be cut short by calls that take C strings. The ID must
        // be present because the lock below is taken under it.
        if (m_request.local_path.find('\0') != std::string::npos || !m_request.transfer_id)
            return fail("not for this path");
        m_lock = std::make_unique<CheckpointLock>(
            TRY(lock_checkpoint(m_server.checkpoint_folder, *m_request.transfer_id)));
        TRY(check_paths(m_request));
        // A journal left from an earlier run means there may be something to resume, which these
        // steps do not do.
        if (TRY(read_journal(*m_lock)))
            return fail("a resume");
        // An occupied destination is found before anything is requested from the server. With
        // Overwrite::Yes the look is skipped, and the same choice is passed to publish_local at
        // the end.
        if (m_request.overwrite == Overwrite::No && TRY(status_no_follow(m_request.local_path)))
            return fail("taken");
        m_registration.emplace(running_transfers().enter(m_lock->transfer_id()));
        m_progress
            = std::make_unique<ProgressReporter>(m_server.listener, *m_registration, m_lock->transfer_id());
        // The size is unknown until the server describes the source, so the totals are zero;
        // read_all() begins the same phase again with the real size.
        m_progress->begin(TransferPhase::Preparing, 0, 0);
        return {};
    }

    Result<SmallDownload::Verdict> SmallDownload::start(RequestChannel& channel)
    {
        if (!prepare()) {
            // A stop asked for while the source was read ends the item here; the ordinary run would
            // not hear of it.
            if (stop_requested())
                return end(fail(std::string(TRANSFER_STOPPED_MESSAGE)));
            return Verdict::Ordinary;
        }
        channel.begin(SftpPacketType::Lstat).string(m_request.remote_path);
        TRY(channel.send(m_tag));
        m_awaiting = 1;
        return Verdict::Waiting;
    }

    // The whole file, and once more at its size, where the server must find its end.
    Result<SmallDownload::Verdict> SmallDownload::read_all(RequestChannel& channel)
    {
        m_progress->begin(TransferPhase::Preparing, 0, m_source.size);
        TRY(m_file.start(channel, m_handle, m_tag, m_source.size));
        m_step = Step::Reading;
        return Verdict::Waiting;
    }

    Result<SmallDownload::Verdict> SmallDownload::take_read(SftpAnswer const& answer, RequestChannel& channel)
    {
        TRY(m_file.take(answer, channel));
        // The source ended before its size or went past it, or a read was refused.
        m_changed = m_file.longer() || m_file.shorter();
        // The error is kept, not returned, because answers to other reads may still be due and the
        // handle is still open. After a change or a stop the remaining answers are only collected.
        // The first argument stays 0 since nothing is staged yet.
        if (!m_changed && !m_stopped)
            if (auto advanced = m_progress->advance(0, m_file.bytes_read()); !advanced)
                m_stopped = std::move(advanced.error());
        if (!m_file.done())
            return Verdict::Waiting;
        // Goes on to the close even after a change or a stop; the Closing step decides what
        // becomes of the content.
        m_content = m_file.take_content();
        return close(channel);
    }

    Result<SmallDownload::Verdict> SmallDownload::close(RequestChannel& channel)
    {
        channel.begin(SftpPacketType::Close).string(m_handle);
        m_handle.clear();
        TRY(channel.send(m_tag));
        m_step = Step::Closing;
        m_awaiting = 1;
        return Verdict::Waiting;
    }

    // Local failures mostly yield nullopt and so the ordinary run. Three cases are final errors
    // instead: a failed progress call, bytes that do not verify, and a journal that cannot be
    // removed after publishing.
    Result<std::optional<TransferOutcome>> SmallDownload::stage_and_publish()
    {
        // Kept separately because m_content is emptied before the verification and the outcome
        // need the length.
        auto const size = m_content.size();
        Sha256 hash;
        hash.update(m_content);
        // As a single run: the journal names the staging file before it exists.
        Journal journal { binding_of(m_server.profile, m_request), new_transfer_id(),
            to_lower_hex(hash.finish()), size, false };
        if (!write_journal(*m_lock, journal)
            || !create_folders(parent_folder(m_request.local_path), DOWNLOAD_FOLDER_MODE))
            return std::optional<TransferOutcome> {};
        auto staging = staging_path(journal);
        if (!staging)
            return std::optional<TransferOutcome> {};
        auto staged = open_local_staging(*staging, StagingStart::Fresh);
        if (!staged)
            return std::optional<TransferOutcome> {};

        m_progress->set_total(size, 0);
        m_progress->begin(TransferPhase::Transferring, 0, size);
        // The last block takes what is left: a file of two blocks and 10 bytes is written as two
        // full blocks and one of 10. An empty file skips the loop and is published empty.
        for (std::size_t offset = 0; offset < size; offset += TRANSFER_BLOCK_SIZE) {
            auto block = std::span(m_content).subspan(offset, std::min(TRANSFER_BLOCK_SIZE, size - offset));
            if (!(*staged)->write(block))
                return std::optional<TransferOutcome> {};
            // A failure here ends the item in the middle of the copy, with the journal still in
            // place.
            TRY(m_progress->advance(offset + block.size(), offset + block.size()));
        }
        // From here on the staging file is what counts; the check below must read it and not the
        // memory it was written from.
        m_content = {};
        // Writes are finished and synced before the rewind, and the rewind is needed because
        // hash_stream reads on from the current position.
        if (!(*staged)->finish_writing() || !sync_staged(**staged) || !(*staged)->seek(0))
            return std::optional<TransferOutcome> {};

        m_progress->begin(TransferPhase::Verifying, size, size);
        auto stored = hash_stream(**staged, size, m_progress->observer(size));
        if (!stored)
            return std::optional<TransferOutcome> {};
        // Both sides must agree in length and digest. A mismatch ends the item, and the
        // destination is untouched because publish_local has not run yet.
        if (stored->bytes != size || stored->digest != journal.digest)
            return fail(std::string(VERIFICATION_FAILED));
        auto attributes = m_source.attributes;
        // Clearing both times leaves just the permissions to be set, so the file keeps the times
        // it got from being written.
        if (!m_request.keep_modification_time) {
            attributes.accessed_seconds.reset();
            attributes.modified_seconds.reset();
        }
        // Done on the staging file, so the destination name does not appear with a provisional
        // mode or times.
        if (!(*staged)->take_attributes(attributes) || !(*staged)->close())
            return std::optional<TransferOutcome> {};

        // Recorded before the file moves, so that a journal found after an interruption shows that
        // publishing had begun.
        journal.publishing = true;
        if (!write_journal(*m_lock, journal)
            || !publish_local(*staging, m_request.local_path, m_request.overwrite))
            return std::optional<TransferOutcome> {};
        // The destination is already in place here. Leaving this to the ordinary run would repeat
        // a finished download, so the failure is reported with a message that says the transfer
        // itself succeeded.
        if (auto removed = remove_journal(*m_lock); !removed)
            return fail(
                "Transfer finished. Clearing the local checkpoint failed: " + removed.error().message());
        return std::optional<TransferOutcome>(TransferOutcome { Direction::Download, m_request.remote_path,
            m_request.local_path, size, m_server.fingerprint, std::nullopt, 0, false });
    }

    Result<SmallDownload::Verdict> SmallDownload::take(SftpAnswer const& answer, RequestChannel& channel)
    {
        switch (m_step) {
        case Step::Describing: {
            m_awaiting = 0;
            auto source
                = answer.type == SftpPacketType::Attrs ? parse_regular_file(answer.fields()) : std::nullopt;
            // A size of exactly CONCURRENT_MAX_BYTES is still accepted. Nothing is open on the
            // server yet, so the item can be handed over without a close.
            if (!source || source->size > CONCURRENT_MAX_BYTES)
                return Verdict::Ordinary; // missing, not a regular file, or not small
            m_source = *source;
            auto& open = channel.begin(SftpPacketType::Open);
            open.string(m_request.remote_path);
            open.u32(LIBSSH2_FXF_READ);
            open.u32(0); // no attributes
            TRY(channel.send(m_tag));
            m_step = Step::Opening;
            m_awaiting = 1;
            return Verdict::Waiting;
        }

        case Step::Opening: {
            m_awaiting = 0;
            auto handle = answer.type == SftpPacketType::Handle ? answer.fields().string() : std::nullopt;
            if (!handle)
                return Verdict::Ordinary;
            // A refusal arrives as a STATUS and leaves the item to the ordinary run. A HANDLE
            // answer with an empty or overlong handle breaks the protocol, so it is returned as an
            // error.
            if (handle->empty() || handle->size() > MAX_HANDLE_LENGTH)
                return fail("the server answered an open with something else");
            m_handle = std::string(*handle);
            return read_all(channel);
        }

        case Step::Reading:
            return take_read(answer, channel);

        case Step::Closing: {
            m_awaiting = 0;
            // Checked before m_changed, so a stopped item ends with its own error and is not
            // started again by the ordinary run.
            if (m_stopped)
                return end(fail(std::move(*m_stopped)));
            // An answer that is not a STATUS has no status code, and an empty optional differs
            // from the success code, so it counts as a failed close.
            if (m_changed || answer.status() != LIBSSH2_FX_OK)
                return Verdict::Ordinary;
            auto published = stage_and_publish();
            if (!published)
                return end(fail(std::move(published.error())));
            auto outcome = std::move(*published);
            if (!outcome)
                return Verdict::Ordinary;
            return end(std::move(*outcome));
        }
        }
        return Verdict::Ordinary;
    }

} // namespace

std::unique_ptr<ConcurrentItem> small_download(
    ConcurrentServer const& server, TransferRequest const& request, std::size_t tag)
{
    return std::make_unique<SmallDownload>(server, request, tag);
}

} // namespace vellart
