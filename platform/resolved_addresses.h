// What the platforms' name resolution shares. Only platform/'s network sources use it.
#pragma once

#include <platform/network.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vellart {

// The name the resolver takes: a host written in brackets ("[::1]") without them.
inline std::string host_without_brackets(std::string const& host)
{
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        return host.substr(1, host.size() - 2);
    return host;
}

// The addresses of a resolver's list (addrinfo, or ADDRINFOW on Windows) in its order; an address
// larger than SocketAddress holds is passed over.
template<typename AddressInfo> std::vector<SocketAddress> socket_addresses(AddressInfo const* found)
{
    std::vector<SocketAddress> addresses;
    for (auto const* entry = found; entry != nullptr; entry = entry->ai_next) {
        SocketAddress address;
        if (entry->ai_addrlen > address.storage.size())
            continue;
        std::memcpy(address.storage.data(), entry->ai_addr, entry->ai_addrlen);
        address.length = static_cast<std::uint32_t>(entry->ai_addrlen);
        addresses.push_back(address);
    }
    return addresses;
}

} // namespace vellart
