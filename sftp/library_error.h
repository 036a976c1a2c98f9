// libssh2 failures as the user reads them: "[Session(-18)] Authentication failed ..." for
// session-level failures, "[SFTP(2)] no such file" for SFTP status failures. Capture the error right
// after the failing call: libssh2 keeps only the session's last error.
#pragma once

#include <platform/result.h>

#include <libssh2.h>
#include <libssh2_sftp.h>

#include <string>
#include <string_view>

namespace vellart {

struct LibraryError
{
    enum class Kind
    {
        Session, // `code` is libssh2's negative error number
        Sftp // `code` is the server's SFTP status number
    };
    Kind kind;
    long code;
    std::string message;

    // "[Session(<code>)] <message>" or "[SFTP(<code>)] <message>".
    std::string rendered() const;
    Error to_error() const { return Error(rendered()); }
    bool is_sftp_status(unsigned long status) const
    {
        return kind == Kind::Sftp && code == static_cast<long>(status);
    }
};

// The failure of a session-level call that returned `code`. Its message is the text libssh2 recorded
// when the session's last error is that code, and otherwise a fixed description of the number.
LibraryError session_error(LIBSSH2_SESSION* session, int code);
// The failure of a call that returned no handle: the session's last error.
LibraryError last_session_error(LIBSSH2_SESSION* session);

// The failure of an SFTP call that returned `code`: the server's status when the call failed with one
// (LIBSSH2_ERROR_SFTP_PROTOCOL and a status other than 0), status 8 (operation unsupported) when libssh2
// returned that status itself for an extension the server lacks, otherwise the session-level failure.
LibraryError sftp_error(LIBSSH2_SESSION* session, LIBSSH2_SFTP* sftp, int code);
// The failure of an SFTP call that returned no handle (open, opendir).
LibraryError last_sftp_error(LIBSSH2_SESSION* session, LIBSSH2_SFTP* sftp);

// The fixed text of an SFTP status number ("unknown error" outside the known ones).
std::string_view sftp_status_message(unsigned long status);
// A short fixed description of one of libssh2's error numbers.
std::string_view session_error_description(int code);

} // namespace vellart
