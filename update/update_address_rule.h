// The rule every release download address must follow before anything is fetched from it: HTTPS on
// the update host, no port, no credentials, no query or fragment, and a path of the form
// "/vellart/updates/files/<sha256 as 64 lowercase hex>/<plain file name>". The digest in the address
// is the package's published fingerprint, which the download must match.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellart {

// The published fingerprint (64 lowercase hex characters) of an acceptable address, or nothing.
std::optional<std::string> update_address_fingerprint(std::string_view address, std::string_view update_host);

} // namespace vellart
