#include "Runtime/Files/File.h"
#include "Runtime/Files/Testing/FileTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

using namespace filetest;

class FileObjectTest : public FileSystemTest
{
protected:
    void SetUp() override
    {
        FileSystemTest::SetUp();
        ASSERT_TRUE(GetFileSystem()->MountBackend(&m_Faulty));
    }
    void TearDown() override
    {
        GetFileSystem()->UnmountBackend(&m_Faulty);
        FileSystemTest::TearDown();
    }

    FaultInjectingFileSystem m_Faulty{"faulty:"};
};

TEST_F(FileObjectTest, OpenOfAMissingFileTriesOnceOrFiveTimesWithTheRetryBit)
{
    File file;
    EXPECT_FALSE(file.Open("faulty:/missing", kFileOpenRead, 0));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(m_Faulty.openCalls, 1);

    m_Faulty.openCalls = 0;
    EXPECT_FALSE(file.Open("faulty:/missing", kFileOpenRead, File::kOpenRetry));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(m_Faulty.openCalls, 5);

    m_Faulty.openCalls = 0;
    EXPECT_FALSE(file.Open("faulty:/missing", kFileOpenRead, 1 | 4 | 8)) << "only bit 1 asks for retries";
    EXPECT_EQ(m_Faulty.openCalls, 1);
}

TEST_F(FileObjectTest, ReadsAndWritesKeepTheRunningPosition)
{
    std::string path = m_Folder / "file";
    File file;
    ASSERT_TRUE(file.Open(path.c_str(), kFileOpenReadWrite, 0));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_TRUE(file.Write("0123456789", 10));
    EXPECT_EQ(file.GetPosition(), 10u);
    EXPECT_TRUE(file.WriteAt(100, "abcdefghij", 10));
    EXPECT_EQ(file.GetPosition(), 110u);
    EXPECT_EQ(file.GetSize(), 110u);

    char buffer[16] = {};
    EXPECT_EQ(file.ReadAt(2, buffer, 3), 3u);
    EXPECT_EQ(std::string(buffer, 3), "234");
    EXPECT_EQ(file.GetPosition(), 5u);
    EXPECT_EQ(file.ReadAt(105, buffer, 16), 5u);
    EXPECT_EQ(file.GetPosition(), 110u);
    EXPECT_EQ(file.Read(buffer, 16), 0u) << "at the end";
    EXPECT_EQ(file.GetPosition(), 110u);
    EXPECT_TRUE(file.SetSize(50));
    EXPECT_EQ(file.GetSize(), 50u);
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(file.GetPosition(), 110u) << "closing keeps the position";
    EXPECT_FALSE(file.IsOpen());
}

TEST_F(FileObjectTest, ShortWriteAnswersFalseButAdvancesByTheBytesWritten)
{
    m_Faulty.writeLimit = 4;
    File file;
    ASSERT_TRUE(file.Open("faulty:/short", kFileOpenWrite, 0));
    EXPECT_FALSE(file.WriteAt(100, "0123456789", 10));
    EXPECT_EQ(file.GetPosition(), 104u);
    EXPECT_FALSE(file.Write("xy", 2));
    EXPECT_EQ(file.GetPosition(), 104u);
}

TEST_F(FileObjectTest, FailedCloseIsLoggedOnceAndAClosedFileClosesQuietly)
{
    m_Faulty.files["faulty:/f"] = "x";
    LogCapture log;
    File file;
    EXPECT_TRUE(file.Close());
    EXPECT_TRUE(log.Entries().empty());

    ASSERT_TRUE(file.Open("faulty:/f", kFileOpenRead, 0));
    m_Faulty.failClose = true;
    EXPECT_FALSE(file.Close());
    EXPECT_FALSE(file.IsOpen());
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "Closing file faulty:/f");
    EXPECT_EQ(log.Entries()[0].mode, 1u);
    EXPECT_TRUE(file.Close());
}

TEST_F(FileObjectTest, OpeningAnOpenFileClosesThePreviousOne)
{
    m_Faulty.files["faulty:/a"] = "aaa";
    m_Faulty.files["faulty:/b"] = "bbbb";
    File file;
    ASSERT_TRUE(file.Open("faulty:/a", kFileOpenRead, 0));
    char buffer[4];
    file.Read(buffer, 2);
    ASSERT_TRUE(file.Open("faulty:/b", kFileOpenRead, 0));
    EXPECT_EQ(file.GetPosition(), 0u);
    EXPECT_EQ(file.GetSize(), 4u);
}

