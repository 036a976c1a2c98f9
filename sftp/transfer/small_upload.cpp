/*
 * Uploads one small local file as a chain of steps driven by answers on a shared channel. The
 * source is read and hashed first; then a staging file is created, written, flushed where the
 * server can, read back and compared, given its attributes, closed, and linked or renamed to the
 * destination. Most steps send their requests together and move on when m_awaiting reaches zero.
 * While the staging handle is open, giving up goes through retreat(), which closes it first. The
 * journal is written before the staging file is created and again before publishing.
 */
#include <archive/archive_name.h>
#include <platform/sha256.h>
#include <sftp/transfer/checkpoint.h>
#include <sftp/transfer/concurrent_item.h>
#include <sftp/transfer/concurrent_transfers.h>
#include <sftp/transfer/file_operations.h>
#include <sftp/transfer/local_files.h>
#include <sftp/transfer/progress_reporter.h>
#include <sftp/transfer/request_channel.h>
#include <sftp/transfer/transfer_checks.h>
#include <sftp/transfer/transfer_id.h>
#include <sftp/transfer/whole_file_read.h>

#include <libssh2_sftp.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

namespace vellart {

namespace {

    constexpr std::uint32_t PRIVATE_MODE = 0600;
    // The exclusive flag makes the open fail if the staging name exists, so no other file is
    // overwritten. Read access is asked for because the same handle serves the read-back.
    constexpr std::uint32_t FRESH_STAGING_FLAGS
        = LIBSSH2_FXF_READ | LIBSSH2_FXF_WRITE | LIBSSH2_FXF_CREAT | LIBSSH2_FXF_EXCL;
    constexpr std::size_t REQUEST_BYTES = TRANSFER_BLOCK_SIZE; // per write and per read
    // SFTP gives a handle at most 256 bytes.
    constexpr std::size_t MAX_HANDLE_LENGTH = 256;

    constexpr std::string_view VERIFICATION_FAILED
        = "Staged bytes failed checksum verification; destination was preserved.";

    // Out-of-range times stop at the nearest limit: -5 becomes 0 and 4294967296 becomes
    // 4294967295. A bare cast would wrap, turning -1 into the latest time the field can hold.
    std::uint32_t clamp_seconds(std::int64_t seconds)
    {
        // SFTP version 3 carries times as unsigned 32-bit seconds.
        return static_cast<std::uint32_t>(std::clamp<std::int64_t>(seconds, 0, 0xFFFFFFFFLL));
    }

    // One upload taking its steps; each step sends its requests and goes on once all of them are
    // answered.
    class SmallUpload final : public ConcurrentItem
    {
    public:
        SmallUpload(ConcurrentServer const& server, TransferRequest const& request, std::size_t tag)
            : m_server(server)
            , m_request(request)
            , m_tag(tag)
        {
        }

        // The source is read whole and hashed before the first request.
        Result<Verdict> start(RequestChannel& channel) override;
        Result<Verdict> take(SftpAnswer const& answer, RequestChannel& channel) override;
        bool flushing() const override { return m_step == Step::Flushing; }
        bool stop_requested() const override { return m_progress && m_progress->stop_requested(); }

    private:
        enum class Step
        {
            Checking, // the destination's lstat
            Opening, // the staging file's exclusive open
            Writing, // the owner-only mode again, and the writes
            Flushing,
            Reading, // the read-back
            Closing, // the source's mode and times, and the close
            Linking,
            Removing, // the staging name, once linked
            Renaming, // the posix-rename that replaces the destination
            Retreating, // closing the handle before the run ends here or is left to the ordinary run
        };

        Result<void> prepare();
        Result<Verdict> open_staging(RequestChannel& channel);
        Result<Verdict> write_all(RequestChannel& channel);
        Result<Verdict> flush(RequestChannel& channel);
        Result<Verdict> read_back(RequestChannel& channel);
        Result<Verdict> close_with_attributes(RequestChannel& channel);
        Result<Verdict> publish(RequestChannel& channel);
        Result<Verdict> finish();
        Result<Verdict> take_read(SftpAnswer const& answer, RequestChannel& channel);
        // Ends the run with `error` (nothing: leaves it to the ordinary run), closing the handle first.
        Result<Verdict> retreat(RequestChannel& channel, std::optional<Error> error);

