#include <platform/folders.h>
#include <sftp/transfer/concurrent_transfers.h>
#include <sftp/transfer/remote_folders.h>
#include <sftp/transfer/transfer_batch.h>

#include <libssh2_sftp.h>

namespace vellart {

namespace {

    constexpr unsigned LOCAL_FOLDER_MODE = 0777; // narrowed by the user's umask, like any new folder

    // The batch's one session: leased once from where the command takes its sessions (a lasting
    // connection, or one of its own) and lent to each item in turn. A session an item gives back as not
    // reusable (it stopped half way through an exchange with the server) goes back the same way, and
    // the next item leases a new one. Once leasing failed, it is not tried again.
    class BatchSessions final : public SessionSource
    {
    public:
        BatchSessions(SessionSource& upstream, SftpProfile const& profile)
            : m_upstream(upstream)
            , m_profile(profile)
        {
        }

        // The session itself, for the work between items (making folders).
        Result<VerifiedSession*> current()
        {
            if (m_lost)
                return fail(*m_lost);
            if (!m_lease) {
                auto leased = m_upstream.lease(m_profile);
                if (leased) {
                    if (auto started = leased->session().start_sftp(); !started)
                        leased = fail(std::move(started.error()));
                }
                if (!leased) {
                    m_lost = leased.error();
                    return fail(std::move(leased.error()));
                }
                m_lease.emplace(std::move(*leased));
                m_folders.forget();
            }
            return &m_lease->session();
        }

        Result<SessionLease> lease(SftpProfile const&) override
        {
            auto* session = TRY(current());
            return SessionLease(std::move(*session), [this](VerifiedSession&& returned, bool reusable) {
                if (reusable) {
                    m_lease->session() = std::move(returned);
                    return;
                }
                // Closed here; the upstream gets its lease back marked the same way.
                {
                    [[maybe_unused]] auto closing = std::move(returned);
                }
                m_lease->set_reusable(false);
                m_lease.reset();
            });
        }

        // After an item failed while its session stayed reusable (it failed before any exchange that
        // could stop half way, such as the destination check): a session that no longer answers is
        // given back as not reusable, and the next item leases a new one. One round trip, only after
        // a failure.
        void check()
        {
            if (!m_lease)
                return;
            auto channel = m_lease->session().channel();
            LIBSSH2_SFTP_ATTRIBUTES attributes {};
            if (libssh2_sftp_stat_ex(channel.sftp, ".", 1, LIBSSH2_SFTP_STAT, &attributes) == 0)
                return;
            auto code = libssh2_session_last_errno(channel.session);
            if (code == 0 || code == LIBSSH2_ERROR_SFTP_PROTOCOL)
                return; // the server answered, with a refusal
            m_lease->set_reusable(false);
            m_lease.reset();
        }

        RemoteFolderMaker& folders() { return m_folders; }

    private:
        SessionSource& m_upstream;
        SftpProfile const& m_profile;
        std::optional<SessionLease> m_lease;
        std::optional<Error> m_lost;
        RemoteFolderMaker m_folders;
    };

    Result<void> make_destination_folder(
        Direction direction, BatchSessions& sessions, std::string const& path)
    {
        if (direction == Direction::Download)
            return create_folders(path, LOCAL_FOLDER_MODE);
        auto* session = TRY(sessions.current());
        return sessions.folders().make(session->channel(), path);
    }

    Result<TransferOutcome> run_item(std::string const& checkpoint_folder, SftpProfile const& profile,
        TransferRequest const& item, ProgressListener const& progress, BatchSessions& sessions)
    {
        // An upload's folder is made on the server first; a download makes its own (run_transfer).
        if (item.direction == Direction::Upload) {
            auto folder = remote_parent_folder(item.remote_path);
            if (!folder.empty() && folder != "/") {
                auto* session = TRY(sessions.current());
                TRY(sessions.folders().make(session->channel(), folder));
            }
        }
        return run_transfer(checkpoint_folder, profile, item, progress, sessions);
    }

