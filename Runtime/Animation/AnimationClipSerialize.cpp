// The clip's stored form through every transfer kind, with the runtime clip's records and the
// binding constant. All kinds visit the same fields in the same order; what a kind does beyond
// moving values (packing rotation curves, upgrades of old data, creating the runtime clip) is
// decided by the kind at compile time.

#include "Runtime/Animation/AnimationClip.h"

#include "Runtime/Animation/AnimationClipStoredForm.h"
#include "Runtime/Animation/AnimationMessages.h"
#include "Runtime/Animation/Runtime/Clips/Clip.h"
#include "Runtime/Animation/Runtime/Clips/ClipMuscleConstant.h"
#include "Runtime/Animation/Runtime/Constants/BlobTransfer.h"
#include "Runtime/Animation/Runtime/Values/ValueArray.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Serialize/RenamedFields.h"

#include <cstdio>
#include <cstring>
#include <type_traits>

// The runtime clip's records.

template<class TransferFunction>
void ValueDelta::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Start, "m_Start");
    transfer.Transfer(m_Stop, "m_Stop");
}

template<class TransferFunction>
void StreamedClip::Transfer(TransferFunction& transfer)
{
    TransferBlobArray(transfer, MakeBlobArrayRef(transfer, data, dataSize), "data");
    transfer.Transfer(curveCount, "curveCount");
}

template<class TransferFunction>
void DenseClip::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_FrameCount, "m_FrameCount");
    transfer.Transfer(m_CurveCount, "m_CurveCount");
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_BeginTime, "m_BeginTime");
    TransferBlobArray(transfer, MakeBlobArrayRef(transfer, m_SampleArray, m_SampleArraySize), "m_SampleArray");
}

template<class TransferFunction>
void ConstantClip::Transfer(TransferFunction& transfer)
{
    TransferBlobArray(transfer, MakeBlobArrayRef(transfer, data, dataSize), "data");
}

template<class TransferFunction>
void Clip::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_StreamedClip, "m_StreamedClip");
    transfer.Transfer(m_DenseClip, "m_DenseClip");
    transfer.Transfer(m_ConstantClip, "m_ConstantClip");
    TransferBlobOffsetPtr(transfer, m_Binding, "m_Binding");
}

template<class TransferFunction>
void ClipMuscleConstant::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_DeltaPose, "m_DeltaPose");
    transfer.Transfer(m_StartX, "m_StartX");
    transfer.Transfer(m_StopX, "m_StopX");
    transfer.Transfer(m_LeftFootStartX, "m_LeftFootStartX");
    transfer.Transfer(m_RightFootStartX, "m_RightFootStartX");
    {
        // Stored as "float3": the three lanes of the speed.
        float3 speed(m_AverageSpeed.x, m_AverageSpeed.y, m_AverageSpeed.z, 0.0f);
        transfer.Transfer(speed, "m_AverageSpeed");
        m_AverageSpeed = float4{speed.x, speed.y, speed.z, 0.0f};
    }
    TransferBlobOffsetPtr(transfer, m_Clip, "m_Clip");
    transfer.Transfer(m_StartTime, "m_StartTime");
    transfer.Transfer(m_StopTime, "m_StopTime");
    transfer.Transfer(m_OrientationOffsetY, "m_OrientationOffsetY");
    transfer.Transfer(m_Level, "m_Level");
    transfer.Transfer(m_CycleOffset, "m_CycleOffset");
    transfer.Transfer(m_AverageAngularSpeed, "m_AverageAngularSpeed");
    TransferStaticVector(transfer, m_IndexArray, kMuscleCurveCount, "m_IndexArray");
    TransferBlobArray(transfer, MakeBlobArrayRef(transfer, m_ValueArrayDelta, m_ValueArrayDeltaCount), "m_ValueArrayDelta");
    TransferBlobArray(transfer, MakeBlobArrayRef(transfer, m_ValueArrayReferencePose, m_ValueArrayReferencePoseCount),
                      "m_ValueArrayReferencePose");
    transfer.Transfer(m_Mirror, "m_Mirror");
    transfer.Transfer(m_LoopTime, "m_LoopTime");
    transfer.Transfer(m_LoopBlend, "m_LoopBlend");
    // Data of version 1 knew one loop setting only.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
    {
        if (transfer.IsStoredVersionAtMost(1))
            m_LoopTime = m_LoopBlend;
    }
    transfer.Transfer(m_LoopBlendOrientation, "m_LoopBlendOrientation");
    transfer.Transfer(m_LoopBlendPositionY, "m_LoopBlendPositionY");
    transfer.Transfer(m_LoopBlendPositionXZ, "m_LoopBlendPositionXZ");
    transfer.Transfer(m_StartAtOrigin, "m_StartAtOrigin");
    transfer.Transfer(m_KeepOriginalOrientation, "m_KeepOriginalOrientation");
    transfer.Transfer(m_KeepOriginalPositionY, "m_KeepOriginalPositionY");
    transfer.Transfer(m_KeepOriginalPositionXZ, "m_KeepOriginalPositionXZ");
    transfer.Transfer(m_HeightFromFeet, "m_HeightFromFeet");
    transfer.Align();
}

