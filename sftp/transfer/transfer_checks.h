// What every run of a transfer derives from its request before it moves a byte, shared by the single
// run (transfer_run.cpp) and the concurrent uploads of a batch. Internal to sftp/transfer/.
#pragma once

#include <sftp/profile.h>
#include <sftp/transfer/journal.h>
#include <sftp/transfer/streams.h>
#include <sftp/transfer/transfer_run.h>

namespace vellart {

// An absolute local path without NUL and a remote path whose last components can name files: the
// system would read a path only up to a NUL (so "a\0/x" would mean "a"), and "…/", "…/." or "…/.."
// name folders.
Result<void> check_paths(TransferRequest const& request);

// What the run's journal pins: direction, both paths as given, the trimmed server, user and pin, and
// the overwrite choice.
Binding binding_of(SftpProfile const& profile, TransferRequest const& request);

// What the published file keeps of its source: its permissions, and its times unless the request
// leaves them out.
SourceAttributes published_attributes(SourceStream const& source, TransferRequest const& request);

} // namespace vellart
