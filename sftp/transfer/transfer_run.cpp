#include <archive/archive_name.h>
#include <platform/files.h>
#include <platform/folders.h>
#include <platform/paths.h>
#include <sftp/remote_queries.h>
#include <sftp/transfer/checkpoint.h>
#include <sftp/transfer/file_operations.h>
#include <sftp/transfer/local_files.h>
#include <sftp/transfer/progress_reporter.h>
#include <sftp/transfer/transfer_checks.h>
#include <sftp/transfer/transfer_id.h>
#include <sftp/transfer/transfer_run.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

namespace vellart {

namespace {

    constexpr unsigned DOWNLOAD_FOLDER_MODE = 0777; // narrowed by the user's umask, like any new folder

    struct Staged
    {
        std::uint64_t resumed_bytes;
        RemoteFsync remote_fsync;
        bool readable_by_others { false };
    };

    // The journal of an earlier run under this transfer ID, which must have been bound to the same
    // transfer; nothing for a first run.
    Result<std::optional<Journal>> read_bound_journal(CheckpointLock const& lock, Binding const& binding)
    {
        auto journal = TRY(read_journal(lock));
        if (journal && journal->binding != binding)
            return fail("Resume requires the original server, user, paths and overwrite choice.");
        return journal;
    }

    struct HashedSource
    {
        std::unique_ptr<SourceStream> stream;
        StreamDigest digest;
    };

    // How long the source says it is before it is read (it may change while it is).
    Result<std::uint64_t> source_size(SourceRequest const& request, SftpChannel channel)
    {
        auto size = request.direction == Direction::Upload
            ? TRY(local_file_size(request.local_path))
            : TRY(remote_file_size(channel, request.remote_path));
        return size.value_or(0);
    }

    // The source, read once to its end for its digest and rewound.
    Result<HashedSource> open_hashed_source(
        SourceRequest const& source_request, SftpChannel channel, ProgressReporter& progress)
    {
        auto stream = TRY(open_source(source_request, channel));
        progress.begin(TransferPhase::Preparing, 0, TRY(source_size(source_request, channel)));
        auto digest = TRY(hash_stream(*stream, std::nullopt, progress.observer(0)));
        TRY(stream->rewind());
        return HashedSource { std::move(stream), std::move(digest) };
    }

    // Without "overwrite", the destination must be free: nothing at all at a download's local path (a
    // file, a folder or a link), and for an upload what the server's preflight accepts.
    Result<void> check_destination_free(Binding const& binding, SftpChannel channel)
    {
        if (binding.direction == Direction::Upload)
            return remote_preflight(channel, binding.remote);
        if (TRY(status_no_follow(binding.local)))
            return fail("Local destination exists. Choose another name.");
        return {};
    }

    // A first run writes its journal: the source's digest and length, and a new partial ID. A resumed
    // run must find the source the journal describes.
    Result<Journal> start_or_match_journal(CheckpointLock const& lock, std::optional<Journal> journal,
        Binding const& binding, StreamDigest const& source)
    {
        if (!journal) {
            Journal fresh { binding, new_transfer_id(), source.digest, source.bytes, false };
            TRY(write_journal(lock, fresh));
            return fresh;
        }
        if (source.bytes != journal->bytes || source.digest != journal->digest)
            return fail("The original source changed. Discard the partial and start a new transfer.");
        return std::move(*journal);
    }

    // Where the copy continues: the staged length, less what a cut upload may have left unstored
    // below it. Leaves both streams there.
    Result<std::uint64_t> resume_point(
        SourceStream& source, StagedFile& staged, std::uint64_t total, ProgressReporter& progress)
    {
        auto const staged_length = staged.initial_length();
        if (staged_length > total)
            return fail("Saved partial is larger than its original source file.");
        progress.set_total(total, staged_length);
        progress.begin(TransferPhase::Checking, 0, staged_length);
        auto const resumed = TRY(verified_prefix(source, staged, staged_length, progress.observer(0)));
        progress.set_total(total, resumed);
        TRY(staged.seek(resumed));
        progress.begin(TransferPhase::Transferring, resumed, total - resumed);
        return resumed;
    }