ZANTH_INSTANTIATE_BLOB_TRANSFER(ValueDelta);
ZANTH_INSTANTIATE_BLOB_TRANSFER(StreamedClip);
ZANTH_INSTANTIATE_BLOB_TRANSFER(DenseClip);
ZANTH_INSTANTIATE_BLOB_TRANSFER(ConstantClip);
ZANTH_INSTANTIATE_BLOB_TRANSFER(Clip);
ZANTH_INSTANTIATE_BLOB_TRANSFER(ClipMuscleConstant);

namespace
{
constexpr float kNegativeKeyTimeLimit = -0.00001f;
constexpr int32_t kStoredAnimatorClassID = 95;

// Old attribute names of the root motion curves, renamed in version 5.
const char* const kOldRootMotionAttributes[][2] = {
    {"MotionT.x", "RootT.x"}, {"MotionT.y", "RootT.y"}, {"MotionT.z", "RootT.z"}, {"MotionQ.x", "RootQ.x"},
    {"MotionQ.y", "RootQ.y"}, {"MotionQ.z", "RootQ.z"}, {"MotionQ.w", "RootQ.w"},
};

void RenameOldRootMotionCurves(dynamic_array<FloatCurve>& curves)
{
    for (FloatCurve& curve : curves)
    {
        if (curve.classID != kStoredAnimatorClassID)
            continue;
        for (const auto& pair : kOldRootMotionAttributes)
        {
            if (strcmp(curve.attribute.c_str(), pair[0]) == 0)
            {
                curve.attribute = pair[1];
                break;
            }
        }
    }
}

// Curves a binding takes in the runtime clip: a transform's position, scale and Euler channels 3,
// its rotation 4, every other binding 1.
uint64_t BindingComponentSum(const AnimationClipBindingConstant& constant)
{
    uint64_t sum = 0;
    for (const GenericBinding& binding : constant.genericBindings)
    {
        if (binding.classID == 4 && (binding.attribute == 1 || binding.attribute == 3 || binding.attribute == 4))
            sum += 3;
        else if (binding.classID == 4 && binding.attribute == 2)
            sum += 4;
        else
            sum += 1;
    }
    return sum;
}

// A count no stored array can reach: the checked reader leaves an array it does not find as it was,
// so a temporary holding this marks "not stored".
constexpr int32_t kNotStoredMarker = -0x7ABCDEF1;
}

