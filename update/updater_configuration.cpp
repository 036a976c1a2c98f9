#include <platform/paths.h>
#include <update/updater_configuration.h>

#include <algorithm>
#include <cstdlib>

// Build settings (CMake cache: VELLART_UPDATE_HOST, VELLART_UPDATE_PUBLIC_KEY). An empty value means the
// build has no updater.
#ifndef VELLART_UPDATE_HOST
#define VELLART_UPDATE_HOST ""
#endif
#ifndef VELLART_UPDATE_PUBLIC_KEY
#define VELLART_UPDATE_PUBLIC_KEY ""
#endif

namespace vellart {

namespace {

    // A DNS host name: dot-separated labels of lowercase letters, digits and inner hyphens. This also
    // keeps ports, user information and paths out of the one host every address is compared with.
    bool is_host_name(std::string_view host)
    {
        if (host.empty() || host.size() > 253)
            return false;
        for (;;) {
            auto end = host.find('.');
            auto label = host.substr(0, end);
            if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
                return false;
            if (!std::ranges::all_of(label,
                    [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }))
                return false;
            if (end == std::string_view::npos)
                return true;
            host.remove_prefix(end + 1);
        }
    }

    // The .deb marks its installation with a file of its own; the per-user installer ships none.
    bool installed_by_package_manager()
    {
        auto const program = running_program_path();
        if (!program)
            return false;
        auto const marker = parent_folder(parent_folder(*program)) + "/share/vellart/package-manager";
        return exists_following_links(marker).value_or(false);
    }

} // namespace

Result<UpdaterConfiguration> make_updater_configuration(std::string host, std::string_view public_key_base64)
{
    auto key = parse_minisign_public_key(public_key_base64);
    if (!is_host_name(host) || !key)
        return fail(std::string(UPDATER_CONFIGURATION_UNAVAILABLE));
    return UpdaterConfiguration { std::move(host), *key, {} };
}

Result<UpdaterConfiguration> installed_updater_configuration()
{
    if (installed_by_package_manager())
        return fail(std::string(UPDATES_FROM_PACKAGE_MANAGER));
    if (std::string_view(VELLART_UPDATE_HOST).empty() && std::string_view(VELLART_UPDATE_PUBLIC_KEY).empty())
        return fail(std::string(NO_UPDATE_CHANNEL));
    auto configuration = make_updater_configuration(VELLART_UPDATE_HOST, VELLART_UPDATE_PUBLIC_KEY);
#ifdef VELLART_UPDATE_TEST_ROUTING
    // End-to-end test builds only (VELLART_AUTOMATION): the test routes the update host to its local
    // server and names the throwaway authority that signed that server's certificate. A release build
    // has no such input: the system's name resolution and trusted authorities decide.
    if (configuration) {
        // NOLINTBEGIN(concurrency-mt-unsafe): read-only use; nothing in the process sets these
        if (char const* route = std::getenv("VELLART_TEST_UPDATE_CONNECT_TO"))
            configuration->connection.connect_to = route;
        if (char const* authority = std::getenv("VELLART_TEST_UPDATE_CA_FILE"))
            configuration->connection.certificate_authority_file = authority;
        // NOLINTEND(concurrency-mt-unsafe)
    }
#endif
    return configuration;
}

} // namespace vellart
