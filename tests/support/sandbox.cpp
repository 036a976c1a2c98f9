#include "sandbox.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace vellart::testing {

namespace {

    // A new private folder in the temporary folder, named `prefix` and six random letters.
    std::string make_temporary_folder(std::string const& prefix)
    {
#ifdef _WIN32
        std::random_device device;
        std::uniform_int_distribution<int> letter('a', 'z');
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = prefix + "-";
            for (int i = 0; i < 6; ++i)
                name += static_cast<char>(letter(device));
            // Forward slashes throughout, as the tests join paths with "/".
            auto path = (std::filesystem::temp_directory_path() / name).generic_string();
            if (std::filesystem::create_directory(path))
                return path;
        }
        throw std::runtime_error("no new temporary folder");
#else
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        return pattern;
#endif
    }

} // namespace

Sandbox::Sandbox()
    : m_path(make_temporary_folder("vellart-test"))
{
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
