// libFuzzer target of the JSON reading transfer: JSON comes from scripts and the network, and any
// text must parse or fail, then fill every kind of field (scalars of each width, 64-bit values in
// both forms, texts, the math and curve types, references and arrays of them) without crashing,
// reading outside its buffers or undefined behaviour. The text is read in place and copied, with and
// without the file-reference and skip bits, and what was read is written back in both forms.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Serialize/CurveSerializeTraits.h"
#include "Runtime/Serialize/JsonReader.h"
#include "Runtime/Serialize/JsonWriter.h"
#include "Runtime/Serialize/StdSerializeTraits.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

namespace
{
bool JsonFuzzDropConsole(int, const char*, va_list)
{
    return false;
}

struct JsonFuzzReference
{
    int32_t instanceID = 0;
    static const char* GetTypeName() { return "PPtr<$>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferReference(instanceID);
    }
};

struct JsonFuzzRecord
{
    bool flag = false;
    uint8_t byte = 0;
    uint8_t boolean = 0;
    int8_t sbyte = 0;
    int16_t shortValue = 0;
    uint16_t ushortValue = 0;
    int32_t intValue = 0;
    uint32_t uintValue = 0;
    int64_t longValue = 0;
    uint64_t hexValue = 0;
    float floatValue = 0;
    double doubleValue = 0;
    InlineString name;
    std::string stdName;
    Vector3f vector = Vector3f(0, 0, 0);
    Quaternionf rotation = Quaternionf(0, 0, 0, 1);
    Rectf rect = Rectf(0, 0, 0, 0);
    ColorRGBA color = ColorRGBA(0, 0, 0, 0);
    ColorRGBA32 color32 = ColorRGBA32(0, 0, 0, 0);
    AABB bounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    BitField mask = BitField(0);
    Matrix4x4f matrix;
    AnimationCurve curve;
    Gradient gradient;
    JsonFuzzReference reference;
    int32_t styleReference = 0;
    dynamic_array<int32_t> ints{kMemTempAlloc};
    dynamic_array<uint8_t> bools{kMemTempAlloc};
    dynamic_array<int64_t> hexes{kMemTempAlloc};
    dynamic_array<BitField> masks{kMemTempAlloc};
    dynamic_array<InlineString> names{kMemTempAlloc};
    std::vector<Vector3f> vectors;
    dynamic_array<AnimationCurve> curves{kMemTempAlloc};
    std::vector<std::vector<float>> nested;

    JsonFuzzRecord()
    {
        for (float& element : matrix.m_Data)
            element = 0.0f;
        gradient.Construct();
    }

    static const char* GetTypeName() { return "JsonFuzzRecord"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(flag, "flag");
        transfer.Transfer(byte, "byte");
        transfer.Transfer(boolean, "boolean", kMetaFlagBoolean);
        transfer.Transfer(sbyte, "sbyte");
        transfer.Transfer(shortValue, "short");
        transfer.Transfer(ushortValue, "ushort");
        transfer.Transfer(intValue, "int", kMetaFlagJsonOptional);
        transfer.Transfer(uintValue, "uint");
        transfer.Transfer(longValue, "long");
        transfer.Transfer(hexValue, "hex", kMetaFlagHex64);
        transfer.Transfer(floatValue, "float");
        transfer.Transfer(doubleValue, "double");
        transfer.Transfer(name, "name");
        transfer.Transfer(stdName, "stdName");
        transfer.Transfer(vector, "vector");
        transfer.Transfer(rotation, "rotation");
        transfer.Transfer(rect, "rect");
        transfer.Transfer(color, "color");
        transfer.Transfer(color32, "color32");
        transfer.Transfer(bounds, "bounds");
        transfer.Transfer(mask, "mask");
        transfer.Transfer(matrix, "matrix");
        transfer.Transfer(curve, "curve");
        transfer.Transfer(gradient, "gradient");
        transfer.Transfer(reference, "reference");
        if constexpr (TransferFunction::kIsReading)
            transfer.TransferStyleReference(styleReference, "style", "PPtr<Font>");
        else
            transfer.TransferStyleReference(styleReference, "style");
        transfer.Transfer(ints, "ints");
        transfer.Transfer(bools, "bools", kMetaFlagBoolean);
        transfer.Transfer(hexes, "hexes", kMetaFlagHex64);
        transfer.Transfer(masks, "masks");
        transfer.Transfer(names, "names");
        transfer.Transfer(vectors, "vectors");
        transfer.Transfer(curves, "curves");
        transfer.Transfer(nested, "nested");
    }
};

void JsonFuzzReadAndWrite(std::vector<char>& text, uint32_t flags, bool inPlace)
{
    JsonReader reader;
    bool parsed = inPlace ? reader.JsonReaderInit(text.data(), flags, kMemTempAlloc, true)
                          : reader.JsonReaderInit(static_cast<const char*>(text.data()), flags, kMemTempAlloc);
    JsonFuzzRecord record;
    // Read at the top level and once more below it, where former names and versions apply.
    reader.Transfer(record, "record");
    if (reader.GetCurrentNode() != nullptr && reader.GetCurrentNode()->IsObject())
        record.Transfer(reader);
    (void)parsed;
    JsonWriter writer(flags);
    writer.Transfer(record, "record");
    InlineString output;
    writer.JsonWriterToString(output, false);
    writer.JsonWriterToString(output, true);
}
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    (void)argc;
    (void)argv;
    InitializeMainThreadAllocators();
    InstallLog();
    SetConsolePrintfOverride(JsonFuzzDropConsole);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> text(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
    text.push_back('\0');
    uint32_t flags = size > 0 ? (data[0] & 3u) : 0u;
    JsonFuzzReadAndWrite(text, flags, false);
    JsonFuzzReadAndWrite(text, flags, true);
    return 0;
}
