// Started programs get exactly the arguments they were given: on Windows, where a program reads its
// arguments back from one command line, that means quoting each one the way the C runtime unquotes it.
#include "../support/sandbox.h"

#include <platform/processes.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace vellart {
namespace {

    constexpr std::string_view REPORT_FLAG = "--vellart-argument-report=";

    std::vector<std::string> const AWKWARD_ARGUMENTS {
        "plain",
        "two words",
        "",
        "say \"hi\"",
        "trailing backslash\\",
        "C:\\Program Files\\App\\",
        "back\\\\slashes\\\" and a quote",
        "tab\there",
        "\"",
        "\\\\server\\share",
    };

    // The second process of the next test: writes the arguments that follow the report flag to the file
    // the flag names, under a temporary name first so that the file appears whole.
    TEST(StartedProcess, ReportsItsArguments)
    {
        auto const& arguments = ::testing::internal::GetArgvs();
        auto flag = std::find_if(arguments.begin(), arguments.end(),
            [](std::string const& argument) { return argument.starts_with(REPORT_FLAG); });
        if (flag == arguments.end())
            GTEST_SKIP() << "the second process of GetsEachArgumentExactly";
        auto const report = flag->substr(REPORT_FLAG.size());
        std::ofstream(report + ".part")
            << nlohmann::json(std::vector<std::string>(flag + 1, arguments.end())).dump();
        std::filesystem::rename(report + ".part", report);
    }

    TEST(StartedProcess, GetsEachArgumentExactly)
    {
        struct Case
        {
            char const* call;
            std::function<bool(std::vector<std::string> const&)> start;
        };
        auto const self = testing::current_executable();
        for (auto const& [call, start] : std::to_array<Case>({
                 { "run_to_end",
                     [&](auto const& arguments) {
                         auto exit_code = run_to_end(self, arguments);
                         EXPECT_TRUE(exit_code) << exit_code.error().message();
                         return exit_code && *exit_code == 0;
                     } },
                 { "start_detached_process",
                     [&](auto const& arguments) {
                         auto started = start_detached_process(self, arguments);
                         EXPECT_TRUE(started) << started.error().message();
                         return started.has_value();
                     } },
             })) {
            testing::Sandbox sandbox;
            auto const report = sandbox / "arguments.json";
            std::vector<std::string> arguments { "--gtest_filter=StartedProcess.ReportsItsArguments",
                std::string(REPORT_FLAG) + report };
            arguments.insert(arguments.end(), AWKWARD_ARGUMENTS.begin(), AWKWARD_ARGUMENTS.end());
            ASSERT_TRUE(start(arguments)) << call;
            // The detached program runs on after the call returns: wait for its report.
            auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!std::filesystem::exists(report) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ASSERT_TRUE(std::filesystem::exists(report)) << call << ": no report from the started program";
            EXPECT_EQ(
                nlohmann::json::parse(sandbox.read_file("arguments.json")).get<std::vector<std::string>>(),
                AWKWARD_ARGUMENTS)
                << call;
        }
    }

#ifndef _WIN32
    // A probe's failure is told in the program's own words: its first line of standard error, however
    // much it writes, and its status; a program that says nothing gives an empty line.
    TEST(ProgramRunToEnd, AnswersItsStatusAndTheFirstLineOfItsErrors)
    {
        struct Case
        {
            char const* script;
            int status;
            char const* first_error_line;
        };
        for (auto const& [script, status, first_error_line] : std::to_array<Case>({
                 { "echo 'bwrap: refused' >&2; echo second >&2; exit 3", 3, "bwrap: refused" },
                 { "head -c 100000 /dev/zero | tr '\\0' x >&2; exit 1", 1, "" },
                 { "echo to-output; exit 0", 0, "" },
                 { "kill -TERM $$", 128 + SIGTERM, "" },
             })) {
            auto const end = run_to_end_reading_errors("/bin/sh", { "-c", script });
            ASSERT_TRUE(end) << end.error().message();
            EXPECT_EQ(end->status, status) << script;
            if (std::string_view(script).starts_with("head"))
                EXPECT_EQ(end->first_error_line, std::string(1024, 'x')) << script;
            else
                EXPECT_EQ(end->first_error_line, first_error_line) << script;
        }
        EXPECT_FALSE(run_to_end_reading_errors("/nonexistent/program", {}));
    }
#endif

} // namespace
} // namespace vellart
