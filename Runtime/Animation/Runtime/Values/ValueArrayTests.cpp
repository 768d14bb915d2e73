#include "Runtime/Animation/Runtime/Values/ValueArray.h"

#include "Runtime/Animation/Runtime/FixedBlockAllocator.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
// A constant of the given type codes, indexed per kind.
ValueArrayConstant* MakeConstant(RuntimeAllocator& allocator, const std::vector<uint32_t>& types)
{
    return CreateValueArrayConstantFromTypes(types.data(), static_cast<uint32_t>(types.size()), allocator);
}

TEST(ValueArray, EmptyConstantGivesJustTheHeaderAndNoFlags)
{
    RecordingRuntimeAllocator allocator;
    ValueArrayConstant* constant = MakeConstant(allocator, {});
    EXPECT_EQ(0u, constant->m_Count);
    EXPECT_TRUE(constant->m_ValueArray.IsNull());
    const size_t before = allocator.Requests().size();
    ValueArray* values = AllocValueArray(*constant, allocator);
    ASSERT_NE(nullptr, values);
    ASSERT_EQ(before + 1, allocator.Requests().size());
    EXPECT_EQ(sizeof(ValueArray), allocator.Requests().back().first);
    EXPECT_EQ(64u, allocator.Requests().back().second);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(values) % 64);
    for (uint32_t count : {values->m_PositionCount, values->m_QuaternionCount, values->m_ScaleCount, values->m_FloatCount,
                           values->m_IntCount, values->m_BoolCount})
        EXPECT_EQ(0u, count);
    EXPECT_TRUE(values->m_PositionValues.IsNull());
    EXPECT_TRUE(values->m_BoolValues.IsNull());
    ValueArrayBoolMask* mask = AllocValueArrayBoolMask(*constant, allocator);
    EXPECT_EQ(before + 2, allocator.Requests().size());
    EXPECT_TRUE(mask->m_PositionValues.IsNull());
    FreeValueArrayBoolMask(mask, allocator);
    DeallocateIfNotNull(values, allocator);
    DeallocateIfNotNull(nullptr, allocator);
    FreeValueArrayConstant(constant, allocator);
    FreeValueArrayConstant(nullptr, allocator);
    EXPECT_EQ(0u, allocator.LiveBlocks());
}

TEST(ValueArray, OneBlockHoldsEveryKindAtItsAlignmentWithItsInitialValues)
{
    RecordingRuntimeAllocator allocator;
    ValueArrayConstant* constant = MakeConstant(allocator, {kFloatType, kPositionType, kBoolType, kQuaternionType,
                                                            kTriggerType, kIntType, kScaleType, kPositionType, 0, 2, 5,
                                                            kUnsetType, kFloatType});
    const size_t before = allocator.LiveBlocks();
    ValueArray* values = AllocValueArray(*constant, allocator);
    ASSERT_EQ(before + 1, allocator.LiveBlocks());
    EXPECT_EQ(sizeof(ValueArray) + 16 * 4 + 4 * 3 + 2, allocator.Requests().back().first);
    EXPECT_EQ(2u, values->m_PositionCount);
    EXPECT_EQ(1u, values->m_QuaternionCount);
    EXPECT_EQ(1u, values->m_ScaleCount);
    EXPECT_EQ(2u, values->m_FloatCount);
    EXPECT_EQ(1u, values->m_IntCount);
    EXPECT_EQ(2u, values->m_BoolCount);
    // The vectors follow the header without a gap.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(values) + sizeof(ValueArray),
              reinterpret_cast<const uint8_t*>(values->m_PositionValues.Get()));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(values->m_ScaleValues.Get()) % 16);
    EXPECT_EQ(0.0f, values->m_PositionValues[1].w);
    EXPECT_EQ(1.0f, values->m_QuaternionValues[0].w);
    EXPECT_EQ(0.0f, values->m_QuaternionValues[0].x);
    EXPECT_EQ(1.0f, values->m_ScaleValues[0].y);
    EXPECT_EQ(0.0f, values->m_FloatValues[1]);
    EXPECT_EQ(0, values->m_IntValues[0]);
    EXPECT_EQ(0, values->m_BoolValues[1]);
    // Bools and triggers share one running index; codes without storage keep index 0.
    EXPECT_EQ(0u, constant->m_ValueArray[2].m_Index);
    EXPECT_EQ(1u, constant->m_ValueArray[4].m_Index);
    EXPECT_EQ(1u, constant->m_ValueArray[7].m_Index);
    EXPECT_EQ(1u, constant->m_ValueArray[12].m_Index);
    EXPECT_EQ(0u, constant->m_ValueArray[9].m_Index);
    EXPECT_EQ(0u, constant->m_ValueArray[9].m_ID);
}

