// The OpenSSH extension "hardlink@openssh.com": gives an existing remote file a second name, and
// fails when that name is taken, so a publication made with it can never replace anything.
//
// libssh2 has no call for it, so the request goes over a second SFTP channel of the same session
// (RawSftpChannel, the one the session keeps): one EXTENDED request and its STATUS answer.
#pragma once

#include <platform/result.h>
#include <sftp/session.h>

#include <string>

namespace vellart {

enum class HardLinkOutcome
{
    Linked,
    NotOffered // the server does not announce the extension, or refused the second channel
};

// Links `link_path` to `existing` on the server. A refusal of the link itself fails with the rendered
// SFTP status ("[SFTP(4)] failure" for a name that is taken on OpenSSH).
Result<HardLinkOutcome> remote_hard_link(
    SftpChannel channel, std::string const& existing, std::string const& link_path);

} // namespace vellart
