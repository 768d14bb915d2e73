#include "Runtime/Animation/Runtime/Controller/ControllerConstant.h"

#include "Runtime/Animation/Runtime/Controller/ControllerValidation.h"
#include "Runtime/Animation/Runtime/Controller/SkeletonMask.h"
#include "Runtime/Animation/Runtime/Controller/Testing/StoredFormController.h"
#include "Runtime/Serialize/BlobArray.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
template<class Record>
dynamic_array<uint8_t> WriteStream(Record& record, bool swapped = false)
{
    dynamic_array<uint8_t> bytes(kMemTest);
    MemoryCacheWriter cache(bytes);
    if (swapped)
    {
        StreamedBinaryWriterSwapped writer(0);
        writer.GetCachedWriter().InitWrite(cache);
        record.Transfer(writer);
        EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    }
    else
    {
        StreamedBinaryWriter writer(0);
        writer.GetCachedWriter().InitWrite(cache);
        record.Transfer(writer);
        EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    }
    return bytes;
}

// True when the read took exactly the stored bytes and met no damage.
template<class Reader, class Record>
bool ReadStream(Record& record, const dynamic_array<uint8_t>& bytes, RuntimeAllocator& allocator)
{
    MemoryCacheReader cache(bytes);
    Reader reader(0, kMemTest);
    reader.SetTransferAllocator(&allocator);
    reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(bytes.size()));
    record.Transfer(reader);
    const bool damaged = reader.GetCachedReader().IsOutOfBounds();
    return reader.GetCachedReader().End() == bytes.size() && !damaged;
}

// The stream as 32-bit words, then the expected words and bytes compared.
struct ByteExpectation
{
    std::vector<uint8_t> bytes;
    void Word(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(value >> (8 * i)));
    }
    void Float(float value)
    {
        uint32_t bits;
        memcpy(&bits, &value, 4);
        Word(bits);
    }
    void Byte(uint8_t value) { bytes.push_back(value); }
};

void ExpectStream(const ByteExpectation& expected, const dynamic_array<uint8_t>& actual, const char* what)
{
    ASSERT_EQ(expected.bytes.size(), actual.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_EQ(expected.bytes[i], actual[i]) << what << " byte " << i;
}

}

class ControllerConstantTransfer : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterStateConstantRenames();
        RegisterControllerConstantRenames();
    }

    RecordingRuntimeAllocator m_BuildAllocator;
    ControllerConstantBuilder m_Build{m_BuildAllocator};
    RecordingRuntimeAllocator m_ReadAllocator;
};

