/*
 * Runs HTTPS GETs through libcurl and reports each response to a handler while it arrives.
 * create() fixes the settings that hold for every request, and get() adds the address and a
 * per-call record that the two callbacks share. The header callback has to announce the final
 * response before the body callback accepts a chunk. That record, together with libcurl's result,
 * then decides which outcome the caller sees.
 */
#include <product/identity.h>
#include <update/https_client.h>

#include <curl/curl.h>

#include <mutex>
#include <string_view>

namespace vellart {

namespace {

    struct EasyDeleter
    {
        void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
    };
    struct ListDeleter
    {
        void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    };

    bool initialise_curl()
    {
        // libcurl's global setup runs once however many clients are created. Its result is kept,
        // so a failed setup makes each later create() fail too.
        static std::once_flag once;
        static CURLcode result = CURLE_OK;
        std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
        return result == CURLE_OK;
    }

    // One request's progress, shared with libcurl's callbacks.
    struct Exchange
    {
        CURL* handle;
        HttpsResponseHandler& handler;
        // Set once the final header block ends; it separates a failed body from a request that got
        // no answer.
        bool response_arrived = false;
        bool stopped = false;
    };

    // libcurl calls this for each header line, so the status and length are read at the closing
    // blank line, when they are known. After a 100 block followed by a 200 block, the handler
    // hears of the 200 alone.
    std::size_t receive_header(char* data, std::size_t size, std::size_t count, void* user)
    {
        auto& exchange = *static_cast<Exchange*>(user);
        std::string_view line(data, size * count);
        // The blank line ends a header block. Informational (1xx) blocks come before the final one.
        if (line != "\r\n" && line != "\n")
            return size * count;
        long status = 0;
        curl_easy_getinfo(exchange.handle, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 && status >= 100)
            return size * count;
        // Stays -1 when the response declares no length, which becomes an empty optional; a
        // declared 0 is passed on as 0.
        curl_off_t length = -1;
        curl_easy_getinfo(exchange.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        exchange.response_arrived = true;
        auto declared = length >= 0 ? std::optional(static_cast<std::uint64_t>(length)) : std::nullopt;
        if (!exchange.handler.on_response(status, declared)) {
            exchange.stopped = true;
            return 0;
        }
        return size * count;
    }

    std::size_t receive_body(char* data, std::size_t size, std::size_t count, void* user)
    {
        auto& exchange = *static_cast<Exchange*>(user);
        auto bytes = std::as_bytes(std::span(data, size * count));
        if (!exchange.response_arrived || !exchange.handler.on_body(bytes)) {
            exchange.stopped = true;
            return 0; // not the chunk's size: libcurl ends the transfer with a write error
        }
        return bytes.size();
    }

} // namespace

// libcurl keeps a pointer to the connect_to list instead of copying it, so the list is owned here
// beside the handle that uses it.
struct HttpsClient::State
{
    std::unique_ptr<CURL, EasyDeleter> handle;
    std::unique_ptr<curl_slist, ListDeleter> connect_to;
};

HttpsClient::HttpsClient(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}
HttpsClient::HttpsClient(HttpsClient&&) noexcept = default;
HttpsClient& HttpsClient::operator=(HttpsClient&&) noexcept = default;
HttpsClient::~HttpsClient() = default;

Result<HttpsClient> HttpsClient::create(
    UpdateConnection const& connection, std::chrono::milliseconds time_limit)
{
    if (!initialise_curl())
        return fail("libcurl could not be initialised");
    auto state = std::make_unique<State>();
    state->handle.reset(curl_easy_init());
    if (!state->handle)
        return fail("libcurl could not create a transfer");
    auto* handle = state->handle.get();

    static auto const user_agent = std::string(PRODUCT_NAME) + "/" + std::string(APPLICATION_VERSION);
    // The chain stops at the first refused option, so a client is handed out only if each setting
    // was accepted.
    bool configured = curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK
        && curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK
        && curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK
        && curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK
        && curl_easy_setopt(
               handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connection.connect_timeout.count()))
            == CURLE_OK
        && curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(time_limit.count())) == CURLE_OK
        && curl_easy_setopt(handle, CURLOPT_USERAGENT, user_agent.c_str()) == CURLE_OK
        && curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK
        && curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK
        // A proxy named in the environment is used as libcurl finds it; its answer to CONNECT is not the
        // update server's response and never reaches the header callback.
        && curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK
        && curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, receive_header) == CURLE_OK
        && curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, receive_body) == CURLE_OK;
    // An entry has the form host:port:connect-host:connect-port and changes only where the
    // connection goes; the certificate is still checked against the host in the requested address.
    if (configured && !connection.connect_to.empty()) {
        state->connect_to.reset(curl_slist_append(nullptr, connection.connect_to.c_str()));
        configured = state->connect_to
            && curl_easy_setopt(handle, CURLOPT_CONNECT_TO, state->connect_to.get()) == CURLE_OK;
    }
    if (configured && !connection.certificate_authority_file.empty())
        configured = curl_easy_setopt(handle, CURLOPT_CAINFO, connection.certificate_authority_file.c_str())
            == CURLE_OK;
    if (!configured)
        return fail("libcurl refused the client settings");
    return HttpsClient(std::move(state));
}

HttpsOutcome HttpsClient::get(std::string const& address, HttpsResponseHandler& handler)
{
    auto* handle = m_state->handle.get();
    // Lives on this stack frame, so the pointers given to libcurl are good for this call only;
    // each get() sets both again before it performs.
    Exchange exchange { handle, handler };
    if (curl_easy_setopt(handle, CURLOPT_URL, address.c_str()) != CURLE_OK
        || curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L) != CURLE_OK
        || curl_easy_setopt(handle, CURLOPT_HEADERDATA, &exchange) != CURLE_OK
        || curl_easy_setopt(handle, CURLOPT_WRITEDATA, &exchange) != CURLE_OK)
        return HttpsOutcome::NoResponse;
    auto result = curl_easy_perform(handle);
    // Checked before the result, since a callback that returns 0 also makes libcurl report an
    // error, which would otherwise read as BodyFailed.
    if (exchange.stopped)
        return HttpsOutcome::Stopped;
    if (result == CURLE_OK)
        return exchange.response_arrived ? HttpsOutcome::Completed : HttpsOutcome::NoResponse;
    return exchange.response_arrived ? HttpsOutcome::BodyFailed : HttpsOutcome::NoResponse;
}

} // namespace vellart