template<class TransferFunction>
void AnimationClip::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    constexpr bool kChecked = std::is_same_v<TransferFunction, SafeBinaryReader>;
    constexpr bool kReading = TransferFunction::kIsReading;
    constexpr bool kWriting = TransferFunction::kIsWriting;
    constexpr bool kTypeTree = TransferFunction::kGeneratesTypeTree;
    transfer.SetVersion(6);

    transfer.Transfer(m_Legacy, "m_Legacy");
    transfer.Transfer(m_Compressed, "m_Compressed", kMetaFlagDescriptive);
    transfer.Transfer(m_UseHighQualityCurve, "m_UseHighQualityCurve", kMetaFlagDescriptive);
    transfer.Align();

    const bool packedRotationsOmitted = transfer.HasFlag(kTransferFlagNoCompressedRotations);
    if (m_Compressed)
    {
        dynamic_array<RotationCurve> unusedRotations(kMemTempAlloc);
        transfer.Transfer(unusedRotations, "m_RotationCurves", kMetaFlagHidden);
        if (!packedRotationsOmitted)
        {
            dynamic_array<CompressedAnimationCurve> packed(kMemTempAlloc);
            if constexpr (kWriting)
            {
                packed.resize(m_RotationCurves.size());
                bool reported = false;
                for (size_t i = 0; i < m_RotationCurves.size(); ++i)
                {
                    const RotationCurve& source = m_RotationCurves[i];
                    packed[i].Encode(source);
                    if (!reported && source.curve.GetKeyCount() > 0 &&
                        source.curve.GetKey(0).time < kNegativeKeyTimeLimit)
                    {
                        char message[512];
                        snprintf(message, sizeof(message), AnimationMessages::kNegativeTimeKeysFormat, GetName());
                        EmitLogMessage(message, 0, __FILE__, __LINE__, kLogModeLog, GetInstanceID(), 0, 0);
                        reported = true;
                    }
                }
            }
            if constexpr (kChecked)
            {
                packed.resize(1);
                packed[0].m_PreInfinity = kNotStoredMarker;
            }
            transfer.Transfer(packed, "m_CompressedRotationCurves", kMetaFlagHidden);
            if constexpr (kReading)
            {
                const bool stored = !kChecked || packed.size() != 1 || packed[0].m_PreInfinity != kNotStoredMarker;
                if (stored)
                    DecompressRotationCurves(packed);
            }
        }
    }
    else
    {
        transfer.Transfer(m_RotationCurves, "m_RotationCurves", kMetaFlagHidden);
        dynamic_array<CompressedAnimationCurve> unusedPacked(kMemTempAlloc);
        transfer.Transfer(unusedPacked, "m_CompressedRotationCurves", kMetaFlagHidden);
    }

    transfer.Transfer(m_EulerCurves, "m_EulerCurves", kMetaFlagHidden);
    transfer.Transfer(m_PositionCurves, "m_PositionCurves", kMetaFlagHidden);
    transfer.Transfer(m_ScaleCurves, "m_ScaleCurves", kMetaFlagHidden);
    transfer.Transfer(m_FloatCurves, "m_FloatCurves", kMetaFlagHidden);
    transfer.Transfer(m_PPtrCurves, "m_PPtrCurves", kMetaFlagHidden);
    const float rateBefore = m_SampleRate;
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    if constexpr (kReading)
    {
        // Later divided by: a stored rate of 0, below or NaN keeps the rate the clip had.
        if (!(m_SampleRate >= 0.00001f))
        {
            m_SampleRate = rateBefore;
            EmitLogMessage(AnimationMessages::kFramerateNotAllowed, 0, __FILE__, __LINE__, kLogModeLog, GetInstanceID(), 0, 0);
        }
    }
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    transfer.Transfer(m_Bounds, "m_Bounds");

    if constexpr (kChecked)
    {
        if (transfer.IsStoredVersionAtMost(4) && !m_FloatCurves.empty() && !IsHumanMotion())
            RenameOldRootMotionCurves(m_FloatCurves);
        if (transfer.IsStoredVersionAtMost(5))
        {
            int32_t animationType = 1;
            transfer.Transfer(animationType, "m_AnimationType");
            m_Legacy = animationType == 1;
        }
    }

    transfer.SetTransferAllocator(&m_ClipAllocator);
    transfer.Transfer(m_MuscleClipSize, "m_MuscleClipSize");
    if constexpr (kTypeTree)
    {
        ClipMuscleConstant described;
        for (int32_t& index : described.m_IndexArray)
            index = -1;
        ResetHumanPose(described.m_DeltaPose);
        transfer.Transfer(described, "m_MuscleClip");
    }
    else if constexpr (kReading || kWriting)
    {
        if (m_MuscleClip == nullptr)
        {
            // The stored size only guides the first block: a damaged one must not reserve more than
            // the stream could hold.
            size_t reserve = m_MuscleClipSize;
            if constexpr (kReading)
                reserve = std::min<size_t>(reserve, transfer.GetCachedReader().GetBytesRemaining());
            m_ClipAllocator.Reserve(reserve);
            m_MuscleClip = CreateClipMuscleConstant(nullptr, m_ClipAllocator);
        }
        if constexpr (kWriting)
        {
            // A written runtime clip always carries its records, and keeps them.
            if (m_MuscleClip != nullptr && m_MuscleClip->m_Clip.Get() == nullptr)
                m_MuscleClip->m_Clip.Set(NewBlobRecord<Clip>(&m_ClipAllocator));
            Clip* clip = m_MuscleClip != nullptr ? m_MuscleClip->m_Clip.Get() : nullptr;
            if (clip != nullptr && clip->m_Binding.Get() == nullptr)
                clip->m_Binding.Set(NewBlobRecord<ValueArrayConstant>(&m_ClipAllocator));
        }
        if (m_MuscleClip != nullptr)
            transfer.Transfer(*m_MuscleClip, "m_MuscleClip");
        else
        {
            ClipMuscleConstant dropped;
            transfer.Transfer(dropped, "m_MuscleClip");
        }
    }
    transfer.Transfer(m_ClipBindingConstant, "m_ClipBindingConstant");
    transfer.Transfer(m_Events, "m_Events", kMetaFlagHidden);
    transfer.SetTransferAllocator(nullptr);
    if constexpr (kReading)
        DropInconsistentRuntimeClip();
}