    // Copies the source from `resumed` to `total` in blocks, then makes sure it holds no more.
    Result<void> copy_rest(SourceStream& source, StagedFile& staged, std::uint64_t resumed,
        std::uint64_t total, ProgressReporter& progress)
    {
        std::vector<std::byte> block(TRANSFER_BLOCK_SIZE);
        for (std::uint64_t read = resumed; read < total;) {
            auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(total - read, block.size()));
            auto count = TRY(source.read(std::span(block).first(wanted)));
            if (count == 0)
                return fail("Source changed or ended before the expected byte count.");
            TRY(staged.write(std::span(block).first(count)));
            read += count;
            if (read == total)
                TRY(staged.finish_writing());
            auto stored = staged.stored_bytes();
            if (auto advanced = progress.advance(resumed + stored, stored); !advanced) {
                // Stopped: what is in flight is stored first, so that a resume finds it in place.
                if (read < total)
                    TRY(staged.finish_writing());
                return advanced;
            }
        }
        std::array<std::byte, 1> probe {};
        if (TRY(source.read(probe)) != 0)
            return fail("Source grew during transfer. The destination was preserved.");
        return {};
    }

    // Flushes the staging file, reads it back from its storage, and once it holds exactly the journal's
    // bytes gives it what the published file keeps of its source and closes it.
    Result<RemoteFsync> flush_and_verify(StagedFile& staged, Journal const& journal,
        SourceAttributes const& attributes, ProgressReporter& progress)
    {
        auto remote_fsync = TRY(sync_staged(staged));
        TRY(staged.seek(0));
        progress.begin(TransferPhase::Verifying, journal.bytes, journal.bytes);
        auto stored = TRY(hash_stream(staged, journal.bytes, progress.observer(journal.bytes)));
        if (stored.bytes != journal.bytes || stored.digest != journal.digest)
            return fail("Staged bytes failed checksum verification; destination was preserved.");
        TRY(staged.take_attributes(attributes));
        TRY(staged.close());
        return remote_fsync;
    }

    // Copies the rest of the source into the staging file, verifies what was stored and publishes it.
    // `destination_checked`: this run has just found the destination free, so the check is not
    // repeated (publishing never replaces anything unless the binding allows it, whatever happened
    // since).
    Result<Staged> copy_verify_publish(CheckpointLock const& lock, Journal journal, SourceStream& source,
        SftpChannel channel, StagingStart start, bool destination_checked, SourceAttributes const& attributes,
        ProgressReporter& progress)
    {
        auto const& binding = journal.binding;
        if (journal.publishing && TRY(destination_digest(channel, journal)) == journal.digest) {
            // An earlier run was interrupted after publishing: the destination is already complete.
            TRY(remove_staging(journal, channel));
            return Staged { journal.bytes, RemoteFsync::NotApplicable };
        }

        if (binding.overwrite == Overwrite::No && !destination_checked)
            TRY(check_destination_free(binding, channel));
        if (binding.direction == Direction::Download)
            TRY(create_folders(parent_folder(binding.local), DOWNLOAD_FOLDER_MODE));

        auto staging = TRY(staging_path(journal));
        auto staged = TRY(open_staging(channel, journal, start));
        auto const resumed = TRY(resume_point(source, *staged, journal.bytes, progress));
        TRY(copy_rest(source, *staged, resumed, journal.bytes, progress));
        auto remote_fsync = TRY(flush_and_verify(*staged, journal, attributes, progress));

        journal.publishing = true;
        TRY(write_journal(lock, journal));
        TRY(publish_staged(journal, staging, channel));
        return Staged { resumed, remote_fsync, staged->readable_by_others() };
    }

    // After a failed run without a transfer ID, which nothing can resume: removes what it left. When
    // that fails too (the connection is gone), the generated ID is the only way to resume or discard
    // what is left, so the message names it.
    Error clean_up_failed_run(Error failure, TransferRequest const& request, Journal const& journal,
        SftpChannel channel, CheckpointLock const& lock)
    {
        if (request.transfer_id)
            return failure;
        auto cleaned = remove_staging(journal, channel);
        if (cleaned)
            cleaned = remove_journal(lock);
        if (!cleaned)
            return Error(failure.message() + ". Cleanup also failed: " + cleaned.error().message()
                + ". Resume or discard it with transfer ID " + lock.transfer_id() + ".");
        return failure;
    }

