#include "Runtime/Animation/Runtime/Controller/ControllerMemoryTransfer.h"

#include "Runtime/Animation/Runtime/Controller/ControllerMemory.h"
#include "Runtime/Animation/Runtime/Controller/Testing/ControllerFixtures.h"
#include "Runtime/Serialize/BlobArray.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// A controller of two state machines (2 and 1 motion sets) and three layers, its values three
// positions, a quaternion, two scales, two floats, an int and five bools.
struct TransferFixture
{
    RecordingRuntimeAllocator buildAllocator;
    ControllerConstantBuilder build{buildAllocator};
    ControllerConstant* constant = nullptr;
    RecordingRuntimeAllocator allocator;
    ControllerEvalMemory* memory = nullptr;

    TransferFixture()
    {
        ValueArrayConstant* values = build.Values({{1, kPositionType},
                                                   {2, kPositionType},
                                                   {3, kPositionType},
                                                   {4, kQuaternionType},
                                                   {5, kScaleType},
                                                   {6, kScaleType},
                                                   {7, kFloatType},
                                                   {8, kFloatType},
                                                   {9, kIntType},
                                                   {10, kBoolType},
                                                   {11, kBoolType},
                                                   {12, kTriggerType},
                                                   {13, kBoolType},
                                                   {14, kBoolType}});
        StateConstant* state = build.State({}, {}, StateConstantDescription{});
        StateMachineConstant* first = build.StateMachine({state}, 0, {}, {}, 2);
        StateMachineConstant* second = build.StateMachine({state}, 0, {}, {}, 1);
        constant = build.Controller({build.Layer(0), build.Layer(1), build.Layer(0, 1)}, {first, second}, values,
                                    build.Defaults(*values));
        memory = CreateControllerEvalMemory(*constant, allocator);
        Fill(*memory);
    }
    ~TransferFixture() { DestroyControllerEvalMemory(memory, allocator); }

    // Every field a value of its own.
    static void Fill(ControllerEvalMemory& memory)
    {
        float next = 0.5f;
        for (uint32_t i = 0; i < memory.m_StateMachineCount; ++i)
        {
            StateMachineMemory& machine = *GetStateMachineMemory(memory, i);
            for (uint32_t k = 0; k < machine.m_MotionSetCount; ++k)
                machine.m_MotionSetAutoWeightArray[k] = next++;
            machine.m_CurrentStateIndex = 3 + i;
            machine.m_NextStateIndex = 5 + i;
            machine.m_ExitStateIndex = 7;
            machine.m_TransitionIndex = 2;
            machine.m_TransitionSourceStateIndex = -1;
            machine.m_TransitionType = 6;
            float* times = &machine.m_CurrentStatePreviousTime;
            for (int f = 0; f < 12; ++f)
                times[f] = next++;
            machine.m_InTransition = true;
            machine.m_ActiveGotoState = i == 1;
            machine.m_ResetPlayableGraph = true;
        }
        for (uint32_t l = 0; l < memory.m_LayerCount; ++l)
            memory.m_LayerWeights[l] = next++;
        ValueArray& values = *memory.m_Values;
        for (uint32_t p = 0; p < values.m_PositionCount; ++p)
            values.m_PositionValues[p] = float4{next++, next++, next++, 0.0f};
        values.m_QuaternionValues[0] = float4{0.5f, 0.5f, 0.5f, -0.5f};
        // A read leaves the unused fourth lane of positions and scales 0.
        values.m_ScaleValues[0] = float4{1.0f, 1.0f, 1.0f, 0.0f};
        values.m_ScaleValues[1] = float4{2.0f, 3.0f, 4.0f, 0.0f};
        values.m_FloatValues[1] = -1.25f;
        values.m_IntValues[0] = -7;
        values.m_BoolValues[2] = 1;
        values.m_BoolValues[4] = 1;
        memory.m_FirstEval = 1;
        memory.m_InPlayback = true;
    }
};

dynamic_array<uint8_t> MemoryBlobImage(const ControllerEvalMemory& memory)
{
    dynamic_array<uint8_t> image(kMemTest);
    WriteControllerEvalMemoryBlob(memory, image);
    return image;
}