TEST_F(ControllerConstantTransfer, NewRecordsStreamAsTheirDefaults)
{
    {
        TransitionConstant transition;
        ByteExpectation e;
        for (int i = 0; i < 5; ++i)
            e.Word(0);
        e.Float(0.0f);
        e.Float(0.0f);
        e.Word(0x3f666666u);
        for (uint8_t b : {0, 0, 0, 0})
            e.Byte(b);
        e.Word(0);
        for (uint8_t b : {1, 0, 0, 0})
            e.Byte(b);
        ExpectStream(e, WriteStream(transition), "transition");
    }
    {
        ConditionConstant condition;
        ByteExpectation e;
        e.Word(1);
        e.Word(0);
        e.Word(0);
        e.Word(0);
        ExpectStream(e, WriteStream(condition), "condition");
    }
    {
        StateConstant state;
        ByteExpectation e;
        for (int i = 0; i < 3 + 7; ++i)
            e.Word(0);
        e.Float(1.0f);
        e.Float(0.0f);
        for (uint8_t b : {1, 1, 0, 0})
            e.Byte(b);
        ExpectStream(e, WriteStream(state), "state");
    }
    {
        BlendTreeNodeConstant node;
        ByteExpectation e;
        e.Word(0);
        e.Word(0xFFFFFFFFu);
        e.Word(0xFFFFFFFFu);
        // Children, thresholds, the five 2D arrays, the direct ids with their flag and padding.
        for (int i = 0; i < 1 + 1 + 5 + 1; ++i)
            e.Word(0);
        e.Word(0);
        e.Word(0xFFFFFFFFu);
        e.Float(0.0f);
        e.Float(0.0f);
        e.Word(0);
        ExpectStream(e, WriteStream(node), "blend tree node");
        EXPECT_EQ(64u, WriteStream(node).size());
        // Writing left the node's null links null.
        EXPECT_TRUE(node.m_Blend1dData.IsNull() && node.m_Blend2dData.IsNull() && node.m_BlendDirectData.IsNull());
    }
    {
        BlendTreeConstant tree;
        ByteExpectation e;
        e.Word(0);
        ExpectStream(e, WriteStream(tree), "tree");
    }
    {
        // No layers, no state machines, an empty value table and the six empty value arrays.
        ControllerConstant constant;
        ByteExpectation e;
        for (int i = 0; i < 2 + 1 + 6; ++i)
            e.Word(0);
        ExpectStream(e, WriteStream(constant), "controller");
        EXPECT_TRUE(constant.m_Values.IsNull());
    }
    {
        // A layer without a skeleton mask writes an empty one; m_IKPass is set in a new layer.
        LayerConstant layer;
        ByteExpectation e;
        for (int i = 0; i < 2 + 3 + 1 + 1 + 1; ++i)
            e.Word(0);
        e.Float(0.0f);
        for (uint8_t b : {1, 0, 0, 0})
            e.Byte(b);
        ExpectStream(e, WriteStream(layer), "layer");
        StateMachineConstant stateMachine;
        EXPECT_EQ(0u, stateMachine.m_StateConstantCount + stateMachine.m_AnyStateTransitionConstantCount +
                          stateMachine.m_SelectorStateConstantCount);
    }
}

TEST_F(ControllerConstantTransfer, ValueArrayStreamsItsSixArraysWithBoolPadding)
{
    ValueArray empty{};
    const dynamic_array<uint8_t> none = WriteStream(empty);
    ExpectStream(ByteExpectation{std::vector<uint8_t>(24, 0)}, none, "empty");
    ValueArray readEmpty{};
    EXPECT_TRUE(ReadStream<StreamedBinaryReader>(readEmpty, none, m_ReadAllocator));
    EXPECT_TRUE(m_ReadAllocator.Requests().empty());

    // One position (1, 2, 3) and one bool; then two and three bools alone.
    ValueArrayConstant* constant = CreateValueArrayConstantFromTypes(
        std::vector<uint32_t>{kPositionType, kBoolType}.data(), 2, m_BuildAllocator);
    ValueArray* values = AllocValueArray(*constant, m_BuildAllocator);
    values->m_PositionValues[0] = float4{1.0f, 2.0f, 3.0f, 9.0f};
    values->m_BoolValues[0] = 1;
    ByteExpectation e;
    e.Word(1);
    e.Float(1.0f);
    e.Float(2.0f);
    e.Float(3.0f);
    for (int i = 0; i < 4; ++i)
        e.Word(0);
    e.Word(1);
    for (uint8_t b : {1, 0, 0, 0})
        e.Byte(b);
    const dynamic_array<uint8_t> bytes = WriteStream(*values);
    ExpectStream(e, bytes, "position and bool");
    for (bool swapped : {false, true})
    {
        ValueArray read{};
        const dynamic_array<uint8_t> stream = WriteStream(*values, swapped);
        EXPECT_TRUE(swapped ? ReadStream<StreamedBinaryReaderSwapped>(read, stream, m_ReadAllocator)
                            : ReadStream<StreamedBinaryReader>(read, stream, m_ReadAllocator));
        ASSERT_EQ(1u, read.m_PositionCount);
        EXPECT_EQ(1.0f, read.m_PositionValues[0].x);
        EXPECT_EQ(3.0f, read.m_PositionValues[0].z);
        // The unused lane reads 0 whatever the writer held there.
        EXPECT_EQ(0.0f, read.m_PositionValues[0].w);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(read.m_PositionValues.Get()) % 16);
        ASSERT_EQ(1u, read.m_BoolCount);
        EXPECT_EQ(1, read.m_BoolValues[0]);
    }
    for (uint32_t bools : {2u, 3u})
    {
        ValueArrayConstant* boolConstant = CreateUniformValueArrayConstant(kBoolType, bools, m_BuildAllocator);
        ValueArray* boolValues = AllocValueArray(*boolConstant, m_BuildAllocator);
        const dynamic_array<uint8_t> stream = WriteStream(*boolValues);
        EXPECT_EQ(24u + 4u, stream.size()) << bools;
        uint32_t count;
        memcpy(&count, stream.data() + 20, 4);
        EXPECT_EQ(bools, count);
    }
}