        // Held by reference: both must outlive the item.
        ConcurrentServer const& m_server;
        TransferRequest const& m_request;
        std::size_t m_tag;

        // Destroyed in reverse, so the entry leaves the running list while the checkpoint lock is
        // still held.
        std::unique_ptr<CheckpointLock> m_lock;
        std::optional<RunningTransfers::Registration> m_registration;
        std::unique_ptr<ProgressReporter> m_progress;
        Journal m_journal;
        std::string m_staging;
        std::vector<std::byte> m_content;
        SourceAttributes m_attributes;

        Step m_step { Step::Checking };
        // Not used while reading back: m_read_back keeps its own count, and this one is zero from
        // the end of the flush until the close.
        std::size_t m_awaiting { 0 }; // answers due in this step
        // Once set it stays set, which is enough because each step that finds it set leaves the
        // normal path.
        bool m_refused { false }; // an answer of this step refused what it asked
        // Empty whenever there is no handle left to close, which is how retreat() and the
        // Retreating step tell what remains to be done.
        std::string m_handle;
        std::uint64_t m_acknowledged { 0 };
        // Empty until the flush is settled, then true if the server confirmed it and false if it
        // cannot flush. The value goes into the outcome.
        std::optional<bool> m_flushed;
        // Holds the writes only. The mode request sent in the same step is left out, so its answer
        // is recognized by not being found here.
        std::map<std::uint32_t, std::pair<std::uint64_t, std::uint32_t>> m_writes; // by ID: offset, length
        WholeFileRead m_read_back;
        // Empty after a retreat means the ordinary run takes over; an error here ends the item
        // with that error.
        std::optional<Error> m_after_retreat;
    };

    Result<SmallUpload::Verdict> SmallUpload::start(RequestChannel& channel)
    {
        if (!prepare()) {
            // A stop asked for while the source was read ends the item here; the ordinary run would
            // not hear of it.
            if (stop_requested())
                return end(fail(std::string(TRANSFER_STOPPED_MESSAGE)));
            return Verdict::Ordinary;
        }
        // The lstat is needed only when the destination must not exist; the rename used for
        // overwriting replaces what is there.
        if (m_request.overwrite == Overwrite::Yes)
            return open_staging(channel);
        channel.begin(SftpPacketType::Lstat).string(m_request.remote_path);
        TRY(channel.send(m_tag));
        m_awaiting = 1;
        return Verdict::Waiting;
    }

    // Takes the checkpoint and reads the source. Any failure leaves the item to the ordinary run,
    // which meets the same failure and reports it as a single transfer does.
    Result<void> SmallUpload::prepare()
    {
        if (m_request.local_path.find('\0') != std::string::npos || !m_request.transfer_id)
            return fail("not for this path");
        m_lock = std::make_unique<CheckpointLock>(
            TRY(lock_checkpoint(m_server.checkpoint_folder, *m_request.transfer_id)));
        TRY(check_paths(m_request));
        if (TRY(read_journal(*m_lock)))
            return fail("a resume");
        auto size = TRY(local_file_size(m_request.local_path));
        // An early check that avoids reading a large file. The loop below checks again, as the
        // file may grow after this.
        if (!size || *size > CONCURRENT_MAX_BYTES)
            return fail("not small");

        m_registration.emplace(running_transfers().enter(m_lock->transfer_id()));
        m_progress
            = std::make_unique<ProgressReporter>(m_server.listener, *m_registration, m_lock->transfer_id());
        m_progress->begin(TransferPhase::Preparing, 0, *size);

        SourceRequest source_request { Direction::Upload, m_request.local_path, m_request.remote_path,
            std::nullopt };
        auto source = TRY(open_source(source_request, SftpChannel {}));
        // The extra byte serves two ends. A file of exactly the limit still leaves room for one
        // more read, whose zero count marks the end, and a file that has grown by one byte fills
        // it and is noticed.
        m_content.resize(CONCURRENT_MAX_BYTES + 1);
        std::size_t filled = 0;
        for (;;) {
            auto count = TRY(source->read(std::span(m_content).subspan(filled)));
            if (count == 0)
                break;
            filled += count;
            if (filled > CONCURRENT_MAX_BYTES)
                return fail("grew");
        }
        m_content.resize(filled);
        Sha256 hash;
        hash.update(m_content);
        auto digest = hash.finish();
        // A failure here comes after the entry was made in the running list, which is why start()
        // asks about a stop when prepare() fails.
        TRY(m_progress->advance(0, filled));
        m_attributes = published_attributes(*source, m_request);
        // Uses the length actually read, not the size looked up earlier. The partial ID stays
        // empty until open_staging() draws one.
        m_journal
            = Journal { binding_of(m_server.profile, m_request), {}, to_lower_hex(digest), filled, false };
        return {};
    }

