// What a server asks a person while signing in (keyboard-interactive: one-time codes, PAM questions),
// and who answers. The questions are the server's own words, bounded and repaired to valid UTF-8; the
// answers are used for one sign-in and never kept.
#pragma once

#include <platform/result.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vellart {

// At most this many prompts in one round, and this many bytes of any text the server sends or of any
// answer; a server that asks for more is refused.
inline constexpr std::size_t MAX_SIGN_IN_PROMPTS = 16;
inline constexpr std::size_t MAX_SIGN_IN_TEXT_BYTES = 1024;

struct SignInPrompt
{
    std::string text;
    bool echo { false }; // the answer may be shown as it is typed
};

struct SignInQuestions
{
    std::string name;
    std::string instruction;
    std::vector<SignInPrompt> prompts;
};

// Answers one round: one answer per prompt, in order, or a failure whose message says why there is
// none (the person cancelled, nobody is there to ask). Runs on the thread that signs in and may block
// while a person answers.
using SignInPrompter = std::function<Result<std::vector<std::string>>(SignInQuestions const&)>;

} // namespace vellart
