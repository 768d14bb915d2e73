// Data blocks in the archive: ids and names, save and restore, deletion of folders whose files
// cannot go (an immutable file stands in for a locked one), the request bodies and the
// delete-failed report, and the dispatcher's walk over stored folders.

#include "Runtime/Utilities/SpookyHash.h"
#include "Runtime/Utilities/StringUtilities.h"
#include "Runtime/Web/Services/Cloud/CloudEventDispatcher.h"
#include "Runtime/Web/Services/Cloud/EventDataBlock.h"
#include "Runtime/Web/Services/Testing/CloudTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

namespace
{
using namespace cloudtest;

void AddEvents(EventDataBlock& block, const std::vector<std::pair<std::string, int32_t>>& events)
{
    for (const auto& event : events)
    {
        QueuedCloudEvent* queued = QueuedCloudEvent::Create(event.first, event.second);
        block.AddEvent(queued);
        queued->Release();
    }
}

class EventDataBlockTest : public CloudTest
{
protected:
    void SetUp() override
    {
        CloudTest::SetUp();
        m_Archive = m_Folder / "ArchivedEvents";
        ASSERT_EQ(0, mkdir(m_Archive.c_str(), 0755));
        m_Block.archiveFolder = m_Archive;
    }
    bool ArchiveIsEmpty() const
    {
        DIR* folder = opendir(m_Archive.c_str());
        if (folder == nullptr)
            return false;
        int entries = 0;
        while (const dirent* entry = readdir(folder))
            entries += entry->d_name[0] == '.' ? 0 : 1;
        closedir(folder);
        return entries == 0;
    }
    std::string FolderOf(const std::string& name) const { return m_Archive + "/" + name; }
    void MakeStoredBlock(const std::string& name, const std::string& events, const std::string& header)
    {
        ASSERT_EQ(0, mkdir(FolderOf(name).c_str(), 0755));
        ASSERT_TRUE(filetest::WriteFileForTest(FolderOf(name) + "/e", events));
        ASSERT_TRUE(filetest::WriteFileForTest(FolderOf(name) + "/s", header));
    }