TEST_F(ControllerConstantTransfer, TypeTreeFollowsTheStoredShape)
{
    ControllerConstant* constant = StoredFormController::Build(m_Build);
    TypeTree tree(kMemTest);
    GenerateValueTypeTree(*constant, tree, 0);
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("ControllerConstant", root.Type());
    const char* const fields[] = {"m_LayerArray", "m_StateMachineArray", "m_Values", "m_DefaultValues"};
    TypeTreeIterator child = root.FirstChild();
    for (const char* field : fields)
    {
        ASSERT_FALSE(child.IsNull()) << field;
        EXPECT_STREQ(field, child.Name());
        child = child.NextSibling();
    }
    EXPECT_TRUE(child.IsNull());

    TypeTreeIterator layer = root.FindChildByPath("m_LayerArray.Array.data");
    EXPECT_STREQ("OffsetPtr", layer.Type());
    EXPECT_STREQ("LayerConstant", layer.FirstChild().Type());
    TypeTreeIterator layerData = layer.FirstChild();
    EXPECT_STREQ("int", layerData.FindChildByPath("(int&)m_LayerBlendingMode").Type());
    EXPECT_STREQ("HumanPoseMask", layerData.FindChildByPath("m_BodyMask").Type());
    EXPECT_STREQ("unsigned int", layerData.FindChildByPath("m_BodyMask.word2").Type());
    EXPECT_STREQ("SkeletonMaskElement", layerData.FindChildByPath("m_SkeletonMask.data.m_Data.Array.data").Type());
    EXPECT_NE(0u, layerData.FindChildByPath("m_SyncedLayerAffectsTiming").GetNode().m_MetaFlag & kMetaFlagAlignAfter);

    TypeTreeIterator state = root.FindChildByPath("m_StateMachineArray.Array.data.data.m_StateConstantArray.Array.data.data");
    EXPECT_STREQ("StateConstant", state.Type());
    EXPECT_EQ(3, state.GetNode().m_Version);
    EXPECT_STREQ("int", state.FindChildByPath("m_BlendTreeConstantIndexArray.Array.data").Type());
    TypeTreeIterator node = state.FindChildByPath("m_BlendTreeConstantArray.Array.data.data.m_NodeArray.Array.data.data");
    EXPECT_STREQ("BlendTreeNodeConstant", node.Type());
    EXPECT_EQ(2, node.GetNode().m_Version);
    TypeTreeIterator position = node.FindChildByPath("m_Blend2dData.data.m_ChildPositionArray.Array.data");
    EXPECT_STREQ("Vector2f", position.Type());
    EXPECT_NE(0u, position.GetNode().m_MetaFlag & kMetaFlagVectorValue);
    EXPECT_EQ(0u, node.FindChildByPath("m_Blend2dData.data.m_ChildMagnitudeArray.Array.data").GetNode().m_MetaFlag &
                      kMetaFlagVectorValue);
    EXPECT_STREQ("float", node.FindChildByPath("m_Blend1dData.data.m_ChildThresholdArray.Array.data").Type());
    EXPECT_NE(0u, node.FindChildByPath("m_BlendDirectData.data.m_NormalizedBlendValues").GetNode().m_MetaFlag &
                      kMetaFlagAlignAfter);
    EXPECT_NE(0u, node.FindChildByPath("m_Mirror").GetNode().m_MetaFlag & kMetaFlagAlignAfter);
    EXPECT_STREQ("ConditionConstant",
                 state.FindChildByPath("m_TransitionConstantArray.Array.data.data.m_ConditionConstantArray.Array.data.data").Type());
    TypeTreeIterator selector =
        root.FindChildByPath("m_StateMachineArray.Array.data.data.m_SelectorStateConstantArray.Array.data.data");
    EXPECT_STREQ("m_TransitionConstantArray", selector.FirstChild().Name());
    EXPECT_STREQ("m_Destination", selector.FindChildByPath("m_TransitionConstantArray.Array.data.data").FirstChild().Name());
    EXPECT_STREQ("ValueConstant", root.FindChildByPath("m_Values.data.m_ValueArray.Array.data").Type());
    EXPECT_STREQ("float3", root.FindChildByPath("m_DefaultValues.data.m_PositionValues.Array.data").Type());
}

