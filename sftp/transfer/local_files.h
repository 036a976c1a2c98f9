// The local half of the transfer file operations: the source of an upload, and the staging file,
// publishing and destination check of a download. All calls block the calling worker thread.
#pragma once

#include <platform/files.h>
#include <sftp/transfer/journal.h>
#include <sftp/transfer/streams.h>

#include <memory>
#include <optional>
#include <string>

namespace vellart {

// A local file read from its start, rewindable.
class LocalFileStream final : public SourceStream
{
public:
    explicit LocalFileStream(FileHandle fd, std::optional<SourceAttributes> attributes = std::nullopt)
        : m_fd(std::move(fd))
        , m_attributes(attributes)
    {
    }
    OpenFile file() const { return m_fd.get(); }
    Result<std::size_t> read(std::span<std::byte> buffer) override;
    Result<void> seek(std::uint64_t offset) override;
    std::optional<SourceAttributes> attributes() const override { return m_attributes; }

private:
    FileHandle m_fd;
    std::optional<SourceAttributes> m_attributes;
};

// What a published copy of a local file keeps of it: its permission bits and times.
SourceAttributes local_source_attributes(FileStatus const& status);

// Absent when nothing has that name; the length of a regular file; "Expected a regular local file" for
// a folder, a link or any other kind of file. Never follows a link.
Result<std::optional<std::uint64_t>> local_file_size(std::string const& path);

// The last path component replaced by `name`: a file beside `path`.
std::string local_sibling_path(std::string const& path, std::string const& name);

// The local file of an upload, opened read-only without following a link.
Result<std::unique_ptr<SourceStream>> open_local_source(std::string const& path);

// Creates the staging file exclusively when it is absent, or opens it as it is (never truncated, never
// through a link) when it exists and the run resumes (StagingStart::Resume).
Result<std::unique_ptr<StagedFile>> open_local_staging(std::string const& staging_path, StagingStart start);

// Gives the staged file the destination name: by rename with Overwrite::Yes, otherwise by a rename that
// fails when the name exists (`move_no_replace`).
Result<void> publish_local(
    std::string const& staging_path, std::string const& destination, Overwrite overwrite);

// Deletes the staging file; one that is already gone counts as removed.
Result<void> remove_local_staging(std::string const& staging_path);

// The digest of the destination when it is a regular file of exactly `expected_length` bytes.
Result<std::optional<std::string>> local_destination_digest(
    std::string const& destination, std::uint64_t expected_length);

} // namespace vellart
