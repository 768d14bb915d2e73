// libFuzzer target of the animation clip's read kinds: clips come from serialized files, and a
// damaged one must read as a corrupted file, never crash, allocate what its counts claim without the
// bytes behind them, or keep a runtime clip whose curves its samplers would read past. The first
// byte picks the kind (native, opposite byte order, or by name against the class's own tree in
// either order); the rest is the object's stream. Whatever was read is measured, its range and
// events walked, its curves read back and its runtime clip sampled.

#include "Runtime/Animation/AnimationClasses.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Runtime/Clips/Clip.h"
#include "Runtime/Animation/Runtime/Clips/ClipMuscleConstant.h"
#include "Runtime/Animation/Runtime/Clips/MuscleCurveNames.h"
#include "Runtime/Animation/Testing/AnimationClipClasses.h"
#include "Runtime/Serialize/RuntimeAllocator.h"
#include "Runtime/Utilities/Crc32.h"
#include "Tools/Fuzz/ObjectFuzzTarget.h"

namespace
{
TypeTree* g_AnimationClipFuzzTree = nullptr;

// What later readers take on trust once a read kept the runtime clip.
void AnimationClipFuzzQuery(AnimationClip& clip)
{
    (void)clip.AnimationClipGetRange();
    (void)clip.GetClipStatistics();
    (void)clip.GetApparentSpeed();
    (void)clip.IsHumanMotion();
    AnimationCurve curve;
    for (const FloatCurve& record : clip.m_FloatCurves)
        (void)clip.GetCurve(record.path.c_str(), record.classID, 0, record.attribute.c_str(), curve);
    const ClipMuscleConstant* muscle = clip.GetMuscleClipIfValid();
    const Clip* curves = muscle != nullptr ? muscle->m_Clip.Get() : nullptr;
    if (curves == nullptr)
        return;
    LabelRuntimeAllocator allocator(kMemTempAlloc);
    ClipEvalCache* cache = AllocClipEvalCache(*curves, allocator);
    ClipSampleBuffer* buffer = AllocClipSampleBuffer(*curves, allocator);
    if (cache != nullptr && buffer != nullptr)
    {
        for (float time : {muscle->m_StartTime, 0.37f, muscle->m_StopTime, -1.0f, 1.0e6f})
            SampleClipCurves(*curves, time, *cache, *buffer);
    }
    FreeClipSampleBuffer(buffer, allocator);
    FreeClipEvalCache(cache, allocator);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ObjectFuzz::StartUp(RegisterAnimationClipClasses);
    BuildCrcTable();
    BuildMuscleCurveNameTable();
    g_AnimationClipFuzzTree = ObjectFuzz::GenerateTypeTree<AnimationClip>(g_AnimationClipClassRecord);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return ObjectFuzz::ReadAndQuery<AnimationClip>(g_AnimationClipClassRecord, *g_AnimationClipFuzzTree, data, size,
                                                   AnimationClipFuzzQuery);
}