    TransferOutcome outcome_of(TransferRequest const& request, std::uint64_t bytes,
        std::string const& host_fingerprint, Staged const& staged)
    {
        bool upload = request.direction == Direction::Upload;
        std::optional<bool> remote_fsync;
        if (staged.remote_fsync != RemoteFsync::NotApplicable)
            remote_fsync = staged.remote_fsync == RemoteFsync::Yes;
        return TransferOutcome { request.direction, upload ? request.local_path : request.remote_path,
            upload ? request.remote_path : request.local_path, bytes, host_fingerprint, remote_fsync,
            staged.resumed_bytes, staged.readable_by_others };
    }

} // namespace

Result<TransferOutcome> run_transfer(std::string const& checkpoint_folder, SftpProfile const& profile,
    TransferRequest const& request, ProgressListener const& listener, SessionSource& sessions)
{
    // Before anything else: a local path the system would read differently must never reach it.
    if (request.local_path.find('\0') != std::string::npos)
        return fail("Choose an absolute local path");
    auto transfer_id = request.transfer_id ? TRY(parse_transfer_id(*request.transfer_id)) : new_transfer_id();
    auto lock = TRY(lock_checkpoint(checkpoint_folder, transfer_id));
    TRY(check_paths(request));
    auto const binding = binding_of(profile, request);
    auto journal = TRY(read_bound_journal(lock, binding));
    if (request.direction == Direction::Upload && !request.reviewed_sha256
        && is_archive_name(request.local_path))
        return fail("Inspect and review this archive before upload.");

    auto registration = running_transfers().enter(lock.transfer_id());
    ProgressReporter progress(listener, registration, lock.transfer_id());
    progress.begin(TransferPhase::Preparing, 0, 0);

    // An upload's source is local: it is hashed while the session is set up, the network's round trips
    // and the disk overlapping. The phases keep their order: the digest is used only after the checks
    // below, at the step where the source digest has always been taken.
    SourceRequest source_request { request.direction, request.local_path, request.remote_path,
        request.reviewed_sha256 };
    std::future<Result<HashedSource>> local_hash;
    if (request.direction == Direction::Upload)
        local_hash = std::async(
            std::launch::async, open_hashed_source, source_request, SftpChannel {}, std::ref(progress));

    auto lease = TRY(sessions.lease(profile));
    auto& session = lease.session();
    TRY(session.start_sftp());
    auto channel = session.channel();
    // A retry may find its destination taken by its own earlier run, finished unheard: see below.
    std::optional<Error> destination_taken;
    bool const destination_checked = !journal && request.overwrite == Overwrite::No;
    if (destination_checked) {
        auto free = check_destination_free(binding, channel);
        if (!free && !request.transfer_id)
            return fail(std::move(free.error()));
        if (!free)
            destination_taken = std::move(free.error());
    }

    // From here a lent session goes back only after a transfer that finished: one stopped half way
    // may have left the exchange with the server in the middle.
    lease.set_reusable(false);

    auto source
        = TRY(local_hash.valid() ? local_hash.get() : open_hashed_source(source_request, channel, progress));
    if (destination_taken) {
        Journal published { binding, {}, source.digest.digest, source.digest.bytes, false };
        if (TRY(destination_digest(channel, published)) != source.digest.digest)
            return fail(std::move(*destination_taken));
        lease.set_reusable(true);
        return outcome_of(request, source.digest.bytes, session.fingerprint(),
            Staged { source.digest.bytes, RemoteFsync::NotApplicable });
    }
    auto const start = journal ? StagingStart::Resume : StagingStart::Fresh;
    auto started = TRY(start_or_match_journal(lock, std::move(journal), binding, source.digest));

    auto staged = copy_verify_publish(lock, started, *source.stream, channel, start, destination_checked,
        published_attributes(*source.stream, request), progress);
    if (!staged)
        return fail(clean_up_failed_run(std::move(staged.error()), request, started, channel, lock));

    lease.set_reusable(true);

    auto removed = remove_journal(lock);
    if (!removed)
        return fail("Transfer finished. Clearing the local checkpoint failed: " + removed.error().message());
    return outcome_of(request, source.digest.bytes, session.fingerprint(), *staged);
}

} // namespace vellart
