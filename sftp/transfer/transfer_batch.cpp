#include <platform/folders.h>
#include <sftp/transfer/remote_folders.h>
#include <sftp/transfer/transfer_batch.h>

#include <libssh2_sftp.h>

namespace vellart {

namespace {

    constexpr unsigned LOCAL_FOLDER_MODE = 0777; // narrowed by the user's umask, like any new folder

    // The batch's one session, opened again only after a connection was lost.
    class BatchSession
    {
    public:
        explicit BatchSession(SftpProfile const& profile)
            : m_profile(profile)
        {
        }

        Result<VerifiedSession*> get()
        {
            if (m_lost)
                return fail(*m_lost);
            if (m_session)
                return &*m_session;
            auto opened = open_verified_session(m_profile);
            if (opened) {
                if (auto started = opened->start_sftp(); !started)
                    opened = fail(std::move(started.error()));
            }
            if (!opened) {
                m_lost = opened.error();
                return fail(std::move(opened.error()));
            }
            return &m_session.emplace(std::move(*opened));
        }

        // After an item failed: a session that no longer answers is dropped, and the next item opens
        // a new one. One round trip, only after a failure.
        void check()
        {
            if (!m_session)
                return;
            LIBSSH2_SFTP_ATTRIBUTES attributes {};
            auto channel = m_session->channel();
            if (libssh2_sftp_stat_ex(channel.sftp, ".", 1, LIBSSH2_SFTP_STAT, &attributes) == 0)
                return;
            auto code = libssh2_session_last_errno(channel.session);
            if (code == LIBSSH2_ERROR_SFTP_PROTOCOL || code == 0)
                return; // the server answered, with a refusal
            m_session.reset();
            m_folders.forget();
        }

        RemoteFolderMaker& folders() { return m_folders; }

    private:
        SftpProfile const& m_profile;
        std::optional<VerifiedSession> m_session;
        std::optional<Error> m_lost;
        RemoteFolderMaker m_folders;
    };

    Result<void> make_destination_folder(Direction direction, BatchSession& session, std::string const& path)
    {
        if (direction == Direction::Download)
            return create_folders(path, LOCAL_FOLDER_MODE);
        auto* verified = TRY(session.get());
        return session.folders().make(verified->channel(), path);
    }

    Result<TransferOutcome> run_item(std::string const& checkpoint_folder, SftpProfile const& profile,
        TransferRequest const& item, ProgressListener const& progress, BatchSession& session)
    {
        // An upload's folder is made on the server first; a download makes its own (run_transfer).
        if (item.direction == Direction::Upload) {
            auto folder = remote_parent_folder(item.remote_path);
            if (!folder.empty() && folder != "/") {
                auto* verified = TRY(session.get());
                TRY(session.folders().make(verified->channel(), folder));
            }
        }
        return run_transfer(checkpoint_folder, profile, item, progress, [&] { return session.get(); });
    }

} // namespace

Result<BatchOutcome> run_transfer_batch(std::string const& checkpoint_folder, SftpProfile const& profile,
    BatchRequest const& batch, ProgressListener const& progress, BatchItemListener const& item_ended)
{
    BatchSession session(profile);
    BatchOutcome outcome;
    outcome.host_fingerprint = TRY(session.get())->fingerprint();

    for (auto const& folder : batch.folders) {
        auto made = make_destination_folder(batch.direction, session, folder);
        if (!made) {
            outcome.folder_failures.push_back({ folder, made.error().message() });
            session.check();
        }
    }

    outcome.items.reserve(batch.items.size());
    for (auto const& item : batch.items) {
        auto ran = run_item(checkpoint_folder, profile, item, progress, session);
        BatchItemOutcome ended { item.transfer_id.value_or(""), std::nullopt, std::nullopt };
        if (ran) {
            ended.outcome = std::move(*ran);
        } else {
            ended.message = ran.error().message();
            session.check();
        }
        if (item_ended)
            item_ended(ended);
        outcome.items.push_back(std::move(ended));
    }
    return outcome;
}

} // namespace vellart
