// The transfers of every record of the controller constant, one routine per record instantiated once
// per kind. All kinds visit the fields in the stored order; BlobTransfer.h and BlobArray.h say how
// each kind treats links, arrays and the slots of link arrays. The checked read also converts what
// older data stored differently: the state's leaf-info table and first cycle offset, the blend node's
// own thresholds (the renames of old field names are in ControllerConstant.cpp).

#include "Runtime/Animation/Runtime/Controller/ControllerConstant.h"

#include "Runtime/Animation/Runtime/Constants/BlobTransfer.h"
#include "Runtime/Animation/Runtime/Controller/SkeletonMask.h"
#include "Runtime/Animation/Runtime/Values/ValueArray.h"

#include <type_traits>

namespace
{
// How a stored state of version 2 or lower numbered its leaves: the clip ids of a run of leaves and
// the index their run starts at. Only the checked read meets it.
struct LeafInfoConstant
{
    uint32_t m_IDCount = 0;
    OffsetPtr<uint32_t> m_IDArray;
    uint32_t m_IndexOffset = 0;

    static const char* GetTypeName() { return "LeafInfoConstant"; }
    // Read through the blob arrays' count check only.
    [[maybe_unused]] static constexpr uint32_t kMinimumStoredSize = 8;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(transfer, MakeBlobArrayRef(transfer, m_IDArray, m_IDCount), "m_IDArray");
        transfer.Transfer(m_IndexOffset, "m_IndexOffset");
    }
};

// Each leaf's clip id as read becomes its leaf index: the offset of the list element whose ids hold
// it, plus its place there; the last match in list order wins and a leaf that matches nothing keeps
// its id. Older writers stored the list's length over the state's index count; the index array keeps
// its own count here and the scan reads only the list's own elements.
void ConvertStoredLeafInfo(StateConstant& state, SafeBinaryReader& reader)
{
    uint32_t leafCount = 0;
    OffsetPtr<LeafInfoConstant> leaves;
    TransferBlobArray(reader, BlobArrayRef<LeafInfoConstant>{leaves, leafCount, reader.GetTransferAllocator()},
                      "m_LeafInfoArray");
    if (leafCount == 0 || state.m_BlendTreeConstantArray.IsNull())
        return;
    for (uint32_t t = 0; t < state.m_BlendTreeConstantCount; ++t)
    {
        BlendTreeConstant* tree = GetLinkedRecord(state.m_BlendTreeConstantArray, t);
        if (tree == nullptr || tree->m_NodeArray.IsNull())
            continue;
        for (uint32_t n = 0; n < tree->m_NodeCount; ++n)
        {
            BlendTreeNodeConstant* node = GetLinkedRecord(tree->m_NodeArray, n);
            if (node == nullptr)
                continue;
            const uint32_t storedID = node->m_ClipID;
            for (uint32_t l = 0; l < leafCount; ++l)
            {
                const LeafInfoConstant& leaf = leaves[l];
                for (uint32_t m = 0; m < leaf.m_IDCount; ++m)
                {
                    if (leaf.m_IDArray[m] == storedID)
                        node->m_ClipID = leaf.m_IndexOffset + m;
                }
            }
        }
    }
}

template<class TransferFunction>
inline constexpr bool kIsCheckedRead = std::is_same_v<TransferFunction, SafeBinaryReader>;

// An array whose count the record holds in memory beside its link.
template<class TransferFunction, class T>
void TransferCountedArray(TransferFunction& transfer, uint32_t& count, OffsetPtr<T>& link, const char* countName,
                          const char* name)
{
    TransferBlobCount(transfer, count, countName);
    TransferBlobArray(transfer, MakeBlobArrayRef(transfer, link, count), name);
}
}

template<class TransferFunction>
void float2::Transfer(TransferFunction& transfer)
{
    MarkVectorValueField(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
}

template<class TransferFunction>
void HumanPoseMask::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(word0, "word0");
    transfer.Transfer(word1, "word1");
    transfer.Transfer(word2, "word2");
}

template<class TransferFunction>
void SkeletonMaskElement::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_PathHash, "m_PathHash");
    transfer.Transfer(m_Weight, "m_Weight");
}