TEST(ValueArray, BoolsAndTriggersHaveValuesButNoFlags)
{
    RecordingRuntimeAllocator allocator;
    ValueArrayConstant* constant = MakeConstant(allocator, {kBoolType, kTriggerType, kBoolType});
    ValueArray* values = AllocValueArray(*constant, allocator);
    EXPECT_EQ(3u, values->m_BoolCount);
    EXPECT_EQ(0u, values->m_FloatCount);
    const size_t before = allocator.LiveBlocks();
    ValueArrayBoolMask* mask = AllocValueArrayBoolMask(*constant, allocator);
    EXPECT_EQ(before + 1, allocator.LiveBlocks());
    for (uint32_t count : {mask->m_PositionCount, mask->m_QuaternionCount, mask->m_ScaleCount, mask->m_FloatCount,
                           mask->m_IntCount})
        EXPECT_EQ(0u, count);
    FreeValueArrayBoolMask(mask, allocator);
    EXPECT_EQ(before, allocator.LiveBlocks());
}

TEST(ValueArray, MaskWithoutPositionsGivesItsFlagBlockBack)
{
    RecordingRuntimeAllocator allocator;
    ValueArrayConstant* constant = MakeConstant(allocator, {kFloatType, kIntType, kFloatType});
    const size_t before = allocator.LiveBlocks();
    ValueArrayBoolMask* mask = AllocValueArrayBoolMask(*constant, allocator);
    EXPECT_EQ(before + 2, allocator.LiveBlocks());
    EXPECT_TRUE(mask->m_PositionValues.IsNull());
    EXPECT_EQ(mask->m_FloatValues.Get() + 2, mask->m_IntValues.Get());
    FreeValueArrayBoolMask(mask, allocator);
    EXPECT_EQ(before, allocator.LiveBlocks());
}

TEST(ValueArray, MaskOperations)
{
    RecordingRuntimeAllocator allocator;
    ValueArrayConstant* constant = MakeConstant(allocator, {kPositionType, kFloatType, kIntType, kQuaternionType});
    ValueArrayBoolMask* a = AllocValueArrayBoolMask(*constant, allocator);
    ValueArrayBoolMask* b = AllocValueArrayBoolMask(*constant, allocator);
    a->m_FloatValues[0] = 1;
    a->m_IntValues[0] = 1;
    b->m_FloatValues[0] = 1;
    b->m_PositionValues[0] = 1;

    struct Case
    {
        const char* name;
        void (*apply)(ValueArrayBoolMask&, const ValueArrayBoolMask&);
        uint8_t position, quaternion, floats, ints;
    };
    const Case cases[] = {
        {"copy", CopyValueArrayBoolMask, 1, 0, 1, 0},
        {"or", OrValueArrayBoolMask, 1, 0, 1, 1},
        {"and", AndValueArrayBoolMask, 0, 0, 1, 0},
    };
    for (const Case& c : cases)
    {
        ValueArrayBoolMask* dst = AllocValueArrayBoolMask(*constant, allocator);
        CopyValueArrayBoolMask(*dst, *a);
        c.apply(*dst, *b);
        EXPECT_EQ(c.position, dst->m_PositionValues[0]) << c.name;
        EXPECT_EQ(c.quaternion, dst->m_QuaternionValues[0]) << c.name;
        EXPECT_EQ(c.floats, dst->m_FloatValues[0]) << c.name;
        EXPECT_EQ(c.ints, dst->m_IntValues[0]) << c.name;
    }

    InvertValueArrayBoolMask(*a);
    EXPECT_EQ(1, a->m_PositionValues[0]);
    EXPECT_EQ(0, a->m_FloatValues[0]);
    InvertValueArrayBoolMask(*a);
    EXPECT_EQ(0, a->m_PositionValues[0]);
    EXPECT_EQ(1, a->m_IntValues[0]);
    FillValueArrayBoolMask(*a, 1);
    InvertValueArrayBoolMask(*a);
    EXPECT_EQ(0, a->m_QuaternionValues[0]);
    EXPECT_EQ(0, a->m_IntValues[0]);
    FillValueArrayBoolMask(*b, 7);
    ClearValueArrayBoolMask(*b);
    EXPECT_EQ(0, b->m_FloatValues[0]);
}

