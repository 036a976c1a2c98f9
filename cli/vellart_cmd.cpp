// vellart-cmd: the command table without a window, for tests, benchmarks and scripts.
//   vellart-cmd <command> ['<json arguments>']
//   vellart-cmd <command> -     the JSON arguments from standard input (a batch of many files is
//                               longer than the system lets one argument be)
//   vellart-cmd --version
//   vellart-cmd --commands      the command table: names, threads and argument keys, as JSON
// Prints the JSON result on standard output and exits 0, or prints the message on standard error and
// exits 1. Progress events go to standard error as JSON lines {"event": ..., "payload": ...}.
#include <commands/commands.h>
#include <commands/wire/command_table_json.h>
#include <platform/paths.h>
#include <platform/processes.h>
#include <product/identity.h>

#include <cstdio>
#include <iostream>
#include <mutex>
#include <string_view>

namespace {

class PrintingEventSink final : public vellart::EventSink
{
public:
    void emit(std::string_view event, nlohmann::ordered_json const& payload) noexcept override
    {
        try {
            nlohmann::ordered_json line;
            line["event"] = event;
            line["payload"] = payload;
            auto text = line.dump() + "\n";
            std::scoped_lock lock(m_mutex);
            std::fwrite(text.data(), 1, text.size(), stderr);
            std::fflush(stderr);
        } catch (...) {
            // Delivering an event never fails the work that sent it.
        }
    }

private:
    std::mutex m_mutex;
};

int print_failure(std::string const& message)
{
    std::cerr << message << '\n';
    return 1;
}

} // namespace

static int run(int argc, char** argv)
{
    vellart::ignore_broken_pipe_signal();
    if (argc < 2 || argc > 3)
        return print_failure(
            "usage: vellart-cmd <command> ['<json arguments>' | -] | --version | --commands");
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::cout << vellart::APPLICATION_VERSION << '\n';
        return 0;
    }
    if (argc == 2 && std::string_view(argv[1]) == "--commands") {
        std::cout << vellart::to_json(vellart::command_table()).dump(2) << '\n';
        return 0;
    }

    auto arguments = nlohmann::json::object();
    if (argc == 3 && std::string_view(argv[2]) == "-") {
        arguments = nlohmann::json::parse(std::cin, nullptr, false);
        if (arguments.is_discarded())
            return print_failure("The arguments are not valid JSON.");
    } else if (argc == 3) {
        arguments = nlohmann::json::parse(argv[2], nullptr, false);
        if (arguments.is_discarded())
            return print_failure("The arguments are not valid JSON.");
    }

    vellart::FileActivity file_activity;
    PrintingEventSink events;
    vellart::DispatchContext context {
        file_activity,
        events,
        [] { return vellart::local_data_folder(std::string(vellart::BUNDLE_IDENTIFIER)); },
    };

    auto result = vellart::dispatch(argv[1], arguments, context);
    if (!result)
        return print_failure(result.error().message());
    auto text = std::move(*result).serialise();
    if (!text)
        return print_failure(text.error().message());
    std::cout << *text << '\n';
    return 0;
}

int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (std::exception const& error) {
        // Only a broken invariant (or memory exhaustion) gets here: the commands return their failures.
        return print_failure(std::string("vellart-cmd: ") + error.what());
    }
}