template<class TransferFunction>
void SkeletonMask::Transfer(TransferFunction& transfer)
{
    TransferCountedArray(transfer, m_DataCount, m_Data, "m_DataCount", "m_Data");
}

template<class TransferFunction>
void ConditionConstant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ConditionMode, "m_ConditionMode");
    transfer.Transfer(m_EventID, "m_EventID");
    transfer.Transfer(m_EventThreshold, "m_EventThreshold");
    transfer.Transfer(m_ExitTime, "m_ExitTime");
}

template<class TransferFunction>
void TransitionConstant::Transfer(TransferFunction& transfer)
{
    TransferCountedArray(transfer, m_ConditionConstantCount, m_ConditionConstantArray, "m_ConditionConstantCount",
                         "m_ConditionConstantArray");
    transfer.Transfer(m_DestinationState, "m_DestinationState");
    transfer.Transfer(m_FullPathID, "m_FullPathID");
    transfer.Transfer(m_ID, "m_ID");
    transfer.Transfer(m_UserID, "m_UserID");
    transfer.Transfer(m_TransitionDuration, "m_TransitionDuration");
    transfer.Transfer(m_TransitionOffset, "m_TransitionOffset");
    transfer.Transfer(m_ExitTime, "m_ExitTime");
    transfer.Transfer(m_HasExitTime, "m_HasExitTime");
    transfer.Transfer(m_HasFixedDuration, "m_HasFixedDuration");
    transfer.Align();
    transfer.Transfer(m_InterruptionSource, "m_InterruptionSource");
    transfer.Transfer(m_OrderedInterruption, "m_OrderedInterruption");
    transfer.Transfer(m_CanTransitionToSelf, "m_CanTransitionToSelf");
    transfer.Align();
}

template<class TransferFunction>
void SelectorTransitionConstant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Destination, "m_Destination");
    TransferCountedArray(transfer, m_ConditionConstantCount, m_ConditionConstantArray, "m_ConditionConstantCount",
                         "m_ConditionConstantArray");
}

template<class TransferFunction>
void SelectorStateConstant::Transfer(TransferFunction& transfer)
{
    TransferCountedArray(transfer, m_TransitionConstantCount, m_TransitionConstantArray, "m_TransitionConstantCount",
                         "m_TransitionConstantArray");
    transfer.Transfer(m_FullPathID, "m_FullPathID");
    transfer.Transfer(m_IsEntry, "m_IsEntry");
    transfer.Align();
}

template<class TransferFunction>
void MotionNeighborList::Transfer(TransferFunction& transfer)
{
    TransferCountedArray(transfer, m_NeighborCount, m_NeighborArray, "m_NeighborCount", "m_NeighborArray");
}

template<class TransferFunction>
void Blend1dDataConstant::Transfer(TransferFunction& transfer)
{
    TransferCountedArray(transfer, m_ChildThresholdCount, m_ChildThresholdArray, "m_ChildThresholdCount",
                         "m_ChildThresholdArray");
}

template<class TransferFunction>
void Blend2dDataConstant::Transfer(TransferFunction& transfer)
{
    TransferCountedArray(transfer, m_ChildPositionCount, m_ChildPositionArray, "m_ChildPositionCount",
                         "m_ChildPositionArray");
    TransferCountedArray(transfer, m_ChildMagnitudeCount, m_ChildMagnitudeArray, "m_ChildMagnitudeCount",
                         "m_ChildMagnitudeArray");
    TransferCountedArray(transfer, m_ChildPairVectorCount, m_ChildPairVectorArray, "m_ChildPairVectorCount",
                         "m_ChildPairVectorArray");
    TransferCountedArray(transfer, m_ChildPairAvgMagInvCount, m_ChildPairAvgMagInvArray, "m_ChildPairAvgMagInvCount",
                         "m_ChildPairAvgMagInvArray");
    TransferCountedArray(transfer, m_ChildNeighborListCount, m_ChildNeighborListArray, "m_ChildNeighborListCount",
                         "m_ChildNeighborListArray");
}