TEST(ValueArray, CopiesOfValues)
{
    RecordingRuntimeAllocator allocator;
    ValueArrayConstant* wide = MakeConstant(allocator, {kFloatType, kFloatType, kFloatType, kIntType, kBoolType, kPositionType});
    ValueArrayConstant* narrow = MakeConstant(allocator, {kFloatType, kIntType, kIntType, kBoolType, kPositionType});
    ValueArray* src = AllocValueArray(*wide, allocator);
    ValueArray* dst = AllocValueArray(*narrow, allocator);
    for (uint32_t i = 0; i < 3; ++i)
        src->m_FloatValues[i] = 1.0f + float(i);
    src->m_IntValues[0] = 7;
    src->m_BoolValues[0] = 1;
    src->m_PositionValues[0] = float4{1.0f, 2.0f, 3.0f, 4.0f};
    dst->m_IntValues[1] = 99;
    CopyValueArray(*src, *dst);
    EXPECT_EQ(1.0f, dst->m_FloatValues[0]);
    EXPECT_EQ(7, dst->m_IntValues[0]);
    EXPECT_EQ(99, dst->m_IntValues[1]);
    EXPECT_EQ(1, dst->m_BoolValues[0]);
    EXPECT_EQ(4.0f, dst->m_PositionValues[0].w);

    ValueArray* other = AllocValueArray(*wide, allocator);
    ValueArrayBoolMask* mask = AllocValueArrayBoolMask(*wide, allocator);
    mask->m_FloatValues[1] = 1;
    mask->m_PositionValues[0] = 1;
    CopyMaskedValues(*src, *other, *mask);
    EXPECT_EQ(0.0f, other->m_FloatValues[0]);
    EXPECT_EQ(2.0f, other->m_FloatValues[1]);
    EXPECT_EQ(3.0f, other->m_PositionValues[0].z);
    EXPECT_EQ(0, other->m_IntValues[0]);
    EXPECT_EQ(0, other->m_BoolValues[0]);
    CopyUnmaskedValues(*src, *other, *mask);
    EXPECT_EQ(1.0f, other->m_FloatValues[0]);
    EXPECT_EQ(7, other->m_IntValues[0]);
    // Bools are never copied by a mask.
    EXPECT_EQ(0, other->m_BoolValues[0]);
}

