// The JSON transfers beside RapidJSON driven by hand over the same data: writing a float[10,000]
// and 100 nested objects through JsonWriter against RapidJSON's writer on native arrays (goal:
// within 2x), and reading them back through JsonReader against an in-place parse and a walk of the
// document (goal: within 3x).

// goal BM_JsonWrite_Transfer <= 2 x BM_JsonWrite_HandWriter
// goal BM_JsonRead_Transfer <= 3 x BM_JsonRead_HandWalk

#include "Runtime/Serialize/JsonReader.h"
#include "Runtime/Serialize/JsonWriter.h"
#include "Runtime/Serialize/StdSerializeTraits.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int kJsonFloatCount = 10000;
constexpr int kJsonNestedCount = 100;

struct JsonBenchNested
{
    int32_t id = 0;
    float weight = 0.0f;
    Vector3f position = Vector3f(0, 0, 0);

    static const char* GetTypeName() { return "JsonBenchNested"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(id, "id");
        transfer.Transfer(weight, "weight");
        transfer.Transfer(position, "position");
    }
};

struct JsonBenchData
{
    dynamic_array<float> values{kMemTempAlloc};
    dynamic_array<JsonBenchNested> nested{kMemTempAlloc};

    JsonBenchData()
    {
        for (int i = 0; i < kJsonFloatCount; ++i)
            values.push_back(static_cast<float>(i) * 0.25f);
        for (int i = 0; i < kJsonNestedCount; ++i)
        {
            JsonBenchNested element;
            element.id = i;
            element.weight = static_cast<float>(i) * 0.5f;
            element.position = Vector3f(static_cast<float>(i), 1.0f, -2.0f);
            nested.push_back(element);
        }
    }
};

std::string WriteWithTransfer(const JsonBenchData& data)
{
    JsonWriter writer(0);
    writer.TransferArray(data.values, "values");
    writer.TransferArray(data.nested, "nested");
    InlineString text(kMemTempAlloc);
    writer.JsonWriterToString(text, false);
    return std::string(text.c_str(), text.size());
}

void BM_JsonWrite_Transfer(benchmark::State& state)
{
    JsonBenchData data;
    for (auto _ : state)
    {
        JsonWriter writer(0);
        writer.TransferArray(data.values, "values");
        writer.TransferArray(data.nested, "nested");
        InlineString text(kMemTempAlloc);
        writer.JsonWriterToString(text, false);
        benchmark::DoNotOptimize(text.c_str());
    }
}
BENCHMARK(BM_JsonWrite_Transfer);

void BM_JsonWrite_HandWriter(benchmark::State& state)
{
    JsonBenchData data;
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
        for (const JsonBenchNested& element : data.nested)
        {
            writer.StartObject();
            writer.Key("id");
            writer.Int(element.id);
            writer.Key("weight");
            writer.Double(static_cast<double>(element.weight));
            writer.Key("position");
            writer.StartObject();
            writer.Key("x");
            writer.Double(static_cast<double>(element.position.x));
            writer.Key("y");
            writer.Double(static_cast<double>(element.position.y));
            writer.Key("z");
            writer.Double(static_cast<double>(element.position.z));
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
BENCHMARK(BM_JsonWrite_HandWriter);

void BM_JsonRead_Transfer(benchmark::State& state)
{
    const std::string text = WriteWithTransfer(JsonBenchData());
    JsonBenchData target;
    std::vector<char> buffer;
    for (auto _ : state)
    {
        buffer.assign(text.begin(), text.end());
        buffer.push_back('\0');
        JsonReader reader;
        reader.JsonReaderInit(buffer.data(), 0, kMemTempAlloc, true);
        reader.TransferArray(target.values, "values");
        reader.TransferArray(target.nested, "nested");
        benchmark::DoNotOptimize(target.values.data());
    }
}
BENCHMARK(BM_JsonRead_Transfer);

void BM_JsonRead_HandWalk(benchmark::State& state)
{
    const std::string text = WriteWithTransfer(JsonBenchData());
    JsonBenchData target;
    std::vector<char> buffer;
    for (auto _ : state)
    {
        buffer.assign(text.begin(), text.end());
        buffer.push_back('\0');
        JsonTempAllocator baseAllocator;
        JsonPoolAllocator pool(kJsonPoolChunkSize, &baseAllocator);
        JsonDocument document(&pool, 1024, &baseAllocator);
        JsonParseInsitu(document, buffer.data());
        const JsonValue& values = document["values"];
        target.values.resize_uninitialized(values.Size());
        for (rapidjson::SizeType i = 0; i < values.Size(); ++i)
            target.values[i] = static_cast<float>(values[i].GetDouble());
        const JsonValue& nested = document["nested"];
        target.nested.resize(nested.Size());
        for (rapidjson::SizeType i = 0; i < nested.Size(); ++i)
        {
            const JsonValue& element = nested[i];
            JsonBenchNested& out = target.nested[i];
            out.id = element["id"].GetInt();
            out.weight = static_cast<float>(element["weight"].GetDouble());
            const JsonValue& position = element["position"];
            out.position = Vector3f(static_cast<float>(position["x"].GetDouble()), static_cast<float>(position["y"].GetDouble()),
                                    static_cast<float>(position["z"].GetDouble()));
        }
        benchmark::DoNotOptimize(target.values.data());
    }
}
BENCHMARK(BM_JsonRead_HandWalk);
} // namespace