template<class TransferFunction>
void BlendDirectDataConstant::Transfer(TransferFunction& transfer)
{
    TransferCountedArray(transfer, m_ChildBlendEventIDCount, m_ChildBlendEventIDArray, "m_ChildBlendEventIDCount",
                         "m_ChildBlendEventIDArray");
    transfer.Transfer(m_NormalizedBlendValues, "m_NormalizedBlendValues");
    transfer.Align();
}

template<class TransferFunction>
void BlendTreeNodeConstant::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_BlendType, "m_BlendType");
    transfer.Transfer(m_BlendEventID, "m_BlendEventID");
    transfer.Transfer(m_BlendEventYID, "m_BlendEventYID");
    TransferCountedArray(transfer, m_ChildCount, m_ChildIndices, "m_ChildCount", "m_ChildIndices");
    TransferBlobOffsetPtr(transfer, m_Blend1dData, "m_Blend1dData");
    TransferBlobOffsetPtr(transfer, m_Blend2dData, "m_Blend2dData");
    TransferBlobOffsetPtr(transfer, m_BlendDirectData, "m_BlendDirectData");
    transfer.Transfer(m_ClipID, "m_ClipID");
    transfer.Transfer(m_Duration, "m_Duration");
    transfer.Transfer(m_CycleOffset, "m_CycleOffset");
    transfer.Transfer(m_Mirror, "m_Mirror");
    transfer.Align();
    if constexpr (kIsCheckedRead<TransferFunction>)
    {
        // Version 1 kept the thresholds on the node itself.
        if (transfer.IsStoredVersionAtMost(1))
        {
            if (m_Blend1dData.IsNull())
                m_Blend1dData.Set(NewBlobRecord<Blend1dDataConstant>(transfer.GetTransferAllocator()));
            if (Blend1dDataConstant* data = m_Blend1dData.Get())
                TransferBlobArray(transfer,
                                  MakeBlobArrayRef(transfer, data->m_ChildThresholdArray, data->m_ChildThresholdCount),
                                  "m_ChildThresholdArray");
        }
    }
}

template<class TransferFunction>
void BlendTreeConstant::Transfer(TransferFunction& transfer)
{
    TransferCountedArray(transfer, m_NodeCount, m_NodeArray, "m_NodeCount", "m_NodeArray");
}

template<class TransferFunction>
void StateConstant::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    TransferCountedArray(transfer, m_TransitionConstantCount, m_TransitionConstantArray, "m_TransitionConstantCount",
                         "m_TransitionConstantArray");
    TransferCountedArray(transfer, m_BlendTreeConstantIndexCount, m_BlendTreeConstantIndexArray,
                         "m_BlendTreeConstantIndexCount", "m_BlendTreeConstantIndexArray");
    TransferCountedArray(transfer, m_BlendTreeConstantCount, m_BlendTreeConstantArray, "m_BlendTreeConstantCount",
                         "m_BlendTreeConstantArray");
    transfer.Transfer(m_NameID, "m_NameID");
    transfer.Transfer(m_PathID, "m_PathID");
    transfer.Transfer(m_FullPathID, "m_FullPathID");
    transfer.Transfer(m_TagID, "m_TagID");
    transfer.Transfer(m_SpeedParamID, "m_SpeedParamID");
    transfer.Transfer(m_MirrorParamID, "m_MirrorParamID");
    transfer.Transfer(m_CycleOffsetParamID, "m_CycleOffsetParamID");
    transfer.Transfer(m_Speed, "m_Speed");
    transfer.Transfer(m_CycleOffset, "m_CycleOffset");
    if constexpr (kIsCheckedRead<TransferFunction>)
    {
        // Version 1 stored a cycle offset that nothing applied.
        if (transfer.IsStoredVersionAtMost(1))
            m_CycleOffset = 0.0f;
    }
    transfer.Transfer(m_IKOnFeet, "m_IKOnFeet");
    transfer.Transfer(m_WriteDefaultValues, "m_WriteDefaultValues");
    transfer.Transfer(m_Loop, "m_Loop");
    transfer.Transfer(m_Mirror, "m_Mirror");
    transfer.Align();
    if constexpr (kIsCheckedRead<TransferFunction>)
    {
        if (transfer.IsStoredVersionAtMost(2))
            ConvertStoredLeafInfo(*this, transfer);
    }
}

