// The boundary of "upload_file", "download_file", "discard_transfer", "stop_transfer" and
// "running_transfers". The dispatcher has already
// taken the shared FileActivity hold and located the transfers folder; progress leaves through the
// event sink.
#include <commands/command_binders.h>
#include <commands/wire/transfer_json.h>
#include <sftp/transfer/discard.h>
#include <sftp/transfer/running_transfers.h>
#include <sftp/transfer/transfer_id.h>
#include <sftp/transfer/transfer_run.h>

namespace vellart {

namespace {

    CommandWork transfer_work(SftpProfile profile, TransferRequest request)
    {
        return [profile = std::move(profile), request = std::move(request)](
                   CommandServices& services) -> Result<nlohmann::ordered_json> {
            auto& events = services.events;
            ProgressListener listener = [&events](TransferProgress const& progress) {
                events.emit(TRANSFER_PROGRESS_EVENT, to_json(progress));
            };
            return to_json(TRY(
                run_transfer(*services.transfers_folder, profile, request, listener, services.sessions())));
        };
    }

    // The arguments are bound source first, so that of two missing paths the message names the source.
    // Only an upload takes "reviewedSha256"; a download ignores the key like any other it does not list.
    Result<CommandWork> bind_transfer(Arguments const& arguments, Direction direction)
    {
        auto profile = TRY(arguments.profile("profile"));
        TransferRequest request;
        request.direction = direction;
        bool const upload = direction == Direction::Upload;
        auto& source = upload ? request.local_path : request.remote_path;
        auto& destination = upload ? request.remote_path : request.local_path;
        source = TRY(arguments.text(upload ? "localPath" : "remotePath"));
        destination = TRY(arguments.text(upload ? "remotePath" : "localPath"));
        request.overwrite = TRY(arguments.boolean("overwrite")) ? Overwrite::Yes : Overwrite::No;
        if (upload)
            request.reviewed_sha256 = TRY(arguments.optional_text("reviewedSha256"));
        request.transfer_id = TRY(arguments.optional_text("transferId"));
        request.keep_modification_time = TRY(arguments.optional_boolean("keepModificationTime", true));
        return transfer_work(std::move(profile), std::move(request));
    }

} // namespace

Result<CommandWork> bind_upload_file(Arguments const& arguments)
{
    return bind_transfer(arguments, Direction::Upload);
}

Result<CommandWork> bind_download_file(Arguments const& arguments)
{
    return bind_transfer(arguments, Direction::Download);
}

Result<CommandWork> bind_discard_transfer(Arguments const& arguments)
{
    auto profile = TRY(arguments.optional_profile("profile"));
    auto transfer_id = TRY(arguments.text("transferId"));
    return CommandWork([profile = std::move(profile), transfer_id = std::move(transfer_id)](
                           CommandServices& services) -> Result<nlohmann::ordered_json> {
        TRY(discard_partial(*services.transfers_folder, profile, transfer_id, services.sessions()));
        return nullptr;
    });
}

// Answers true when a transfer of this ID was running and will stop at its next block, false when none
// runs under it (it ended already, or never started here).
Result<CommandWork> bind_stop_transfer(Arguments const& arguments)
{
    auto transfer_id = TRY(parse_transfer_id(TRY(arguments.text("transferId"))));
    return CommandWork(
        [transfer_id = std::move(transfer_id)](CommandServices&) -> Result<nlohmann::ordered_json> {
            return running_transfers().request_stop(transfer_id);
        });
}

// The latest progress of every transfer running in this process, in the progress event's form.
Result<CommandWork> bind_running_transfers(Arguments const&)
{
    return CommandWork([](CommandServices&) -> Result<nlohmann::ordered_json> {
        auto answer = nlohmann::ordered_json::array();
        for (auto const& progress : running_transfers().snapshot())
            answer.push_back(to_json(progress));
        return answer;
    });
}

} // namespace vellart
