// Instancing layouts of applied passes and the instanced draw of a block of instance matrices.
#include "Runtime/GfxDevice/InstancingLayout.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/DrawBuffersRange.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace
{
const char kObjectToWorldArrayName[] = "zanth_ObjectToWorldArray";
const char kWorldToObjectArrayName[] = "zanth_WorldToObjectArray";
const char kLODFadeArrayName[] = "zanth_LODFadeArray";
const char kBaseInstanceName[] = "zanth_BaseInstanceID";

constexpr uint32_t kMatrixBytes = 16 * sizeof(float);
// What an instance gets for a per-instance property that neither its block nor the material sets.
const float kDefaultInstanceValue[16] = {};

// Interned once the registry is live; a lookup before then is not kept.
int32_t InternedName(std::atomic<int32_t>& cache, const char* name)
{
    int32_t index = cache.load(std::memory_order_relaxed);
    if (index == -1)
    {
        index = PropertyNameToIndex(name);
        cache.store(index, std::memory_order_relaxed);
    }
    return index;
}

ShaderPropertyKind SheetKindOf(int kind)
{
    return kind == kInstancingPropertyFloat    ? kShaderPropertyFloat
           : kind == kInstancingPropertyVector ? kShaderPropertyVector
                                               : kShaderPropertyMatrix;
}

// Sorted by name, the first entry of each name kept: the per-instance entries come first, so a name
// both per-instance and uniform stays per-instance.
void SortAndDropDuplicates(dynamic_array<InstancingProperty>& list)
{
    std::stable_sort(list.begin(), list.end(), [](const InstancingProperty& a, const InstancingProperty& b) {
        return a.nameIndex < b.nameIndex;
    });
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (kept != 0 && list[kept - 1].nameIndex == list[i].nameIndex)
            continue;
        list[kept++] = list[i];
    }
    list.resize_uninitialized(kept);
}

using BlockProperty = InstancingBlockProperty;

const uint8_t* MaterialValue(const ShaderPropertySheet* material, const InstancingProperty& entry)
{
    if (material == nullptr)
        return reinterpret_cast<const uint8_t*>(kDefaultInstanceValue);
    const int index = material->Find(SheetKindOf(entry.kind), entry.nameIndex);
    return index >= 0 ? material->GetValueAddress(index) : reinterpret_cast<const uint8_t*>(kDefaultInstanceValue);
}

// `count` elements of the property, the first `copied` from source, the rest the fallback value.
void AddPaddedArray(ShaderPropertySheet& sheet, const BlockProperty& property, const uint8_t* source, int copied,
                    int count)
{
    const uint32_t elementBytes = InstancingLayout::GetElementBytes(property.entry.kind);
    const int index =
        sheet.SetArrayProperty(property.entry.nameIndex, SheetKindOf(property.entry.kind), nullptr, elementBytes, count);
    if (index < 0)
        return;
    uint8_t* values = sheet.GetValueAddress(index);
    if (copied > 0)
        memcpy(values, source, static_cast<size_t>(copied) * elementBytes);
    for (int i = copied; i < count; ++i)
        memcpy(values + static_cast<size_t>(i) * elementBytes, property.materialValue, elementBytes);
}

void AddInverseMatrices(ShaderPropertySheet& sheet, const Matrix4x4f* matrices, int count)
{
    const int index = sheet.SetArrayProperty(GetInstancingWorldToObjectName(), kShaderPropertyMatrix, nullptr,
                                             kMatrixBytes, count);
    if (index < 0)
        return;
    uint8_t* values = sheet.GetValueAddress(index);
    for (int i = 0; i < count; ++i)
    {
        Matrix4x4f inverse;
        Matrix4x4f::InvertAffine(matrices[i], inverse);
        memcpy(values + static_cast<size_t>(i) * kMatrixBytes, inverse.GetPtr(), kMatrixBytes);
    }
}
} // namespace

int32_t GetInstancingObjectToWorldName()
{
    static std::atomic<int32_t> s_Name{-1};
    return InternedName(s_Name, kObjectToWorldArrayName);
}

int32_t GetInstancingWorldToObjectName()
{
    static std::atomic<int32_t> s_Name{-1};
    return InternedName(s_Name, kWorldToObjectArrayName);
}

int32_t GetInstancingLODFadeName()
{
    static std::atomic<int32_t> s_Name{-1};
    return InternedName(s_Name, kLODFadeArrayName);
}

