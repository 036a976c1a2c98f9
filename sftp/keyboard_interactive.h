// Keyboard-interactive sign-in on a handshaken session. Internal to sftp/: only `authenticate` calls
// it, after the host key has been checked against the pin.
#pragma once

#include <sftp/library_error.h>
#include <sftp/sign_in_prompt.h>

#include <libssh2.h>

#include <optional>
#include <string>

namespace vellart {

// Answers the server's rounds of questions: a password prompt (masked, naming a password) with
// `password` when one is given, once; every other prompt through `prompter`. Without a prompter, or
// when it has no answer, the round is answered empty and the server refuses. Blocks while the prompter
// waits for a person. The returned note (none when signed in) names a prompt left unanswered in the
// server's words, else the library's failure.
std::optional<std::string> authenticate_keyboard_interactive(LIBSSH2_SESSION* session,
    std::string const& user, std::optional<std::string> const& password, SignInPrompter const* prompter);

} // namespace vellart
