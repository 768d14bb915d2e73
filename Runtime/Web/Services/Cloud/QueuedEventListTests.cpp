// The events file: its line forms read back through the scratch buffer (flag prefixes, lines that
// span reads, an unterminated last line, an over-long line), the writer's round trip, removal and
// the request-body forms of the list.

#include "Runtime/Web/Services/Cloud/QueuedEventList.h"
#include "Runtime/Web/Services/Testing/CloudTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace cloudtest;

struct ReadEvent
{
    std::string text;
    int32_t flags;
};

class QueuedEventListTest : public CloudTest
{
protected:
    // The list read from a file holding the bytes, through a buffer of the size given.
    bool ReadBack(const std::string& bytes, uint64_t bufferSize, QueuedEventList& list)
    {
        const std::string path = m_Folder / "e";
        EXPECT_TRUE(filetest::WriteFileForTest(path, bytes));
        FileHandle file;
        EXPECT_TRUE(file.Open(path.c_str(), kFileOpenRead, 0));
        std::vector<char> buffer(bufferSize == 0 ? 1 : bufferSize);
        const bool result = list.ReadFromFile(file, buffer.data(), bufferSize);
        file.Close();
        return result;
    }
    static std::vector<ReadEvent> Events(const QueuedEventList& list)
    {
        std::vector<ReadEvent> events;
        for (size_t i = 0; i < list.Size(); ++i)
            events.push_back(ReadEvent{list.At(i)->text, list.At(i)->flags});
        return events;
    }
};

TEST_F(QueuedEventListTest, LinesReadBackWithTheirFlagPrefixes)
{
    struct Case
    {
        const char* file;
        std::vector<ReadEvent> events;
    };
    const Case cases[] = {
        {"(3)abc\n\nxyz", {{"abc", 3}}},
        {"(7)\n", {{"", 7}}},
        {"(x)abc\n", {{"(x)abc", 0}}},
        {"(12abc\n", {{"(12abc", 0}}},
        {"(12x)abc\n", {{"abc", 12}}},
        {"( 5)a\n(-1)b\n", {{"a", 5}, {"b", -1}}},
        {"plain\n(1)first\n(2)second\n", {{"plain", 0}, {"first", 1}, {"second", 2}}},
        {"()x\n(\n", {{"()x", 0}, {"(", 0}}},
    };
    for (const Case& c : cases)
    {
        for (const uint64_t bufferSize : {2048u, 3u, 1u})
        {
            QueuedEventList list;
            EXPECT_TRUE(ReadBack(c.file, bufferSize, list)) << c.file;
            const std::vector<ReadEvent> events = Events(list);
            ASSERT_EQ(c.events.size(), events.size()) << c.file << " buffer " << bufferSize;
            for (size_t i = 0; i < events.size(); ++i)
            {
                EXPECT_EQ(c.events[i].text, events[i].text) << c.file;
                EXPECT_EQ(c.events[i].flags, events[i].flags) << c.file;
            }
        }
    }
}

TEST_F(QueuedEventListTest, ALineLongerThanTheBufferIsReassembledAcrossReads)
{
    const std::string longText(5000, 'q');
    QueuedEventList list;
    EXPECT_TRUE(ReadBack("(1)" + longText + "\nshort\n", 2048, list));
    ASSERT_EQ(2u, list.Size());
    EXPECT_EQ(longText, list.At(0)->text);
    EXPECT_EQ(1, list.At(0)->flags);
    EXPECT_EQ("short", list.At(1)->text);
    EXPECT_EQ(1u, list.GetFlaggedCount());
}

TEST_F(QueuedEventListTest, ALineOverTheLimitIsDroppedAndTheNextLinesStay)
{
    const std::string huge(kMaxQueuedEventLineLength + 10, 'h');
    QueuedEventList list;
    EXPECT_TRUE(ReadBack("before\n" + huge + "\nafter\n", 2048, list));
    const std::vector<ReadEvent> events = Events(list);
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ("before", events[0].text);
    EXPECT_EQ("after", events[1].text);

    // A file without any line feed keeps at most the limit in memory and yields nothing.
    QueuedEventList unterminated;
    EXPECT_TRUE(ReadBack(huge, 2048, unterminated));
    EXPECT_EQ(0u, unterminated.Size());
}

TEST_F(QueuedEventListTest, ALineOfExactlyTheLimitIsKeptAndOneByteMoreIsDropped)
{
    const std::string exact(kMaxQueuedEventLineLength, 'e');
    const std::string over(kMaxQueuedEventLineLength + 1, 'o');
    QueuedEventList list;
    EXPECT_TRUE(ReadBack("a\n" + exact + "\n" + over + "\nz\n", 2048, list));
    const std::vector<ReadEvent> events = Events(list);
    ASSERT_EQ(3u, events.size());
    EXPECT_EQ("a", events[0].text);
    EXPECT_EQ(exact, events[1].text);
    EXPECT_EQ("z", events[2].text);
}

TEST_F(QueuedEventListTest, NoBufferKeepsTheListAndAnEmptyFileEmptiesIt)
{
    QueuedEventList list;
    QueuedCloudEvent* kept = QueuedCloudEvent::Create("kept", 0);
    list.Append(kept);
    kept->Release();
    EXPECT_FALSE(ReadBack("a\n", 0, list));
    ASSERT_EQ(1u, list.Size());
    EXPECT_EQ("kept", list.At(0)->text);
    EXPECT_FALSE(ReadBack("", 2048, list));
    EXPECT_EQ(0u, list.Size());
}

