// The SFTP codec on arbitrary bytes as a server's packets. The first byte picks the fields to read
// after the packet's type (two bits each, in turn: u32, u64, string, u32) until one does not fit;
// whatever the reader accepted, the writer must give back byte for byte, a greeting's extension list
// must read the same once written again, and so must every attribute structure read in a row.
#include <sftp/sftp_packet.h>

#include <cstring>
#include <span>

namespace {

void read_fields(std::uint8_t pattern, std::span<char const> packet)
{
    vellart::SftpPacketReader reader(packet);
    vellart::SftpPacketWriter writer;
    auto type = reader.type();
    if (!type)
        return;
    writer.begin(*type);
    for (unsigned field = 0;; ++field) {
        auto const choice = (pattern >> (2 * (field % 4))) & 0x3U;
        if (choice == 0 || choice == 3) {
            auto value = reader.u32();
            if (!value)
                break;
            writer.u32(*value);
        } else if (choice == 1) {
            auto value = reader.u64();
            if (!value)
                break;
            writer.u64(*value);
        } else {
            auto value = reader.string();
            if (!value)
                break;
            writer.string(*value);
        }
    }
    auto written = writer.finish().substr(4);
    if (written.size() > packet.size() || std::memcmp(written.data(), packet.data(), written.size()) != 0)
        __builtin_trap(); // a field read back differs from the bytes it was read from
}

void read_greeting(std::span<char const> packet)
{
    auto version = vellart::read_sftp_version(packet);
    if (!version)
        return;
    vellart::SftpPacketWriter writer;
    writer.begin(vellart::SftpPacketType::Version);
    writer.u32(version->version);
    for (auto const& name : version->extensions) {
        writer.string(name);
        writer.string("");
    }
    auto again = vellart::read_sftp_version(writer.finish().substr(4));
    if (!again || again->version != version->version || again->extensions != version->extensions)
        __builtin_trap();
}

void write_attributes(vellart::SftpPacketWriter& writer, vellart::SftpAttributes const& attributes)
{
    writer.u32((attributes.size ? vellart::SFTP_ATTR_SIZE : 0U)
        | (attributes.permissions ? vellart::SFTP_ATTR_PERMISSIONS : 0U)
        | (attributes.modified ? vellart::SFTP_ATTR_ACMODTIME : 0U));
    if (attributes.size)
        writer.u64(*attributes.size);
    if (attributes.permissions)
        writer.u32(*attributes.permissions);
    if (attributes.modified) {
        writer.u32(0);
        writer.u32(*attributes.modified);
    }
}

void read_attributes(std::span<char const> packet)
{
    vellart::SftpPacketReader reader(packet);
    // Each structure takes at least its flags, so the loop ends at the end of the packet.
    while (auto attributes = vellart::read_sftp_attributes(reader)) {
        vellart::SftpPacketWriter writer;
        writer.begin(vellart::SftpPacketType::Attrs);
        write_attributes(writer, *attributes);
        auto written = writer.finish().substr(5);
        vellart::SftpPacketReader again_reader(written);
        auto again = vellart::read_sftp_attributes(again_reader);
        if (!again || again->size != attributes->size || again->permissions != attributes->permissions
            || again->modified != attributes->modified || !again_reader.at_end())
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::span<char const> packet(reinterpret_cast<char const*>(data) + 1, size - 1);
    read_fields(data[0], packet);
    read_greeting(packet);
    read_attributes(packet);
    return 0;
}
