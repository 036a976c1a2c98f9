#include "sandbox.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vellart::testing {

Sandbox::Sandbox()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "vellart-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

Sandbox::~Sandbox()
{
    std::error_code error;
    // Tests make folders unreadable on purpose: give access back before removing.
    for (auto it = std::filesystem::recursive_directory_iterator(
             m_path, std::filesystem::directory_options::skip_permission_denied, error);
        it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_directory(error) && !it->is_symlink(error))
            std::filesystem::permissions(
                it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, error);
    }
    std::filesystem::remove_all(m_path, error);
}

void Sandbox::write_file(std::string const& relative, std::string const& contents) const
{
    auto full = std::filesystem::path(m_path) / relative;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream(full, std::ios::binary) << contents;
}

void Sandbox::make_folder(std::string const& relative) const
{
    std::filesystem::create_directories(std::filesystem::path(m_path) / relative);
}

std::string Sandbox::read_file(std::string const& relative) const
{
    std::ifstream input(std::filesystem::path(m_path) / relative, std::ios::binary);
    std::stringstream contents;
    contents << input.rdbuf();
    return contents.str();
}

ProcessOutput run_cmd(
    std::string const& command, nlohmann::json const& arguments, std::vector<std::string> const& environment)
{
    return run_process(cmd_path(), { command, arguments.dump() }, environment);
}

std::string source_dir()
{
    return VELLART_SOURCE_DIR;
}

std::string cmd_path()
{
    return VELLART_CMD_PATH;
}

} // namespace vellart::testing
