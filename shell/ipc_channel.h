// The ipc:// scheme through which the page calls commands and shell calls:
//   POST ipc://localhost/<encoded name>[?answer=deflate], body: the JSON argument object.
// Answers 200 with the JSON result (a large worker answer compressed when the page asks, see
// compressed_answer.h), or a 4xx status with the message as text (413 for a body beyond the
// channel's limit, 500 when the work ended by an exception). Only the application's own page may call:
// a request with any other Origin is refused. Bodies are parsed on a thread of the channel's own.
#pragma once

#include <commands/commands.h>
#include <commands/worker_pool.h>
#include <shell/pending_request.h>
#include <shell/shell_calls.h>

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

namespace vellart::shell {

// How the page can take an answer: as JSON text only, or compressed too (compressed_answer.h).
enum class AnswerForm
{
    Text,
    TextOrDeflated
};

class IpcChannel
{
public:
    IpcChannel(DispatchContext& dispatch_context, ShellServices& shell_services);

    // Main thread, before any page loads. The channel must outlive the context.
    void register_scheme(WebKitWebContext* context);

private:
    void receive(WebKitURISchemeRequest* request);
    void parse(
        std::shared_ptr<PendingRequest> const& pending, std::string name, std::string body, AnswerForm form);
    void call_on_main_thread(std::shared_ptr<PendingRequest> const& pending, std::string const& name,
        nlohmann::json const& arguments);

    DispatchContext& m_dispatch_context;
    ShellServices& m_shell_services;
    // Last member: its thread is joined before the rest of the channel goes away.
    WorkerPool m_parser;
};

} // namespace vellart::shell
