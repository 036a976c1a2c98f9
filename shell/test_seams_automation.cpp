// End-to-end test builds only: WebDriver control, canned dialog answers and a call that sends an event
// from a worker the way the transfer engine does.
#include <commands/arguments.h>
#include <product/identity.h>
#include <shell/main_thread.h>
#include <shell/test_seams.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

namespace vellart::shell {

namespace {

    constexpr char const* DIALOG_ANSWERS_VARIABLE = "VELLART_TEST_DIALOG_ANSWERS";

    // {"event": text, "payload": any}: emits the event from a worker; answers null once it is sent.
    void emit_test_event(nlohmann::json const& arguments, ShellServices& services, ShellAnswer&& answer)
    {
        Arguments const bound("test:emit_event", arguments);
        if (auto valid = bound.check_is_object(); !valid)
            return answer(std::unexpected(valid.error()));
        auto event = bound.text("event");
        if (!event)
            return answer(std::unexpected(event.error()));
        auto payload = nlohmann::ordered_json(arguments.value("payload", nlohmann::json()));
        services.workers.submit([&events = services.events, event = std::move(*event),
                                    payload = std::move(payload)] { events.emit(event, payload); });
        answer(nlohmann::ordered_json(nullptr));
    }

    // {"exception": "bad_alloc" | "runtime_error" | "other"}: throws it from a worker task, the way a
    // command that ran out of memory would; the answer is whatever the pool makes of it.
    void throw_on_worker(nlohmann::json const& arguments, ShellServices& services, ShellAnswer&& answer)
    {
        Arguments const bound("test:throw_on_worker", arguments);
        if (auto valid = bound.check_is_object(); !valid)
            return answer(std::unexpected(valid.error()));
        auto kind = bound.text("exception");
        if (!kind)
            return answer(std::unexpected(kind.error()));
        auto shared_answer = std::make_shared<ShellAnswer>(std::move(answer));
        services.workers.submit(
            [kind = std::move(*kind)] {
                if (kind == "bad_alloc")
                    throw std::bad_alloc();
                if (kind == "runtime_error")
                    throw std::runtime_error("thrown on purpose");
                throw 7;
            },
            [shared_answer](std::string const& message) {
                post_to_main_thread([shared_answer, message] { (*shared_answer)(fail(message)); });
            });
    }

    constexpr auto TEST_CALLS = std::to_array<ShellCall>({
        { "test:emit_event", emit_test_event },
        { "test:throw_on_worker", throw_on_worker },
    });

} // namespace

Result<LaunchOptions> read_launch_options(int argc, char** argv)
{
    return parse_launch_options({ argv + 1, static_cast<std::size_t>(argc - 1) }, AutomationSwitch::accepted);
}

void allow_automation(WebKitWebContext* context, WebKitWebView* view, GtkWidget* window)
{
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started",
        G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
            auto* info = webkit_application_info_new();
            webkit_application_info_set_name(info, std::string(PRODUCT_NAME).c_str());
            webkit_automation_session_set_application_info(session, info);
            webkit_application_info_unref(info);
            g_signal_connect(session, "create-web-view",
                G_CALLBACK(+[](WebKitAutomationSession*, gpointer view) {
                    return static_cast<WebKitWebView*>(view);
                }),
                view);
        }),
        view);
    // The driver ends its session by closing the view.
    g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
}

std::optional<nlohmann::ordered_json> canned_dialog_answer(std::string_view call)
{
    char const* text = std::getenv(DIALOG_ANSWERS_VARIABLE);
    if (text == nullptr)
        return std::nullopt;
    auto answers = nlohmann::ordered_json::parse(text, nullptr, false);
    if (!answers.is_object())
        return std::nullopt;
    auto found = answers.find(std::string(call));
    if (found == answers.end())
        return std::nullopt;
    return *found;
}

std::span<ShellCall const> test_shell_calls()
{
    return TEST_CALLS;
}

} // namespace vellart::shell
