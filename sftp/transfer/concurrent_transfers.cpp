#include <archive/archive_name.h>
#include <sftp/transfer/concurrent_item.h>
#include <sftp/transfer/concurrent_transfers.h>
#include <sftp/transfer/transfer_id.h>

#include <algorithm>
#include <memory>
#include <set>

namespace vellart {

namespace {

    // Every answer in flight fits in the channel's window: the bytes of the reads, and far more than
    // the few bytes of every other answer.
    constexpr std::size_t CHANNEL_WINDOW
        = CONCURRENT_TRANSFERS * CONCURRENT_MAX_BYTES + std::size_t { 1024 } * 1024;
    // A flush may take as long as the server's storage needs; the other answers come within the
    // session's time limit.
    constexpr std::chrono::milliseconds FLUSH_TIME_LIMIT { 10 * 60 * 1000 };

    // The checkpoint lock is taken per group of IDs (their first two characters): two items of one
    // group are never in flight together.
    std::string lock_group(TransferRequest const& request)
    {
        auto canonical = parse_transfer_id(request.transfer_id.value_or(""));
        return canonical ? canonical->substr(0, 2) : std::string();
    }

} // namespace

bool may_transfer_concurrently(TransferRequest const& request)
{
    if (!request.transfer_id)
        return false;
    return request.direction == Direction::Download
        || (!request.reviewed_sha256 && !is_archive_name(request.local_path));
}

ConcurrentTransfers run_concurrent_transfers(std::string const& checkpoint_folder, SftpProfile const& profile,
    std::vector<TransferRequest const*> const& items, VerifiedSession& session,
    ProgressListener const& progress, ConcurrentItemListener const& item_ended)
{
    ConcurrentTransfers result;
    result.ended.resize(items.size());
    auto opened = RequestChannel::open(session.session(), CHANNEL_WINDOW);
    if (!opened) {
        result.channel_failed = true;
        return result;
    }
    auto own_channel = std::move(*opened);
    if (!own_channel)
        return result; // a server that allows no further channel: every item goes the ordinary way
    auto& channel = *own_channel;
    ConcurrentServer const server { checkpoint_folder, profile, session.fingerprint(), progress,
        channel.offers(FSYNC_EXTENSION), channel.offers(HARD_LINK_EXTENSION),
        channel.offers(POSIX_RENAME_EXTENSION) };

    // A place for one item in flight; free while it holds none.
    struct Slot
    {
        std::size_t index { 0 };
        std::string group;
        std::unique_ptr<ConcurrentItem> item;
    };
    std::vector<Slot> slots(CONCURRENT_TRANSFERS);
    std::vector<std::size_t> waiting; // indices not started, in order
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto const& item = *items[i];
        bool publishes = item.direction == Direction::Download
            || (item.overwrite == Overwrite::Yes ? server.renames : server.links);
        if (may_transfer_concurrently(item) && publishes)
            waiting.push_back(i);
    }
    std::reverse(waiting.begin(), waiting.end());
    std::set<std::string> groups;

    auto settle = [&](std::size_t tag, ConcurrentItem::Verdict verdict) {
        if (verdict == ConcurrentItem::Verdict::Waiting)
            return;
        auto& slot = slots[tag];
        if (verdict == ConcurrentItem::Verdict::Ended) {
            auto& ended = *slot.item->ended();
            result.stopped
                = result.stopped || (!ended && ended.error().message() == TRANSFER_STOPPED_MESSAGE);
            if (item_ended)
                item_ended(slot.index, ended);
            result.ended[slot.index] = std::move(ended);
        }
        groups.erase(slot.group);
        slot = Slot {};
    };
    auto abandon = [&] {
        result.channel_failed = true;
        for (auto& slot : slots)
            slot = Slot {}; // each in flight is left to the ordinary run, its journal in place
    };

    for (;;) {
        // A stop asked for any item in flight stops the batch: no further item starts, as no item
        // after a stopped one starts in a batch that runs them one at a time.
        result.stopped = result.stopped || std::ranges::any_of(slots, [](Slot const& slot) {
            return slot.item && slot.item->stop_requested();
        });
        // Fill every free place with the next item whose lock group is free.
        for (std::size_t tag = 0; tag < slots.size() && !result.stopped; ++tag) {
            if (slots[tag].item)
                continue;
            auto next = std::find_if(waiting.rbegin(), waiting.rend(),
                [&](std::size_t index) { return !groups.contains(lock_group(*items[index])); });
            if (next == waiting.rend())
                break;
            auto index = *next;
            waiting.erase(std::next(next).base());
            auto group = lock_group(*items[index]);
            groups.insert(group);
            slots[tag] = Slot { index, group,
                items[index]->direction == Direction::Upload ? small_upload(server, *items[index], tag)
                                                             : small_download(server, *items[index], tag) };
            auto started = slots[tag].item->start(channel);
            if (!started) {
                abandon();
                return result;
            }
            settle(tag, *started);
        }
        if (channel.in_flight() == 0)
            break;
        bool flushing
            = std::ranges::any_of(slots, [](Slot const& slot) { return slot.item && slot.item->flushing(); });
        auto answer = channel.receive(flushing ? FLUSH_TIME_LIMIT : LIBRARY_BLOCKING_TIME_LIMIT);
        if (!answer || !slots[answer->tag].item) {
            abandon();
            return result;
        }
        auto taken = slots[answer->tag].item->take(*answer, channel);
        if (!taken) {
            abandon();
            return result;
        }
        settle(answer->tag, *taken);
    }
    return result;
}

} // namespace vellart