    Result<SmallUpload::Verdict> SmallUpload::open_staging(RequestChannel& channel)
    {
        // No handle exists yet, so the item can end at once without a retreat.
        if (stop_requested())
            return end(fail(std::string(TRANSFER_STOPPED_MESSAGE)));
        // As a single run: the journal names the staging file before the server holds it.
        m_journal.partial_id = new_transfer_id();
        if (!write_journal(*m_lock, m_journal))
            return Verdict::Ordinary;
        auto staging = staging_path(m_journal);
        if (!staging)
            return Verdict::Ordinary;
        m_staging = std::move(*staging);
        auto& open = channel.begin(SftpPacketType::Open);
        open.string(m_staging);
        open.u32(FRESH_STAGING_FLAGS);
        // The flags announce that a single attribute follows, the owner-only mode, so others
        // cannot read the file while it is incomplete.
        open.u32(SFTP_ATTR_PERMISSIONS);
        open.u32(PRIVATE_MODE);
        TRY(channel.send(m_tag));
        m_step = Step::Opening;
        m_awaiting = 1;
        return Verdict::Waiting;
    }

    Result<SmallUpload::Verdict> SmallUpload::write_all(RequestChannel& channel)
    {
        m_progress->set_total(m_journal.bytes, 0);
        m_progress->begin(TransferPhase::Transferring, 0, m_journal.bytes);
        // Some servers ignore the mode sent with the open: it is set again, and a refusal leaves the
        // file as created, as a single run does.
        auto& mode = channel.begin(SftpPacketType::Fsetstat);
        mode.string(m_handle);
        mode.u32(SFTP_ATTR_PERMISSIONS);
        mode.u32(PRIVATE_MODE);
        TRY(channel.send(m_tag));
        // Starts at one for the mode request, and each write adds one: content that takes three
        // writes waits for four answers. An empty file sends no write, and the answer to the mode
        // request alone moves the step on.
        m_awaiting = 1;
        // All writes go out without waiting for answers. Each carries its own offset, so the
        // result does not depend on the order in which they are answered.
        for (std::size_t offset = 0; offset < m_content.size(); offset += REQUEST_BYTES) {
            auto length = std::min(REQUEST_BYTES, m_content.size() - offset);
            auto& write = channel.begin(SftpPacketType::Write);
            write.string(m_handle);
            write.u64(offset);
            write.string(std::string_view(reinterpret_cast<char const*>(m_content.data() + offset), length));
            auto id = TRY(channel.send(m_tag));
            // The length is kept by ID because an answer to a write does not repeat it.
            m_writes.emplace(id, std::pair { offset, static_cast<std::uint32_t>(length) });
            ++m_awaiting;
        }
        m_step = Step::Writing;
        return Verdict::Waiting;
    }

