// The mesh byte stream: its growth steps, reads bounded by what is there, wrapped bytes left with
// their owner, and counts too large for 32 bits refused rather than wrapped.

#include "Runtime/Physics/PhysicsMemoryStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace PhysicsMemoryStreamTesting
{
TEST(PhysicsMemoryStream, WritesGrowByAPageOrTwiceALargeWriteWheneverTheyWouldReachTheEnd)
{
    struct Case
    {
        std::vector<uint32_t> writes;
        uint32_t size;
        uint32_t position;
    };
    const Case cases[] = {
        {{10}, 4096, 10},
        // 10 + 4086 reaches the end exactly, which grows as well.
        {{10, 4086}, 8192, 4096},
        {{10, 4085}, 4096, 4095},
        {{5000}, 10000, 5000},
        // Even an empty write grows a full stream.
        {{0}, 4096, 0},
    };
    std::vector<uint8_t> source(5000, 0xAB);
    for (const Case& c : cases)
    {
        PhysicsMemoryStream stream(nullptr, 0);
        for (uint32_t count : c.writes)
            EXPECT_EQ(count, stream.write(source.data(), count));
        EXPECT_EQ(c.size, stream.GetSize()) << c.writes.size() << " writes, first " << c.writes[0];
        EXPECT_EQ(c.position, stream.GetWritePosition());
        EXPECT_TRUE(stream.OwnsBuffer());
    }
}

TEST(PhysicsMemoryStream, ReadsStopAtTheEndOfWhatIsThere)
{
    uint8_t wrapped[60];
    for (int i = 0; i < 60; ++i)
        wrapped[i] = uint8_t(i);
    {
        PhysicsMemoryStream stream(wrapped, 60);
        uint8_t skip[50];
        ASSERT_EQ(50u, stream.read(skip, 50));
        uint8_t rest[100] = {};
        EXPECT_EQ(10u, stream.read(rest, 100));
        EXPECT_EQ(50, rest[0]);
        EXPECT_EQ(59, rest[9]);
        EXPECT_EQ(60u, stream.GetReadPosition());
        EXPECT_EQ(0u, stream.read(rest, 100));
        EXPECT_FALSE(stream.OwnsBuffer());
    }
    // The wrapped bytes stay with their owner.
    EXPECT_EQ(59, wrapped[59]);

    // What was written reads back from offset 0, and no further than was written: the rest of the
    // grown buffer holds nothing yet.
    PhysicsMemoryStream written(nullptr, 0);
    const uint8_t bytes[5] = {1, 2, 3, 4, 5};
    written.write(bytes, 5);
    uint8_t back[64] = {};
    EXPECT_EQ(5u, written.read(back, 64));
    EXPECT_EQ(1, back[0]);
    EXPECT_EQ(5, back[4]);
    EXPECT_EQ(0u, written.read(back, 64));
}

TEST(PhysicsMemoryStream, CountsBeyondThirtyTwoBitsAreRefusedWithoutWrapping)
{
    PhysicsMemoryStream stream(nullptr, 0);
    const uint8_t bytes[16] = {};
    ASSERT_EQ(16u, stream.write(bytes, 16));
    // Twice this count wraps in 32 bits; the write is refused, the stream unchanged.
    EXPECT_EQ(0u, stream.write(bytes, 0x80000001u));
    EXPECT_EQ(16u, stream.GetWritePosition());
    EXPECT_EQ(4096u, stream.GetSize());
    // A read whose end wraps in 32 bits still stops at the end.
    uint8_t skip[10];
    ASSERT_EQ(10u, stream.read(skip, 10));
    uint8_t rest[16];
    EXPECT_EQ(6u, stream.read(rest, 0xFFFFFFF8u));
}
} // namespace PhysicsMemoryStreamTesting