template<class TransferFunction>
void StateMachineConstant::Transfer(TransferFunction& transfer)
{
    TransferCountedArray(transfer, m_StateConstantCount, m_StateConstantArray, "m_StateConstantCount",
                         "m_StateConstantArray");
    TransferCountedArray(transfer, m_AnyStateTransitionConstantCount, m_AnyStateTransitionConstantArray,
                         "m_AnyStateTransitionConstantCount", "m_AnyStateTransitionConstantArray");
    TransferCountedArray(transfer, m_SelectorStateConstantCount, m_SelectorStateConstantArray,
                         "m_SelectorStateConstantCount", "m_SelectorStateConstantArray");
    transfer.Transfer(m_DefaultState, "m_DefaultState");
    transfer.Transfer(m_MotionSetCount, "m_MotionSetCount");
}

template<class TransferFunction>
void LayerConstant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_StateMachineIndex, "m_StateMachineIndex");
    transfer.Transfer(m_StateMachineMotionSetIndex, "m_StateMachineMotionSetIndex");
    transfer.Transfer(m_BodyMask, "m_BodyMask");
    TransferBlobOffsetPtr(transfer, m_SkeletonMask, "m_SkeletonMask");
    transfer.Transfer(m_Binding, "m_Binding");
    // The stored name keeps the cast its first writer spelled out.
    transfer.Transfer(reinterpret_cast<int32_t&>(m_LayerBlendingMode), "(int&)m_LayerBlendingMode");
    transfer.Transfer(m_DefaultWeight, "m_DefaultWeight");
    transfer.Transfer(m_IKPass, "m_IKPass");
    transfer.Transfer(m_SyncedLayerAffectsTiming, "m_SyncedLayerAffectsTiming");
    transfer.Align();
}

template<class TransferFunction>
void ControllerConstant::Transfer(TransferFunction& transfer)
{
    // A constant holds no object references.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapper>)
        return;
    TransferCountedArray(transfer, m_LayerCount, m_LayerArray, "m_LayerCount", "m_LayerArray");
    TransferCountedArray(transfer, m_StateMachineCount, m_StateMachineArray, "m_StateMachineCount",
                         "m_StateMachineArray");
    TransferBlobOffsetPtr(transfer, m_Values, "m_Values");
    TransferBlobOffsetPtr(transfer, m_DefaultValues, "m_DefaultValues");
}

ZANTH_INSTANTIATE_BLOB_TRANSFER(float2);
ZANTH_INSTANTIATE_BLOB_TRANSFER(HumanPoseMask);
ZANTH_INSTANTIATE_BLOB_TRANSFER(SkeletonMaskElement);
ZANTH_INSTANTIATE_BLOB_TRANSFER(SkeletonMask);
ZANTH_INSTANTIATE_BLOB_TRANSFER(ConditionConstant);
ZANTH_INSTANTIATE_BLOB_TRANSFER(TransitionConstant);
ZANTH_INSTANTIATE_BLOB_TRANSFER(SelectorTransitionConstant);
ZANTH_INSTANTIATE_BLOB_TRANSFER(SelectorStateConstant);
ZANTH_INSTANTIATE_BLOB_TRANSFER(MotionNeighborList);
ZANTH_INSTANTIATE_BLOB_TRANSFER(Blend1dDataConstant);
ZANTH_INSTANTIATE_BLOB_TRANSFER(Blend2dDataConstant);
ZANTH_INSTANTIATE_BLOB_TRANSFER(BlendDirectDataConstant);
ZANTH_INSTANTIATE_BLOB_TRANSFER(BlendTreeNodeConstant);
ZANTH_INSTANTIATE_BLOB_TRANSFER(BlendTreeConstant);
ZANTH_INSTANTIATE_BLOB_TRANSFER(StateConstant);
ZANTH_INSTANTIATE_BLOB_TRANSFER(StateMachineConstant);
ZANTH_INSTANTIATE_BLOB_TRANSFER(LayerConstant);
ZANTH_INSTANTIATE_BLOB_TRANSFER(ControllerConstant);
