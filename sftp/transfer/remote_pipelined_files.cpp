/*
 * Fits a RemotePipeline into the SourceStream and StagedFile interfaces, so the copying code need
 * not know about channels. For an upload, bytes travel through the pipeline in both directions,
 * while the flush, the attributes and the last close use a separate handle on the session's
 * channel. Seeking, syncing and setting attributes first call finish_writing(), which also works
 * out how far the file now reaches.
 */
#include <sftp/transfer/remote_handle.h>
#include <sftp/transfer/remote_pipelined_files.h>

#include <algorithm>

namespace vellart {

namespace {

    // A remote source read through the pipeline's channels.
    class PipelinedSource final : public SourceStream
    {
    public:
        explicit PipelinedSource(std::unique_ptr<RemotePipeline> pipeline)
            : m_pipeline(std::move(pipeline))
        {
        }

        Result<std::size_t> read(std::span<std::byte> buffer) override { return m_pipeline->read(buffer); }
        Result<void> seek(std::uint64_t offset) override { return m_pipeline->seek(offset); }

    private:
        std::unique_ptr<RemotePipeline> m_pipeline;
    };

    // The staging file of an upload: written and read back through the pipeline's channels; created,
    // flushed and closed last through the session's own channel, whose handle was opened first.
    class PipelinedStagedFile final : public StagedFile
    {
    public:
        PipelinedStagedFile(SftpChannel channel, LIBSSH2_SFTP_HANDLE* handle,
            std::unique_ptr<RemotePipeline> pipeline, std::uint64_t initial_length)
            : StagedFile(initial_length)
            , m_handle(channel, handle)
            , m_pipeline(std::move(pipeline))
            , m_write_end(initial_length)
        {
        }

        Result<std::size_t> read(std::span<std::byte> buffer) override { return m_pipeline->read(buffer); }

        Result<void> seek(std::uint64_t offset) override
        {
            // Must come before m_write_start changes: finish_writing() adds the acknowledged bytes
            // to the old start, and a new start would give a wrong end.
            TRY(finish_writing());
            TRY(m_pipeline->seek(offset));
            m_pipeline->set_expected_end(m_write_end);
            m_write_start = offset;
            return {};
        }

        Result<void> write(std::span<std::byte const> bytes) override { return m_pipeline->write(bytes); }

        Result<void> finish_writing() override
        {
            TRY(m_pipeline->finish_writing());
            // With a start of 40 and 90 acknowledged bytes the end becomes 130. With only 30
            // acknowledged an initial length of 100 stands, since rewriting the middle of a file
            // does not shorten it.
            m_write_end = std::max(m_write_end, m_write_start + m_pipeline->acknowledged_bytes());
            return {};
        }

        // Counts what the pipeline reports as acknowledged, which may be less than what write()
        // was given.
        std::uint64_t stored_bytes() const override { return m_pipeline->acknowledged_bytes(); }
        std::uint64_t unordered_tail() const override { return PIPELINE_UNORDERED_TAIL; }

        Result<RemoteFsync> sync() override
        {
            TRY(finish_writing());
            return flush_remote(m_handle);
        }

        Result<void> take_attributes(SourceAttributes const& attributes) override
        {
            TRY(finish_writing());
            return set_remote_attributes(m_handle, attributes);
        }

        Result<void> close() override
        {
            TRY(m_pipeline->close());
            return m_handle.close();
        }

    private:
        // Declared before the pipeline, so it is destroyed after it: the closing order holds even
        // when close() was not called.
        RemoteHandle m_handle;
        std::unique_ptr<RemotePipeline> m_pipeline;
        std::uint64_t m_write_start { 0 };
        std::uint64_t m_write_end;
    };

} // namespace

std::unique_ptr<SourceStream> pipelined_remote_source(std::unique_ptr<RemotePipeline> pipeline)
{
    return std::make_unique<PipelinedSource>(std::move(pipeline));
}

std::unique_ptr<StagedFile> pipelined_remote_staging(SftpChannel channel, LIBSSH2_SFTP_HANDLE* handle,
    std::unique_ptr<RemotePipeline> pipeline, std::uint64_t initial_length)
{
    return std::make_unique<PipelinedStagedFile>(channel, handle, std::move(pipeline), initial_length);
}

} // namespace vellart