template<class Writer>
dynamic_array<uint8_t> WriteMemoryStream(ControllerEvalMemory& memory)
{
    dynamic_array<uint8_t> bytes(kMemTest);
    MemoryCacheWriter cache(bytes);
    Writer writer(0);
    writer.GetCachedWriter().InitWrite(cache);
    memory.Transfer(writer);
    EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    return bytes;
}

// True when the read took exactly the stored bytes and met no damage.
template<class Reader>
bool ReadMemoryStream(ControllerEvalMemory& memory, const dynamic_array<uint8_t>& bytes, RuntimeAllocator& allocator)
{
    MemoryCacheReader cache(bytes);
    Reader reader(0, kMemTest);
    reader.SetTransferAllocator(&allocator);
    reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(bytes.size()));
    memory.Transfer(reader);
    const bool damaged = reader.GetCachedReader().IsOutOfBounds();
    return reader.GetCachedReader().End() == bytes.size() && !damaged;
}

void ExpectSameImage(const ControllerEvalMemory& expected, const ControllerEvalMemory& actual, const char* what)
{
    const dynamic_array<uint8_t> a = MemoryBlobImage(expected);
    const dynamic_array<uint8_t> b = MemoryBlobImage(actual);
    ASSERT_EQ(a.size(), b.size()) << what;
    EXPECT_EQ(0, memcmp(a.data(), b.data(), a.size())) << what;
}
}

TEST(ControllerMemoryTransfer, TypeTreeFollowsTheStoredShape)
{
    TransferFixture fixture;
    TypeTree tree(kMemTest);
    GenerateValueTypeTree(*fixture.memory, tree, 0);
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("ControllerEvalMemory", root.Type());
    const char* const fields[] = {"m_StateMachineMemory", "m_LayerWeights", "m_Values", "m_FirstEval", "m_InPlayback"};
    TypeTreeIterator child = root.FirstChild();
    for (const char* field : fields)
    {
        ASSERT_FALSE(child.IsNull()) << field;
        EXPECT_STREQ(field, child.Name());
        child = child.NextSibling();
    }
    EXPECT_TRUE(child.IsNull());
    EXPECT_STREQ("vector", root.FindChildByPath("m_StateMachineMemory").Type());
    EXPECT_STREQ("OffsetPtr", root.FindChildByPath("m_StateMachineMemory.Array.data").Type());
    EXPECT_STREQ("int", root.FindChildByPath("m_StateMachineMemory.Array.size").Type());
    EXPECT_STREQ("float", root.FindChildByPath("m_LayerWeights.Array.data").Type());
    EXPECT_EQ(4, root.FindChildByPath("m_FirstEval").GetNode().m_ByteSize);
    EXPECT_EQ(1, root.FindChildByPath("m_InPlayback").GetNode().m_ByteSize);
    EXPECT_EQ(0u, root.FindChildByPath("m_InPlayback").GetNode().m_MetaFlag & kMetaFlagAlignAfter);

    TypeTreeIterator machine = root.FindChildByPath("m_StateMachineMemory.Array.data.data");
    EXPECT_STREQ("StateMachineMemory", machine.Type());
    const char* const machineFields[] = {
        "m_MotionSetAutoWeightArray", "m_CurrentStateIndex", "m_NextStateIndex", "m_ExitStateIndex",
        "m_TransitionIndex", "m_TransitionSourceStateIndex", "m_TransitionType", "m_CurrentStatePreviousTime",
        "m_NextStatePreviousTime", "m_CurrentStateDuration", "m_NextStateDuration", "m_ExitStateDuration",
        "m_CurrentStateSpeedModifier", "m_NextStateSpeedModifier", "m_ExitStateSpeedModifier", "m_TransitionStartTime",
        "m_TransitionTime", "m_TransitionDuration", "m_TransitionOffset", "m_InInterruptedTransition", "m_InTransition",
        "m_InDynamicTransition", "m_ActiveGotoState", "m_FixedTransition", "m_CleanAfterTransition", "m_ResetPlayableGraph"};
    child = machine.FirstChild();
    for (const char* field : machineFields)
    {
        ASSERT_FALSE(child.IsNull()) << field;
        EXPECT_STREQ(field, child.Name());
        const bool last = child.NextSibling().IsNull();
        EXPECT_EQ(last, (child.GetNode().m_MetaFlag & kMetaFlagAlignAfter) != 0) << field;
        child = child.NextSibling();
    }
    EXPECT_STREQ("int", machine.FindChildByPath("m_TransitionIndex").Type());
    EXPECT_STREQ("unsigned int", machine.FindChildByPath("m_TransitionType").Type());
    EXPECT_STREQ("bool", machine.FindChildByPath("m_FixedTransition").Type());

    TypeTreeIterator values = root.FindChildByPath("m_Values.data");
    EXPECT_STREQ("ValueArray", values.Type());
    EXPECT_STREQ("float3", values.FindChildByPath("m_PositionValues.Array.data").Type());
    EXPECT_NE(0u, values.FindChildByPath("m_PositionValues.Array.data").GetNode().m_MetaFlag & kMetaFlagVectorValue);
    EXPECT_EQ(12, values.FindChildByPath("m_ScaleValues.Array.data").GetNode().m_ByteSize);
    EXPECT_STREQ("float4", values.FindChildByPath("m_QuaternionValues.Array.data").Type());
    EXPECT_STREQ("int", values.FindChildByPath("m_IntValues.Array.data").Type());
    EXPECT_STREQ("bool", values.FindChildByPath("m_BoolValues.Array.data").Type());
    EXPECT_NE(0u, values.FindChildByPath("m_BoolValues").GetNode().m_MetaFlag & kMetaFlagAlignAfter);
    EXPECT_NE(0u, values.FindChildByPath("m_BoolValues.Array").GetNode().m_MetaFlag & kMetaFlagAlignAfter);
    EXPECT_EQ(0u, values.FindChildByPath("m_IntValues").GetNode().m_MetaFlag & kMetaFlagAlignAfter);
}

