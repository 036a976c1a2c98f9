// One item of a batch in flight beside others on one RequestChannel (concurrent_transfers.h): its
// steps as requests it sends and answers it takes. Internal to sftp/transfer/.
#pragma once

#include <sftp/profile.h>
#include <sftp/transfer/request_channel.h>
#include <sftp/transfer/transfer_run.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vellart {

inline constexpr std::string_view FSYNC_EXTENSION = "fsync@openssh.com";
inline constexpr std::string_view HARD_LINK_EXTENSION = "hardlink@openssh.com";
inline constexpr std::string_view POSIX_RENAME_EXTENSION = "posix-rename@openssh.com";

// What every item of the batch shares.
struct ConcurrentServer
{
    std::string const& checkpoint_folder;
    SftpProfile const& profile;
    std::string const& fingerprint;
    ProgressListener const& listener;
    bool flushes; // offers FSYNC_EXTENSION
    bool links; // offers HARD_LINK_EXTENSION
    bool renames; // offers POSIX_RENAME_EXTENSION
};

class ConcurrentItem
{
public:
    enum class Verdict
    {
        Waiting, // requests in flight
        Ended, // `ended()` holds the outcome or the message
        Ordinary, // left to the ordinary run; nothing in flight
    };

    ConcurrentItem() = default;
    ConcurrentItem(ConcurrentItem const&) = delete;
    ConcurrentItem& operator=(ConcurrentItem const&) = delete;
    virtual ~ConcurrentItem() = default;

    // Everything local first (the checkpoint lock, the journal's absence), then the first request. A
    // failure is the channel's: the item is then left to the ordinary run.
    virtual Result<Verdict> start(RequestChannel& channel) = 0;
    // An answer to one of this item's requests.
    virtual Result<Verdict> take(SftpAnswer const& answer, RequestChannel& channel) = 0;
    // Waiting for the server to flush a file, which may take far longer than any other answer.
    virtual bool flushing() const { return false; }
    // The item was asked to stop (it ends so at its next step).
    virtual bool stop_requested() const = 0;

    std::optional<Result<TransferOutcome>>& ended() { return m_ended; }

protected:
    Verdict end(Result<TransferOutcome> outcome)
    {
        m_ended = std::move(outcome);
        return Verdict::Ended;
    }

private:
    std::optional<Result<TransferOutcome>> m_ended;
};

// An upload of a small local file (small_upload.cpp), and a download of a small remote file
// (small_download.cpp); `tag` marks the item's requests.
std::unique_ptr<ConcurrentItem> small_upload(
    ConcurrentServer const& server, TransferRequest const& request, std::size_t tag);
std::unique_ptr<ConcurrentItem> small_download(
    ConcurrentServer const& server, TransferRequest const& request, std::size_t tag);

} // namespace vellart
