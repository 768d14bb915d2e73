// Script field transfers beside hand-written transfers of the same bytes: reading and writing
// 10,000 objects of 20 scalar fields through their command lists against a loop that moves each
// field's 4 bytes at its runtime offset (goal: within 2x), and reading a float[100000] field against
// memcpy of its bytes (goal: at least half the bandwidth); and the checked read by name of the same
// bytes against the class's own stored tree beside the plain read (goals: the 10,000 objects within
// 4x, the float[100000] field within 1.5x). The plain read of the objects runs both over one stream
// and object by object, each with its own reader, as a file's objects are read.

// goal BM_ReadScalarObjects_ScriptFields <= 2 x BM_ReadScalarObjects_HandReader
// goal BM_WriteScalarObjects_ScriptFields <= 2 x BM_WriteScalarObjects_HandWriter
// goal BM_ReadFloatArray_ScriptFields <= 2 x BM_ReadFloatArray_Memcpy
// goal BM_CheckedReadScalarObjects_ScriptFields <= 4 x BM_ReadScalarObjects_ScriptFieldsObjectByObject
// goal BM_CheckedReadFloatArray_ScriptFields <= 1.5 x BM_ReadFloatArray_ScriptFields

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Mono/MonoRuntimeLoader.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptClasses/MonoScriptCache.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"
#include "Runtime/Mono/ScriptClasses/TextAsset.h"
#include "Runtime/Mono/ScriptClasses/Testing/ScriptingBenchmarkStartup.h"
#include "Runtime/Mono/ScriptingEngineAssembly.h"
#include "Runtime/Mono/Serialization/TransferScriptFields.h"
#include "Runtime/Mono/Serialization/Testing/ScriptSerializationBenchmarkStartup.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"

#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int kObjectCount = 10000;
constexpr int kFieldCount = 20;
constexpr int kFloatCount = 100000;

// The object module with text assets, the runtime with the engine assembly and FieldScripts.dll,
// the class tables: the same start as the remap benchmarks of this program ask, since the first
// caller starts it for both.
bool StartOnce()
{
    return ScriptSerializationBenchmarks::StartOnce();
}

ScriptingClassPtr ScriptClass(const char* name)
{
    return StartOnce() ? GetMonoRuntimeFunctions().mono_class_from_name(ScriptingBenchmarkStartup::ExtraAssemblyImage(), "FieldScripts", name) : nullptr;
}

// The objects live in a managed array the benchmark's stack holds.
struct ScalarObjects
{
    ScriptingClassPtr klass = nullptr;
    ScriptingArrayPtr objects = nullptr;
    MonoScriptCache* cache = nullptr;
    int32_t offsets[kFieldCount];
    dynamic_array<uint8_t> stream{kMemTempAlloc};

    bool Prepare()
    {
        klass = ScriptClass("Scalars");
        if (klass == nullptr)
            return false;
        objects = CreateScriptingArray(klass, 8, kObjectCount);
        for (int i = 0; i < kObjectCount; ++i)
            SetScriptingArrayElementRef(objects, static_cast<uintptr_t>(i), ScriptingObjectNew(klass));
        std::vector<ScriptingFieldPtr> fields;
        ScriptingClassGetFields(klass, fields);
        if (fields.size() != kFieldCount)
            return false;
        for (int i = 0; i < kFieldCount; ++i)
            offsets[i] = static_cast<int32_t>(ScriptingFieldGetOffset(fields[static_cast<size_t>(i)]));
        cache = GetOrCreateScriptCache(klass, false, nullptr, 0);
        if (cache == nullptr)
            return false;
        cache->Retain();
        stream.resize_uninitialized(static_cast<size_t>(kObjectCount) * kFieldCount * 4);
        for (size_t i = 0; i < stream.size(); ++i)
            stream[i] = static_cast<uint8_t>(i * 7);
        return true;
    }
    ~ScalarObjects()
    {
        if (cache != nullptr)
            cache->Release();
    }
};

