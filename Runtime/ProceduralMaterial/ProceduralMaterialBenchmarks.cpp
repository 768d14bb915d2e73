// The native read of a stored ProceduralMaterial with 200 inputs (every input with its strings,
// two component labels, two enumeration items and two altered outputs), beside a hand-written
// reader that takes the same bytes word by word into the same records. The goal is at most 1.5
// times the hand-written reader's time. The stored bytes are read through blocks of the size the
// persistent manager reads files in.
// goal BM_ProceduralMaterial_Read200Inputs <= 1.5 x BM_HandReader_Read200Inputs

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/ProceduralMaterial/ProceduralMaterial.h"
#include "Runtime/ProceduralMaterial/ProceduralMaterialClasses.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace
{
constexpr int kInputCount = 200;

// The bytes in blocks of the persistent manager's cache block size.
class FileBlockReader : public CacheReaderBase
{
public:
    enum { kBlockSize = 7168 };

    explicit FileBlockReader(const dynamic_array<uint8_t>& bytes) : m_Bytes(bytes) {}
    void DirectRead(void* buffer, uint32_t position, uint32_t size) override
    {
        if (position < m_Bytes.size())
            memcpy(buffer, m_Bytes.data() + position, std::min<size_t>(size, m_Bytes.size() - position));
    }
    void LockCacheBlock(int block, const uint8_t** begin, const uint8_t** end) override
    {
        const size_t offset = size_t(block < 0 ? 0 : block) * kBlockSize;
        if (block < 0 || offset >= m_Bytes.size())
        {
            *begin = nullptr;
            *end = nullptr;
            return;
        }
        *begin = m_Bytes.data() + offset;
        *end = *begin + std::min<size_t>(kBlockSize, m_Bytes.size() - offset);
    }
    void UnlockCacheBlock(int) override {}
    int GetCacheBlockSize() const override { return kBlockSize; }
    std::string GetPathName() const override { return "Bench"; }
    uint32_t GetFileLength() const override { return static_cast<uint32_t>(m_Bytes.size()); }

private:
    const dynamic_array<uint8_t>& m_Bytes;
};

void StartObjectModuleOnce()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    ExecuteRuntimeInitializations();
    InstallTextureClassHooks();
    InstallShaderAssetClassHooks();
    InstallProceduralMaterialClassHooks();
    RegisterCoreClasses();
    GetTypeRegistry()->InitializeAllTypes();
}

ProceduralMaterial* NewMaterial()
{
    void* storage = NewWithLabel(sizeof(ProceduralMaterial), kMemBaseObject, 16, __FILE__, __LINE__);
    return new (storage) ProceduralMaterial(kMemBaseObject, kCreateUnregistered);
}

dynamic_array<uint8_t> StoredMaterial()
{
    ProceduralMaterial* material = NewMaterial();
    material->SetName("Bench");
    material->m_Textures.push_back(ProceduralTextureReference{12});
    for (int i = 0; i < kInputCount; ++i)
    {
        SubstanceInput input;
        char text[32];
        snprintf(text, sizeof(text), "input%03d", i);
        input.name = text;
        input.label = "Input label";
        input.group = "Group";
        input.visibleIf = "input.enabled";
        input.type = 3;
        input.internalType = 3;
        input.internalIndex = uint32_t(i);
        input.internalIdentifier = uint32_t(1000 + i);
        input.componentLabels.push_back(InlineString("R"));
        input.componentLabels.push_back(InlineString("G"));
        for (int c = 0; c < 4; ++c)
            input.value.scalar[c] = float(i + c);
        input.alteredTexturesUID.insert(10);
        input.alteredTexturesUID.insert(11);
        input.enumValues.push_back(SubstanceEnumItem{1, InlineString("one")});
        input.enumValues.push_back(SubstanceEnumItem{2, InlineString("two")});
        material->GetSubstanceData().m_Inputs.push_back(input);
    }
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cache(bytes);
    StreamedBinaryWriter writer(0);
    writer.GetCachedWriter().InitWrite(cache);
    material->SerializeWrite(writer);
    writer.GetCachedWriter().CompleteWriting();
    DeleteUnregisteredObject(material);
    return bytes;
}

void BM_ProceduralMaterial_Read200Inputs(benchmark::State& state)
{
    StartObjectModuleOnce();
    const dynamic_array<uint8_t> bytes = StoredMaterial();
    ProceduralMaterial* material = NewMaterial();
    const uint32_t size = static_cast<uint32_t>(bytes.size());
    for (auto _ : state)
    {
        FileBlockReader cache(bytes);
        StreamedBinaryReader reader(0, kMemBaseObject);
        reader.GetCachedReader().InitRead(cache, 0, size);
        material->SerializeRead(reader);
        if (reader.GetCachedReader().End() != size)
            state.SkipWithError("the read did not take the stored bytes");
        benchmark::DoNotOptimize(material->GetSubstanceData().m_Inputs.data());
    }
    if (material->GetSubstanceData().m_Inputs.size() != size_t(kInputCount))
        state.SkipWithError("the read lost inputs");
    DeleteUnregisteredObject(material);
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}
BENCHMARK(BM_ProceduralMaterial_Read200Inputs);

