// The error idiom of the whole back end: every operation that can fail returns Result<T>, holding either
// its value or exactly one Error whose message is shown to the user unchanged.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <utility>

namespace vellart {

// A distinct type rather than a bare string, so that `return "some message";` cannot compile as the
// success value of a Result<std::string>. An error that the platform seam made from a failed system
// call also carries the system's error number, so that a caller that must branch on the cause reads it
// here rather than from errno (or GetLastError) after other calls may have changed it.
class Error
{
public:
    explicit Error(std::string message)
        : m_message(std::move(message))
    {
    }
    Error(std::string message, int os_code)
        : m_message(std::move(message))
        , m_os_code(os_code)
    {
    }

    std::string const& message() const& { return m_message; }
    std::string message() && { return std::move(m_message); }
    // errno on POSIX systems, the Win32 error code on Windows (os_errors:: names the ones the back end
    // branches on); nothing for an error that is not the system's.
    std::optional<int> os_code() const { return m_os_code; }

private:
    std::string m_message;
    std::optional<int> m_os_code;
};

template<typename T> using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message)
{
    return std::unexpected(Error(std::move(message)));
}

inline std::unexpected<Error> fail(Error error)
{
    return std::unexpected(std::move(error));
}

} // namespace vellart

// Evaluates a Result expression; on failure returns its error from the enclosing function, otherwise
// yields the value (or nothing, for Result<void>).
#define TRY(expression)                                                                                      \
    ({                                                                                                       \
        auto&& vellart_try_result = (expression);                                                            \
        if (!vellart_try_result)                                                                             \
            return std::unexpected(std::move(vellart_try_result).error());                                   \
        std::move(vellart_try_result).value();                                                               \
    })
