// libFuzzer target of the animation clip's read kinds: clips come from serialized files, and a
// damaged one must read as a corrupted file, never crash, allocate what its counts claim without the
// bytes behind them, or keep a runtime clip whose curves its samplers would read past. The first
// byte picks the kind (native, opposite byte order, or by name against the class's own tree in
// either order); the rest is the object's stream. Whatever was read is measured, its range and
// events walked, its curves read back and its runtime clip sampled.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Animation/AnimationClasses.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Runtime/Clips/Clip.h"
#include "Runtime/Animation/Runtime/Clips/ClipMuscleConstant.h"
#include "Runtime/Animation/Runtime/Clips/MuscleCurveNames.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Serialize/RuntimeAllocator.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Utilities/Crc32.h"
#include "Tools/Fuzz/ObjectReadFuzzInput.h"

#include <cstdarg>
#include <cstdlib>

namespace
{
TypeTree* g_AnimationClipFuzzTree = nullptr;

bool AnimationClipFuzzDropConsole(int, const char*, va_list)
{
    return false;
}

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

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    (void)argc;
    (void)argv;
    if (getenv("ZANTH_FUZZ_VERBOSE") == nullptr)
        SetConsolePrintfOverride(AnimationClipFuzzDropConsole);
    SetMainThreadID();
    InitializeMainThreadAllocators();
    InstallLog();
    ExecuteRuntimeInitializations();
    RegisterCoreClasses();
    RegisterAnimationClipClasses(*GetTypeRegistry());
    GetTypeRegistry()->InitializeAllTypes();
    BuildCrcTable();
    BuildMuscleCurveNameTable();

    AnimationClip* clip = static_cast<AnimationClip*>(
        Object::CreateByFactory(&g_AnimationClipClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    g_AnimationClipFuzzTree = new TypeTree(kMemTypeTree);
    g_AnimationClipFuzzTree->Reset();
    TypeTreeGenerator generator(*g_AnimationClipFuzzTree, 0);
    clip->SerializeTypeTree(generator);
    DestroyObjectNow(clip);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AnimationClip* clip = static_cast<AnimationClip*>(
        Object::CreateByFactory(&g_AnimationClipClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    if (ReadObjectFromFuzzInput(*clip, *g_AnimationClipFuzzTree, data, size))
        AnimationClipFuzzQuery(*clip);
    DestroyObjectNow(clip);
    return 0;
}