    Result<SmallUpload::Verdict> SmallUpload::flush(RequestChannel& channel)
    {
        m_writes.clear();
        // Without the extension no request is sent, and the upload goes on to the read-back with
        // the flush recorded as not done.
        if (!m_server.flushes) {
            m_flushed = false;
            return read_back(channel);
        }
        auto& request = channel.begin(SftpPacketType::Extended);
        request.string(FSYNC_EXTENSION);
        request.string(m_handle);
        TRY(channel.send(m_tag));
        m_step = Step::Flushing;
        m_awaiting = 1;
        return Verdict::Waiting;
    }

    // Reads the whole staging file back, and once more at its length, where the server must find its
    // end.
    Result<SmallUpload::Verdict> SmallUpload::read_back(RequestChannel& channel)
    {
        m_progress->begin(TransferPhase::Verifying, m_journal.bytes, m_journal.bytes);
        auto const size = m_content.size();
        // The digest in the journal now stands for the content, and the length was saved just
        // above for the read-back.
        m_content = {};
        TRY(m_read_back.start(channel, m_handle, m_tag, size));
        m_step = Step::Reading;
        return Verdict::Waiting;
    }

    Result<SmallUpload::Verdict> SmallUpload::take_read(SftpAnswer const& answer, RequestChannel& channel)
    {
        TRY(m_read_back.take(answer, channel));
        // A refusal, or a file shorter than what was written.
        m_refused = m_refused || m_read_back.shorter();
        // An error is kept until the outstanding reads are answered, since the handle may be
        // closed only after them. Once something went wrong, progress is no longer reported.
        if (!m_refused && !m_after_retreat)
            if (auto advanced = m_progress->advance(m_journal.bytes, m_read_back.bytes_read()); !advanced)
                m_after_retreat = std::move(advanced.error());
        if (!m_read_back.done())
            return Verdict::Waiting;
        // Looked at before m_refused, so that a stopped upload ends and is not taken up again by
        // the ordinary run.
        if (m_after_retreat)
            return retreat(channel, std::move(m_after_retreat));
        if (m_refused)
            return retreat(channel, std::nullopt);
        Sha256 hash;
        hash.update(m_read_back.take_content());
        // The extra length is tested on its own because the digest covers just the expected bytes:
        // a file with the right start and something after it would match. The destination has not
        // been touched yet, so a mismatch leaves it as it was.
        if (m_read_back.longer() || to_lower_hex(hash.finish()) != m_journal.digest)
            return retreat(channel, Error(std::string(VERIFICATION_FAILED)));
        return close_with_attributes(channel);
    }

    // The verified file takes the source's mode and times, and is closed; both requests go together.
    Result<SmallUpload::Verdict> SmallUpload::close_with_attributes(RequestChannel& channel)
    {
        // The fields written below must match these bits exactly and follow in the order
        // permissions, access time, modification time, or the server would misread the request.
        std::uint32_t flags = 0;
        if (m_attributes.permissions)
            flags |= SFTP_ATTR_PERMISSIONS;
        if (m_attributes.modified_seconds)
            flags |= SFTP_ATTR_ACMODTIME;
        m_awaiting = 0;
        // With nothing to set, only the close goes out and one answer is due; otherwise two are.
        if (flags != 0) {
            auto& attributes = channel.begin(SftpPacketType::Fsetstat);
            attributes.string(m_handle);
            attributes.u32(flags);
            if (m_attributes.permissions)
                attributes.u32(*m_attributes.permissions & 0777U);
            // One flag covers both times, so SFTP needs the pair. A missing access time is filled
            // with the modification time, and an access time without a modification time is not
            // sent.
            if (m_attributes.modified_seconds) {
                attributes.u32(
                    clamp_seconds(m_attributes.accessed_seconds.value_or(*m_attributes.modified_seconds)));
                attributes.u32(clamp_seconds(*m_attributes.modified_seconds));
            }
            TRY(channel.send(m_tag));
            ++m_awaiting;
        }
        channel.begin(SftpPacketType::Close).string(m_handle);
        TRY(channel.send(m_tag));
        ++m_awaiting;
        m_step = Step::Closing;
        return Verdict::Waiting;
    }