TEST_F(ControllerConstantTransfer, TwelveStateControllerRoundTripsThroughEveryKind)
{
    ControllerConstant* constant = StoredFormController::Build(m_Build);
    ASSERT_EQ(nullptr, ValidateControllerConstant(*constant, StoredFormController::kClipCount));
    const dynamic_array<uint8_t> expected = WriteStream(*constant);

    auto expectSameStream = [&](ControllerConstant& read, const char* what) {
        EXPECT_EQ(nullptr, ValidateControllerConstant(read, StoredFormController::kClipCount)) << what;
        const dynamic_array<uint8_t> again = WriteStream(read);
        ASSERT_EQ(expected.size(), again.size()) << what;
        EXPECT_EQ(0, memcmp(expected.data(), again.data(), expected.size())) << what;
        const StateMachineConstant& base = *GetLinkedRecord(read.m_StateMachineArray, 0);
        ASSERT_EQ(StoredFormController::kStateCount, base.m_StateConstantCount) << what;
        const StateConstant& blended = *GetLinkedRecord(base.m_StateConstantArray, StoredFormController::kBlend2dState);
        const BlendTreeNodeConstant& root = *GetLinkedRecord(GetStateBlendTree(blended, 0)->m_NodeArray, 0);
        ASSERT_FALSE(root.m_Blend2dData.IsNull()) << what;
        EXPECT_EQ(16u, root.m_Blend2dData->m_ChildPairVectorCount) << what;
        EXPECT_EQ(-1.0f, root.m_Blend2dData->m_ChildPositionArray[3].x) << what;
        const LayerConstant& upper = *GetLinkedRecord(read.m_LayerArray, 1);
        EXPECT_EQ(1u, upper.m_LayerBlendingMode) << what;
        EXPECT_EQ(0x12345678u, upper.m_BodyMask.word1) << what;
        ASSERT_EQ(2u, upper.m_SkeletonMask->m_DataCount) << what;
        EXPECT_EQ(0.25f, upper.m_SkeletonMask->m_Data[1].m_Weight) << what;
        EXPECT_EQ(-0.5f, read.m_DefaultValues->m_FloatValues[1]) << what;
    };

    ControllerConstant* plain = NewBlobRecord<ControllerConstant>(&m_ReadAllocator);
    EXPECT_TRUE(ReadStream<StreamedBinaryReader>(*plain, expected, m_ReadAllocator));
    expectSameStream(*plain, "native");

    ControllerConstant* swapped = NewBlobRecord<ControllerConstant>(&m_ReadAllocator);
    const dynamic_array<uint8_t> swappedBytes = WriteStream(*constant, true);
    ASSERT_EQ(expected.size(), swappedBytes.size());
    EXPECT_NE(0, memcmp(expected.data(), swappedBytes.data(), expected.size()));
    EXPECT_TRUE(ReadStream<StreamedBinaryReaderSwapped>(*swapped, swappedBytes, m_ReadAllocator));
    expectSameStream(*swapped, "swapped");

    for (bool swappedFile : {false, true})
    {
        StoredObject stored = StoreLikeAFile(*constant, swappedFile);
        ControllerConstant* checked = NewBlobRecord<ControllerConstant>(&m_ReadAllocator);
        EXPECT_TRUE(SafeReadStoredWithAllocator(*checked, stored, &m_ReadAllocator,
                                                swappedFile ? uint32_t(kTransferFlagSwapEndian) : 0u));
        expectSameStream(*checked, swappedFile ? "checked, swapped file" : "checked");
    }
    // Every read allocates from the reader's allocator only.
    EXPECT_EQ(0u, m_ReadAllocator.ForeignFrees());
}