TEST(ControllerMemoryTransfer, MemoryRoundTripsThroughEveryKind)
{
    TransferFixture fixture;
    {
        const dynamic_array<uint8_t> bytes = WriteMemoryStream<StreamedBinaryWriter>(*fixture.memory);
        RecordingRuntimeAllocator allocator;
        ControllerEvalMemory read;
        EXPECT_TRUE(ReadMemoryStream<StreamedBinaryReader>(read, bytes, allocator));
        ExpectSameImage(*fixture.memory, read, "native");
    }
    {
        const dynamic_array<uint8_t> bytes = WriteMemoryStream<StreamedBinaryWriterSwapped>(*fixture.memory);
        RecordingRuntimeAllocator allocator;
        ControllerEvalMemory read;
        EXPECT_TRUE(ReadMemoryStream<StreamedBinaryReaderSwapped>(read, bytes, allocator));
        ExpectSameImage(*fixture.memory, read, "swapped");
        // Every array and record of the read comes from the transfer's allocator.
        EXPECT_EQ(1u + 2u + 2u + 1u + 1u + 6u, allocator.LiveBlocks());
    }
    for (bool swapped : {false, true})
    {
        const StoredObject stored = StoreLikeAFile(*fixture.memory, swapped);
        RecordingRuntimeAllocator allocator;
        ControllerEvalMemory read;
        EXPECT_TRUE(SafeReadStoredWithAllocator(read, stored, &allocator, swapped ? uint32_t(kTransferFlagSwapEndian) : 0u));
        ExpectSameImage(*fixture.memory, read, swapped ? "checked, swapped" : "checked");
    }
}

