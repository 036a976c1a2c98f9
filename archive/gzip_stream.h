// The decompressed bytes of a gzip stream (RFC 1952), every member in turn, as `gzip -d` and tar read
// it: each member's header is checked (magic bytes, method 8) and its trailer's CRC-32 and length are
// verified. Bytes after a member that do not begin with the gzip magic end the stream; like gzip, the
// reader ignores them.
#pragma once

#include <archive/byte_stream.h>

#include <memory>

namespace vellart {

// `source` must outlive the returned stream. Damaged data fails with "invalid gzip data: " and the
// decoder's description.
std::unique_ptr<ByteStream> open_gzip_stream(ByteStream& source);

} // namespace vellart
