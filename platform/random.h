// Random bytes from the system's secure generator. Without one there are no private names and no
// unguessable identifiers, so both calls end the process rather than fall back to a guessable source.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace vellart {

// Fills `bytes` from the system's secure random generator (aborts when none is available).
void fill_secure_random(std::span<unsigned char> bytes);

// Random letters and digits from the system's secure generator, for private temporary names.
std::string random_name_suffix(std::size_t length);

} // namespace vellart