// The one-walk completion against its two steps taken apart, on the same start: every flag and
// every value of every kind must come out alike, over a mask of the values' shape and one with
// more entries than the values (whose last flags are inverted and copy nothing), for flags that
// mix written (1), unwritten (0) and another nonzero value, for all written (nothing to copy), and
// for all written but the last of a kind of more than eight.
TEST(ValueArray, InvertingAndCopyingInOneWalkGivesTheTwoStepsResult)
{
    RecordingRuntimeAllocator allocator;
    std::vector<uint32_t> types = {kPositionType, kFloatType, kPositionType, kQuaternionType, kIntType,
                                   kFloatType, kScaleType, kFloatType, kIntType};
    types.insert(types.end(), 6, kFloatType);
    ValueArrayConstant* shape = MakeConstant(allocator, types);
    std::vector<uint32_t> wideTypes = types;
    wideTypes.insert(wideTypes.end(), {kFloatType, kPositionType, kIntType});
    ValueArrayConstant* wide = MakeConstant(allocator, wideTypes);
    ValueArray* defaults = AllocValueArray(*shape, allocator);
    for (uint32_t i = 0; i < defaults->m_PositionCount; ++i)
        defaults->m_PositionValues[i] = float4{10.0f + float(i), 1.0f, 2.0f, 3.0f};
    defaults->m_QuaternionValues[0] = float4{0.5f, 0.5f, 0.5f, 0.5f};
    defaults->m_ScaleValues[0] = float4{4.0f, 4.0f, 4.0f, 4.0f};
    for (uint32_t i = 0; i < defaults->m_FloatCount; ++i)
        defaults->m_FloatValues[i] = 20.0f + float(i);
    for (uint32_t i = 0; i < defaults->m_IntCount; ++i)
        defaults->m_IntValues[i] = 30 + int32_t(i);
    ASSERT_EQ(9u, defaults->m_FloatCount);
    // Two positions, a quaternion and a scale, nine floats and two ints, in one block.
    const size_t valueBytes = sizeof(float4) * 4 + sizeof(float) * 9 + sizeof(int32_t) * 2;

    const std::vector<uint8_t> mixed = {1, 0, 2, 0, 1, 1, 0};
    const std::vector<uint8_t> allWritten = {1};
    // The shape's fifteen flags, its nine floats fifth to thirteenth: all but the last float written.
    const std::vector<uint8_t> lastFloatUnwritten = [] {
        std::vector<uint8_t> flags(15, 1);
        flags[12] = 0;
        return flags;
    }();
    for (const std::vector<uint8_t>* pattern : {&mixed, &allWritten, &lastFloatUnwritten})
        for (ValueArrayConstant* maskShape : {shape, wide})
        {
            ValueArrayBoolMask* oneWalk = AllocValueArrayBoolMask(*maskShape, allocator);
            ValueArrayBoolMask* twoSteps = AllocValueArrayBoolMask(*maskShape, allocator);
            size_t next = 0;
            for (ValueArrayBoolMask* mask : {oneWalk, twoSteps})
            {
                next = 0;
                for (auto [count, flags] : {std::pair{mask->m_PositionCount, mask->m_PositionValues.Get()},
                                            std::pair{mask->m_QuaternionCount, mask->m_QuaternionValues.Get()},
                                            std::pair{mask->m_ScaleCount, mask->m_ScaleValues.Get()},
                                            std::pair{mask->m_FloatCount, mask->m_FloatValues.Get()},
                                            std::pair{mask->m_IntCount, mask->m_IntValues.Get()}})
                    for (uint32_t i = 0; i < count; ++i, ++next)
                        flags[i] = (*pattern)[next % pattern->size()];
            }
            ValueArray* oneWalkValues = AllocValueArray(*shape, allocator);
            ValueArray* twoStepValues = AllocValueArray(*shape, allocator);
            InvertMaskAndCopyMaskedValues(*defaults, *oneWalkValues, *oneWalk);
            InvertValueArrayBoolMask(*twoSteps);
            CopyMaskedValues(*defaults, *twoStepValues, *twoSteps);

            const size_t flagCount = size_t(oneWalk->m_PositionCount) + oneWalk->m_QuaternionCount +
                                     oneWalk->m_ScaleCount + oneWalk->m_FloatCount + oneWalk->m_IntCount;
            ASSERT_EQ(next, flagCount);
            const std::string where = "pattern of " + std::to_string(pattern->size()) + ", mask entries " + std::to_string(flagCount);
            EXPECT_EQ(0, memcmp(oneWalk->m_PositionValues.Get(), twoSteps->m_PositionValues.Get(), flagCount)) << where;
            EXPECT_EQ(0, memcmp(oneWalkValues->m_PositionValues.Get(), twoStepValues->m_PositionValues.Get(), valueBytes))
                << where;
        }

    // Both sides of the flag, read directly: an entry written stays as it was, one unwritten
    // takes its default; a written kind of more than eight entries with one unwritten copies it.
    ValueArrayBoolMask* mask = AllocValueArrayBoolMask(*shape, allocator);
    ValueArray* values = AllocValueArray(*shape, allocator);
    FillValueArrayBoolMask(*mask, 1);
    mask->m_PositionValues[1] = 0;
    mask->m_FloatValues[8] = 0;
    InvertMaskAndCopyMaskedValues(*defaults, *values, *mask);
    EXPECT_EQ(0.0f, values->m_PositionValues[0].x);
    EXPECT_EQ(11.0f, values->m_PositionValues[1].x);
    EXPECT_EQ(0.0f, values->m_FloatValues[7]);
    EXPECT_EQ(28.0f, values->m_FloatValues[8]);
    EXPECT_EQ(0, mask->m_FloatValues[7]);
    EXPECT_EQ(1, mask->m_FloatValues[8]);
    EXPECT_EQ(0, values->m_IntValues[1]);
}

TEST(ValueArray, IndexMapCopiesMatchingTypesWithStorageOnly)
{
    RecordingRuntimeAllocator allocator;
    // A: float, int, quaternion, trigger, code 5; B: quaternion, float, float, trigger, code 5.
    ValueArrayConstant* a = MakeConstant(allocator, {kFloatType, kIntType, kQuaternionType, kTriggerType, 5});
    ValueArrayConstant* b = MakeConstant(allocator, {kQuaternionType, kFloatType, kFloatType, kTriggerType, 5});
    ValueArray* valuesA = AllocValueArray(*a, allocator);
    ValueArray* valuesB = AllocValueArray(*b, allocator);
    valuesA->m_FloatValues[0] = 2.5f;
    valuesA->m_IntValues[0] = 11;
    valuesA->m_QuaternionValues[0] = float4{0.0f, 1.0f, 0.0f, 0.0f};
    valuesA->m_BoolValues[0] = 1;
    // B[1] ← A[0] (float), B[2] ← A[1] (int: skipped), B[0] ← A[2], B[3] ← A[3], B[4] ← A[4] (no storage).
    const int32_t map[5] = {2, 0, 1, 3, 4};
    CopyValuesByIndexMap(*a, *valuesA, *b, *valuesB, map);
    EXPECT_EQ(1.0f, valuesB->m_QuaternionValues[0].y);
    EXPECT_EQ(2.5f, valuesB->m_FloatValues[0]);
    EXPECT_EQ(0.0f, valuesB->m_FloatValues[1]);
    EXPECT_EQ(1, valuesB->m_BoolValues[0]);

    valuesB->m_FloatValues[0] = -8.0f;
    valuesB->m_BoolValues[0] = 0;
    const int32_t partial[5] = {-1, 0, -1, 3, -1};
    CopyValuesBackByIndexMap(*b, *valuesB, *a, *valuesA, partial);
    EXPECT_EQ(-8.0f, valuesA->m_FloatValues[0]);
    EXPECT_EQ(0, valuesA->m_BoolValues[0]);
    EXPECT_EQ(11, valuesA->m_IntValues[0]);
}

