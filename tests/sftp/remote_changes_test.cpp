// Deleting, renaming and creating items on a real sshd through the commands the Files view calls, and
// the same walks against a server that lists names no folder holds.
#include "../servers/fault_server.h"
#include "../support/sandbox.h"
#include "sftp_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace vellart::testing;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

std::string read_text(std::string const& path)
{
    // A file that cannot be opened reads as an empty string, so comparing with known contents also
    // fails when the file is gone.
    std::ifstream file(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(file), {} };
}

class RemoteChanges : public SftpServerTest
{
protected:
    ProcessOutput run(std::string const& command, json arguments) const
    {
        // `arguments` is taken by value, so the profile goes into this call's own copy.
        arguments["profile"] = key_profile_json();
        return run_cmd(command, arguments, { "SSH_AUTH_SOCK=" });
    }

    // The sshd serves the local file system, so one string works both as the remote path in a
    // command and as the local path the test checks directly.
    std::string at(std::string const& name) const { return server.root() + "/" + name; }
};

} // namespace

TEST_F(RemoteChanges, HomeIsTheAbsolutePathOfTheStartFolder)
{
    // The command answers with links resolved, so the expected path is made canonical too.
    EXPECT_EQ(answer_of(run("remote_home", json::object())), fs::canonical(server.root()).string());
}

TEST_F(RemoteChanges, AFolderIsCreatedRenamedCountedAndDeleted)
{
    EXPECT_EQ(answer_of(run("create_remote_folder", { { "folder", server.root() }, { "name", "web" } })),
        at("web"));
    ASSERT_TRUE(fs::is_directory(at("web")));
    std::ofstream(at("web/index.html")) << "<p>";
    std::ofstream(at("web/style.css")) << "p{}";

    EXPECT_EQ(answer_of(run("rename_remote", { { "path", at("web") }, { "newName", "site" } })), at("site"));
    EXPECT_EQ(read_text(at("site/index.html")), "<p>");
    // The tally runs files, folders, links, bytes: two files of 3 bytes each give 6, and the
    // folder itself is not counted.
    EXPECT_EQ(answer_of(run("count_remote", { { "path", at("site") } })), folder_tally(2, 0, 0, 6));
    EXPECT_EQ(answer_of(run("delete_remote", { { "path", at("site") } })), folder_tally(2, 0, 0, 6));
    EXPECT_FALSE(fs::exists(fs::symlink_status(at("site"))));
}

TEST_F(RemoteChanges, NothingExistingIsReplaced)
{
    std::ofstream(at("a.txt")) << "a";
    std::ofstream(at("b.txt")) << "b";
    fs::create_directory(at("folder"));
    // The link's target does not exist, so a check that followed links would take the name as
    // free.
    fs::create_symlink("nowhere", at("dangling"));
    for (char const* taken : { "b.txt", "folder", "dangling" })
        EXPECT_EQ(message_of(run("rename_remote", { { "path", at("a.txt") }, { "newName", taken } })),
            "An item named \"" + std::string(taken) + "\" already exists in \"" + server.root() + "\".\n");
    for (char const* taken : { "a.txt", "folder", "dangling" })
        EXPECT_EQ(message_of(run("create_remote_folder", { { "folder", server.root() }, { "name", taken } })),
            "An item named \"" + std::string(taken) + "\" already exists in \"" + server.root() + "\".\n");
    // Neither side of the refused renames may change: the source keeps its name and the target its
    // contents.
    EXPECT_EQ(read_text(at("a.txt")), "a");
    EXPECT_EQ(read_text(at("b.txt")), "b");
    EXPECT_EQ(message_of(run("rename_remote", { { "path", at("a.txt") }, { "newName", "../up.txt" } })),
        "A name cannot contain a slash.\n");
    // Joined to the folder unchecked, "../up.txt" would have landed one level above the root.
    EXPECT_FALSE(fs::exists(fs::path(server.root()).parent_path() / "up.txt"));
}

TEST_F(RemoteChanges, DeletingAFolderRemovesPlantedLinksAndLeavesTheirTargets)
{
    Sandbox outside;
    outside.write_file("keep.txt", "precious");
    fs::create_directories(at("tree/sub"));
    std::ofstream(at("tree/sub/one.txt")) << "1";
    fs::create_directory_symlink(outside.path(), at("tree/sub/to_outside"));
    fs::create_symlink(outside / "keep.txt", at("tree/to_keep"));

    // One file (1 byte), the folder "sub" and two links. Following either link would add the 8
    // bytes of "keep.txt" to the total.
    EXPECT_EQ(answer_of(run("count_remote", { { "path", at("tree") } })), folder_tally(1, 1, 2, 1));
    EXPECT_EQ(answer_of(run("delete_remote", { { "path", at("tree") } })), folder_tally(1, 1, 2, 1));
    // `symlink_status` looks at the name itself, so even a leftover dangling link would count as
    // existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(at("tree"))));
    EXPECT_EQ(outside.read_file("keep.txt"), "precious");
}

TEST_F(RemoteChanges, WhatIsGoneOrNoItemIsSaidSo)
{
    EXPECT_EQ(message_of(run("delete_remote", { { "path", at("missing") } })),
        "\"" + at("missing") + "\" no longer exists on the server.\n");
    EXPECT_EQ(message_of(run("delete_remote", { { "path", "/" } })),
        "\"/\" does not name a file or folder on the server.\n");
    EXPECT_EQ(message_of(run("rename_remote", { { "path", at("missing") }, { "newName", "x" } })),
        "\"" + at("missing") + "\" no longer exists on the server.\n");
}

TEST(HostileRemoteChanges, ListedNamesThatLeaveTheFolderNeverReachAPath)
{
    FaultSftpServer server;
    ScopedEnvironment no_agent { "SSH_AUTH_SOCK", std::nullopt };
    // The file sits just above the folder to be deleted, where the planted names lead:
    // "../victim.txt" from "/sub", and "../../victim.txt" from "/sub/inner".
    std::ofstream(server.root() + "/victim.txt") << "precious";
    fs::create_directory(server.root() + "/sub");
    fs::create_directory(server.root() + "/sub/inner");
    // Every listing holds these names too; "vanished" names nothing that exists.
    server.set_faults({ { "extra_names",
        { "../victim.txt", "../../victim.txt", "inner/../../victim.txt", "..", "vanished" } } });
    auto arguments = json { { "profile", server.profile() }, { "path", "/sub" } };
    // The folder is "inner"; the two files are "vanished", listed once in "/sub" and once in
    // "/sub/inner". Neither exists, so their 2 bytes come from the listing alone, and failing to
    // find them must not stop the deletion.
    EXPECT_EQ(answer_of(run_cmd("delete_remote", arguments)), folder_tally(2, 1, 0, 2));
    EXPECT_FALSE(fs::exists(server.root() + "/sub"));
    EXPECT_EQ(read_text(server.root() + "/victim.txt"), "precious");
}