TEST_F(ControllerConstantTransfer, DamagedCountsAllocateNothing)
{
    ControllerConstant* constant = StoredFormController::Build(m_Build);
    const dynamic_array<uint8_t> good = WriteStream(*constant);
    LogCapture log;
    {
        // A value array cut inside its positions: the count cannot fit and nothing is allocated.
        ValueArrayConstant* positions = CreateUniformValueArrayConstant(kPositionType, 4, m_BuildAllocator);
        ValueArray* values = AllocValueArray(*positions, m_BuildAllocator);
        const dynamic_array<uint8_t> whole = WriteStream(*values);
        dynamic_array<uint8_t> truncated(whole.begin(), whole.begin() + 20, kMemTest);
        RecordingRuntimeAllocator allocator;
        ValueArray read{};
        EXPECT_FALSE(ReadStream<StreamedBinaryReader>(read, truncated, allocator));
        EXPECT_TRUE(allocator.Requests().empty());
        EXPECT_EQ(0u, read.m_PositionCount);
        EXPECT_TRUE(read.m_PositionValues.IsNull());
    }
    for (size_t at : {size_t(0), size_t(4 + 4 + 4 + 12)})
    {
        // The layer count, or the first layer's mask count, made huge.
        dynamic_array<uint8_t> huge(good.begin(), good.end(), kMemTest);
        const uint32_t count = 0x7FFFFFFF;
        memcpy(huge.data() + at, &count, 4);
        RecordingRuntimeAllocator allocator;
        ControllerConstant read;
        EXPECT_FALSE(ReadStream<StreamedBinaryReader>(read, huge, allocator));
        EXPECT_LT(allocator.LargestRequest(), good.size()) << at;
    }
    {
        dynamic_array<uint8_t> truncated(good.begin(), good.begin() + good.size() / 2, kMemTest);
        RecordingRuntimeAllocator allocator;
        ControllerConstant read;
        EXPECT_FALSE(ReadStream<StreamedBinaryReader>(read, truncated, allocator));
        EXPECT_LT(allocator.LargestRequest(), good.size());
    }
}

namespace
{
// Older stored forms, written through their own routines under the current type names.
struct OldLayerNamesController
{
    ControllerConstant* constant;
    static const char* GetTypeName() { return "ControllerConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(transfer, MakeBlobArrayRef(transfer, constant->m_LayerArray, constant->m_LayerCount),
                          "m_HumanLayerArray");
        TransferBlobArray(transfer, MakeBlobArrayRef(transfer, constant->m_StateMachineArray, constant->m_StateMachineCount),
                          "m_StateMachineArray");
        TransferBlobOffsetPtr(transfer, constant->m_Values, "m_Values");
        TransferBlobOffsetPtr(transfer, constant->m_DefaultValues, "m_DefaultValues");
    }
};