    std::string m_Archive;
    EventDataBlock m_Block;
};

TEST_F(EventDataBlockTest, IdsComeFromTheClockAndTheSequenceAndNamesHashTheHeader)
{
    SetClock(1700000000);
    EventDataBlock first;
    EventDataBlock second;
    first.sessionHeader = second.sessionHeader = "{\"sessionid\":1}";
    AddEvents(first, {{"a", 0}});
    AddEvents(second, {{"b", 0}});
    EXPECT_EQ(1700000000u, first.creationTime);
    EXPECT_EQ(first.id + 1, second.id);
    EXPECT_EQ(MakeDataBlockId(1700000000, first.sequence), first.id);
    EXPECT_EQ(170000000000000ull + first.sequence, first.id);

    uint64_t h1 = 0x12345678, h2 = 0x12345678;
    SpookyHash128(first.sessionHeader.data(), first.sessionHeader.size(), h1, h2);
    char expected[64];
    snprintf(expected, sizeof(expected), "%llu.%08x", static_cast<unsigned long long>(first.id),
             static_cast<unsigned>(h1 & 0xffffffffu));
    EXPECT_EQ(expected, first.MakeName());
    EXPECT_NE(first.MakeName(), second.MakeName());

    uint32_t creationTime = 0, sequence = 0;
    ParseDataBlockId("170000000000042.0badf00d", creationTime, sequence);
    EXPECT_EQ(1700000000u, creationTime);
    EXPECT_EQ(42u, sequence);
    ParseDataBlockId("abc.1", creationTime, sequence);
    EXPECT_EQ(0u, creationTime);
}

TEST_F(EventDataBlockTest, TheSequenceCounterWrapsAfter65535)
{
    uint16_t last = NextDataBlockSequence();
    for (int i = 0; i < 65535; ++i)
        last = NextDataBlockSequence();
    // 65536 draws later the counter is back where it was.
    EXPECT_EQ(static_cast<uint16_t>(NextDataBlockSequence() - 1), last);
}

TEST_F(EventDataBlockTest, SavedBlocksKeepTheirNameAndRestoreWhole)
{
    m_Block.sessionHeader = "{\"h\":1}";
    m_Block.groupKey = "3|http://x/y";
    AddEvents(m_Block, {{"one", 0}, {"two", 2}});
    ASSERT_TRUE(m_Block.Save());
    const std::string name = m_Block.name;
    EXPECT_EQ(0, m_Block.dirty);
    AddEvents(m_Block, {{"three", 1}});
    EXPECT_EQ(1, m_Block.dirty);
    ASSERT_TRUE(m_Block.Save());
    EXPECT_EQ(name, m_Block.name);
    EXPECT_EQ("one\n(2)two\n(1)three\n", filetest::ReadFileForTest(FolderOf(name) + "/e"));
    EXPECT_EQ("{\"h\":1}", filetest::ReadFileForTest(FolderOf(name) + "/s"));
    EXPECT_EQ("3|http://x/y", filetest::ReadFileForTest(FolderOf(name) + "/g"));

    EventDataBlock restored;
    restored.archiveFolder = m_Archive;
    char buffer[2048];
    ASSERT_TRUE(restored.Restore(name, buffer, sizeof(buffer)));
    EXPECT_EQ(m_Block.id, restored.id);
    EXPECT_EQ(m_Block.creationTime, restored.creationTime);
    EXPECT_EQ(m_Block.sequence, restored.sequence);
    EXPECT_EQ("{\"h\":1}", restored.sessionHeader);
    EXPECT_EQ("3|http://x/y", restored.groupKey);
    ASSERT_EQ(3u, restored.events.Size());
    EXPECT_EQ("three", restored.events.At(2)->text);
    EXPECT_EQ(1u, restored.events.GetFlaggedCount());

    // Three of five sent, then written back: "e" holds the last two.
    AddEvents(restored, {{"four", 0}, {"five", 0}});
    restored.RemoveFirst(3);
    ASSERT_TRUE(restored.SaveEvents());
    EXPECT_EQ("four\nfive\n", filetest::ReadFileForTest(FolderOf(name) + "/e"));
}

TEST_F(EventDataBlockTest, ABlockWithoutItsFolderStaysDirtyAndRestoringNothingFails)
{
    m_Block.archiveFolder = m_Folder / "missing/ArchivedEvents";
    AddEvents(m_Block, {{"a", 0}});
    EXPECT_FALSE(m_Block.Save());
    EXPECT_EQ(1, m_Block.dirty);
    EXPECT_FALSE(m_Block.name.empty());

    EventDataBlock restored;
    restored.archiveFolder = m_Archive;
    char buffer[64];
    EXPECT_FALSE(restored.Restore("123.00000000", buffer, sizeof(buffer)));
}

TEST_F(EventDataBlockTest, DeletingReportsWhatCouldNotGo)
{
    MakeStoredBlock("1.00000001", "a\n", "{}");
    EXPECT_TRUE(m_Block.Delete("1.00000001"));
    EXPECT_FALSE(filetest::ExistsForTest(FolderOf("1.00000001")));
    EXPECT_TRUE(m_Block.Delete("never.there"));

    MakeStoredBlock("2.00000002", "a\n", "{}");
    ImmutableFile stuck(FolderOf("2.00000002") + "/e");
    if (!stuck.IsSet())
        GTEST_SKIP() << NoImmutableFileReason();
    m_Block.name = "2.00000002";
    EXPECT_FALSE(m_Block.Delete("2.00000002"));
    EXPECT_EQ(0, m_Block.eDeleted);
    EXPECT_EQ(1, m_Block.sDeleted);
    EXPECT_EQ(0, m_Block.sLocked);
    EXPECT_FALSE(m_Block.HasTombstone("2.00000002"));
    EXPECT_TRUE(m_Block.WriteTombstone("2.00000002"));
    EXPECT_TRUE(m_Block.HasTombstone("2.00000002"));
    EXPECT_EQ("", filetest::ReadFileForTest(FolderOf("2.00000002") + "/d"));
    // The immutable "e" could not even take its line feed.
    EXPECT_EQ("a\n", filetest::ReadFileForTest(FolderOf("2.00000002") + "/e"));
}

TEST_F(EventDataBlockTest, BodiesFollowTheirTemplates)
{
    m_Block.sessionHeader = "{\"s\":1}";
    AddEvents(m_Block, {{"{\"a\":1}", 1}, {"", 0}, {"{\"b\":2}", 3}, {"{\"c\":3}", 2}});
    struct Case
    {
        uint32_t maxCount;
        const char* object;
        const char* lines;
        uint32_t count;
        uint32_t flagged;
    };
    const Case cases[] = {
        {2, "{\"header\":{\"s\":1},\"events\":[{\"a\":1}]}", "{\"common\":{\"s\":1}}\n{\"a\":1}\n", 1, 1},
        {3, "{\"header\":{\"s\":1},\"events\":[{\"a\":1},{\"b\":2}]}",
         "{\"common\":{\"s\":1}}\n{\"a\":1}\n{\"b\":2}\n", 2, 2},
        {50, "{\"header\":{\"s\":1},\"events\":[{\"a\":1},{\"b\":2},{\"c\":3}]}",
         "{\"common\":{\"s\":1}}\n{\"a\":1}\n{\"b\":2}\n{\"c\":3}\n", 3, 2},
    };
    for (const Case& c : cases)
    {
        std::string object = "old";
        std::string lines = "old";
        uint32_t flagged = 99;
        EXPECT_EQ(c.count, m_Block.BuildObjectBody(c.maxCount, "header", "events", object, flagged));
        EXPECT_EQ(c.flagged, flagged);
        EXPECT_EQ(c.object, object);
        EXPECT_EQ(c.count, m_Block.BuildLinesBody(c.maxCount, "common", lines, flagged));
        EXPECT_EQ(c.flagged, flagged);
        EXPECT_EQ(c.lines, lines);
    }
    std::string untouched = "old";
    uint32_t flagged = 99;
    EXPECT_EQ(0u, m_Block.BuildObjectBody(0, "header", "events", untouched, flagged));
    EXPECT_EQ(0u, m_Block.BuildLinesBody(0, "common", untouched, flagged));
    EXPECT_EQ("old", untouched);
    EXPECT_EQ(0u, flagged);

    EventDataBlock bare;
    std::string object;
    std::string lines;
    EXPECT_EQ(0u, bare.BuildObjectBody(5, "header", "events", object, flagged));
    EXPECT_EQ("{\"events\":[]}", object);
    EXPECT_EQ(0u, bare.BuildLinesBody(5, "common", lines, flagged));
    EXPECT_EQ("", lines);
}

TEST_F(EventDataBlockTest, TheDeleteFailedReportEscapesThePathAndFolder)
{
    EventDataBlock block;
    block.archiveFolder = "/data/Zanth/p/Analytics/ArchivedEvents";
    block.name = "12.0000abcd";
    block.sessionHeader = "{\"s\":1}";
    block.eDeleted = 1;
    block.eLocked = 0;
    block.sDeleted = 0;
    block.sLocked = 1;
    std::string body;
    EXPECT_TRUE(block.BuildDeleteFailedReport("header", "events", body));
    EXPECT_EQ("{\"header\":{\"s\":1},\"events\":[{\"type\":\"error\",\"name\":\"delete_failed\",\"custom_params\":{"
              "\"path\":\"/data/Zanth/p/Analytics/ArchivedEvents\",\"folder\":\"12.0000abcd\",\"files\":[{\"name\":"
              "\"e\",\"result\":1,\"locked\":0},{\"name\":\"s\",\"result\":0,\"locked\":1}]}}]}",
              body);

    block.sessionHeader.clear();
    block.archiveFolder = "/odd \"quoted\" \\path";
    block.name = "1.x\ty";
    EXPECT_TRUE(block.BuildDeleteFailedReport("header", "events", body));
    EXPECT_EQ(0u, body.find("{\"events\":[{"));
    EXPECT_NE(std::string::npos, body.find("\"path\":\"/odd \\\"quoted\\\" \\\\path\""));
    EXPECT_NE(std::string::npos, body.find("\"folder\":\"1.x\\u0009y\""));

    // Every character below 0x20 is escaped, the last of them 0x1f and the first 0x00 too; from the
    // space on they pass as they are.
    block.name = std::string("a\x1f\x00 ~\x7f", 6);
    EXPECT_TRUE(block.BuildDeleteFailedReport("header", "events", body));
    EXPECT_NE(std::string::npos, body.find("\"folder\":\"a\\u001f\\u0000 ~\x7f\""));
}

class ArchiveWalkTest : public EventDataBlockTest
{
protected:
    void SetUp() override
    {
        EventDataBlockTest::SetUp();
        m_Config.archivedSessionExpirySec = 100;
        // No scheduler: Configure posts nothing and the walk runs on the test's thread.
        ASSERT_EQ(1, m_Dispatcher.Initialize(m_Archive, m_Buffer, sizeof(m_Buffer), nullptr));
        ASSERT_EQ(1, m_Dispatcher.Configure(&m_Config));
    }
    static std::string NameAt(uint32_t creationTime) { return FormatString("%u00007.00000000", creationTime); }