    BatchItemOutcome item_outcome(TransferRequest const& item, Result<TransferOutcome> ran)
    {
        BatchItemOutcome ended { item.transfer_id.value_or(""), std::nullopt, std::nullopt };
        if (ran)
            ended.outcome = std::move(*ran);
        else
            ended.message = ran.error().message();
        return ended;
    }

    // The small files, several in flight at once (concurrent_transfers.h); what they settle is in
    // `ended`. True when an item was stopped.
    bool run_small_files(std::string const& checkpoint_folder, SftpProfile const& profile,
        BatchRequest const& batch, ProgressListener const& progress, BatchItemListener const& item_ended,
        BatchSessions& sessions, std::vector<std::optional<BatchItemOutcome>>& ended)
    {
        std::vector<std::size_t> taken;
        for (std::size_t i = 0; i < batch.items.size(); ++i) {
            auto const& item = batch.items[i];
            if (item.direction != batch.direction || !may_transfer_concurrently(item))
                continue;
            // An upload's folder first; where that fails, the ordinary run reports it. A download
            // makes its own.
            auto folder = remote_parent_folder(item.remote_path);
            if (item.direction == Direction::Upload && !folder.empty() && folder != "/") {
                auto session = sessions.current();
                if (!session)
                    return false;
                if (!sessions.folders().make((*session)->channel(), folder)) {
                    sessions.check();
                    continue;
                }
            }
            taken.push_back(i);
        }
        if (taken.size() < 2)
            return false; // nothing to gain
        auto session = sessions.current();
        if (!session)
            return false;
        std::vector<TransferRequest const*> items;
        items.reserve(taken.size());
        for (auto index : taken)
            items.push_back(&batch.items[index]);
        auto concurrent = run_concurrent_transfers(checkpoint_folder, profile, items, **session, progress,
            [&](std::size_t index, Result<TransferOutcome> const& ran) {
                auto const& item = batch.items[taken[index]];
                auto outcome = item_outcome(item, ran);
                if (item_ended)
                    item_ended(outcome);
                ended[taken[index]] = std::move(outcome);
            });
        if (concurrent.channel_failed)
            sessions.check();
        return concurrent.stopped;
    }

} // namespace

Result<BatchOutcome> run_transfer_batch(std::string const& checkpoint_folder, SftpProfile const& profile,
    BatchRequest const& batch, ProgressListener const& progress, BatchItemListener const& item_ended,
    SessionSource& upstream)
{
    BatchSessions sessions(upstream, profile);
    BatchOutcome outcome;
    outcome.host_fingerprint = TRY(sessions.current())->fingerprint();

    for (auto const& folder : batch.folders) {
        auto made = make_destination_folder(batch.direction, sessions, folder);
        if (!made) {
            outcome.folder_failures.push_back({ folder, made.error().message() });
            sessions.check();
        }
    }

    std::vector<std::optional<BatchItemOutcome>> ended(batch.items.size());
    bool stopped = run_small_files(checkpoint_folder, profile, batch, progress, item_ended, sessions, ended);

    // The rest one after another, in order.
    for (std::size_t i = 0; i < batch.items.size(); ++i) {
        if (ended[i])
            continue;
        auto const& item = batch.items[i];
        // A batch stops as a whole: once one item was stopped, the rest end stopped without starting.
        auto ran = stopped ? Result<TransferOutcome>(fail(std::string(TRANSFER_STOPPED_MESSAGE)))
                           : run_item(checkpoint_folder, profile, item, progress, sessions);
        stopped = stopped || (!ran && ran.error().message() == TRANSFER_STOPPED_MESSAGE);
        if (!ran)
            sessions.check();
        auto finished = item_outcome(item, std::move(ran));
        if (item_ended)
            item_ended(finished);
        ended[i] = std::move(finished);
    }
    outcome.items.reserve(batch.items.size());
    for (auto& item : ended)
        if (item)
            outcome.items.push_back(std::move(*item));
    return outcome;
}

} // namespace vellart
