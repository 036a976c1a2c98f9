// Discarding what an interrupted or refused transfer left behind — its staging file, then its journal —
// so that it can start again from scratch: the body of "discard_transfer". The destination is never
// touched.
#pragma once

#include <platform/result.h>
#include <sftp/profile.h>
#include <sftp/session_source.h>

#include <optional>
#include <string>
#include <string_view>

namespace vellart {

// A download's partial is local and needs no server. An upload's partial is removed only through a
// session to the very server, port, account and pinned host key its journal is bound to.
Result<void> discard_partial(std::string const& checkpoint_folder, std::optional<SftpProfile> const& profile,
    std::string_view transfer_id, SessionSource& sessions = own_sessions());

} // namespace vellart
