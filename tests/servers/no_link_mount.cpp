#include "no_link_mount.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

extern char** environ;

namespace vellart::testing {

namespace {

    constexpr auto MOUNT_WAIT_LIMIT = std::chrono::seconds(20);

    pid_t spawn_logged(std::vector<std::string> const& arguments, std::string const& log_path)
    {
        std::vector<char*> argv;
        for (auto const& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        return spawned == 0 ? pid : -1;
    }

    bool is_mount_point(std::string const& path)
    {
        struct stat folder {};
        struct stat parent {};
        return ::stat(path.c_str(), &folder) == 0 && ::stat((path + "/..").c_str(), &parent) == 0
            && folder.st_dev != parent.st_dev;
    }

    std::string read_text(std::string const& path)
    {
        std::ifstream in(path);
        return { std::istreambuf_iterator<char>(in), {} };
    }

} // namespace

NoLinkMount::NoLinkMount()
{
#ifndef VELLART_NO_LINK_FS_PATH
    m_reason = "no_link_fs was not built: libfuse3 is missing (scripts/setup installs it)";
#else
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        m_reason = "this machine offers no usable /dev/fuse";
        return;
    }
    std::filesystem::create_directory(m_folder / "backing");
    std::filesystem::create_directory(path());
    auto log = m_folder / "no_link_fs.log";
    m_pid = spawn_logged({ VELLART_NO_LINK_FS_PATH, m_folder / "backing", path() }, log);
    auto deadline = std::chrono::steady_clock::now() + MOUNT_WAIT_LIMIT;
    while (!is_mount_point(path())) {
        int status = 0;
        if (m_pid < 0 || ::waitpid(m_pid, &status, WNOHANG) == m_pid
            || std::chrono::steady_clock::now() > deadline) {
            m_reason = "the kernel refused the FUSE mount: " + read_text(log);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_mounted = true;
#endif
}

NoLinkMount::~NoLinkMount()
{
    if (m_mounted) {
        pid_t unmount = spawn_logged({ "fusermount3", "-u", path() }, m_folder / "unmount.log");
        int status = 0;
        if (unmount > 0)
            ::waitpid(unmount, &status, 0);
    }
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
}

} // namespace vellart::testing
