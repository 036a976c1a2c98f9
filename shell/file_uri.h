// The local path a dragged URI names, if it names one. Only a file:// URI with no host or "localhost"
// is a file of this computer: file://otherhost/etc/passwd names a file elsewhere and never becomes the
// local /etc/passwd. Percent-escapes are decoded; anything else (other schemes, other hosts, malformed
// URIs) has no local path.
#pragma once

#include <optional>
#include <string>

namespace vellart::shell {

std::optional<std::string> local_path_of_file_uri(char const* uri);

} // namespace vellart::shell
