// The transfers running in this process: each run enters itself under its transfer ID for as long as it
// runs, keeps its latest progress there, and looks there at every block for a request to stop. Any
// thread may ask which transfers run or ask one to stop; nothing here blocks for longer than a copy of
// the list.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vellart {

enum class TransferPhase
{
    Preparing, // reading the source for its digest
    Checking, // comparing a saved partial with the source
    Transferring, // copying into the staging file
    Verifying, // reading the staged bytes back
};

struct TransferProgress
{
    std::string transfer_id; // canonical
    std::uint64_t bytes; // of the file: staged so far (the whole length while verifying)
    std::uint64_t total; // the file's length, once known
    std::uint64_t resumed_bytes;
    TransferPhase phase;
    std::uint64_t pass_bytes { 0 }; // how far the phase's pass over the file has come
    std::uint64_t pass_total { 0 }; // what that pass reads or writes in all
};

class RunningTransfers
{
    struct Entry
    {
        TransferProgress latest;
        bool stop_requested { false };
    };

public:
    // A run's place in the list; leaving the scope takes it out. Move-only.
    class Registration
    {
    public:
        Registration(Registration&& other) noexcept;
        Registration& operator=(Registration&&) noexcept = delete;
        Registration(Registration const&) = delete;
        Registration& operator=(Registration const&) = delete;
        ~Registration();

        void update(TransferProgress const& progress);
        bool stop_requested() const;

    private:
        friend class RunningTransfers;
        Registration(RunningTransfers& owner, std::string transfer_id);

        RunningTransfers* m_owner;
        std::string m_transfer_id;
        bool m_active { true }; // a moved-from registration removes nothing
    };

    // The caller holds the transfer's checkpoint lock, so no other run has this ID.
    Registration enter(std::string const& transfer_id);

    // Asks the run of this ID to stop at its next block; false when no run has it.
    bool request_stop(std::string_view transfer_id);

    // The latest progress of every running transfer, in the order of their IDs.
    std::vector<TransferProgress> snapshot() const;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, Entry, std::less<>> m_entries;
};

// The list of this process.
RunningTransfers& running_transfers();

} // namespace vellart
