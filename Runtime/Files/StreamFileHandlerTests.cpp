#include "Runtime/Files/StreamFileHandler.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Files/FileStream.h"
#include "Runtime/Files/MemoryFileSystem.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// A stream that records its close and destruction in counters that outlive it.
struct StreamCounters
{
    int closes = 0;
    int destroyed = 0;
};

class CountingStream : public FileStream
{
public:
    CountingStream(StreamCounters& counters, bool closeAnswer) : m_Counters(counters), m_CloseAnswer(closeAnswer) {}
    ~CountingStream() override { ++m_Counters.destroyed; }

    bool IsOpen() override { return true; }
    bool Close() override
    {
        ++m_Counters.closes;
        return m_CloseAnswer;
    }
    bool ReadAt(uint64_t position, uint64_t length, void* buffer, uint64_t* bytesRead) override
    {
        static const char kText[] = "stream text";
        uint64_t size = sizeof(kText) - 1;
        uint64_t count = position < size ? (length < size - position ? length : size - position) : 0;
        memcpy(buffer, kText + (position < size ? position : size), static_cast<size_t>(count));
        *bytesRead = count;
        m_Position = position + count;
        return true;
    }
    bool Read(uint64_t length, void* buffer, uint64_t* bytesRead) override { return ReadAt(m_Position, length, buffer, bytesRead); }
    bool WriteAt(uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(uint64_t, const void*, uint64_t*) override { return false; }
    bool Seek(int64_t offset, FileSeekOrigin) override
    {
        m_Position = static_cast<uint64_t>(offset);
        return true;
    }
    uint64_t GetPosition() override { return m_Position; }
    bool SetSize(uint64_t) override { return false; }
    uint64_t GetSize() override { return 11; }

private:
    StreamCounters& m_Counters;
    bool m_CloseAnswer;
    uint64_t m_Position = 0;
};

std::string ReadThroughHandle(FileEntry entry)
{
    FileHandle handle;
    if (!handle.Open(entry, kFileOpenRead, 0))
        return "<no open>";
    std::string bytes(static_cast<size_t>(handle.Size()), '?');
    uint64_t got = 0;
    // At 0: a stream that is not owned keeps its position from one entry to the next.
    handle.ReadAt(0, bytes.size(), bytes.data(), &got);
    bytes.resize(static_cast<size_t>(got));
    return bytes;
}
} // namespace

TEST(StreamFileHandler, AnOwningHandlerClosesAndDestroysItsStreamAndAnswersTheClose)
{
    for (bool closeAnswer : {true, false})
    {
        StreamCounters counters;
        CountingStream* stream = ZANTH_NEW(CountingStream, kMemFile)(counters, closeAnswer);
        FileHandle handle;
        ASSERT_TRUE(handle.Open(MakeStreamFileEntry(kMemFile, stream, true), kFileOpenRead, 0));
        EXPECT_EQ(handle.Size(), 11u);
        EXPECT_EQ(handle.Close(), closeAnswer);
        EXPECT_EQ(counters.closes, 1);
        EXPECT_EQ(counters.destroyed, 1);
    }
}

TEST(StreamFileHandler, AStreamThatIsNotOwnedStaysOpenForTheNextEntry)
{
    StreamCounters counters;
    CountingStream stream(counters, false);
    // One entry per open: each handler goes with its close, the stream stays the caller's.
    EXPECT_EQ(ReadThroughHandle(MakeStreamFileEntry(kMemFile, &stream, false)), "stream text");
    EXPECT_EQ(ReadThroughHandle(MakeStreamFileEntry(kMemFile, &stream, false)), "stream text");
    EXPECT_EQ(counters.closes, 0);
    EXPECT_EQ(counters.destroyed, 0);

    FileHandle handle;
    ASSERT_TRUE(handle.Open(MakeStreamFileEntry(kMemFile, &stream, false), kFileOpenRead, 0));
    // Not owned: the stream's failing close is not asked, so the close succeeds.
    EXPECT_TRUE(handle.Close());
    EXPECT_EQ(counters.closes, 0);
}