TEST(ControllerMemoryTransfer, StreamedLayout)
{
    // No state machines, no layers: two zero counts, the value array's six zero counts, then
    // m_FirstEval and m_InPlayback with nothing after them.
    {
        RecordingRuntimeAllocator allocator;
        ControllerConstant empty;
        ControllerEvalMemory* memory = CreateControllerEvalMemory(empty, allocator);
        memory->m_FirstEval = 0x01020304;
        memory->m_InPlayback = true;
        const dynamic_array<uint8_t> bytes = WriteMemoryStream<StreamedBinaryWriter>(*memory);
        ASSERT_EQ(8u + 24u + 4u + 1u, bytes.size());
        for (size_t i = 0; i < 32; ++i)
            EXPECT_EQ(0, bytes[i]) << i;
        int32_t firstEval;
        memcpy(&firstEval, bytes.data() + 32, 4);
        EXPECT_EQ(0x01020304, firstEval);
        EXPECT_EQ(1, bytes[36]);

        ControllerEvalMemory read;
        EXPECT_TRUE(ReadMemoryStream<StreamedBinaryReader>(read, bytes, allocator));
        EXPECT_TRUE(read.m_StateMachineMemory.IsNull());
        EXPECT_TRUE(read.m_LayerWeights.IsNull());
        EXPECT_EQ(0x01020304, read.m_FirstEval);
        DestroyControllerEvalMemory(memory, allocator);
    }
    // A state machine memory with every flag set: seven bytes of 1 and one of padding. Three
    // positions are nine floats; five bools are followed by three bytes of padding.
    {
        TransferFixture fixture;
        StateMachineMemory& machine = *GetStateMachineMemory(*fixture.memory, 1);
        bool* flags = &machine.m_InInterruptedTransition;
        for (int f = 0; f < 7; ++f)
            flags[f] = true;
        const dynamic_array<uint8_t> bytes = WriteMemoryStream<StreamedBinaryWriter>(*fixture.memory);
        // Count, first machine (count, 2 weights, 18 words, 8 bytes), second machine's count and weight.
        const size_t secondFlags = 4 + (4 + 8 + 72 + 8) + (4 + 4 + 72);
        for (int f = 0; f < 7; ++f)
            EXPECT_EQ(1, bytes[secondFlags + size_t(f)]) << f;
        EXPECT_EQ(0, bytes[secondFlags + 7]);
        const size_t values = secondFlags + 8 + 4 + 3 * 4;
        uint32_t positions;
        memcpy(&positions, bytes.data() + values, 4);
        EXPECT_EQ(3u, positions);
        float thirdZ;
        memcpy(&thirdZ, bytes.data() + values + 4 + 8 * 4, 4);
        EXPECT_EQ(fixture.memory->m_Values->m_PositionValues[2].z, thirdZ);
        // Positions, the quaternion, scales, floats, the int, then the bools.
        const size_t bools = values + (4 + 36) + (4 + 16) + (4 + 24) + (4 + 8) + (4 + 4);
        uint32_t boolCount;
        memcpy(&boolCount, bytes.data() + bools, 4);
        EXPECT_EQ(5u, boolCount);
        EXPECT_EQ(1, bytes[bools + 4 + 2]);
        EXPECT_EQ(bools + 4 + 8 + 4 + 1, bytes.size());
    }
}

TEST(ControllerMemoryTransfer, BadStreamsAllocateNothingForTheirCounts)
{
    TransferFixture fixture;
    const dynamic_array<uint8_t> good = WriteMemoryStream<StreamedBinaryWriter>(*fixture.memory);
    LogCapture log;
    {
        dynamic_array<uint8_t> huge(good.begin(), good.end(), kMemTest);
        const uint32_t count = 0x7FFFFFFF;
        memcpy(huge.data(), &count, 4);
        RecordingRuntimeAllocator allocator;
        ControllerEvalMemory read;
        EXPECT_FALSE(ReadMemoryStream<StreamedBinaryReader>(read, huge, allocator));
        EXPECT_LT(allocator.LargestRequest(), good.size());
    }
    {
        dynamic_array<uint8_t> truncated(good.begin(), good.begin() + good.size() / 2, kMemTest);
        RecordingRuntimeAllocator allocator;
        ControllerEvalMemory read;
        EXPECT_FALSE(ReadMemoryStream<StreamedBinaryReader>(read, truncated, allocator));
        EXPECT_LT(allocator.LargestRequest(), good.size());
    }
    // Two state machines without weights take 2 x (4 + 18 x 4 + 8) bytes: one byte fewer refuses
    // the count before its links are allocated; exactly that many allocates them and fails later.
    struct Case
    {
        size_t machineBytes;
        size_t linkArrays;
    };
    const Case cases[] = {{2 * 84 - 1, 0}, {2 * 84, 1}};
    for (const Case& c : cases)
    {
        dynamic_array<uint8_t> bytes(4 + c.machineBytes, 0, kMemTest);
        const uint32_t count = 2;
        memcpy(bytes.data(), &count, 4);
        RecordingRuntimeAllocator allocator;
        ControllerEvalMemory read;
        EXPECT_FALSE(ReadMemoryStream<StreamedBinaryReader>(read, bytes, allocator)) << c.machineBytes;
        size_t linkArrays = 0;
        for (const std::pair<size_t, size_t>& request : allocator.Requests())
            linkArrays += request.first == 2 * sizeof(OffsetPtr<StateMachineMemory>) ? 1 : 0;
        EXPECT_EQ(c.linkArrays, linkArrays) << c.machineBytes;
    }
}