void AnimationClip::DropInconsistentRuntimeClip()
{
    if (m_MuscleClip == nullptr)
        return;
    // Only what would make the evaluation or the binding builders read outside the runtime clip's
    // arrays: streams, dense samples and slots past its curves, and bindings that name more curves
    // than it has (the binding builders give every binding the curves after the ones before it).
    bool consistent = ValidateClip(*m_MuscleClip) == nullptr;
    if (consistent)
        consistent = BindingComponentSum(m_ClipBindingConstant) <= GetMuscleClipCurveCount(*m_MuscleClip);
    if (consistent)
        return;
    char message[512];
    snprintf(message, sizeof(message), AnimationMessages::kInconsistentRuntimeClipFormat, GetName());
    EmitLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, GetInstanceID(), 0, 0);
    // The bindings stay as stored: nothing reads them without a runtime clip, and a clip rebuilt
    // from its curves replaces them.
    ReleaseRuntimeClip();
}

void AnimationClip::SerializeWrite(StreamedBinaryWriter& transfer) { Transfer(transfer); }
void AnimationClip::SerializeRead(StreamedBinaryReader& transfer) { Transfer(transfer); }
void AnimationClip::SerializeReadSwapped(StreamedBinaryReaderSwapped& transfer) { Transfer(transfer); }
void AnimationClip::SerializeTypeTree(TypeTreeGenerator& transfer)
{
    transfer.BeginField("Base", "AnimationClip", this, 0);
    Transfer(transfer);
    transfer.EndField();
}
void AnimationClip::SerializeCheckedRead(SafeBinaryReader& transfer) { SafeReadRootFields(transfer, *this, "AnimationClip"); }

void AnimationClip::SerializeRemap(PPtrRemapper& transfer)
{
    // Only the float and object-reference curves, the binding constant and the events hold
    // references; the runtime clip holds none.
    transfer.Transfer(m_FloatCurves, "m_FloatCurves", kMetaFlagHidden);
    transfer.Transfer(m_PPtrCurves, "m_PPtrCurves", kMetaFlagHidden);
    transfer.Transfer(m_ClipBindingConstant, "m_ClipBindingConstant");
    transfer.Transfer(m_Events, "m_Events", kMetaFlagHidden);
}

ZANTH_INSTANTIATE_TRANSFER(AnimationClip);

void RegisterAnimationClipRenamedFields()
{
    RegisterRenamedField("AnimationClip", "m_UseCompression", "m_Compressed");
    RegisterRenamedField("AnimationClip", "m_MuscleClipInfo", "m_AnimationClipSettings");
}