int32_t GetInstancingBaseInstanceName()
{
    static std::atomic<int32_t> s_Name{-1};
    return InternedName(s_Name, kBaseInstanceName);
}

InstancingLayout::InstancingLayout()
    : maxInstanceCount(0), usesObjectToWorldArray(false), usesWorldToObjectArray(false), usesLODFadeArray(false),
      materialProperties(nullptr), properties(kMemShader), perInstancePropertyCount(0), bytesPerInstance(0)
{
}

uint32_t InstancingLayout::GetElementBytes(int kind)
{
    switch (kind)
    {
        case kInstancingPropertyFloat: return sizeof(float);
        case kInstancingPropertyVector: return 4 * sizeof(float);
        case kInstancingPropertyMatrix: return kMatrixBytes;
        default: return 0;
    }
}

void InstancingLayout::Reset()
{
    maxInstanceCount = 0;
    usesObjectToWorldArray = false;
    usesWorldToObjectArray = false;
    usesLODFadeArray = false;
    materialProperties = nullptr;
    properties.resize_uninitialized(0);
    perInstancePropertyCount = 0;
    bytesPerInstance = 0;
}

void InstancingLayout::Build(const GpuProgramParameters* const stages[kShaderStageCount])
{
    Reset();
    const int32_t objectToWorld = GetInstancingObjectToWorldName();
    const int32_t worldToObject = GetInstancingWorldToObjectName();
    const int32_t lodFade = GetInstancingLODFadeName();

    // The per-instance arrays: the smallest array fixes how many instances one draw can carry.
    for (int stage = 0; stage < kShaderStageCount; ++stage)
    {
        if (stages[stage] == nullptr)
            continue;
        const GpuProgramParameters& parameters = *stages[stage];
        for (int b = 0; b < parameters.GetConstantBufferCount(); ++b)
        {
            const GpuConstantBufferParameters& buffer = parameters.GetConstantBuffer(b);
            if (buffer.kind != kGpuConstantBufferPerDraw)
                continue;
            for (const GpuValueParameter& value : buffer.values)
            {
                if (value.arraySize <= 0)
                    continue;
                const uint32_t size = static_cast<uint32_t>(value.arraySize);
                if (maxInstanceCount == 0 || size < maxInstanceCount)
                    maxInstanceCount = size;
                if ((value.flags & 1) != 0)
                {
                    if (value.nameIndex == objectToWorld)
                        usesObjectToWorldArray = true;
                    else if (value.nameIndex == worldToObject)
                        usesWorldToObjectArray = true;
                    else
                        properties.push_back(InstancingProperty{value.nameIndex, kInstancingPropertyMatrix});
                }
                else if (value.nameIndex == lodFade)
                    usesLODFadeArray = true;
                else
                    properties.push_back(InstancingProperty{
                        value.nameIndex, value.columns == 1 ? kInstancingPropertyFloat : kInstancingPropertyVector});
            }
        }
    }
    if (maxInstanceCount == 0)
        return;
    if (!properties.empty())
        SortAndDropDuplicates(properties);
    perInstancePropertyCount = static_cast<uint32_t>(properties.size());
    for (const InstancingProperty& property : properties)
        bytesPerInstance += GetElementBytes(property.kind);
    if (usesObjectToWorldArray)
    {
        ++perInstancePropertyCount;
        bytesPerInstance += kMatrixBytes;
    }
    if (usesWorldToObjectArray)
    {
        ++perInstancePropertyCount;
        bytesPerInstance += kMatrixBytes;
    }
    if (usesLODFadeArray)
    {
        ++perInstancePropertyCount;
        bytesPerInstance += sizeof(float);
    }

    // Every other property the programs read, so that a block can be tested against the shared ones.
    for (int stage = 0; stage < kShaderStageCount; ++stage)
    {
        if (stages[stage] == nullptr)
            continue;
        const GpuProgramParameters& parameters = *stages[stage];
        for (const GpuValueParameter& value : parameters.GetValueParameters())
            properties.push_back(InstancingProperty{value.nameIndex, kInstancingPropertyUniform});
        for (int b = 0; b < parameters.GetConstantBufferCount(); ++b)
        {
            const GpuConstantBufferParameters& buffer = parameters.GetConstantBuffer(b);
            if (buffer.kind == kGpuConstantBufferPerDraw)
                continue;
            for (const GpuValueParameter& value : buffer.values)
                properties.push_back(InstancingProperty{value.nameIndex, kInstancingPropertyUniform});
        }
    }
    SortAndDropDuplicates(properties);
}