class ControllerMemorySafeRead : public SafeReadConversionTest
{
};

TEST_F(ControllerMemorySafeRead, MissingFieldsKeepTheirValuesAndOtherTypesConvert)
{
    StoredObject stored;
    TreeBuilder tree(stored.tree, "ControllerEvalMemory");
    tree.AddArray(0, "m_LayerWeights", "vector", "int", 4);
    ByteWriter data;
    data.Put(int32_t(2)).Put(int32_t(3)).Put(int32_t(-4)).Into(stored);

    RecordingRuntimeAllocator allocator;
    ControllerEvalMemory read;
    read.m_FirstEval = 5;
    EXPECT_TRUE(SafeReadStoredWithAllocator(read, stored, &allocator));
    ASSERT_EQ(2u, read.m_LayerCount);
    EXPECT_FLOAT_EQ(3.0f, read.m_LayerWeights[0]);
    EXPECT_FLOAT_EQ(-4.0f, read.m_LayerWeights[1]);
    EXPECT_EQ(5, read.m_FirstEval);
    EXPECT_TRUE(read.m_StateMachineMemory.IsNull());
    EXPECT_TRUE(read.m_Values.IsNull());
}

TEST(ControllerMemoryTransfer, CompactFormResolvesInsideItsBlock)
{
    TransferFixture fixture;
    EXPECT_EQ(sizeof(ControllerEvalMemory), ControllerEvalMemoryBlobSize());
    EXPECT_EQ(0u, ControllerEvalMemoryBlobSize() % 4);
    uint32_t size = 0;
    ControllerEvalMemory* compact = CreateCompactControllerEvalMemory(*fixture.memory, fixture.allocator, size);
    ASSERT_NE(nullptr, compact);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(compact) % 16);
    const uint8_t* begin = reinterpret_cast<const uint8_t*>(compact);
    auto inside = [&](const void* pointer, size_t bytes) {
        const uint8_t* at = static_cast<const uint8_t*>(pointer);
        return at >= begin && at + bytes <= begin + size;
    };
    EXPECT_TRUE(inside(compact->m_LayerWeights.Get(), 3 * sizeof(float)));
    const StateMachineMemory* machine = GetStateMachineMemory(*compact, 0);
    EXPECT_TRUE(inside(machine, sizeof(StateMachineMemory)));
    EXPECT_TRUE(inside(machine->m_MotionSetAutoWeightArray.Get(), 2 * sizeof(float)));
    const ValueArray& values = *compact->m_Values;
    EXPECT_TRUE(inside(&values, sizeof(ValueArray)));
    EXPECT_TRUE(inside(values.m_BoolValues.Get(), 5));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(values.m_PositionValues.Get()) % 16);
    EXPECT_EQ(fixture.memory->m_Values->m_PositionValues[2].y, values.m_PositionValues[2].y);
    ExpectSameImage(*fixture.memory, *compact, "compact");

    // A copy of the block anywhere (16-aligned) is the same memory.
    void* moved = fixture.allocator.Allocate(size, 16);
    memcpy(moved, compact, size);
    ExpectSameImage(*fixture.memory, *static_cast<ControllerEvalMemory*>(moved), "moved");
    fixture.allocator.Deallocate(moved);
    fixture.allocator.Deallocate(compact);

    // Swapped: every 32-bit value reversed.
    dynamic_array<uint8_t> swapped(kMemTest);
    WriteControllerEvalMemoryBlob(*fixture.memory, swapped, kTransferFlagSwapEndian);
    uint32_t count;
    memcpy(&count, swapped.data(), 4);
    EXPECT_EQ(0x02000000u, count);
}