    Result<SmallUpload::Verdict> SmallUpload::publish(RequestChannel& channel)
    {
        // The last point at which a stop is heeded. The handle is closed already, so the item ends
        // directly and the destination stays as it was.
        if (stop_requested())
            return end(fail(std::string(TRANSFER_STOPPED_MESSAGE)));
        // Written before the request goes out, so that a journal found after an interruption shows
        // the destination may already have changed.
        m_journal.publishing = true;
        if (!write_journal(*m_lock, m_journal))
            return Verdict::Ordinary;
        auto& request = channel.begin(SftpPacketType::Extended);
        // A POSIX rename replaces an existing destination in one step. A hard link fails if the
        // name exists, so without permission to overwrite, a file that appeared after the first
        // check is still preserved.
        bool replacing = m_request.overwrite == Overwrite::Yes;
        request.string(replacing ? POSIX_RENAME_EXTENSION : HARD_LINK_EXTENSION);
        request.string(m_staging);
        request.string(m_request.remote_path);
        TRY(channel.send(m_tag));
        m_step = replacing ? Step::Renaming : Step::Linking;
        m_awaiting = 1;
        return Verdict::Waiting;
    }

    Result<SmallUpload::Verdict> SmallUpload::finish()
    {
        // The destination is complete at this point, so a journal that cannot be removed is
        // reported as an error that says so, and the file is not uploaded again.
        auto removed = remove_journal(*m_lock);
        if (!removed)
            return end(fail(
                "Transfer finished. Clearing the local checkpoint failed: " + removed.error().message()));
        return end(TransferOutcome { Direction::Upload, m_request.local_path, m_request.remote_path,
            m_journal.bytes, m_server.fingerprint, m_flushed, 0, false });
    }

    Result<SmallUpload::Verdict> SmallUpload::retreat(RequestChannel& channel, std::optional<Error> error)
    {
        // The parameter is taken by value, so callers can pass the moved m_after_retreat itself
        // and have it stored back here. With no error the field becomes empty, which later selects
        // the ordinary run.
        m_after_retreat = std::move(error);
        if (m_handle.empty()) {
            if (m_after_retreat)
                return end(fail(std::move(*m_after_retreat)));
            return Verdict::Ordinary;
        }
        if (m_awaiting > 0) {
            // The answers still due are taken first; the handle is closed after them.
            m_step = Step::Retreating;
            return Verdict::Waiting;
        }
        channel.begin(SftpPacketType::Close).string(m_handle);
        // Cleared as its close is sent, so the answer finds no handle left and ends the retreat
        // instead of closing twice.
        m_handle.clear();
        TRY(channel.send(m_tag));
        m_step = Step::Retreating;
        m_awaiting = 1;
        return Verdict::Waiting;
    }

