#include "Runtime/Utilities/CPUInfo.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

namespace
{
// A described processor: the registers each leaf answers and the enabled-state word, with a record
// of what was asked.
struct FakeProcessor
{
    uint32_t leaf0[4];
    uint32_t leaf1[4];
    uint32_t leaf7[4];
    uint64_t xcr0;
    int leaf1Queries;
    int leaf7Queries;
    int xgetbvQueries;
};

FakeProcessor* g_FakeProcessor;

void FakeCPUID(uint32_t leaf, uint32_t subLeaf, uint32_t registers[4])
{
    const uint32_t zero[4] = {};
    const uint32_t* answer = zero;
    if (leaf == 0)
        answer = g_FakeProcessor->leaf0;
    else if (leaf == 1)
    {
        ++g_FakeProcessor->leaf1Queries;
        answer = g_FakeProcessor->leaf1;
    }
    else if (leaf == 7 && subLeaf == 0)
    {
        ++g_FakeProcessor->leaf7Queries;
        answer = g_FakeProcessor->leaf7;
    }
    memcpy(registers, answer, sizeof(uint32_t) * 4);
}

uint64_t FakeXGETBV(uint32_t index)
{
    ++g_FakeProcessor->xgetbvQueries;
    return index == 0 ? g_FakeProcessor->xcr0 : 0;
}

const uint32_t kEcxSSE3 = 1u << 0, kEcxSSSE3 = 1u << 9, kEcxFMA = 1u << 12, kEcxSSE41 = 1u << 19,
               kEcxSSE42 = 1u << 20, kEcxOSXSAVE = 1u << 27, kEcxAVX = 1u << 28, kEcxF16C = 1u << 29;
const uint32_t kEdxSSE2 = 1u << 26;
const uint32_t kEbxAVX2 = 1u << 5, kEbxAVX512F = 1u << 16;
const uint32_t kAllLeaf1Ecx = kEcxSSE3 | kEcxSSSE3 | kEcxFMA | kEcxSSE41 | kEcxSSE42 | kEcxOSXSAVE | kEcxAVX | kEcxF16C;

FakeProcessor MakeFullProcessor()
{
    FakeProcessor processor = {};
    processor.leaf0[0] = 13;
    processor.leaf1[2] = kAllLeaf1Ecx;
    processor.leaf1[3] = kEdxSSE2;
    processor.leaf7[1] = kEbxAVX2 | kEbxAVX512F;
    processor.xcr0 = 0x7;
    return processor;
}

CPUInfo ReadFake(FakeProcessor& processor)
{
    g_FakeProcessor = &processor;
    // Everything starts true, so a flag that the reader leaves alone shows.
    CPUInfo info;
    memset(&info, 1, sizeof(info));
    CPUIDSource source = {FakeCPUID, FakeXGETBV};
    InitializeCPUInfo(info, source);
    g_FakeProcessor = nullptr;
    return info;
}

TEST(CPUInfo, EveryFeatureFollowsItsBitOnAFullProcessor)
{
    FakeProcessor processor = MakeFullProcessor();
    CPUInfo info = ReadFake(processor);
    EXPECT_TRUE(info.hasSSE2);
    EXPECT_TRUE(info.hasSSE3);
    EXPECT_TRUE(info.hasSSSE3);
    EXPECT_TRUE(info.hasSSE41);
    EXPECT_TRUE(info.hasSSE42);
    EXPECT_TRUE(info.hasFMA);
    EXPECT_TRUE(info.hasF16C);
    EXPECT_TRUE(info.hasAVX);
    EXPECT_TRUE(info.hasAVX2);
    EXPECT_TRUE(info.hasAVX512F);
    EXPECT_TRUE(info.initialized);
    // The first byte is not this function's.
    EXPECT_TRUE(info.reserved);
}

TEST(CPUInfo, EachLeafOneBitSetsOnlyItsOwnFlag)
{
    struct BitCase
    {
        uint32_t ecx;
        uint32_t edx;
        bool CPUInfo::*flag;
    };
    const BitCase cases[] = {
        {kEcxSSE3, 0, &CPUInfo::hasSSE3},   {kEcxSSSE3, 0, &CPUInfo::hasSSSE3}, {kEcxFMA, 0, &CPUInfo::hasFMA},
        {kEcxSSE41, 0, &CPUInfo::hasSSE41}, {kEcxSSE42, 0, &CPUInfo::hasSSE42}, {kEcxF16C, 0, &CPUInfo::hasF16C},
        {0, kEdxSSE2, &CPUInfo::hasSSE2},
    };
    bool CPUInfo::*const allFlags[] = {&CPUInfo::hasFMA,   &CPUInfo::hasF16C,  &CPUInfo::hasAVX512F, &CPUInfo::hasAVX2,
                                       &CPUInfo::hasAVX,   &CPUInfo::hasSSE42, &CPUInfo::hasSSE41,   &CPUInfo::hasSSSE3,
                                       &CPUInfo::hasSSE3,  &CPUInfo::hasSSE2};
    for (const BitCase& c : cases)
    {
        FakeProcessor processor = {};
        processor.leaf0[0] = 13;
        processor.leaf1[2] = c.ecx;
        processor.leaf1[3] = c.edx;
        processor.leaf7[1] = kEbxAVX2 | kEbxAVX512F;
        processor.xcr0 = 0x7;
        CPUInfo info = ReadFake(processor);
        for (bool CPUInfo::*flag : allFlags)
            EXPECT_EQ(flag == c.flag, info.*flag) << "ecx " << c.ecx << " edx " << c.edx;
    }
}

TEST(CPUInfo, AvxNeedsTheOperatingSystemToSaveItsState)
{
    // The processor reports AVX, AVX2 and AVX-512, but the system saves only x87 and SSE state.
    FakeProcessor processor = MakeFullProcessor();
    processor.xcr0 = 0x3;
    CPUInfo info = ReadFake(processor);
    EXPECT_FALSE(info.hasAVX);
    EXPECT_FALSE(info.hasAVX2);
    EXPECT_FALSE(info.hasAVX512F);
    EXPECT_TRUE(info.hasFMA);
    EXPECT_TRUE(info.hasF16C);
    EXPECT_EQ(0, processor.leaf7Queries);

    // SSE state without AVX state, and AVX state alone, are not enough either.
    processor = MakeFullProcessor();
    processor.xcr0 = 0x4;
    EXPECT_FALSE(ReadFake(processor).hasAVX);
}

TEST(CPUInfo, XgetbvIsNotExecutedWithoutOsxsave)
{
    FakeProcessor processor = MakeFullProcessor();
    processor.leaf1[2] &= ~kEcxOSXSAVE;
    CPUInfo info = ReadFake(processor);
    EXPECT_EQ(0, processor.xgetbvQueries);
    EXPECT_FALSE(info.hasAVX);
    EXPECT_FALSE(info.hasAVX2);

    processor = MakeFullProcessor();
    processor.leaf1[2] &= ~kEcxAVX;
    info = ReadFake(processor);
    EXPECT_EQ(0, processor.xgetbvQueries);
    EXPECT_FALSE(info.hasAVX);
}

TEST(CPUInfo, Leaf7IsOnlyReadWhenTheProcessorHasIt)
{
    FakeProcessor processor = MakeFullProcessor();
    processor.leaf0[0] = 6;
    CPUInfo info = ReadFake(processor);
    EXPECT_TRUE(info.hasAVX);
    EXPECT_FALSE(info.hasAVX2);
    EXPECT_FALSE(info.hasAVX512F);
    EXPECT_EQ(0, processor.leaf7Queries);

    processor.leaf0[0] = 7;
    info = ReadFake(processor);
    EXPECT_TRUE(info.hasAVX2);
    EXPECT_EQ(1, processor.leaf7Queries);
}

TEST(CPUInfo, NoStandardLeavesMeansNoFeatures)
{
    FakeProcessor processor = MakeFullProcessor();
    processor.leaf0[0] = 0;
    CPUInfo info = ReadFake(processor);
    EXPECT_EQ(0, processor.leaf1Queries);
    EXPECT_FALSE(info.hasSSE2);
    EXPECT_FALSE(info.hasSSE42);
    EXPECT_FALSE(info.hasFMA);
    EXPECT_FALSE(info.hasAVX);
    EXPECT_FALSE(info.hasAVX2);
    EXPECT_FALSE(info.hasAVX512F);
    EXPECT_FALSE(info.hasF16C);
    EXPECT_FALSE(info.hasSSE3);
    EXPECT_FALSE(info.hasSSSE3);
    EXPECT_FALSE(info.hasSSE41);
    EXPECT_TRUE(info.initialized);
    EXPECT_TRUE(info.reserved);
}

TEST(CPUInfo, ProcessRecordIsFilledBeforeMainAndAgreesWithTheCompiler)
{
    ASSERT_TRUE(gCPUInfo.initialized);
    // Every x86-64 processor has SSE2.
    EXPECT_TRUE(gCPUInfo.hasSSE2);
    EXPECT_TRUE(gCPUInfo.hasAVX || !(gCPUInfo.hasAVX2 || gCPUInfo.hasAVX512F)) << "AVX2 and AVX-512 imply AVX";
    EXPECT_TRUE(gCPUInfo.hasSSE41 || !gCPUInfo.hasSSE42) << "SSE4.2 implies SSE4.1";

    // The compiler's own detection, which also tests the operating system's state for AVX.
    __builtin_cpu_init();
    EXPECT_EQ(__builtin_cpu_supports("sse3") != 0, gCPUInfo.hasSSE3);
    EXPECT_EQ(__builtin_cpu_supports("ssse3") != 0, gCPUInfo.hasSSSE3);
    EXPECT_EQ(__builtin_cpu_supports("sse4.1") != 0, gCPUInfo.hasSSE41);
    EXPECT_EQ(__builtin_cpu_supports("sse4.2") != 0, gCPUInfo.hasSSE42);
    EXPECT_EQ(__builtin_cpu_supports("avx") != 0, gCPUInfo.hasAVX);
    EXPECT_EQ(__builtin_cpu_supports("avx2") != 0, gCPUInfo.hasAVX2);
    // The compiler counts FMA only where AVX state is saved; the record follows the bit alone.
    if (gCPUInfo.hasAVX)
    {
        EXPECT_EQ(__builtin_cpu_supports("fma") != 0, gCPUInfo.hasFMA);
    }

    CPUInfo again = {};
    InitializeCPUInfo(again);
    EXPECT_EQ(0, memcmp(&again.hasFMA, &gCPUInfo.hasFMA, sizeof(CPUInfo) - offsetof(CPUInfo, hasFMA)));
}
} // namespace