// A transition without "m_ExitTime" and "m_OrderedInterruption", a layer without "m_IKPass".
struct OldTransition
{
    uint32_t destination = 4;
    static const char* GetTypeName() { return "TransitionConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        uint32_t none = 0;
        OffsetPtr<OffsetPtr<ConditionConstant>> conditions;
        TransferBlobArray(transfer, MakeBlobArrayRef(transfer, conditions, none), "m_ConditionConstantArray");
        transfer.Transfer(destination, "m_DestinationState");
        float duration = 0.5f;
        transfer.Transfer(duration, "m_TransitionDuration");
    }
};
struct OldLayer
{
    static const char* GetTypeName() { return "LayerConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        uint32_t stateMachine = 1;
        transfer.Transfer(stateMachine, "m_StateMachineIndex");
    }
};

// A version 1 node: its thresholds on itself, no 1D record.
struct OldNode
{
    static const char* GetTypeName() { return "BlendTreeNodeConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        uint32_t type = kBlend1d;
        transfer.Transfer(type, "m_BlendType");
        uint32_t clip = 7;
        transfer.Transfer(clip, "m_ClipID");
        bool mirror = false;
        transfer.Transfer(mirror, "m_Mirror");
        transfer.Align();
        float thresholds[] = {0.0f, 0.5f, 1.0f};
        uint32_t count = 3;
        OffsetPtr<float> link(thresholds);
        TransferBlobArray(transfer, BlobArrayRef<float>{link, count, nullptr}, "m_ChildThresholdArray");
    }
};

// A state of the given version: two index entries, one tree of the given leaf clip ids, a cycle offset
// of 0.5, its path id under the old name "m_ID", and the leaf-info list (versions 2 and lower).
struct OldLeafList
{
    std::vector<uint32_t> ids;
    uint32_t offset;
};
struct StoredLeafInfo
{
    uint32_t idCount = 0;
    OffsetPtr<uint32_t> ids;
    uint32_t offset = 0;
    static const char* GetTypeName() { return "LeafInfoConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(transfer, BlobArrayRef<uint32_t>{ids, idCount, nullptr}, "m_IDArray");
        transfer.Transfer(offset, "m_IndexOffset");
    }
};
struct OldState
{
    int version;
    std::vector<uint32_t> leafClipIDs;
    std::vector<OldLeafList> leafLists;
    RuntimeAllocator* allocator;
    static const char* GetTypeName() { return "StateConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        std::vector<BlendTreeNodeConstant*> nodes;
        for (uint32_t id : leafClipIDs)
            nodes.push_back(CreateBlendTreeLeafNode(id, 1.0f, false, 0.0f, *allocator));
        BlendTreeConstant* tree = CreateBlendTreeConstant(nodes.data(), uint32_t(nodes.size()), *allocator);
        StateConstant* state = CreateStateConstant(nullptr, 0, &tree, 1, StateConstantDescription{}, *allocator);
        // Two index entries, the second none.
        int32_t indices[] = {0, -1};
        uint32_t indexCount = 2;
        OffsetPtr<int32_t> indexLink(indices);
        TransferBlobArray(transfer, MakeBlobArrayRef(transfer, state->m_TransitionConstantArray, state->m_TransitionConstantCount),
                          "m_TransitionConstantArray");
        TransferBlobArray(transfer, BlobArrayRef<int32_t>{indexLink, indexCount, nullptr}, "m_BlendTreeConstantIndexArray");
        TransferBlobArray(transfer, MakeBlobArrayRef(transfer, state->m_BlendTreeConstantArray, state->m_BlendTreeConstantCount),
                          "m_BlendTreeConstantArray");
        uint32_t pathID = 4242;
        transfer.Transfer(pathID, "m_ID");
        float cycleOffset = 0.5f;
        transfer.Transfer(cycleOffset, "m_CycleOffset");
        if (version <= 2)
        {
            std::vector<StoredLeafInfo> lists(leafLists.size());
            for (size_t l = 0; l < leafLists.size(); ++l)
            {
                lists[l].idCount = uint32_t(leafLists[l].ids.size());
                lists[l].ids.Set(leafLists[l].ids.data());
                lists[l].offset = leafLists[l].offset;
            }
            uint32_t listCount = uint32_t(lists.size());
            OffsetPtr<StoredLeafInfo> listLink(lists.empty() ? nullptr : lists.data());
            TransferBlobArray(transfer, BlobArrayRef<StoredLeafInfo>{listLink, listCount, nullptr}, "m_LeafInfoArray");
        }
    }
};
}