// The same bytes read by hand: words and strings at a cursor, into the same records.
class HandReader
{
public:
    explicit HandReader(const dynamic_array<uint8_t>& bytes) : m_At(bytes.data()), m_End(bytes.data() + bytes.size()) {}

    int32_t Word()
    {
        int32_t value = 0;
        if (m_End - m_At >= 4)
            memcpy(&value, m_At, 4);
        m_At += 4;
        return value;
    }
    float Float()
    {
        const int32_t bits = Word();
        float value;
        memcpy(&value, &bits, 4);
        return value;
    }
    void String(InlineString& text)
    {
        const int32_t length = Word();
        if (length < 0 || length > m_End - m_At)
            return;
        text.assign(reinterpret_cast<const char*>(m_At), size_t(length));
        m_At += (length + 3) & ~3;
    }
    void Skip(size_t bytes) { m_At += bytes; }
    bool AtEnd() const { return m_At == m_End; }

private:
    const uint8_t* m_At;
    const uint8_t* m_End;
};

struct HandMaterial
{
    InlineString name;
    InlineString keywords;
    int32_t shader = 0;
    int32_t width = 0, height = 0;
    bool mipmaps = false;
    dynamic_array<int32_t> textures{kMemTempAlloc};
    uint32_t flags = 0;
    int32_t behavior = 0;
    int32_t package = 0;
    dynamic_array<SubstanceInput> inputs{kMemTempAlloc};
    InlineString prototype;
    int32_t rate = 0;
    uint8_t hash[16];
};

void ReadByHand(const dynamic_array<uint8_t>& bytes, HandMaterial& m, benchmark::State& state)
{
    HandReader in(bytes);
    // The Material part of a material without shader, keywords, tags or saved properties.
    in.String(m.name);
    m.shader = in.Word();
    in.Skip(8);
    in.String(m.keywords);
    in.Skip(8);
    for (int maps = 0; maps < 4; ++maps)
        if (in.Word() != 0)
            state.SkipWithError("the Material part is not the empty one");
    m.width = in.Word();
    m.height = in.Word();
    m.mipmaps = (in.Word() & 0xFF) != 0;
    m.textures.resize_uninitialized(size_t(in.Word()));
    for (int32_t& texture : m.textures)
    {
        texture = in.Word();
        in.Skip(8);
    }
    m.flags = uint32_t(in.Word());
    m.behavior = in.Word();
    m.package = in.Word();
    in.Skip(8);
    m.inputs.resize(size_t(in.Word()));
    for (SubstanceInput& input : m.inputs)
    {
        in.String(input.name);
        in.String(input.label);
        in.String(input.group);
        in.String(input.visibleIf);
        input.type = in.Word();
        for (float& scalar : input.value.scalar)
            scalar = in.Float();
        input.value.texture.instanceID = in.Word();
        in.Skip(8);
        input.internalType = in.Word();
        input.internalIndex = uint32_t(in.Word());
        input.internalIdentifier = uint32_t(in.Word());
        input.componentLabels.resize(size_t(in.Word()));
        for (InlineString& label : input.componentLabels)
            in.String(label);
        input.minimum = in.Float();
        input.maximum = in.Float();
        input.step = in.Float();
        input.flags = uint32_t(in.Word());
        const int32_t keys = in.Word();
        input.alteredTexturesUID.clear();
        for (int32_t k = 0; k < keys; ++k)
            input.alteredTexturesUID.insert(uint32_t(in.Word()));
        input.enumValues.resize(size_t(in.Word()));
        for (SubstanceEnumItem& item : input.enumValues)
        {
            item.value = in.Word();
            in.String(item.text);
        }
        input.flags = (input.flags | kSubstanceInputDirty) & ~uint32_t(kSubstanceInputCached);
    }
    in.String(m.prototype);
    m.rate = in.Word();
    for (int word = 0; word < 4; ++word)
    {
        const int32_t bytes4 = in.Word();
        memcpy(m.hash + 4 * word, &bytes4, 4);
    }
    if (!in.AtEnd())
        state.SkipWithError("the hand-written reader did not take the stored bytes");
}

void BM_HandReader_Read200Inputs(benchmark::State& state)
{
    StartObjectModuleOnce();
    const dynamic_array<uint8_t> bytes = StoredMaterial();
    HandMaterial material;
    for (auto _ : state)
    {
        ReadByHand(bytes, material, state);
        benchmark::DoNotOptimize(material.inputs.data());
    }
    if (material.inputs.size() != size_t(kInputCount))
        state.SkipWithError("the hand-written reader lost inputs");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_HandReader_Read200Inputs);
} // namespace
