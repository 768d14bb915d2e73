// Remapping the references of script fields beside a hand-written pass over the same fields:
// 10,000 objects of 20 scalars and 4 references through the remap kind's command list against a
// loop that reads each reference at its runtime offset, calls the functor and resolves the answer
// (goal: within 1.5x).

// goal BM_RemapObjects_ScriptFields <= 1.5 x BM_RemapObjects_HandLoop

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Mono/MonoRuntimeLoader.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptClasses/MonoScriptCache.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"
#include "Runtime/Mono/ScriptClasses/TextAsset.h"
#include "Runtime/Mono/ScriptClasses/Testing/ScriptingBenchmarkStartup.h"
#include "Runtime/Mono/ScriptingEngineAssembly.h"
#include "Runtime/Mono/Serialization/TransferScriptFields.h"
#include "Runtime/Mono/Serialization/Testing/ScriptSerializationBenchmarkStartup.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"

#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int kRemapBenchObjectCount = 10000;
constexpr int kRemapBenchReferenceCount = 4;

// The object module with text assets, the runtime with the engine assembly and FieldScripts.dll,
// the class tables (the same start as the other benchmarks of this program ask).
bool RemapBenchStartOnce()
{
    return ScriptSerializationBenchmarks::StartOnce();
}

// Maps the first asset to the second and back; others to themselves.
class SwapFunctor : public RemapFunctor
{
public:
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t) override
    {
        return instanceID == first ? second : instanceID == second ? first : instanceID;
    }
    int32_t first = 0;
    int32_t second = 0;
};

struct RemapBenchObjects
{
    ScriptingClassPtr klass = nullptr;
    ScriptingArrayPtr objects = nullptr;
    MonoScriptCache* cache = nullptr;
    int32_t referenceOffsets[kRemapBenchReferenceCount];
    ScriptingClassPtr referenceClass = nullptr;
    Object* assets[2] = {nullptr, nullptr};
    SwapFunctor functor;

    bool Prepare()
    {
        if (!RemapBenchStartOnce())
            return false;
        klass = GetMonoRuntimeFunctions().mono_class_from_name(ScriptingBenchmarkStartup::ExtraAssemblyImage(), "FieldScripts", "RemapBench");
        if (klass == nullptr)
            return false;
        for (Object*& asset : assets)
        {
            asset = Object::CreateByFactory(&g_TextAssetClassRecord, 0, kMemBaseObject, kCreateAndRegister);
            if (asset == nullptr || GetManagedWrapper(asset) == nullptr)
                return false;
        }
        functor.first = assets[0]->GetInstanceID();
        functor.second = assets[1]->GetInstanceID();
        referenceClass = ScriptingObjectGetClass(GetManagedWrapper(assets[0]));
        const char* names[kRemapBenchReferenceCount] = {"r0", "r1", "r2", "r3"};
        for (int i = 0; i < kRemapBenchReferenceCount; ++i)
        {
            ScriptingFieldPtr field = ScriptingClassGetFieldByName(klass, names[i]);
            if (field == nullptr)
                return false;
            referenceOffsets[i] = static_cast<int32_t>(ScriptingFieldGetOffset(field));
        }
        objects = CreateScriptingArray(klass, 8, kRemapBenchObjectCount);
        for (int i = 0; i < kRemapBenchObjectCount; ++i)
        {
            ScriptingObjectPtr object = ScriptingObjectNew(klass);
            for (int r = 0; r < kRemapBenchReferenceCount; ++r)
                ScriptingStoreReference(reinterpret_cast<char*>(object) + referenceOffsets[r], GetManagedWrapper(assets[r % 2]));
            SetScriptingArrayElementRef(objects, static_cast<uintptr_t>(i), object);
        }
        cache = GetOrCreateScriptCache(klass, false, nullptr, 0);
        if (cache == nullptr)
            return false;
        cache->Retain();
        return true;
    }
    ~RemapBenchObjects()
    {
        if (cache != nullptr)
            cache->Release();
        for (Object* asset : assets)
        {
            if (asset != nullptr)
                DestroyObjectNow(asset);
        }
    }
};

void BM_RemapObjects_ScriptFields(benchmark::State& state)
{
    RemapBenchObjects data;
    if (!data.Prepare())
    {
        state.SkipWithError("no runtime");
        return;
    }
    for (auto _ : state)
    {
        PPtrRemapper remapper(kTransferFlagCopyInMemory, true);
        remapper.SetGenerateIDFunctor(&data.functor);
        for (int i = 0; i < kRemapBenchObjectCount; ++i)
            TransferScriptFieldsRemap(remapper, GetScriptingArrayElementRef(data.objects, static_cast<uintptr_t>(i)), data.klass,
                                      data.cache);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRemapBenchObjectCount);
}
BENCHMARK(BM_RemapObjects_ScriptFields);

void BM_RemapObjects_HandLoop(benchmark::State& state)
{
    RemapBenchObjects data;
    if (!data.Prepare())
    {
        state.SkipWithError("no runtime");
        return;
    }
    for (auto _ : state)
    {
        RemapFunctor& functor = data.functor;
        for (int i = 0; i < kRemapBenchObjectCount; ++i)
        {
            char* object = reinterpret_cast<char*>(GetScriptingArrayElementRef(data.objects, static_cast<uintptr_t>(i)));
            for (int r = 0; r < kRemapBenchReferenceCount; ++r)
            {
                char* address = object + data.referenceOffsets[r];
                ScriptingObjectPtr wrapper;
                memcpy(&wrapper, address, sizeof(wrapper));
                const int32_t id = functor.GenerateInstanceID(GetInstanceIDOfManagedObject(wrapper), 0);
                ScriptingStoreReference(address, ResolvePPtr(id, data.referenceClass, 0, kTransferFlagCopyInMemory));
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRemapBenchObjectCount);
}
BENCHMARK(BM_RemapObjects_HandLoop);
} // namespace