TEST(ValueArray, ConstantsAreBuiltClonedAndSearched)
{
    RecordingRuntimeAllocator allocator;
    ValueArrayConstant* uniform = CreateUniformValueArrayConstant(kScaleType, 3, allocator);
    ASSERT_EQ(3u, uniform->m_Count);
    EXPECT_EQ(kScaleType, uniform->m_ValueArray[2].m_Type);
    EXPECT_EQ(2u, uniform->m_ValueArray[2].m_Index);
    uniform->m_ValueArray[0].m_ID = 40;
    uniform->m_ValueArray[1].m_ID = 41;
    uniform->m_ValueArray[2].m_ID = 41;
    EXPECT_EQ(1, FindValueConstantIndex(uniform, 41));
    EXPECT_EQ(-1, FindValueConstantIndex(uniform, 42));
    EXPECT_EQ(-1, FindValueConstantIndex(nullptr, 41));

    ValueArrayConstant* clone = CloneValueArrayConstant(*uniform, allocator);
    EXPECT_NE(uniform->m_ValueArray.Get(), clone->m_ValueArray.Get());
    EXPECT_EQ(41u, clone->m_ValueArray[2].m_ID);

    ValueArrayConstant header;
    EXPECT_TRUE(InitUniformValueArrayConstant(header, kFloatType, 0, allocator));
    EXPECT_TRUE(header.m_ValueArray.IsNull());
    EXPECT_EQ(-1, FindValueConstantIndex(&header, 0));
    const ValueConstant fresh;
    EXPECT_EQ(kUnsetType, fresh.m_Type);

    FreeValueArrayConstant(clone, allocator);
    FreeValueArrayConstant(uniform, allocator);
    EXPECT_EQ(0u, allocator.LiveBlocks());
}

TEST(ValueArray, ConstantRoundTripsThroughTheStoredForms)
{
    RecordingRuntimeAllocator allocator;
    ValueArrayConstant* constant = MakeConstant(allocator, {kFloatType, kQuaternionType, kTriggerType});
    constant->m_ValueArray[1].m_ID = 0xCAFEu;
    StoredObject stored = StoreLikeAFile(*constant);
    ValueArrayConstant checked;
    EXPECT_TRUE(SafeReadStoredWithAllocator(checked, stored, &allocator));
    ValueArrayConstant streamed;
    StreamedReadStored(streamed, stored, &allocator);
    for (const ValueArrayConstant* read : {&checked, &streamed})
    {
        ASSERT_EQ(3u, read->m_Count);
        for (uint32_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(constant->m_ValueArray[i].m_ID, read->m_ValueArray[i].m_ID);
            EXPECT_EQ(constant->m_ValueArray[i].m_Type, read->m_ValueArray[i].m_Type);
            EXPECT_EQ(constant->m_ValueArray[i].m_Index, read->m_ValueArray[i].m_Index);
        }
    }
}

TEST(FixedBlockAllocator, CarvesAtAlignmentsAndRefusesPastTheEnd)
{
    alignas(64) uint8_t block[64];
    FixedBlockAllocator carver(block, sizeof(block));
    EXPECT_EQ(block, carver.Allocate(3, 1));
    EXPECT_EQ(block + 16, carver.Allocate(16, 16));
    EXPECT_EQ(block + 32, carver.Allocate(4, 4));
    EXPECT_EQ(nullptr, carver.Allocate(32, 4));
    EXPECT_EQ(36u, carver.GetUsedSize());
    EXPECT_EQ(block + 36, carver.Allocate(28, 4));
    EXPECT_EQ(nullptr, carver.Allocate(1, 1));
    carver.Deallocate(block);
    EXPECT_EQ(64u, carver.GetUsedSize());
}
}
