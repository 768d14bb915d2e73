// The transfers of the controller memory, its state machine memories and the value array, one routine
// per record instantiated once per kind, and the memory's blob image. All kinds visit the fields in
// the stored order; BlobArray.h says how each kind treats links and arrays. Readers allocate every
// array and record anew from the transfer's allocator and never release what a record held.

#include "Runtime/Animation/Runtime/Controller/ControllerMemoryTransfer.h"

#include "Runtime/Animation/Runtime/Constants/BlobTransfer.h"
#include "Runtime/Animation/Runtime/Controller/ControllerMemory.h"
#include "Runtime/Animation/Runtime/Values/ValueArray.h"
#include "Runtime/Serialize/BlobWriter.h"
#include "Runtime/Serialize/RuntimeAllocator.h"

#include <cstring>

namespace
{
// Positions and scales live in four-float slots but are stored as three floats.
template<class TransferFunction>
void TransferVector3Array(TransferFunction& transfer, OffsetPtr<float4>& values, uint32_t& count, const char* name)
{
    OffsetPtr<float3> slots;
    slots.Set(static_cast<float3*>(values.Get()));
    TransferBlobArray(transfer, MakeBlobArrayRef(transfer, slots, count), name);
    if constexpr (TransferFunction::kIsReading)
        values.Set(slots.Get());
}

// Bools live in bytes but are stored as "bool"; the stream is padded to a word after them, which the
// type tree records on the array and on the field.
template<class TransferFunction>
void TransferBoolArray(TransferFunction& transfer, OffsetPtr<uint8_t>& values, uint32_t& count, const char* name)
{
    if constexpr (TransferFunction::kGeneratesTypeTree)
    {
        transfer.BeginField(name, "vector", &values, 0);
        transfer.BeginArray("Array", "Array", &count, 0);
        bool element = false;
        transfer.Transfer(element, "data");
        transfer.EndArray();
        transfer.Align();
        transfer.EndField();
        transfer.Align();
    }
    else
    {
        OffsetPtr<bool> flags;
        flags.Set(reinterpret_cast<bool*>(values.Get()));
        TransferBlobArray(transfer, MakeBlobArrayRef(transfer, flags, count), name);
        if constexpr (TransferFunction::kIsReading)
            values.Set(reinterpret_cast<uint8_t*>(flags.Get()));
        transfer.Align();
    }
}
}

template<class TransferFunction>
void StateMachineMemory::Transfer(TransferFunction& transfer)
{
    TransferBlobCount(transfer, m_MotionSetCount, "m_MotionSetCount");
    TransferBlobArray(transfer, MakeBlobArrayRef(transfer, m_MotionSetAutoWeightArray, m_MotionSetCount),
                      "m_MotionSetAutoWeightArray");
    transfer.Transfer(m_CurrentStateIndex, "m_CurrentStateIndex");
    transfer.Transfer(m_NextStateIndex, "m_NextStateIndex");
    transfer.Transfer(m_ExitStateIndex, "m_ExitStateIndex");
    transfer.Transfer(m_TransitionIndex, "m_TransitionIndex");
    transfer.Transfer(m_TransitionSourceStateIndex, "m_TransitionSourceStateIndex");
    transfer.Transfer(m_TransitionType, "m_TransitionType");
    transfer.Transfer(m_CurrentStatePreviousTime, "m_CurrentStatePreviousTime");
    transfer.Transfer(m_NextStatePreviousTime, "m_NextStatePreviousTime");
    transfer.Transfer(m_CurrentStateDuration, "m_CurrentStateDuration");
    transfer.Transfer(m_NextStateDuration, "m_NextStateDuration");
    transfer.Transfer(m_ExitStateDuration, "m_ExitStateDuration");
    transfer.Transfer(m_CurrentStateSpeedModifier, "m_CurrentStateSpeedModifier");
    transfer.Transfer(m_NextStateSpeedModifier, "m_NextStateSpeedModifier");
    transfer.Transfer(m_ExitStateSpeedModifier, "m_ExitStateSpeedModifier");
    transfer.Transfer(m_TransitionStartTime, "m_TransitionStartTime");
    transfer.Transfer(m_TransitionTime, "m_TransitionTime");
    transfer.Transfer(m_TransitionDuration, "m_TransitionDuration");
    transfer.Transfer(m_TransitionOffset, "m_TransitionOffset");
    transfer.Transfer(m_InInterruptedTransition, "m_InInterruptedTransition");
    transfer.Transfer(m_InTransition, "m_InTransition");
    transfer.Transfer(m_InDynamicTransition, "m_InDynamicTransition");
    transfer.Transfer(m_ActiveGotoState, "m_ActiveGotoState");
    transfer.Transfer(m_FixedTransition, "m_FixedTransition");
    transfer.Transfer(m_CleanAfterTransition, "m_CleanAfterTransition");
    transfer.Transfer(m_ResetPlayableGraph, "m_ResetPlayableGraph");
    transfer.Align();
}

