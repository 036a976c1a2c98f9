/*
 * Carries a call from the page through to its answer. The request is checked for origin, method
 * and declared length, its body is read in blocks through the main loop, and the text is parsed on
 * the channel's own pool. Commands marked for workers then run on the shared worker pool, while
 * every other name goes back to the main thread. One shared PendingRequest travels through these
 * steps, and whichever step finishes or refuses the call answers through it.
 */
#include <shell/compressed_answer.h>
#include <shell/glib_ptr.h>
#include <shell/ipc_channel.h>
#include <shell/main_thread.h>
#include <shell/page_origin.h>
#include <shell/pending_request.h>
#include <shell/scheme_response.h>

#include <memory>
#include <optional>
#include <string>

namespace vellart::shell {

namespace {

    constexpr std::string_view JSON_TYPE = "application/json";
    constexpr std::string_view TEXT_TYPE = "text/plain; charset=utf-8";
    constexpr gsize BODY_BLOCK_SIZE = 65536;
    // Far above the largest real call (a ZIP of thousands of chosen paths, an extraction of every entry
    // of the largest archive the inspection accepts is well under 1 MiB); beyond it a call is refused
    // before its body is read to the end.
    constexpr std::size_t MAX_BODY_SIZE = std::size_t { 16 } << 20;
    constexpr std::string_view TOO_LARGE_MESSAGE = "The call's arguments are too large.";

    // Refusals carry the same CORS headers as results, because the browser would otherwise hide
    // the status and message from the page. The allowed origin is the fixed page origin, not an
    // echo of the caller's.
    SchemeResponse channel_response(guint status, std::string_view content_type, std::string body)
    {
        return {
            status,
            content_type,
            std::move(body),
            {
                { "Access-Control-Allow-Origin", PAGE_ORIGIN },
                { "Access-Control-Allow-Methods", "POST" },
                { "Access-Control-Allow-Headers", "Content-Type" },
                { "Vary", "Origin" },
            },
        };
    }

    SchemeResponse answer_response(Result<CommandAnswer> answer, AnswerForm form = AnswerForm::Text)
    {
        if (!answer)
            return channel_response(400, TEXT_TYPE, std::move(answer).error().message());
        // When the page accepts compression, an answer's rows text is tried first. Missing or
        // short rows, or a failed compression, fall through to the full JSON below.
        if (form == AnswerForm::TextOrDeflated)
            if (auto rows = answer->page_rows_text(); rows && rows->size() >= COMPRESS_FROM)
                if (auto deflated = deflate_text(*rows))
                    return channel_response(200, DEFLATED_ROWS_TYPE, std::move(*deflated));
        // Serialising moves out of the answer, so the rows must be tried before this.
        auto text = std::move(*answer).serialise();
        if (!text)
            return channel_response(400, TEXT_TYPE, std::move(text).error().message());
        // A failed compression is no error here: the text is still intact and goes out as plain
        // JSON.
        if (form == AnswerForm::TextOrDeflated && text->size() >= COMPRESS_FROM)
            if (auto deflated = deflate_text(*text))
                return channel_response(200, DEFLATED_TYPE, std::move(*deflated));
        return channel_response(200, JSON_TYPE, std::move(*text));
    }

    // A shell call's answer (a version, a path or two): small enough to copy.
    SchemeResponse answer_response(Result<nlohmann::ordered_json> const& answer)
    {
        if (!answer)
            return channel_response(400, TEXT_TYPE, answer.error().message());
        return answer_response(Result<CommandAnswer>(CommandAnswer(*answer)));
    }

    AnswerForm answer_form(WebKitURISchemeRequest* request)
    {
        // The query pointer belongs to the parsed URI, which must therefore live until the
        // comparison. The whole query has to match, so an extra parameter, or a URI that does not
        // parse, means plain text.
        GUriPtr uri(g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr));
        char const* query = uri ? g_uri_get_query(uri.get()) : nullptr;
        return query != nullptr && query == DEFLATE_QUERY ? AnswerForm::TextOrDeflated : AnswerForm::Text;
    }

