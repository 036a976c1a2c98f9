// Operating-system failures rendered as "<system description> (os error N)".
#pragma once

#include <platform/result.h>

#include <string>

#ifndef _WIN32
#include <cerrno>
#endif

namespace vellart {

// The system's numbers for the failures the back end names itself: errno values on POSIX systems, Win32
// error codes on Windows (whose sources of the seam report every taken name as ERROR_ALREADY_EXISTS).
namespace os_errors {
#ifdef _WIN32
    inline constexpr int NOT_FOUND = 2; // ERROR_FILE_NOT_FOUND
    inline constexpr int NAME_TAKEN = 183; // ERROR_ALREADY_EXISTS
    inline constexpr int NOT_A_FOLDER = 267; // ERROR_DIRECTORY
    inline constexpr int TIMED_OUT = 10060; // WSAETIMEDOUT
#else
    inline constexpr int NOT_FOUND = ENOENT;
    inline constexpr int NAME_TAKEN = EEXIST;
    inline constexpr int NOT_A_FOLDER = ENOTDIR;
    inline constexpr int TIMED_OUT = ETIMEDOUT;
#endif
} // namespace os_errors

std::string os_error_text(int error_number);

// The Error for the calling thread's last system failure (errno, or GetLastError() on Windows), made
// right after the failed call, before anything else can change it; it carries the number as its
// os_code().
Error last_os_error();

// The Error for `error_number`, carried as its os_code().
Error os_error(int error_number);

} // namespace vellart