TEST_F(QueuedEventListTest, WrittenListsReadBackWithTextsFlagsAndFlaggedCount)
{
    QueuedEventList written;
    const ReadEvent events[] = {{"{\"a\":1}", 0}, {"{\"b\":2}", 1}, {"", 0}, {"", 2}, {"{\"c\":3}", 0}};
    for (const ReadEvent& event : events)
    {
        QueuedCloudEvent* queued = QueuedCloudEvent::Create(event.text, event.flags);
        written.Append(queued);
        queued->Release();
    }
    const std::string path = m_Folder / "e";
    {
        FileHandle file;
        ASSERT_TRUE(file.Open(path.c_str(), kFileOpenWrite, 0));
        EXPECT_TRUE(written.WriteToFile(file));
        file.Close();
    }
    EXPECT_EQ("{\"a\":1}\n(1){\"b\":2}\n\n(2)\n{\"c\":3}\n", filetest::ReadFileForTest(path));
    QueuedEventList read;
    EXPECT_TRUE(ReadBack(filetest::ReadFileForTest(path), 2048, read));
    // The lone line feed of the empty unflagged event is an empty line, which the reader skips.
    const std::vector<ReadEvent> back = Events(read);
    ASSERT_EQ(4u, back.size());
    EXPECT_EQ("{\"a\":1}", back[0].text);
    EXPECT_EQ("{\"b\":2}", back[1].text);
    EXPECT_EQ(1, back[1].flags);
    EXPECT_EQ("", back[2].text);
    EXPECT_EQ(2, back[2].flags);
    EXPECT_EQ("{\"c\":3}", back[3].text);
    EXPECT_EQ(1u, read.GetFlaggedCount());

    QueuedEventList empty;
    FileHandle file;
    ASSERT_TRUE(file.Open(path.c_str(), kFileOpenWrite, 0));
    EXPECT_FALSE(empty.WriteToFile(file));
    file.Close();
}

TEST_F(QueuedEventListTest, RemovingReleasesTheEventsAndKeepsTheFlaggedCount)
{
    QueuedEventList list;
    QueuedCloudEvent* watched = QueuedCloudEvent::Create("w", 1);
    for (int32_t flags : {1, 0, 3})
    {
        QueuedCloudEvent* event = QueuedCloudEvent::Create("x", flags);
        list.Append(event);
        event->Release();
    }
    list.Append(watched);
    EXPECT_EQ(2, watched->refCount.load());
    EXPECT_EQ(3u, list.GetFlaggedCount());
    list.RemoveFirst(1);
    EXPECT_EQ(3u, list.Size());
    EXPECT_EQ(2u, list.GetFlaggedCount());
    list.RemoveFirst(10);
    EXPECT_EQ(0u, list.Size());
    EXPECT_EQ(0u, list.GetFlaggedCount());
    EXPECT_EQ(1, watched->refCount.load());
    watched->Release();
}

TEST_F(QueuedEventListTest, BodyFormsSkipEmptyTextsWhichStillUseTheirPlaces)
{
    QueuedEventList list;
    const ReadEvent events[] = {{"A", 1}, {"", 1}, {"B", 3}, {"C", 2}};
    for (const ReadEvent& event : events)
    {
        QueuedCloudEvent* queued = QueuedCloudEvent::Create(event.text, event.flags);
        list.Append(queued);
        queued->Release();
    }
    struct Case
    {
        uint32_t maxCount;
        const char* array;
        const char* lines;
        uint32_t count;
        uint32_t flagged;
        // What a body reserves: the texts' bytes and a separator for each of the first maxCount.
        size_t reserved;
    };
    const Case cases[] = {
        {0, "[]", "", 0, 0, 0},
        {1, "[A]", "A\n", 1, 1, 2},
        {2, "[A]", "A\n", 1, 1, 3},
        {3, "[A,B]", "A\nB\n", 2, 2, 5},
        {4, "[A,B,C]", "A\nB\nC\n", 3, 2, 7},
        {99, "[A,B,C]", "A\nB\nC\n", 3, 2, 7},
    };
    for (const Case& c : cases)
    {
        std::string array;
        std::string lines;
        uint32_t arrayFlagged = 0;
        uint32_t linesFlagged = 0;
        EXPECT_EQ(c.count, list.ToJsonArray(c.maxCount, array, arrayFlagged)) << c.maxCount;
        EXPECT_EQ(c.count, list.ToLines(c.maxCount, lines, linesFlagged)) << c.maxCount;
        EXPECT_EQ(c.array, array);
        EXPECT_EQ(c.lines, lines);
        EXPECT_EQ(c.flagged, arrayFlagged);
        EXPECT_EQ(c.flagged, linesFlagged);
        EXPECT_EQ(c.reserved, list.TextBytes(c.maxCount)) << c.maxCount;
    }
}

TEST_F(QueuedEventListTest, BodyFormsAppendToTheCallersTextAndCount)
{
    // A leading empty text must not leave a separator before the first written one, and a body
    // goes after what the caller already built, adding to the caller's count.
    QueuedEventList list;
    const ReadEvent events[] = {{"", 1}, {"A", 1}, {"B", 2}, {"C", 5}};
    for (const ReadEvent& event : events)
    {
        QueuedCloudEvent* queued = QueuedCloudEvent::Create(event.text, event.flags);
        list.Append(queued);
        queued->Release();
    }
    std::string array = "{\"e\":";
    std::string lines = "H\n";
    uint32_t arrayFlagged = 4;
    uint32_t linesFlagged = 7;
    EXPECT_EQ(3u, list.ToJsonArray(10, array, arrayFlagged));
    EXPECT_EQ(3u, list.ToLines(10, lines, linesFlagged));
    EXPECT_EQ("{\"e\":[A,B,C]", array);
    EXPECT_EQ("H\nA\nB\nC\n", lines);
    EXPECT_EQ(6u, arrayFlagged);
    EXPECT_EQ(9u, linesFlagged);
}
} // namespace
