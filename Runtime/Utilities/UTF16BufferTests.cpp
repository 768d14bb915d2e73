#include "Runtime/Utilities/UTF16Buffer.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
std::vector<UTF16> Units(const UTF16Buffer& buffer)
{
    return std::vector<UTF16>(buffer.GetData(), buffer.GetData() + buffer.GetLength());
}
}

TEST(UTF16Buffer, EmptyTextGivesNoBlock)
{
    UTF16Buffer buffer;
    UTF8ToUTF16Buffer(buffer, "", kMemFont);
    EXPECT_EQ(nullptr, buffer.GetData());
    EXPECT_EQ(0u, buffer.GetLength());
    EXPECT_FALSE(buffer.IsOwned());
    EXPECT_EQ(kMemFont, buffer.GetLabel());
    FreeIfOwned(buffer);
    EXPECT_EQ(nullptr, buffer.GetData());
}

TEST(UTF16Buffer, ConvertsIntoAnOwnedBlockUnderTheLabel)
{
    UTF16Buffer buffer;
    UTF8ToUTF16Buffer(buffer, "A\xC3\xA9\xF0\x9F\x98\x80", kMemFont);
    EXPECT_TRUE(buffer.IsOwned());
    EXPECT_EQ(kMemFont, buffer.GetLabel());
    EXPECT_EQ((std::vector<UTF16>{'A', 0xE9, 0xFFFD}), Units(buffer));

    buffer.SetText("xyz");
    EXPECT_EQ(kMemUTF16String, buffer.GetLabel());
    EXPECT_EQ((std::vector<UTF16>{'x', 'y', 'z'}), Units(buffer));

    // Invalid UTF-8 leaves no characters but keeps the block.
    buffer.SetText("ab\x80");
    EXPECT_EQ(0u, buffer.GetLength());
    EXPECT_TRUE(buffer.IsOwned());
    FreeIfOwned(buffer);
    EXPECT_FALSE(buffer.IsOwned());
    EXPECT_EQ(0u, buffer.GetLength());
}

TEST(UTF16Buffer, CopyAssignAndAdopt)
{
    UTF16Buffer source;
    source.SetText("copy me");
    UTF16Buffer copy;
    copy.CopyFrom(source, kMemTextAsset);
    EXPECT_EQ(kMemTextAsset, copy.GetLabel());
    EXPECT_TRUE(copy.IsOwned());
    EXPECT_NE(source.GetData(), copy.GetData());
    EXPECT_EQ(Units(source), Units(copy));

    UTF16Buffer empty;
    copy.CopyFrom(empty, kMemDefault);
    EXPECT_FALSE(copy.IsOwned());
    EXPECT_EQ(0u, copy.GetLength());

    const UTF16 units[] = {'h', 'i'};
    copy.Assign(units, 2);
    EXPECT_EQ(kMemDefault, copy.GetLabel());
    EXPECT_EQ((std::vector<UTF16>{'h', 'i'}), Units(copy));
    copy.Assign(copy.GetData() + 1, 1);
    EXPECT_EQ((std::vector<UTF16>{'i'}), Units(copy));

    UTF16* block = static_cast<UTF16*>(MallocWithLabel(3 * sizeof(UTF16), 16, kMemDefault, 0, __FILE__, __LINE__));
    block[0] = 'n';
    block[1] = 'e';
    block[2] = 'w';
    copy.Adopt(block, 3);
    EXPECT_EQ(block, copy.GetData());
    EXPECT_TRUE(copy.IsOwned());
    EXPECT_EQ(kMemDefault, copy.GetLabel());
    EXPECT_EQ((std::vector<UTF16>{'n', 'e', 'w'}), Units(copy));

    UTF16Buffer moved(std::move(copy));
    EXPECT_EQ(block, moved.GetData());
    EXPECT_FALSE(copy.IsOwned());
}
