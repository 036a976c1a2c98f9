// Signing in on a handshaken session. Internal to sftp/: only `open_verified_session` calls it, after
// the host key has been checked against the pin.
#pragma once

#include <platform/result.h>
#include <sftp/profile.h>
#include <sftp/sign_in_prompt.h>

#include <libssh2.h>

#include <string>

namespace vellart {

// Tries the key file, then the agent's first identity, then the password, then keyboard-interactive
// (when the server offers it and there is a password or a prompter to answer it), each only while the
// session is not yet signed in, and keeps a note of every method that failed. A missing key file stops
// at once. Secrets and answers never appear in a message.
Result<void> authenticate(LIBSSH2_SESSION* session, std::string const& user, SftpProfile const& profile,
    SignInPrompter const* prompter);

} // namespace vellart
