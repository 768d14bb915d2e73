// The growable bit set's resizing: new bits take the value asked for, and bits a shrink drops read
// as clear in every form, also those of the word the shrink keeps.
#include "Runtime/Networking/GrowableBitSet.h"

#include <gtest/gtest.h>

TEST(GrowableBitSet, AShrinkClearsTheDroppedBitsOfTheWordItKeeps)
{
    GrowableBitSet bits;
    bits.Resize(40, true);
    EXPECT_EQ(0xFFFFFFFFFFull, bits.FirstBits64());
    bits.Resize(5, false);
    EXPECT_EQ(5u, bits.Size());
    EXPECT_EQ(0x1Full, bits.FirstBits64());
    EXPECT_FALSE(bits.Get(5));
    EXPECT_EQ(-1, bits.FindFirstClear());
    // Growing again, the bits past the old size take the new value, not what the word held.
    bits.Resize(8, false);
    EXPECT_EQ(0x1Full, bits.FirstBits64());
    EXPECT_EQ(5, bits.FindFirstClear());
    bits.PushBack(true);
    EXPECT_EQ(0x11Full, bits.FirstBits64());
    // A shrink to a whole word keeps that word whole.
    bits.Resize(64, true);
    bits.Resize(32, false);
    EXPECT_EQ(0xFFFFFF1Full, bits.FirstBits64());
    bits.Clear();
    EXPECT_EQ(0u, bits.FirstBits64());
    EXPECT_TRUE(bits.Empty());
}