    Result<SmallUpload::Verdict> SmallUpload::take(SftpAnswer const& answer, RequestChannel& channel)
    {
        // Empty for an answer that is not a STATUS. It then differs from each code compared below,
        // so an answer of the wrong type is handled like a refusal.
        auto status = answer.status();
        switch (m_step) {
        case Step::Checking:
            m_awaiting = 0;
            // Only a clear statement that the name does not exist lets the upload go on. An
            // existing file is answered with ATTRS, which has no status code and so lands here
            // too.
            if (status != LIBSSH2_FX_NO_SUCH_FILE)
                return Verdict::Ordinary; // taken, or the server could not tell
            return open_staging(channel);

        case Step::Opening: {
            m_awaiting = 0;
            auto handle = answer.type == SftpPacketType::Handle ? answer.fields().string() : std::nullopt;
            // The open was refused, for instance because the staging name exists. There is no
            // handle to close, so the item is handed over directly.
            if (!handle)
                return Verdict::Ordinary;
            if (handle->empty() || handle->size() > MAX_HANDLE_LENGTH)
                return fail("the server answered an open with something else");
            m_handle = std::string(*handle);
            // From here on a handle is open on the server, so a stop goes through retreat().
            if (stop_requested())
                return retreat(channel, Error(std::string(TRANSFER_STOPPED_MESSAGE)));
            return write_all(channel);
        }

        case Step::Writing: {
            auto write = m_writes.find(answer.id);
            if (write != m_writes.end()) {
                // One refused write does not end the step at once: the other answers are still on
                // their way and are collected first. Acknowledged lengths add up in whatever order
                // they come, so a last piece of 40 answered before one of 100 gives 40 and then
                // 140.
                if (status != LIBSSH2_FX_OK)
                    m_refused = true;
                else
                    m_acknowledged += write->second.second;
                m_writes.erase(write);
                if (auto advanced = m_progress->advance(m_acknowledged, m_acknowledged); !advanced)
                    m_after_retreat = std::move(advanced.error());
            }
            // Counts the answer to the mode request as well, whatever its status, since that one
            // need not succeed.
            if (--m_awaiting > 0)
                return Verdict::Waiting;
            if (m_after_retreat)
                return retreat(channel, std::move(m_after_retreat));
            if (m_refused)
                return retreat(channel, std::nullopt);
            return flush(channel);
        }

        case Step::Flushing:
            m_awaiting = 0;
            // A server may offer the extension and still answer that it is unsupported; the upload
            // then continues as if it had not been offered. Other failures may mean that the bytes
            // were not stored, so the file is given up.
            if (status == LIBSSH2_FX_OK)
                m_flushed = true;
            else if (status == LIBSSH2_FX_OP_UNSUPPORTED)
                m_flushed = false;
            else
                return retreat(channel, std::nullopt);
            return read_back(channel);

        case Step::Reading:
            return take_read(answer, channel);

        case Step::Closing:
            // A server that lets no client set attributes keeps the file as it created it.
            if (status != LIBSSH2_FX_OK && status != LIBSSH2_FX_PERMISSION_DENIED
                && status != LIBSSH2_FX_OP_UNSUPPORTED)
                m_refused = true;
            if (--m_awaiting > 0)
                return Verdict::Waiting;
            // The server has answered the close, so the steps from here on can give up without a
            // retreat.
            m_handle.clear();
            if (m_refused)
                return Verdict::Ordinary;
            return publish(channel);

        case Step::Linking:
            m_awaiting = 0;
            if (status != LIBSSH2_FX_OK)
                return Verdict::Ordinary; // the name was taken meanwhile, or the link refused
            // After the link the file has two names, and the staging one is removed so that just
            // the destination remains.
            channel.begin(SftpPacketType::Remove).string(m_staging);
            TRY(channel.send(m_tag));
            m_step = Step::Removing;
            m_awaiting = 1;
            return Verdict::Waiting;

        case Step::Removing:
            m_awaiting = 0;
            // A staging name that is already gone is the result wanted, so it counts as success.
            if (status != LIBSSH2_FX_OK && status != LIBSSH2_FX_NO_SUCH_FILE)
                return Verdict::Ordinary;
            return finish();

        case Step::Renaming:
            m_awaiting = 0;
            if (status != LIBSSH2_FX_OK)
                return Verdict::Ordinary;
            return finish();

        case Step::Retreating:
            m_writes.erase(answer.id);
            if (--m_awaiting > 0)
                return Verdict::Waiting;
            if (!m_handle.empty())
                return retreat(channel, std::move(m_after_retreat));
            // The status of the close is not examined, because the decision was made before the
            // retreat began and the result would not change it.
            if (m_after_retreat)
                return end(fail(std::move(*m_after_retreat)));
            return Verdict::Ordinary;
        }
        return Verdict::Ordinary;
    }

} // namespace

std::unique_ptr<ConcurrentItem> small_upload(
    ConcurrentServer const& server, TransferRequest const& request, std::size_t tag)
{
    return std::make_unique<SmallUpload>(server, request, tag);
}

} // namespace vellart