TEST_F(FileObjectTest, WholeFileLoadsGiveAllTheBytesOrNothing)
{
    std::string path = m_Folder / "data";
    std::string bytes = PatternBytes(100000);
    ASSERT_TRUE(WriteFileForTest(path, bytes));

    TempLabelledString text("previous");
    EXPECT_TRUE(LoadFileIntoString(text, path.c_str()));
    EXPECT_EQ(std::string(text.data(), text.size()), bytes);

    dynamic_array<uint8_t> array(kMemFile);
    EXPECT_TRUE(LoadFileIntoArray(array, path.c_str()));
    ASSERT_EQ(array.size(), bytes.size());
    EXPECT_EQ(array.capacity(), bytes.size());
    EXPECT_EQ(array.get_memory_label(), kMemFile);
    EXPECT_EQ(memcmp(array.data(), bytes.data(), bytes.size()), 0);

    ASSERT_TRUE(WriteFileForTest(m_Folder / "empty", ""));
    EXPECT_TRUE(LoadFileIntoString(text, (m_Folder / "empty").c_str()));
    EXPECT_TRUE(text.empty());

    text = "kept";
    EXPECT_FALSE(LoadFileIntoString(text, (m_Folder / "missing").c_str()));
    EXPECT_EQ(text, "kept") << "a missing file leaves the string as it was";

    // A source that delivers fewer bytes than its size leaves no partial contents.
    m_Faulty.files["faulty:/short"] = "abc";
    m_Faulty.extraReportedSize = 5;
    EXPECT_FALSE(LoadFileIntoString(text, "faulty:/short"));
    EXPECT_TRUE(text.empty());
    EXPECT_FALSE(LoadFileIntoArray(array, "faulty:/short"));
    EXPECT_EQ(array.size(), 0u);
    EXPECT_EQ(array.capacity(), 0u);
    EXPECT_EQ(array.data(), nullptr);
}

TEST_F(FileObjectTest, SizeBeyondFourGibibytesIsNeverCutToItsLowBits)
{
    // The low 32 bits of this size are 5: a loader that looked only at them would load the five
    // bytes as the whole file.
    m_Faulty.files["faulty:/huge"] = "12345";
    m_Faulty.extraReportedSize = uint64_t(1) << 63;
    TempLabelledString text("before");
    EXPECT_FALSE(LoadFileIntoString(text, "faulty:/huge"));
    EXPECT_EQ(text, "before");
    dynamic_array<uint8_t> array(kMemFile);
    EXPECT_FALSE(LoadFileIntoArray(array, "faulty:/huge"));
    EXPECT_EQ(array.size(), 0u);
}

TEST_F(FileObjectTest, LoadIntoABorrowedArrayNeverWritesTheBorrowedBuffer)
{
    std::string path = m_Folder / "data";
    ASSERT_TRUE(WriteFileForTest(path, "new bytes"));
    uint8_t borrowed[32];
    memset(borrowed, 'z', sizeof(borrowed));
    dynamic_array<uint8_t> array(kMemFile);
    array.assign_external(borrowed, 3, sizeof(borrowed));
    EXPECT_TRUE(LoadFileIntoArray(array, path.c_str()));
    EXPECT_TRUE(array.owns_data());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(array.data()), array.size()), "new bytes");
    for (uint8_t byte : borrowed)
        EXPECT_EQ(byte, 'z');
}

TEST_F(FileObjectTest, RangeReadsAndBufferWrites)
{
    std::string path = m_Folder / "written";
    EXPECT_TRUE(WriteBytesToFile("0123456789", 10, path.c_str()));
    EXPECT_EQ(ReadFileForTest(path), "0123456789");
    EXPECT_TRUE(WriteBytesToFile("ab", 2, path.c_str()));
    EXPECT_EQ(ReadFileForTest(path), "ab") << "the file is truncated first";
    EXPECT_FALSE(WriteBytesToFile("x", 1, (m_Folder / "missing/file").c_str()));

    ASSERT_TRUE(WriteFileForTest(path, "0123456789"));
    char buffer[8] = {};
    EXPECT_TRUE(ReadFileRange(path.c_str(), buffer, 7, 8)) << "a short read still succeeds";
    EXPECT_EQ(std::string(buffer, 3), "789");
    EXPECT_FALSE(ReadFileRange((m_Folder / "missing").c_str(), buffer, 0, 1));
}
