// JsonUtility's work on script objects beside RapidJSON driven by hand over the same data, a
// float[10,000] and 100 nested objects: ToJson (the JSON write kind's command list into a writer,
// then the text) against RapidJSON's writer on native arrays (goal: within 2x); FromJsonOverwrite
// (an in-place parse of a private copy, then the JSON read kind's list) against an in-place parse
// and a walk of the document into native arrays (goal: within 3x).

// goal BM_JsonToJson_ScriptFields <= 2 x BM_JsonToJson_HandWriter
// goal BM_JsonFromJsonOverwrite_ScriptFields <= 3 x BM_JsonFromJsonOverwrite_HandWalk

#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Serialization/JsonScriptFields.h"
#include "Runtime/Mono/Serialization/Testing/ScriptSerializationBenchmarkStartup.h"
#include "Runtime/Serialize/JsonReader.h"
#include "Runtime/Serialize/JsonWriter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int kJsonBenchFloats = 10000;
constexpr int kJsonBenchItems = 100;

struct JsonBenchNative
{
    std::vector<float> values;
    struct Item
    {
        int32_t id;
        float weight;
        Vector3f position;
    };
    std::vector<Item> nested;

    JsonBenchNative()
    {
        for (int i = 0; i < kJsonBenchFloats; ++i)
            values.push_back(static_cast<float>(i) * 0.25f);
        for (int i = 0; i < kJsonBenchItems; ++i)
            nested.push_back(Item{i, static_cast<float>(i) * 0.5f, Vector3f(static_cast<float>(i), 1.0f, -2.0f)});
    }
};

ScriptingClassPtr JsonBenchClass(const char* name)
{
    if (ScriptSerializationBenchmarks::ManagerOnce() == nullptr)
        return nullptr;
    return GetMonoRuntimeFunctions().mono_class_from_name(ScriptingBenchmarkStartup::ExtraAssemblyImage(), "FieldScripts", name);
}

void StoreField(ScriptingObjectPtr object, const char* name, const void* value, size_t size)
{
    ScriptingFieldPtr field = ScriptingClassGetFieldByName(ScriptingObjectGetClass(object), name);
    if (field != nullptr)
        memcpy(reinterpret_cast<char*>(object) + ScriptingFieldGetOffset(field), value, size);
}

// The managed twin of JsonBenchNative; null without the runtime.
ScriptingObjectPtr MakeManagedBench()
{
    ScriptingClassPtr benchClass = JsonBenchClass("JsonBench");
    ScriptingClassPtr itemClass = JsonBenchClass("JsonBenchItem");
    if (benchClass == nullptr || itemClass == nullptr)
        return nullptr;
    const JsonBenchNative native;
    ScriptingObjectPtr bench = ScriptingObjectNew(benchClass);
    ScriptingArrayPtr values = CreateScriptingArray(GetMonoRuntimeFunctions().mono_get_single_class(), sizeof(float), kJsonBenchFloats);
    memcpy(GetScriptingArrayFirstElementPtr(values), native.values.data(), sizeof(float) * kJsonBenchFloats);
    ScriptingArrayPtr nested = CreateScriptingArray(itemClass, sizeof(void*), kJsonBenchItems);
    for (int i = 0; i < kJsonBenchItems; ++i)
    {
        ScriptingObjectPtr item = ScriptingObjectNew(itemClass);
        StoreField(item, "id", &native.nested[i].id, 4);
        StoreField(item, "weight", &native.nested[i].weight, 4);
        StoreField(item, "position", &native.nested[i].position, 12);
        SetScriptingArrayElementRef(nested, static_cast<uintptr_t>(i), item);
    }
    ScriptingFieldPtr valuesField = ScriptingClassGetFieldByName(benchClass, "values");
    ScriptingFieldPtr nestedField = ScriptingClassGetFieldByName(benchClass, "nested");
    ScriptingStoreReference(reinterpret_cast<char*>(bench) + ScriptingFieldGetOffset(valuesField), values);
    ScriptingStoreReference(reinterpret_cast<char*>(bench) + ScriptingFieldGetOffset(nestedField), nested);
    return bench;
}

std::string ToJsonText(ScriptingObjectPtr object)
{
    JsonWriter writer(0x4000);
    TransferScriptFieldsJsonWrite(writer, object, ScriptingObjectGetClass(object), nullptr);
    InlineString text(kMemTempAlloc);
    writer.JsonWriterToString(text, false);
    return std::string(text.c_str(), text.size());
}

