#include "Runtime/Allocator/Pools/PageAllocator.h"

#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace
{
const char* const kPageTestLimitMessage = "RenderNodeQueue Page Allocator out of memory. Maximum allowed memory: 256.0 MB";
}

TEST(PageAllocator, PagesAre32KiBAt128ByteAlignment)
{
    std::unique_ptr<PageAllocator> pages(new PageAllocator());
    pages->Init("RenderNodeQueue", kMemRenderer);
    for (int i = 0; i < 4; ++i)
    {
        char* page = static_cast<char*>(pages->AllocatePage());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(page) % 128, 0u);
        memset(page, i, 0x8000);
    }
    char* block = static_cast<char*>(pages->AllocateBlock(100000));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 128, 0u);
    memset(block, 7, 100000);
    pages->ReleaseAll();
}

TEST(PageAllocator, RequestBeyond8192PagesIsRefusedUntilReleaseAll)
{
    LogCapture capture;
    std::unique_ptr<PageAllocator> pages(new PageAllocator());
    pages->Init("RenderNodeQueue", kMemRenderer);
    // Blocks count like pages; small ones keep the test light.
    for (int i = 0; i < 8191; ++i)
        ASSERT_NE(pages->AllocateBlock(16), nullptr);
    ASSERT_NE(pages->AllocatePage(), nullptr);
    EXPECT_TRUE(capture.Entries().empty());

    EXPECT_EQ(pages->AllocatePage(), nullptr);
    ASSERT_EQ(capture.Entries().size(), 1u);
    EXPECT_EQ(capture.Entries()[0].message, kPageTestLimitMessage);
    EXPECT_EQ(capture.Entries()[0].mode, 0x11u);
    // Every later request fails the same way.
    EXPECT_EQ(pages->AllocateBlock(16), nullptr);
    EXPECT_EQ(capture.Count(kPageTestLimitMessage), 2);

    pages->ReleaseAll();
    EXPECT_NE(pages->AllocatePage(), nullptr);
    EXPECT_EQ(capture.Count(kPageTestLimitMessage), 2);
    pages->ReleaseAll();
}

TEST(PageAllocator, BlockWriterStartsOnAPageAndResetsToBlocksOfTheAskedSize)
{
    std::unique_ptr<PageAllocator> pages(new PageAllocator());
    pages->Init("RenderNodeQueue", kMemRenderer);
    PageBlockWriter writer;
    writer.Clear();
    EXPECT_EQ(writer.m_Data, nullptr);
    EXPECT_EQ(writer.m_Used, 0u);
    EXPECT_EQ(writer.m_Capacity, 0u);
    EXPECT_EQ(writer.m_PageAllocator, nullptr);

    writer.PageAllocatorBeginBlock(pages.get());
    ASSERT_NE(writer.m_Data, nullptr);
    EXPECT_EQ(writer.m_Capacity, 0x8000u);
    EXPECT_EQ(writer.m_PageAllocator, pages.get());
    char* first = writer.m_Data;
    memset(first, 1, writer.m_Capacity);
    writer.m_Used = 0x8000;

    writer.PageAllocatorReset(70000);
    ASSERT_NE(writer.m_Data, nullptr);
    EXPECT_NE(writer.m_Data, first);
    EXPECT_EQ(writer.m_Used, 0u);
    EXPECT_EQ(writer.m_Capacity, 70000u);
    memset(writer.m_Data, 2, 70000);
    // The earlier page stays valid until the allocator releases everything.
    EXPECT_EQ(first[0x7FFF], 1);
    pages->ReleaseAll();

    // A writer whose allocator is at its limit gets nothing to write into.
    for (int i = 0; i < PageAllocator::kMaxPages; ++i)
        pages->AllocateBlock(16);
    LogCapture capture;
    writer.PageAllocatorReset(0x8000);
    EXPECT_EQ(writer.m_Data, nullptr);
    EXPECT_EQ(writer.m_Capacity, 0u);
    EXPECT_EQ(capture.Entries().size(), 1u);
    pages->ReleaseAll();
}