ShaderPropertySheet* InstancingLayout::CreateInstanceSheet(uint32_t n) const
{
    // The arrays are left unwritten: every draw fills each element, and zeroing tens of kilobytes
    // first would cost as much as the fill. A sheet lives for a frame at most (a render thread drops
    // its reference once the draw has run), so it is the job allocator's, which any thread may free.
    ShaderPropertySheet* sheet = ShaderPropertySheet::Create(kMemTempJobAlloc);
    sheet->ReserveProperties(perInstancePropertyCount);
    sheet->ReserveValueBytes(bytesPerInstance * n);
    for (const InstancingProperty& entry : properties)
        if (entry.kind != kInstancingPropertyUniform)
            sheet->ReserveArrayProperty(entry.nameIndex, SheetKindOf(entry.kind), n);
    if (usesLODFadeArray)
        sheet->ReserveArrayProperty(GetInstancingLODFadeName(), kShaderPropertyFloat, n);
    if (usesObjectToWorldArray)
        sheet->ReserveArrayProperty(GetInstancingObjectToWorldName(), kShaderPropertyMatrix, n);
    if (usesWorldToObjectArray)
        sheet->ReserveArrayProperty(GetInstancingWorldToObjectName(), kShaderPropertyMatrix, n);
    return sheet;
}

bool InstancingLayout::SheetFits(const ShaderPropertySheet* sheet) const
{
    if (sheet == nullptr)
        return true;
    for (int i = 0; i < sheet->GetPropertyCount(); ++i)
    {
        const int32_t name = sheet->GetNameAt(i);
        const InstancingProperty* found = std::lower_bound(
            properties.begin(), properties.end(), name,
            [](const InstancingProperty& entry, int32_t key) { return entry.nameIndex < key; });
        if (found != properties.end() && found->nameIndex == name && found->kind == kInstancingPropertyUniform)
            return false;
    }
    return true;
}

void InstancingLayout::FillDefaultMatrices(Matrix4x4f* matrices, int count, int valueOffset,
                                           const Matrix4x4f& fallback) const
{
    const uint8_t* source = reinterpret_cast<const uint8_t*>(fallback.GetPtr());
    const ShaderPropertySheet* material = materialProperties;
    if (valueOffset >= 0 && material != nullptr && material->GetPropertyCount() > 0 &&
        static_cast<size_t>(valueOffset) + kMatrixBytes <= material->GetValueByteSize())
    {
        // Any entry's address less its offset is the start of the values.
        const uint8_t* values =
            material->GetValueAddress(0) - (material->GetDescriptorAt(0) & ShaderPropertySheet::kValueOffsetMask);
        source = values + valueOffset;
    }
    for (int i = 0; i < count; ++i)
        memcpy(matrices[i].GetPtr(), source, kMatrixBytes);
}

void InstancingLayout::SplitBlockProperties(const ShaderPropertySheet& block, dynamic_array<BlockProperty>& found,
                                            dynamic_array<BlockProperty>& missing, uint32_t& foundBytes,
                                            uint32_t& missingBytes) const
{
    found.resize_uninitialized(0);
    missing.resize_uninitialized(0);
    foundBytes = 0;
    missingBytes = 0;
    for (const InstancingProperty& entry : properties)
    {
        if (entry.kind == kInstancingPropertyUniform)
            continue;
        const int index = block.Find(SheetKindOf(entry.kind), entry.nameIndex);
        const uint8_t* materialValue = MaterialValue(materialProperties, entry);
        if (index >= 0)
        {
            int arraySize = 0;
            block.GetArrayAt(index, &arraySize);
            found.push_back(BlockProperty{entry, index, arraySize, materialValue});
            foundBytes += GetElementBytes(entry.kind);
        }
        else
        {
            missing.push_back(BlockProperty{entry, -1, 0, materialValue});
            missingBytes += GetElementBytes(entry.kind);
        }
    }
}

