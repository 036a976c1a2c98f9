// The boundary of "plan_transfer" and "transfer_batch": what several selected files and folders will
// become, and the run of many transfers over one session. The dispatcher has already taken the shared
// FileActivity hold of a batch and located the transfers folder; progress and each item's end leave
// through the event sink.
#include <commands/command_binders.h>
#include <commands/wire/batch_json.h>
#include <commands/wire/transfer_json.h>
#include <sftp/transfer/transfer_batch.h>
#include <sftp/transfer/transfer_plan.h>

namespace vellart {

namespace {

    // "upload" or "download", as the outcome writes the direction.
    Result<Direction> bind_direction(Arguments const& arguments, std::string_view command)
    {
        auto text = TRY(arguments.text("direction"));
        if (text == "upload")
            return Direction::Upload;
        if (text == "download")
            return Direction::Download;
        return fail("Invalid argument \"direction\" for command \"" + std::string(command)
            + "\": expected \"upload\" or \"download\".");
    }

} // namespace

Result<CommandWork> bind_plan_transfer(Arguments const& arguments)
{
    auto profile = TRY(arguments.profile("profile"));
    auto direction = TRY(bind_direction(arguments, "plan_transfer"));
    auto sources = TRY(arguments.text_list("sources"));
    auto destination = TRY(arguments.text("destination"));
    return CommandWork([profile = std::move(profile), direction, sources = std::move(sources),
                           destination = std::move(destination)](
                           CommandServices& services) -> Result<nlohmann::ordered_json> {
        return to_json(TRY(plan_transfer(profile, direction, sources, destination, services.sessions())));
    });
}

// Every item carries its transfer ID: the page matches progress and outcomes by it, and a killed batch
// resumes each item through it.
Result<CommandWork> bind_transfer_batch(Arguments const& arguments)
{
    auto profile = TRY(arguments.profile("profile"));
    BatchRequest batch;
    batch.direction = TRY(bind_direction(arguments, "transfer_batch"));
    bool const keep_times = TRY(arguments.optional_boolean("keepModificationTimes", true));
    for (auto const& item : TRY(arguments.object_list("items"))) {
        TransferRequest request;
        request.direction = batch.direction;
        request.local_path = TRY(item.text("localPath"));
        request.remote_path = TRY(item.text("remotePath"));
        request.overwrite = TRY(item.boolean("overwrite")) ? Overwrite::Yes : Overwrite::No;
        if (batch.direction == Direction::Upload)
            request.reviewed_sha256 = TRY(item.optional_text("reviewedSha256"));
        request.transfer_id = TRY(item.text("transferId"));
        request.keep_modification_time = keep_times;
        batch.items.push_back(std::move(request));
    }
    if (auto folders = TRY(arguments.optional_text_list("folders")))
        batch.folders = std::move(*folders);
    return CommandWork([profile = std::move(profile), batch = std::move(batch)](
                           CommandServices& services) -> Result<nlohmann::ordered_json> {
        auto& events = services.events;
        ProgressListener progress = [&events](TransferProgress const& update) {
            events.emit(TRANSFER_PROGRESS_EVENT, to_json(update));
        };
        BatchItemListener ended
            = [&events](BatchItemOutcome const& item) { events.emit(TRANSFER_ENDED_EVENT, to_json(item)); };
        return to_json(TRY(run_transfer_batch(
            *services.transfers_folder, profile, batch, progress, ended, services.sessions())));
    });
}

} // namespace vellart