template<class TransferFunction>
void ValueArray::Transfer(TransferFunction& transfer)
{
    TransferBlobCount(transfer, m_PositionCount, "m_PositionCount");
    TransferVector3Array(transfer, m_PositionValues, m_PositionCount, "m_PositionValues");
    TransferBlobCount(transfer, m_QuaternionCount, "m_QuaternionCount");
    TransferBlobArray(transfer, MakeBlobArrayRef(transfer, m_QuaternionValues, m_QuaternionCount), "m_QuaternionValues");
    TransferBlobCount(transfer, m_ScaleCount, "m_ScaleCount");
    TransferVector3Array(transfer, m_ScaleValues, m_ScaleCount, "m_ScaleValues");
    TransferBlobCount(transfer, m_FloatCount, "m_FloatCount");
    TransferBlobArray(transfer, MakeBlobArrayRef(transfer, m_FloatValues, m_FloatCount), "m_FloatValues");
    TransferBlobCount(transfer, m_IntCount, "m_IntCount");
    TransferBlobArray(transfer, MakeBlobArrayRef(transfer, m_IntValues, m_IntCount), "m_IntValues");
    TransferBlobCount(transfer, m_BoolCount, "m_BoolCount");
    TransferBoolArray(transfer, m_BoolValues, m_BoolCount, "m_BoolValues");
}

template<class TransferFunction>
void ControllerEvalMemory::Transfer(TransferFunction& transfer)
{
    TransferBlobCount(transfer, m_StateMachineCount, "m_StateMachineCount");
    TransferBlobArray(transfer, MakeBlobArrayRef(transfer, m_StateMachineMemory, m_StateMachineCount), "m_StateMachineMemory");
    TransferBlobCount(transfer, m_LayerCount, "m_LayerCount");
    TransferBlobArray(transfer, MakeBlobArrayRef(transfer, m_LayerWeights, m_LayerCount), "m_LayerWeights");
    TransferBlobOffsetPtr(transfer, m_Values, "m_Values");
    transfer.Transfer(m_FirstEval, "m_FirstEval");
    transfer.Transfer(m_InPlayback, "m_InPlayback");
}

ZANTH_INSTANTIATE_BLOB_TRANSFER(StateMachineMemory);
ZANTH_INSTANTIATE_BLOB_TRANSFER(ValueArray);
ZANTH_INSTANTIATE_BLOB_TRANSFER(ControllerEvalMemory);

uint32_t ControllerEvalMemoryBlobSize()
{
    return (static_cast<uint32_t>(sizeof(ControllerEvalMemory)) + 3u) & ~3u;
}

void WriteControllerEvalMemoryBlob(const ControllerEvalMemory& memory, dynamic_array<uint8_t>& image, uint32_t flags)
{
    image.clear();
    BlobWriter writer(image, flags);
    writer.Push(ControllerEvalMemoryBlobSize(), &memory, 16);
    // The writer only reads what it is given; the routine is shared with the readers.
    const_cast<ControllerEvalMemory&>(memory).Transfer(writer);
    writer.Pop();
}

ControllerEvalMemory* CreateCompactControllerEvalMemory(const ControllerEvalMemory& memory, RuntimeAllocator& allocator,
                                                        uint32_t& blockSize)
{
    blockSize = 0;
    dynamic_array<uint8_t> image(kMemTempAlloc);
    WriteControllerEvalMemoryBlob(memory, image);
    if (image.size() < ControllerEvalMemoryBlobSize())
        return nullptr;
    void* block = allocator.Allocate(image.size(), 16);
    if (block == nullptr)
        return nullptr;
    memcpy(block, image.data(), image.size());
    blockSize = static_cast<uint32_t>(image.size());
    return static_cast<ControllerEvalMemory*>(block);
}