TEST_F(ControllerConstantTransfer, OlderStoredFormsReadAsTheCurrentOnes)
{
    // Layers stored as "m_HumanLayerArray".
    {
        ControllerConstant* constant = StoredFormController::Build(m_Build);
        OldLayerNamesController old{constant};
        StoredObject stored = StoreLikeAFile(old);
        ASSERT_FALSE(stored.tree.Root().FindChildByPath("m_HumanLayerArray").IsNull());
        ControllerConstant* read = NewBlobRecord<ControllerConstant>(&m_ReadAllocator);
        EXPECT_TRUE(SafeReadStoredWithAllocator(*read, stored, &m_ReadAllocator));
        ASSERT_EQ(2u, read->m_LayerCount);
        const dynamic_array<uint8_t> expected = WriteStream(*constant);
        const dynamic_array<uint8_t> again = WriteStream(*read);
        ASSERT_EQ(expected.size(), again.size());
        EXPECT_EQ(0, memcmp(expected.data(), again.data(), expected.size()));
    }
    // Missing fields keep the defaults of new records.
    {
        OldTransition old;
        StoredObject stored = StoreLikeAFile(old);
        TransitionConstant* fresh = NewBlobRecord<TransitionConstant>(&m_ReadAllocator);
        EXPECT_TRUE(SafeReadStoredWithAllocator(*fresh, stored, &m_ReadAllocator));
        EXPECT_EQ(0.9f, fresh->m_ExitTime);
        EXPECT_TRUE(fresh->m_OrderedInterruption);
        EXPECT_EQ(4u, fresh->m_DestinationState);
        EXPECT_EQ(0.5f, fresh->m_TransitionDuration);

        OldLayer oldLayer;
        StoredObject storedLayer = StoreLikeAFile(oldLayer);
        LayerConstant* layer = NewBlobRecord<LayerConstant>(&m_ReadAllocator);
        EXPECT_TRUE(SafeReadStoredWithAllocator(*layer, storedLayer, &m_ReadAllocator));
        EXPECT_TRUE(layer->m_IKPass);
        EXPECT_EQ(1u, layer->m_StateMachineIndex);
        EXPECT_TRUE(layer->m_SkeletonMask.IsNull());
    }
    // A version 1 node's thresholds move into its 1D record; its 2D and direct links stay null.
    {
        OldNode old;
        StoredObject stored = StoreLikeAFile(old);
        EXPECT_EQ(1, stored.tree.Root().GetNode().m_Version);
        BlendTreeNodeConstant* node = NewBlobRecord<BlendTreeNodeConstant>(&m_ReadAllocator);
        EXPECT_TRUE(SafeReadStoredWithAllocator(*node, stored, &m_ReadAllocator));
        ASSERT_FALSE(node->m_Blend1dData.IsNull());
        ASSERT_EQ(3u, node->m_Blend1dData->m_ChildThresholdCount);
        EXPECT_EQ(0.5f, node->m_Blend1dData->m_ChildThresholdArray[1]);
        EXPECT_EQ(7u, node->m_ClipID);
        EXPECT_TRUE(node->m_Blend2dData.IsNull());
        EXPECT_TRUE(node->m_BlendDirectData.IsNull());
    }
}