    // Reads the request body in blocks through the main loop, then calls `done` with it, or with nothing
    // when the body is longer than MAX_BODY_SIZE (the rest is never read).
    struct BodyReader
    {
        GObjectPtr<GInputStream> stream;
        std::string body;
        std::function<void(std::optional<std::string>)> done;

        static void start(GInputStream* stream, std::function<void(std::optional<std::string>)> done)
        {
            // Without a body, `done` runs at once inside this call; the empty string later becomes
            // an empty argument object.
            if (stream == nullptr)
                return done(std::string());
            // The reader owns itself between reads, since no caller keeps a pointer to it. WebKit
            // hands the body stream over with its reference, so it is adopted and not retained.
            auto* reader = new BodyReader { adopt(stream), {}, std::move(done) };
            reader->read_next();
        }

        void read_next()
        {
            g_input_stream_read_bytes_async(
                stream.get(), BODY_BLOCK_SIZE, G_PRIORITY_DEFAULT, nullptr,
                [](GObject* source, GAsyncResult* result, gpointer data) {
                    // Each callback takes ownership back, so every return frees the reader and its
                    // stream unless it is released for another read.
                    std::unique_ptr<BodyReader> reader(static_cast<BodyReader*>(data));
                    GBytesPtr bytes(
                        g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, nullptr));
                    if (bytes != nullptr && g_bytes_get_size(bytes.get()) > 0) {
                        gsize size = 0;
                        auto const* data_bytes
                            = static_cast<char const*>(g_bytes_get_data(bytes.get(), &size));
                        // Subtracting on this side cannot wrap, as the stored body never exceeds
                        // the limit. After 256 full blocks of 65536 bytes the remainder is 0: one
                        // more byte is refused, while a body of exactly 16 MiB still reaches its
                        // empty last read and passes.
                        if (size > MAX_BODY_SIZE - reader->body.size())
                            return reader->done(std::nullopt);
                        reader->body.append(data_bytes, size);
                        // Released before the next read starts, or the reader would be deleted on
                        // return while that read still points to it.
                        reader.release()->read_next();
                        return;
                    }
                    // End of the body, or a failed read: what arrived is all there is, and a cut-off
                    // body fails as JSON.
                    reader->done(std::move(reader->body));
                },
                this);
        }
    };

    // True when the request declares a body longer than MAX_BODY_SIZE.
    bool declares_too_long_body(WebKitURISchemeRequest* request)
    {
        // An early refusal that saves reading the body. A request without a declared length counts
        // as 0 and passes, so BodyReader still has to enforce the limit itself.
        auto* headers = webkit_uri_scheme_request_get_http_headers(request);
        return headers != nullptr
            && soup_message_headers_get_content_length(headers) > static_cast<goffset>(MAX_BODY_SIZE);
    }

    std::string request_origin(WebKitURISchemeRequest* request)
    {
        // A missing Origin header becomes an empty string, which `receive` refuses like a foreign
        // origin.
        auto* headers = webkit_uri_scheme_request_get_http_headers(request);
        char const* origin = headers != nullptr ? soup_message_headers_get_one(headers, "Origin") : nullptr;
        return origin != nullptr ? origin : "";
    }

} // namespace

IpcChannel::IpcChannel(DispatchContext& dispatch_context, ShellServices& shell_services)
    : m_dispatch_context(dispatch_context)
    , m_shell_services(shell_services)
    , m_parser(1)
{
}