void InstancingLayout::DrawMeshInstanced(const ShaderPropertySheet& block, GfxBuffer* indexBuffer,
                                         const VertexStream* streams, int streamCount, VertexDeclaration* declaration,
                                         const DrawBuffersRange& range, const void* channels) const
{
    GfxDevice* device = GetGfxDevice();
    const int matricesIndex = block.Find(kShaderPropertyMatrix, GetInstancingObjectToWorldName());
    int instanceCount = 0;
    const uint8_t* matrixBytes = matricesIndex >= 0 ? block.GetArrayAt(matricesIndex, &instanceCount) : nullptr;
    if (device == nullptr || matrixBytes == nullptr || instanceCount <= 0 || maxInstanceCount == 0)
        return;
    const Matrix4x4f* matrices = reinterpret_cast<const Matrix4x4f*>(matrixBytes);
    const int batchSize = maxInstanceCount < static_cast<uint32_t>(instanceCount) ? static_cast<int>(maxInstanceCount)
                                                                                 : instanceCount;

    // Every batch counts its instances from 0.
    ShaderPropertySheet baseInstance(kMemTempAlloc);
    baseInstance.SetFloat(GetInstancingBaseInstanceName(), 0.0f);
    device->SetShaderPropertiesCopied(baseInstance);

    dynamic_array<BlockProperty> found(kMemTempAlloc);
    dynamic_array<BlockProperty> missing(kMemTempAlloc);
    uint32_t foundBytes = 0;
    uint32_t missingBytes = 0;
    SplitBlockProperties(block, found, missing, foundBytes, missingBytes);

    // What the block lacks is the same in every batch: one sheet for all of them.
    if (!missing.empty())
    {
        ShaderPropertySheet* defaults = ShaderPropertySheet::Create(kMemShader);
        defaults->ReserveProperties(static_cast<uint32_t>(missing.size()));
        defaults->ReserveValueBytes(missingBytes * static_cast<uint32_t>(batchSize));
        for (const BlockProperty& property : missing)
            AddPaddedArray(*defaults, property, nullptr, 0, batchSize);
        device->SetShaderPropertiesShared(*defaults);
        defaults->Release();
    }

    for (int offset = 0; offset < instanceCount; offset += batchSize)
    {
        const int count = instanceCount - offset < batchSize ? instanceCount - offset : batchSize;
        bool blockHandedOver = false;
        if (offset == 0)
        {
            blockHandedOver = true;
            for (const BlockProperty& property : found)
                blockHandedOver &= property.arraySize >= count;
            if (blockHandedOver)
                device->SetShaderPropertiesShared(block);
        }
        if (!blockHandedOver || usesWorldToObjectArray)
        {
            ShaderPropertySheet* batch = ShaderPropertySheet::Create(kMemShader);
            uint32_t arrays = 0;
            uint32_t bytes = 0;
            if (!blockHandedOver)
            {
                arrays += static_cast<uint32_t>(found.size()) + (usesObjectToWorldArray ? 1 : 0);
                bytes += foundBytes + (usesObjectToWorldArray ? kMatrixBytes : 0);
            }
            if (usesWorldToObjectArray)
            {
                ++arrays;
                bytes += kMatrixBytes;
            }
            batch->ReserveProperties(arrays);
            batch->ReserveValueBytes(bytes * static_cast<uint32_t>(count));
            if (!blockHandedOver)
            {
                for (const BlockProperty& property : found)
                {
                    int available = property.arraySize - offset;
                    available = available < 0 ? 0 : available > count ? count : available;
                    int ignored = 0;
                    const uint8_t* source = block.GetArrayAt(property.blockIndex, &ignored);
                    if (source != nullptr)
                        source += static_cast<size_t>(offset) * GetElementBytes(property.entry.kind);
                    AddPaddedArray(*batch, property, source, source != nullptr ? available : 0, count);
                }
                if (usesObjectToWorldArray)
                    batch->SetArrayProperty(GetInstancingObjectToWorldName(), kShaderPropertyMatrix, matrices + offset,
                                            kMatrixBytes, static_cast<size_t>(count));
            }
            if (usesWorldToObjectArray)
                AddInverseMatrices(*batch, matrices + offset, count);
            device->SetShaderPropertiesShared(*batch);
            batch->Release();
        }
        DrawBuffersRange batchRange = range;
        batchRange.instanceCount = static_cast<uint32_t>(count);
        device->DrawBuffers(indexBuffer, streams, streamCount, &batchRange, 1, declaration, channels);
    }
}