TEST_F(ControllerConstantTransfer, OlderStatesConvertTheirLeavesAndCycleOffset)
{
    struct Case
    {
        int version;
        std::vector<uint32_t> leafClipIDs;
        std::vector<OldLeafList> lists;
        std::vector<uint32_t> expectedClipIDs;
        float expectedCycleOffset;
    };
    const Case cases[] = {
        // A match at place 1 of a list that starts at 10.
        {2, {77}, {{{5, 77}, 10}}, {11}, 0.5f},
        // The last list that holds the id wins.
        {2, {77}, {{{77}, 0}, {{77}, 4}}, {4}, 0.5f},
        // Ids compare as read: a first rewrite to 5 does not match the next list's 5; no match keeps 9.
        {2, {3, 9}, {{{3}, 5}, {{5}, 20}}, {5, 9}, 0.5f},
        // Version 1 also drops its cycle offset.
        {1, {77}, {{{77}, 2}}, {2}, 0.0f},
        // Version 3 stores the leaf index itself: nothing is converted.
        {3, {77}, {}, {77}, 0.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " first id " << c.leafClipIDs[0]);
        OldState old{c.version, c.leafClipIDs, c.lists, &m_BuildAllocator};
        StoredObject stored = StoreLikeAFile(old);
        StateConstant* state = NewBlobRecord<StateConstant>(&m_ReadAllocator);
        EXPECT_TRUE(SafeReadStoredWithAllocator(*state, stored, &m_ReadAllocator));
        EXPECT_EQ(4242u, state->m_PathID);
        EXPECT_EQ(c.expectedCycleOffset, state->m_CycleOffset);
        // The index array keeps its own count, whatever the list's length.
        EXPECT_EQ(2u, state->m_BlendTreeConstantIndexCount);
        const BlendTreeConstant* tree = GetStateBlendTree(*state, 0);
        ASSERT_NE(nullptr, tree);
        ASSERT_EQ(c.expectedClipIDs.size(), tree->m_NodeCount);
        for (uint32_t n = 0; n < tree->m_NodeCount; ++n)
            EXPECT_EQ(c.expectedClipIDs[n], GetLinkedRecord(tree->m_NodeArray, n)->m_ClipID) << n;
    }
}

TEST_F(ControllerConstantTransfer, ValidationRefusesWhatEvaluationCouldNotIndex)
{
    struct Case
    {
        const char* what;
        void (*damage)(ControllerConstant&);
        bool valid;
    };
    const Case cases[] = {
        {"as built", [](ControllerConstant&) {}, true},
        {"destination 30009 with one selector",
         [](ControllerConstant& c) {
             StateConstant& s = *GetLinkedRecord(GetLinkedRecord(c.m_StateMachineArray, 0)->m_StateConstantArray, 0);
             GetLinkedRecord(s.m_TransitionConstantArray, 1)->m_DestinationState = 30009;
         },
         false},
        {"a state with more motion sets than its machine",
         [](ControllerConstant& c) {
             GetLinkedRecord(GetLinkedRecord(c.m_StateMachineArray, 1)->m_StateConstantArray, 0)->m_BlendTreeConstantIndexCount = 2;
         },
         false},
        {"more motion sets than layers", [](ControllerConstant& c) { GetLinkedRecord(c.m_StateMachineArray, 1)->m_MotionSetCount = 3; },
         false},
        {"a layer past the state machines", [](ControllerConstant& c) { GetLinkedRecord(c.m_LayerArray, 1)->m_StateMachineIndex = 2; },
         false},
    };
    for (const Case& c : cases)
    {
        RecordingRuntimeAllocator allocator;
        ControllerConstantBuilder build(allocator);
        ControllerConstant* constant = StoredFormController::Build(build);
        c.damage(*constant);
        EXPECT_EQ(c.valid, ValidateControllerConstant(*constant, StoredFormController::kClipCount) == nullptr) << c.what;
    }
}