void BM_ReadScalarObjects_ScriptFields(benchmark::State& state)
{
    ScalarObjects data;
    if (!data.Prepare())
    {
        state.SkipWithError("no runtime");
        return;
    }
    MemoryCacheReader memory(data.stream);
    for (auto _ : state)
    {
        StreamedBinaryReader reader(0, kMemTempAlloc);
        reader.GetCachedReader().InitRead(memory, 0, static_cast<uint32_t>(data.stream.size()));
        for (int i = 0; i < kObjectCount; ++i)
            TransferScriptFieldsRead(reader, GetScriptingArrayElementRef(data.objects, static_cast<uintptr_t>(i)), data.klass, data.cache);
        benchmark::DoNotOptimize(reader.GetCachedReader().End());
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(BM_ReadScalarObjects_ScriptFields);

// The same read with a reader bound to each object's bytes in turn, as the serialized-file reader
// reads each object of a file in the plain way: the anchor of the checked read of these objects,
// which binds its reader the same way.
void BM_ReadScalarObjects_ScriptFieldsObjectByObject(benchmark::State& state)
{
    ScalarObjects data;
    if (!data.Prepare())
    {
        state.SkipWithError("no runtime");
        return;
    }
    MemoryCacheReader memory(data.stream);
    constexpr uint32_t kObjectBytes = kFieldCount * 4;
    for (auto _ : state)
    {
        for (int i = 0; i < kObjectCount; ++i)
        {
            StreamedBinaryReader reader(0, kMemTempAlloc);
            reader.GetCachedReader().InitRead(memory, static_cast<uint32_t>(i) * kObjectBytes, kObjectBytes);
            TransferScriptFieldsRead(reader, GetScriptingArrayElementRef(data.objects, static_cast<uintptr_t>(i)), data.klass, data.cache);
            benchmark::DoNotOptimize(reader.GetCachedReader().End());
        }
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(BM_ReadScalarObjects_ScriptFieldsObjectByObject);

void BM_ReadScalarObjects_HandReader(benchmark::State& state)
{
    ScalarObjects data;
    if (!data.Prepare())
    {
        state.SkipWithError("no runtime");
        return;
    }
    MemoryCacheReader memory(data.stream);
    for (auto _ : state)
    {
        StreamedBinaryReader reader(0, kMemTempAlloc);
        reader.GetCachedReader().InitRead(memory, 0, static_cast<uint32_t>(data.stream.size()));
        for (int i = 0; i < kObjectCount; ++i)
        {
            char* object = reinterpret_cast<char*>(GetScriptingArrayElementRef(data.objects, static_cast<uintptr_t>(i)));
            for (int field = 0; field < kFieldCount; ++field)
            {
                uint32_t value;
                reader.GetCachedReader().ReadValue(value);
                memcpy(object + data.offsets[field], &value, 4);
            }
        }
        benchmark::DoNotOptimize(reader.GetCachedReader().End());
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(BM_ReadScalarObjects_HandReader);

void BM_WriteScalarObjects_ScriptFields(benchmark::State& state)
{
    ScalarObjects data;
    if (!data.Prepare())
    {
        state.SkipWithError("no runtime");
        return;
    }
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    for (auto _ : state)
    {
        bytes.clear();
        MemoryCacheWriter memory(bytes);
        StreamedBinaryWriter writer(0);
        writer.GetCachedWriter().InitWrite(memory);
        for (int i = 0; i < kObjectCount; ++i)
            TransferScriptFieldsWrite(writer, GetScriptingArrayElementRef(data.objects, static_cast<uintptr_t>(i)), data.klass, data.cache);
        benchmark::DoNotOptimize(writer.GetCachedWriter().CompleteWriting());
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(BM_WriteScalarObjects_ScriptFields);

void BM_WriteScalarObjects_HandWriter(benchmark::State& state)
{
    ScalarObjects data;
    if (!data.Prepare())
    {
        state.SkipWithError("no runtime");
        return;
    }
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    for (auto _ : state)
    {
        bytes.clear();
        MemoryCacheWriter memory(bytes);
        StreamedBinaryWriter writer(0);
        writer.GetCachedWriter().InitWrite(memory);
        for (int i = 0; i < kObjectCount; ++i)
        {
            const char* object = reinterpret_cast<const char*>(GetScriptingArrayElementRef(data.objects, static_cast<uintptr_t>(i)));
            for (int field = 0; field < kFieldCount; ++field)
                writer.GetCachedWriter().Write(object + data.offsets[field], 4);
        }
        benchmark::DoNotOptimize(writer.GetCachedWriter().CompleteWriting());
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(BM_WriteScalarObjects_HandWriter);

// One FloatBlock object and the stream of its float[100000] field, the cache held while it lives.
struct FloatBlock
{
    ScriptingClassPtr klass = nullptr;
    ScriptingObjectPtr block = nullptr;
    MonoScriptCache* cache = nullptr;
    dynamic_array<uint8_t> stream{kMemTempAlloc};

    bool Prepare()
    {
        klass = ScriptClass("FloatBlock");
        if (klass == nullptr)
            return false;
        block = ScriptingObjectNew(klass);
        stream.resize_uninitialized(4 + kFloatCount * 4);
        const int32_t count = kFloatCount;
        memcpy(stream.data(), &count, 4);
        for (int i = 0; i < kFloatCount; ++i)
        {
            const float value = static_cast<float>(i);
            memcpy(stream.data() + 4 + i * 4, &value, 4);
        }
        cache = GetOrCreateScriptCache(klass, false, nullptr, 0);
        cache->Retain();
        return true;
    }
    ~FloatBlock()
    {
        if (cache != nullptr)
            cache->Release();
    }
};

void BM_ReadFloatArray_ScriptFields(benchmark::State& state)
{
    FloatBlock data;
    if (!data.Prepare())
    {
        state.SkipWithError("no runtime");
        return;
    }
    ScriptingClassPtr klass = data.klass;
    ScriptingObjectPtr block = data.block;
    const dynamic_array<uint8_t>& stream = data.stream;
    MonoScriptCache* cache = data.cache;
    MemoryCacheReader memory(stream);
    for (auto _ : state)
    {
        StreamedBinaryReader reader(0, kMemTempAlloc);
        reader.GetCachedReader().InitRead(memory, 0, static_cast<uint32_t>(stream.size()));
        TransferScriptFieldsRead(reader, block, klass, cache);
        benchmark::DoNotOptimize(reader.GetCachedReader().End());
    }
    state.SetBytesProcessed(state.iterations() * kFloatCount * 4);
}
BENCHMARK(BM_ReadFloatArray_ScriptFields);

void BM_ReadFloatArray_Memcpy(benchmark::State& state)
{
    std::vector<float> source(kFloatCount, 1.0f);
    std::vector<float> target(kFloatCount, 0.0f);
    for (auto _ : state)
    {
        memcpy(target.data(), source.data(), kFloatCount * 4);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kFloatCount * 4);
}
BENCHMARK(BM_ReadFloatArray_Memcpy);
// The class's own tree under "Base", as a file of the class stores it.
void GenerateStoredTree(TypeTree& tree, ScriptingObjectPtr object, ScriptingClassPtr klass)
{
    tree.Reset();
    TypeTreeGenerator generator(tree, 0);
    generator.BeginField("Base", "MonoBehaviour", nullptr, 0);
    TransferScriptFieldsTypeTree(generator, object, klass, nullptr);
    generator.EndField();
}

struct CheckedReadTarget
{
    ScriptingObjectPtr object;
    ScriptingClassPtr klass;
    MonoScriptCache* cache;
};

void CheckedReadScriptObject(SafeBinaryReader& reader, void* target)
{
    const CheckedReadTarget& read = *static_cast<const CheckedReadTarget*>(target);
    if (reader.BeginField("Base", "MonoBehaviour", nullptr, true) == kSafeReadNotFound)
        return;
    reader.SetCurrentTypeName(GetScriptFieldsClassName(read.cache, read.klass));
    TransferScriptFieldsSafeRead(reader, read.object, read.klass, read.cache);
    reader.EndField();
}

// Beside BM_ReadScalarObjects_ScriptFields and BM_ReadScalarObjects_ScriptFieldsObjectByObject: the
// same 10,000 objects, each read by name against the stored tree through one read plan, as the
// serialized-file reader keeps one per stored type.
void BM_CheckedReadScalarObjects_ScriptFields(benchmark::State& state)
{
    ScalarObjects data;
    if (!data.Prepare())
    {
        state.SkipWithError("no runtime");
        return;
    }
    TypeTree tree(kMemTempAlloc);
    GenerateStoredTree(tree, GetScriptingArrayElementRef(data.objects, 0), data.klass);
    MemoryCacheReader memory(data.stream);
    SafeReadPlan plan(kMemTempAlloc);
    constexpr uint32_t kObjectBytes = kFieldCount * 4;
    for (auto _ : state)
    {
        for (int i = 0; i < kObjectCount; ++i)
        {
            CheckedReadTarget target{GetScriptingArrayElementRef(data.objects, static_cast<uintptr_t>(i)), data.klass, data.cache};
            benchmark::DoNotOptimize(SafeReadSerializedData(&target, &CheckedReadScriptObject, tree.Root(), memory,
                                                            static_cast<uint32_t>(i) * kObjectBytes, kObjectBytes, 0,
                                                            kMemTempAlloc, &plan));
        }
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(BM_CheckedReadScalarObjects_ScriptFields);

// Beside BM_ReadFloatArray_ScriptFields: the same float[100000] field read by name.
void BM_CheckedReadFloatArray_ScriptFields(benchmark::State& state)
{
    FloatBlock data;
    if (!data.Prepare())
    {
        state.SkipWithError("no runtime");
        return;
    }
    ScriptingClassPtr klass = data.klass;
    ScriptingObjectPtr block = data.block;
    const dynamic_array<uint8_t>& stream = data.stream;
    MonoScriptCache* cache = data.cache;
    TypeTree tree(kMemTempAlloc);
    GenerateStoredTree(tree, block, klass);
    MemoryCacheReader memory(stream);
    SafeReadPlan plan(kMemTempAlloc);
    for (auto _ : state)
    {
        CheckedReadTarget target{block, klass, cache};
        benchmark::DoNotOptimize(SafeReadSerializedData(&target, &CheckedReadScriptObject, tree.Root(), memory, 0,
                                                        static_cast<uint32_t>(stream.size()), 0, kMemTempAlloc, &plan));
    }
    state.SetBytesProcessed(state.iterations() * kFloatCount * 4);
}
BENCHMARK(BM_CheckedReadFloatArray_ScriptFields);
} // namespace