void BM_JsonToJson_ScriptFields(benchmark::State& state)
{
    ScriptingObjectPtr bench = MakeManagedBench();
    if (bench == nullptr)
    {
        state.SkipWithError("no runtime");
        return;
    }
    if (ToJsonText(bench).find("\"position\":{\"x\":99.0") == std::string::npos)
    {
        state.SkipWithError("the nested objects are not serialized");
        return;
    }
    for (auto _ : state)
    {
        JsonWriter writer(0x4000);
        TransferScriptFieldsJsonWrite(writer, bench, ScriptingObjectGetClass(bench), nullptr);
        InlineString text(kMemTempAlloc);
        writer.JsonWriterToString(text, false);
        benchmark::DoNotOptimize(text.c_str());
    }
}
BENCHMARK(BM_JsonToJson_ScriptFields);

void BM_JsonToJson_HandWriter(benchmark::State& state)
{
    const JsonBenchNative data;
    for (auto _ : state)
    {
        JsonTempAllocator bufferAllocator;
        JsonTempAllocator stackAllocator;
        JsonStringBuffer buffer(&bufferAllocator);
        rapidjson::Writer<JsonStringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>, JsonTempAllocator> writer(buffer,
                                                                                                           &stackAllocator);
        writer.StartObject();
        writer.Key("values");
        writer.StartArray();
        for (float value : data.values)
            writer.Double(static_cast<double>(value));
        writer.EndArray();
        writer.Key("nested");
        writer.StartArray();
        for (const JsonBenchNative::Item& item : data.nested)
        {
            writer.StartObject();
            writer.Key("id");
            writer.Int(item.id);
            writer.Key("weight");
            writer.Double(static_cast<double>(item.weight));
            writer.Key("position");
            writer.StartObject();
            writer.Key("x");
            writer.Double(static_cast<double>(item.position.x));
            writer.Key("y");
            writer.Double(static_cast<double>(item.position.y));
            writer.Key("z");
            writer.Double(static_cast<double>(item.position.z));
            writer.EndObject();
            writer.EndObject();
        }
        writer.EndArray();
        writer.EndObject();
        InlineString text(kMemTempAlloc);
        text.assign(buffer.GetString(), buffer.GetSize());
        benchmark::DoNotOptimize(text.c_str());
    }
}
BENCHMARK(BM_JsonToJson_HandWriter);

void BM_JsonFromJsonOverwrite_ScriptFields(benchmark::State& state)
{
    ScriptingObjectPtr bench = MakeManagedBench();
    if (bench == nullptr)
    {
        state.SkipWithError("no runtime");
        return;
    }
    const std::string text = ToJsonText(bench);
    if (text.find("\"position\":{\"x\":99.0") == std::string::npos)
    {
        state.SkipWithError("the nested objects are not serialized");
        return;
    }
    std::vector<char> buffer;
    for (auto _ : state)
    {
        buffer.assign(text.begin(), text.end());
        buffer.push_back('\0');
        JsonReader reader;
        reader.JsonReaderInit(buffer.data(), 0x4000, kMemDefault, true);
        TransferScriptFieldsJsonRead(reader, bench, ScriptingObjectGetClass(bench), nullptr);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_JsonFromJsonOverwrite_ScriptFields);

void BM_JsonFromJsonOverwrite_HandWalk(benchmark::State& state)
{
    ScriptingObjectPtr bench = MakeManagedBench();
    if (bench == nullptr)
    {
        state.SkipWithError("no runtime");
        return;
    }
    const std::string text = ToJsonText(bench);
    JsonBenchNative target;
    std::vector<char> buffer;
    for (auto _ : state)
    {
        buffer.assign(text.begin(), text.end());
        buffer.push_back('\0');
        JsonTempAllocator baseAllocator;
        JsonPoolAllocator pool(kJsonPoolChunkSize, &baseAllocator);
        JsonDocument document(&pool, 1024, &baseAllocator);
        document.ParseInsitu<kJsonParseFlags>(buffer.data());
        const JsonValue& values = document["values"];
        target.values.resize(values.Size());
        for (rapidjson::SizeType i = 0; i < values.Size(); ++i)
            target.values[i] = static_cast<float>(values[i].GetDouble());
        const JsonValue& nested = document["nested"];
        target.nested.resize(nested.Size());
        for (rapidjson::SizeType i = 0; i < nested.Size(); ++i)
        {
            const JsonValue& element = nested[i];
            JsonBenchNative::Item& out = target.nested[i];
            out.id = element["id"].GetInt();
            out.weight = static_cast<float>(element["weight"].GetDouble());
            const JsonValue& position = element["position"];
            out.position = Vector3f(static_cast<float>(position["x"].GetDouble()), static_cast<float>(position["y"].GetDouble()),
                                    static_cast<float>(position["z"].GetDouble()));
        }
        benchmark::DoNotOptimize(target.values.data());
    }
}
BENCHMARK(BM_JsonFromJsonOverwrite_HandWalk);
} // namespace
