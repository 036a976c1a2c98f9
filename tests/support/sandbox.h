// Test support shared by every suite: a private temporary folder removed after the test, and a way to
// run vellart-cmd as a separate process the way scripts and benchmarks do.
#pragma once

#include "child_process.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace vellart::testing {

class Sandbox
{
public:
    Sandbox();
    ~Sandbox();
    Sandbox(Sandbox const&) = delete;
    Sandbox& operator=(Sandbox const&) = delete;

    std::string const& path() const { return m_path; }
    std::string operator/(std::string const& name) const { return m_path + "/" + name; }

    void write_file(std::string const& relative, std::string const& contents) const;
    void make_folder(std::string const& relative) const;
    std::string read_file(std::string const& relative) const;

private:
    std::string m_path;
};

// vellart-cmd <command> <arguments as JSON>.
ProcessOutput run_cmd(std::string const& command, nlohmann::json const& arguments,
    std::vector<std::string> const& environment = {});
// What a vellart-cmd run answered; the test fails, and this is null, unless it succeeded.
nlohmann::json answer_of(ProcessOutput const& output);
// The message a vellart-cmd run failed with; the test fails unless it failed (exit status 1).
std::string message_of(ProcessOutput const& output);
// A count command's answer: what a folder holds, and its files' bytes.
nlohmann::json folder_tally(int files, int folders, int links, int bytes);

std::string source_dir();

// Sets `name` in this process's environment, or with nullopt removes it.
void set_environment(std::string const& name, std::optional<std::string> const& value);

// A new private folder named `prefix` and six random letters in the temporary folder; under Wine, in
// the host's folder VELLART_TEST_HOST_TEMP when it is set, so that the Linux programs the tests start
// there (tests/support/host_programs_win32.h) read and write the same paths.
std::string make_temporary_folder(std::string const& prefix);
std::string cmd_path();

} // namespace vellart::testing
