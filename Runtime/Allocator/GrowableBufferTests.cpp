#include "Runtime/Allocator/GrowableBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace
{
// What a writer does before appending: grow when the bytes would pass the capacity.
void AppendBytes(GrowableBuffer& buffer, const void* bytes, size_t count)
{
    size_t offset = buffer.GetSize();
    if (buffer.GetCapacity() < offset + count)
    {
        ASSERT_TRUE(buffer.Grow(offset, offset + count));
    }
    memcpy(buffer.GetData() + offset, bytes, count);
    buffer.SetSize(offset + count);
}
}

TEST(GrowableBuffer, GrowsByTheStepOrTheNeedWhicheverIsLarger)
{
    GrowableBuffer buffer;
    ASSERT_TRUE(buffer.Init(kMemDefault, 256, 8192));
    EXPECT_EQ(256u, buffer.GetCapacity());
    EXPECT_EQ(0u, buffer.GetSize());
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(buffer.GetData()) % 64);

    uint8_t bytes[300];
    for (int i = 0; i < 300; ++i)
        bytes[i] = static_cast<uint8_t>(i);
    AppendBytes(buffer, bytes, 200);
    EXPECT_EQ(256u, buffer.GetCapacity());
    AppendBytes(buffer, bytes, 100);
    EXPECT_EQ(8448u, buffer.GetCapacity());
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(buffer.GetData()) % 64);
    EXPECT_EQ(0, memcmp(buffer.GetData(), bytes, 200));
    EXPECT_EQ(0, memcmp(buffer.GetData() + 200, bytes, 100));

    ASSERT_TRUE(buffer.Grow(300, 300 + 10000));
    EXPECT_EQ(8448u + 10000u, buffer.GetCapacity());
    buffer.Free();
    EXPECT_EQ(nullptr, buffer.GetData());
    EXPECT_EQ(0u, buffer.GetCapacity());
}

TEST(GrowableBuffer, CopyHasItsOwnBlockWithTheSameShape)
{
    GrowableBuffer source;
    ASSERT_TRUE(source.Init(kMemGfxDevice, 256, 8192));
    const char text[] = "commands";
    AppendBytes(source, text, sizeof(text));

    GrowableBuffer copy;
    ASSERT_TRUE(copy.CopyFrom(source));
    EXPECT_NE(source.GetData(), copy.GetData());
    EXPECT_EQ(kMemGfxDevice, copy.GetLabel());
    EXPECT_EQ(256u, copy.GetCapacity());
    EXPECT_EQ(sizeof(text), copy.GetSize());
    EXPECT_EQ(8192u, copy.GetGrowthStep());
    EXPECT_EQ(0, memcmp(copy.GetData(), text, sizeof(text)));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(copy.GetData()) % 64);
    copy.Free();
    source.Free();
}