void IpcChannel::register_scheme(WebKitWebContext* context)
{
    std::string const scheme(IPC_SCHEME);
    webkit_web_context_register_uri_scheme(
        context, scheme.c_str(),
        [](WebKitURISchemeRequest* request, gpointer self) {
            static_cast<IpcChannel*>(self)->receive(request);
        },
        this, nullptr);
    auto* security = webkit_web_context_get_security_manager(context);
    // Marked secure so that a secure page's calls are not blocked as mixed content, and
    // CORS-enabled because the page calls from a different origin than this scheme's.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

void IpcChannel::receive(WebKitURISchemeRequest* request)
{
    // Comes before the method check, so a preflight from another origin is refused too.
    if (request_origin(request) != PAGE_ORIGIN)
        return finish_request(
            request, channel_response(403, TEXT_TYPE, "Only the application's own page may call the shell."));

    std::string_view const method = webkit_uri_scheme_request_get_http_method(request);
    // The browser's preflight before a cross-origin POST: only the headers of this empty answer
    // matter.
    if (method == "OPTIONS")
        return finish_request(request, channel_response(204, TEXT_TYPE, {}));
    if (method != "POST")
        return finish_request(request, channel_response(405, TEXT_TYPE, "Calls must be POST requests."));
    if (declares_too_long_body(request))
        return finish_request(request, channel_response(413, TEXT_TYPE, std::string(TOO_LARGE_MESSAGE)));

    // The path "/local_home" gives the name "local_home"; only one leading slash is removed. An
    // invalid escape gives an empty name, which goes on like any other name.
    GCharPtr decoded(g_uri_unescape_string(webkit_uri_scheme_request_get_path(request), nullptr));
    std::string name = decoded ? decoded.get() : "";
    if (name.starts_with('/'))
        name.erase(0, 1);

    // The answer form is read from the request now and travels along as a plain value.
    // PendingRequest is shared because std::function needs copyable captures and later steps keep
    // it too. Moving the name out is fine because the reader calls `done` once.
    BodyReader::start(webkit_uri_scheme_request_get_http_body(request),
        [this, pending = std::make_shared<PendingRequest>(request), name = std::move(name),
            form = answer_form(request)](std::optional<std::string> body) mutable {
            if (!body)
                return pending->answer(channel_response(413, TEXT_TYPE, std::string(TOO_LARGE_MESSAGE)));
            parse(pending, std::move(name), std::move(*body), form);
        });
}

void IpcChannel::parse(
    std::shared_ptr<PendingRequest> const& pending, std::string name, std::string body, AnswerForm form)
{
    // A body of many megabytes takes a while to parse: never on the main thread, and never behind the
    // workers' long commands, so that "local_home" and the dialogs stay prompt.
    m_parser.submit(
        [this, pending, name = std::move(name), body = std::move(body), form]() mutable {
            // Parsing with exceptions turned off yields a discarded value for bad text, which is
            // tested below. An empty body stands for a call without arguments.
            auto arguments
                = body.empty() ? nlohmann::json::object() : nlohmann::json::parse(body, nullptr, false);
            // Swapping with a temporary gives the body's memory back before the command is handed
            // on; clear() could keep the capacity.
            std::string().swap(body);
            if (arguments.is_discarded())
                return pending->answer(channel_response(400, TEXT_TYPE, "The arguments are not valid JSON."));
            auto const* command = find_command(name);
            if (command != nullptr && command->thread == CommandThread::Worker) {
                // Serialised (and compressed) on the worker too, so that a large listing is not written
                // out on the main thread.
                m_shell_services.workers.submit(
                    [this, pending, name = std::move(name), arguments = std::move(arguments), form] {
                        pending->answer(answer_response(dispatch(name, arguments, m_dispatch_context), form));
                    },
                    [pending](std::string const& message) {
                        pending->answer(channel_response(500, TEXT_TYPE, message));
                    });
                return;
            }
            // Shared, so that copying the task does not copy the whole argument tree.
            auto shared_arguments = std::make_shared<nlohmann::json>(std::move(arguments));
            post_to_main_thread([this, pending, name = std::move(name), shared_arguments] {
                call_on_main_thread(pending, name, *shared_arguments);
            });
        },
        [pending](
            std::string const& message) { pending->answer(channel_response(500, TEXT_TYPE, message)); });
}

void IpcChannel::call_on_main_thread(
    std::shared_ptr<PendingRequest> const& pending, std::string const& name, nlohmann::json const& arguments)
{
    // Shell calls are looked up before main-thread commands, but a worker command of the same name
    // would already have been taken in `parse`. The callback holds the pending request, so the
    // answer may come long after this returns.
    if (auto const* shell_call = find_shell_call(name)) {
        shell_call->handle(arguments, m_shell_services,
            [pending](Result<nlohmann::ordered_json> answer) { pending->answer(answer_response(answer)); });
        return;
    }
    // Unknown names are answered by the dispatcher's own refusal, at once.
    pending->answer(answer_response(dispatch(name, arguments, m_dispatch_context)));
}

} // namespace vellart::shell