    CloudServiceConfig m_Config;
    CloudWebRequest m_Request;
    CloudEventDispatcher m_Dispatcher{m_Request};
    char m_Buffer[2048];
};

TEST_F(ArchiveWalkTest, ExpiredTombstonedAndUnreadableFoldersAreDeletedUnsent)
{
    SetClock(1700000000);
    MakeStoredBlock(NameAt(1700000000 - 100), "old\n", "{}");
    MakeStoredBlock(NameAt(1700000000 - 50), "tomb\n", "{}");
    ASSERT_TRUE(filetest::WriteFileForTest(FolderOf(NameAt(1700000000 - 50)) + "/d", ""));
    ASSERT_EQ(0, mkdir(FolderOf(NameAt(1700000000 - 40)).c_str(), 0755));
    EXPECT_EQ(nullptr, m_Dispatcher.FindArchivedBlock());
    EXPECT_EQ(1, m_Dispatcher.GetDroppedSessions());
    EXPECT_TRUE(ArchiveIsEmpty());
    // An empty archive answers at once.
    EXPECT_EQ(nullptr, m_Dispatcher.FindArchivedBlock());
}

TEST_F(ArchiveWalkTest, NamesWithoutDigitsNeverExpireAndNoExpiryKeepsEverything)
{
    SetClock(1700000000);
    MakeStoredBlock("undated", "kept\n", "{\"u\":1}");
    EventDataBlock* block = m_Dispatcher.FindArchivedBlock();
    ASSERT_NE(nullptr, block);
    EXPECT_EQ("undated", block->name);
    EXPECT_EQ(0u, block->creationTime);
    ASSERT_EQ(1u, block->events.Size());
    EXPECT_EQ("kept", block->events.At(0)->text);
    EXPECT_EQ(0, m_Dispatcher.GetDroppedSessions());
    block->Reset();
    ASSERT_TRUE(block->Delete("undated"));

    m_Config.archivedSessionExpirySec = 0;
    MakeStoredBlock(NameAt(5), "ancient\n", "{}");
    block = m_Dispatcher.FindArchivedBlock();
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(5u, block->creationTime);
}

TEST_F(ArchiveWalkTest, TheWalkStopsAtTheBlockBeingFilled)
{
    SetClock(1700000000);
    MakeStoredBlock(NameAt(1700000000 - 1), "filling\n", "{}");
    EventDataBlock filling;
    filling.name = NameAt(1700000000 - 1);
    m_Dispatcher.OnBlockSaved(filling);
    // The only folder is the one the queue fills: nothing is taken.
    EXPECT_EQ(nullptr, m_Dispatcher.FindArchivedBlock());
    EXPECT_TRUE(filetest::ExistsForTest(FolderOf(filling.name)));
}

TEST_F(ArchiveWalkTest, StoredBlocksComeBackOldestFirstAndThoseBeforeTheFillingOneAreNotHeldBack)
{
    SetClock(1700000000);
    m_Config.archivedSessionExpirySec = 0;
    // Creation times out of order on disk, one with a shorter id: the order is by id, not by text.
    const std::vector<uint32_t> times = {1699999995, 999999999, 1699999990, 1699999999, 1699999993,
                                         1699999991, 1699999997, 1699999998};
    for (const uint32_t time : times)
        MakeStoredBlock(NameAt(time), FormatString("%u\n", time), "{}");
    EventDataBlock filling;
    filling.name = NameAt(1699999999);
    m_Dispatcher.OnBlockSaved(filling);

    std::vector<uint32_t> expected = times;
    std::sort(expected.begin(), expected.end());
    expected.pop_back();
    for (const uint32_t time : expected)
    {
        EventDataBlock* block = m_Dispatcher.FindArchivedBlock();
        ASSERT_NE(nullptr, block) << "expected " << time;
        EXPECT_EQ(NameAt(time), block->name);
        const std::string name = block->name;
        block->Reset();
        ASSERT_TRUE(block->Delete(name));
    }
    EXPECT_EQ(nullptr, m_Dispatcher.FindArchivedBlock());
    EXPECT_TRUE(filetest::ExistsForTest(FolderOf(filling.name)));
}

TEST_F(ArchiveWalkTest, AnUndeletableFolderStaysInTheMapAndIsNeverRestored)
{
    SetClock(1700000000);
    const std::string name = NameAt(1700000000 - 1);
    MakeStoredBlock(name, "stuck\n", "{}");
    ASSERT_TRUE(filetest::WriteFileForTest(FolderOf(name) + "/d", ""));
    ImmutableFile stuck(FolderOf(name) + "/s");
    if (!stuck.IsSet())
        GTEST_SKIP() << NoImmutableFileReason();
    EXPECT_EQ(nullptr, m_Dispatcher.FindArchivedBlock());
    EXPECT_EQ(1u, m_Dispatcher.GetUndeletableCount());
    // Its tombstone and "e" went with the first delete; a name in the map is only deleted again.
    ASSERT_TRUE(filetest::WriteFileForTest(FolderOf(name) + "/e", "stuck\n"));
    EXPECT_EQ(nullptr, m_Dispatcher.FindArchivedBlock());
    EXPECT_EQ(1u, m_Dispatcher.GetUndeletableCount());
}
} // namespace
