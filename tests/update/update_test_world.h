// The world the update tests run against: a real HTTPS server on 127.0.0.1 (with a certificate authority
// made for this run) that answers for the update host, a minisign key pair made for this run, and an
// updater configuration that routes the update host to that server and trusts that authority.
#pragma once

#include "../support/sandbox.h"

#include <platform/sha256.h>
#include <update/updater_configuration.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vellart::testing {

inline constexpr char const* UPDATE_HOST = "updates.vellart.test";
#ifdef _WIN32
inline constexpr char const* ENDPOINT_PATH = "/vellart/updates/stable/windows/x86_64/0.3.2";
#else
inline constexpr char const* ENDPOINT_PATH = "/vellart/updates/stable/linux/x86_64/0.3.2";
#endif

inline std::string base64_of(std::string const& bytes)
{
    static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            group |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            group |= static_cast<std::uint8_t>(bytes[i + 2]);
        text += ALPHABET[(group >> 18) & 63];
        text += ALPHABET[(group >> 12) & 63];
        text += i + 1 < bytes.size() ? ALPHABET[(group >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? ALPHABET[group & 63] : '=';
    }
    return text;
}

inline std::string sha256_hex(std::string const& bytes)
{
    Sha256 digest;
    digest.update(bytes);
    return to_lower_hex(digest.finish());
}

// The SHA-256 of `count` zero bytes, computed in bounded blocks.
inline std::string sha256_of_zeros(std::uint64_t count)
{
    Sha256 digest;
    std::string block(65536, '\0');
    for (std::uint64_t done = 0; done < count; done += block.size())
        digest.update(std::string_view(block).substr(0, std::min<std::uint64_t>(block.size(), count - done)));
    return to_lower_hex(digest.finish());
}

// A minisign key pair made with Debian's minisign.
class MinisignSigner
{
public:
    explicit MinisignSigner(std::string folder)
        : m_folder(std::move(folder))
    {
        auto made = run_process(
            "/usr/bin/minisign", { "-G", "-W", "-p", m_folder + "/key.pub", "-s", m_folder + "/key.sec" });
        if (made.exit_code != 0)
            throw std::runtime_error("minisign -G failed: " + made.standard_error);
    }

    // Base64 of the public-key file, as the configuration holds it.
    std::string public_key() const { return base64_of(read(m_folder + "/key.pub")); }

    enum class Form
    {
        Prehashed,
        Legacy
    };
    // Base64 of the signature file minisign writes for `file`, as a release manifest carries it.
    std::string sign(
        std::string const& file, std::string const& trusted_comment, Form form = Form::Prehashed) const
    {
        auto signature = m_folder + "/last.minisig";
        std::vector<std::string> arguments { "-S", "-s", m_folder + "/key.sec", "-m", file, "-x", signature,
            "-t", trusted_comment };
        if (form == Form::Legacy)
            arguments.emplace_back("-l");
        auto signed_file = run_process("/usr/bin/minisign", arguments);
        if (signed_file.exit_code != 0)
            throw std::runtime_error("minisign -S failed: " + signed_file.standard_error);
        return base64_of(read(signature));
    }

    // Signs the standard output of `shell_command`, never stored anywhere.
    std::string sign_stream(std::string const& shell_command, std::string const& trusted_comment) const
    {
        auto signature = m_folder + "/stream.minisig";
        auto signed_stream = run_process("/bin/sh",
            { "-c", shell_command + " | /usr/bin/minisign -S -s \"$0\" -m /dev/stdin -x \"$1\" -t \"$2\"",
                m_folder + "/key.sec", signature, trusted_comment });
        if (signed_stream.exit_code != 0)
            throw std::runtime_error("minisign -S failed: " + signed_stream.standard_error);
        return base64_of(read(signature));
    }

    static std::string read(std::string const& path)
    {
        std::ifstream input(path, std::ios::binary);
        std::stringstream contents;
        contents << input.rdbuf();
        return contents.str();
    }

private:
    std::string m_folder;
};

// The port a test server announces as its first line of output, "PORT <number>", once it listens.
inline int port_announced_by(ChildProcess& server, std::string const& what)
{
    auto line = server.read_line(std::chrono::seconds(60));
    if (!line || !line->starts_with("PORT "))
        throw std::runtime_error(what + " did not start");
    return std::stoi(line->substr(5));
}

// The local HTTPS server (tests/servers/update_https_server.py), stopped when dropped.
class UpdateServer
{
public:
    explicit UpdateServer(std::string folder)
        : m_folder(std::move(folder))
        , m_process({ "/usr/bin/python3", source_dir() + "/tests/servers/update_https_server.py", m_folder,
                        UPDATE_HOST },
              { .pipe_output = true })
        , m_port(port_announced_by(m_process, "the update test server"))
    {
    }
    UpdateServer(UpdateServer const&) = delete;
    UpdateServer& operator=(UpdateServer const&) = delete;

    int port() const { return m_port; }
    std::string certificate_authority() const { return m_folder + "/ca.pem"; }
    std::string const& folder() const { return m_folder; }

private:
    std::string m_folder;
    ChildProcess m_process;
    int m_port = 0;
};

// A real tunnelling proxy on 127.0.0.1 (tests/servers/connect_proxy.py), stopped when dropped; named in
// the environment as the HTTPS proxy while it lives, the way a user's session names one.
class ProxyInEnvironment
{
public:
    explicit ProxyInEnvironment(std::string log_path)
        : m_log_path(std::move(log_path))
        , m_process({ "/usr/bin/python3", source_dir() + "/tests/servers/connect_proxy.py", m_log_path },
              { .pipe_output = true })
    {
        int port = port_announced_by(m_process, "the test proxy");
        for (char const* name : { "no_proxy", "NO_PROXY" }) {
            if (char const* value = std::getenv(name))
                m_saved_no_proxy.emplace_back(name, value);
            set_environment(name, std::nullopt);
        }
        set_environment("https_proxy", "http://127.0.0.1:" + std::to_string(port));
    }
    ~ProxyInEnvironment()
    {
        set_environment("https_proxy", std::nullopt);
        for (auto const& [name, value] : m_saved_no_proxy)
            set_environment(name, value);
    }
    ProxyInEnvironment(ProxyInEnvironment const&) = delete;
    ProxyInEnvironment& operator=(ProxyInEnvironment const&) = delete;

    // The targets of the tunnels opened so far ("host:port"), in order.
    std::vector<std::string> tunnels() const
    {
        std::vector<std::string> targets;
        std::istringstream log(MinisignSigner::read(m_log_path));
        for (std::string line; std::getline(log, line);)
            targets.push_back(line);
        return targets;
    }

private:
    std::string m_log_path;
    ChildProcess m_process;
    std::vector<std::pair<std::string, std::string>> m_saved_no_proxy;
};

// One server, one key pair and one configuration for every test of a suite.
class UpdateWorld
{
public:
    UpdateWorld()
        : m_signer(m_sandbox.path())
        , m_server(m_sandbox.path())
    {
        // The update host is reached through the local server only, never through a proxy that the
        // machine running the tests may name in its environment; the proxy tests name their own.
        set_environment("no_proxy", "*");
        set_environment("NO_PROXY", "*");
        m_sandbox.make_folder("files");
        m_sandbox.make_folder("tmp");
    }

    Sandbox const& sandbox() const { return m_sandbox; }
    MinisignSigner const& signer() const { return m_signer; }
    UpdateServer const& server() const { return m_server; }

    std::string connect_to() const
    {
        return std::string(UPDATE_HOST) + ":443:127.0.0.1:" + std::to_string(m_server.port());
    }

    UpdaterConfiguration configuration() const
    {
        auto configuration = make_updater_configuration(UPDATE_HOST, m_signer.public_key());
        if (!configuration)
            throw std::runtime_error("the test configuration was refused");
        configuration->connection.connect_to = connect_to();
        configuration->connection.certificate_authority_file = m_server.certificate_authority();
        return *configuration;
    }

    // What the server answers from now on.
    void set_routes(nlohmann::json const& routes) const
    {
        m_sandbox.write_file("routes.json", routes.dump());
    }

    // Stores a package and returns its address: "https://<host>/vellart/updates/files/<sha256>/<name>".
    std::string publish(std::string const& name, std::string const& bytes) const
    {
        m_sandbox.write_file("files/" + name, bytes);
        return file_address(sha256_hex(bytes), name);
    }
    static std::string file_path(std::string const& fingerprint, std::string const& name)
    {
        return "/vellart/updates/files/" + fingerprint + "/" + name;
    }
    static std::string file_address(std::string const& fingerprint, std::string const& name)
    {
        return "https://" + std::string(UPDATE_HOST) + file_path(fingerprint, name);
    }
    std::string sign(std::string const& name, std::string const& trusted_comment,
        MinisignSigner::Form form = MinisignSigner::Form::Prehashed) const
    {
        return m_signer.sign(m_sandbox / ("files/" + name), trusted_comment, form);
    }

    // The paths the server was asked for, in order.
    std::vector<std::string> requests() const
    {
        std::vector<std::string> paths;
        std::istringstream log(m_sandbox.read_file("requests.log"));
        for (std::string line; std::getline(log, line);)
            paths.push_back(line);
        return paths;
    }

private:
    Sandbox m_sandbox;
    MinisignSigner m_signer;
    UpdateServer m_server;
};

// The endpoint's answer: a manifest with status 200.
inline nlohmann::json manifest_route(nlohmann::json const& manifest)
{
    return { { "body", manifest.dump() } };
}

} // namespace vellart::testing
