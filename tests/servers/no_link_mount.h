// A folder on no_link_fs (a FUSE file system without hard links, like FAT or exFAT), mounted for one
// test and unmounted when dropped. Where the helper was not built or the kernel refuses the mount,
// `mounted` is false and `reason` says why, for the test to skip with.
#pragma once

#include "../support/child_process.h"
#include "ssh_server.h"

#include <optional>
#include <string>

namespace vellart::testing {

class NoLinkMount
{
public:
    NoLinkMount();
    ~NoLinkMount();
    NoLinkMount(NoLinkMount const&) = delete;
    NoLinkMount& operator=(NoLinkMount const&) = delete;

    bool mounted() const { return m_mounted; }
    std::string const& reason() const { return m_reason; }
    // The mounted folder.
    std::string path() const { return m_folder / "mount"; }

private:
    ScratchFolder m_folder { "vellart-no-link" };
    std::optional<ChildProcess> m_file_system;
    bool m_mounted { false };
    std::string m_reason;
};

} // namespace vellart::testing
