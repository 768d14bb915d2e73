#include "Runtime/Shaders/ShaderPropertySheet.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Utilities/ActiveColorSpace.h"
#include "Runtime/Utilities/MurmurHash.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

namespace
{
const uint32_t kHashSeed = 0x9747B28Cu;

constinit ShaderPropertySheet* g_GlobalSheet = nullptr;

float GammaToLinear(float v)
{
    if (v <= 0.04045f)
        return v / 12.92f;
    if (v < 1.0f)
        return powf((v + 0.055f) / 1.055f, 2.4f);
    if (v == 1.0f)
        return 1.0f;
    return powf(v, 2.2f);
}

float LinearToGamma(float v)
{
    if (v <= 0.0f)
        return 0.0f;
    if (v <= 0.0031308f)
        return v * 12.92f;
    if (v < 1.0f)
        return 1.055f * powf(v, 0.41666669f) - 0.055f;
    if (v == 1.0f)
        return 1.0f;
    return powf(v, 0.45454547f);
}

bool RendersLinear()
{
    return GetActiveColorSpace() == 1;
}

void LogArrayWarning(const char* format, int32_t name, size_t count, size_t limit)
{
    FastPropertyName property;
    property.index = name;
    char message[256];
    snprintf(message, sizeof(message), format, property.GetName(), count, limit);
    EmitLogMessage(message, 0, __FILE__, __LINE__, kLogModeWarning, 0, 0, 0);
}

// The companions of a texture property, in the order of the entry's index words.
const char* const kTextureCompanionSuffixes[3] = {"_ST", "_TexelSize", "_HDR"};
enum
{
    kScaleOffsetCompanion = 0,
    kTexelSizeCompanion = 1,
    kHDRDecodeCompanion = 2,
};
const float kDefaultScaleOffset[4] = {1.0f, 1.0f, 0.0f, 0.0f};
const float kDefaultTexelSize[4] = {1.0f, 1.0f, 1.0f, 1.0f};
// The decode values of a texture without HDR encoding.
const float kDefaultHDRDecode[4] = {1.0f, 1.0f, 0.0f, 0.0f};

const int32_t kAnyTextureDimension = 1;
const char* const kTextureDimensionNames[] = {"NONE", "any", "2D", "3D", "cubemap", "texarray", "cubearray"};
const char kDimensionMismatchFormat[] = "Error assigning %s texture to %s texture property '%s': Dimensions must match";

constinit ShaderTextureBindingFunction g_TextureBindingFunction = nullptr;

const char* DimensionName(int32_t dimension)
{
    const int32_t count = static_cast<int32_t>(sizeof(kTextureDimensionNames) / sizeof(kTextureDimensionNames[0]));
    return dimension >= 0 && dimension < count ? kTextureDimensionNames[dimension] : "unknown";
}

// Copies the source's elements into an array, growing it to exactly the size needed.
template<class T>
void CopyArrayExactly(dynamic_array<T>& destination, const dynamic_array<T>& source)
{
    destination.clear();
    destination.reserve(source.size());
    destination.resize_uninitialized(source.size());
    if (source.size() != 0)
        memcpy(destination.data(), source.data(), source.size() * sizeof(T));
}
} // namespace

ShaderPropertySheet* ShaderPropertySheet::Create(MemoryLabel label)
{
    void* storage = AllocateOrEndProcess(sizeof(ShaderPropertySheet), 16, kMemShader, __FILE__, __LINE__);
    return new (storage) ShaderPropertySheet(label);
}

ShaderPropertySheet::ShaderPropertySheet(MemoryLabel label) : m_Names(label), m_Descriptors(label), m_Values(label) {}

ShaderPropertySheet::ShaderPropertySheet(MemoryLabel label, const ShaderPropertySheet& other)
    : m_Names(label), m_Descriptors(label), m_Values(label)
{
    CopyFrom(other);
}

ShaderPropertySheet::~ShaderPropertySheet() {}

void ShaderPropertySheet::Release()
{
    if (__atomic_sub_fetch(&m_RefCount, 1, __ATOMIC_ACQ_REL) != 0)
        return;
    this->~ShaderPropertySheet();
    FreeWithLabel(this, kMemShader);
}

void ShaderPropertySheet::CopyFrom(const ShaderPropertySheet& other)
{
    if (&other == this)
        return;
    memcpy(m_KindBounds, other.m_KindBounds, sizeof(m_KindBounds));
    CopyArrayExactly(m_Names, other.m_Names);
    CopyArrayExactly(m_Descriptors, other.m_Descriptors);
    CopyArrayExactly(m_Values, other.m_Values);
    m_Hash = other.m_Hash;
    m_LayoutHash = other.m_LayoutHash;
}

void ShaderPropertySheet::Clear(bool keepMemory)
{
    memset(m_KindBounds, 0, sizeof(m_KindBounds));
    m_Hash = 0;
    m_LayoutHash = 0;
    if (keepMemory)
    {
        m_Names.clear();
        m_Descriptors.clear();
        m_Values.clear();
    }
    else
    {
        m_Names.free_memory();
        m_Descriptors.free_memory();
        m_Values.free_memory();
    }
}

void ShaderPropertySheet::ReserveProperties(uint32_t count)
{
    m_Names.reserve(count);
    m_Descriptors.reserve(count);
}

void ShaderPropertySheet::ReserveValueBytes(uint32_t bytes)
{
    m_Values.reserve(bytes);
}

int ShaderPropertySheet::Find(ShaderPropertyKind kind, int32_t name) const
{
    for (int i = m_KindBounds[kind]; i < m_KindBounds[kind + 1]; ++i)
    {
        if (m_Names[i] == name)
            return i;
    }
    return -1;
}

bool ShaderPropertySheet::HasProperty(int32_t name) const
{
    for (int32_t entry : m_Names)
    {
        if (entry == name)
            return true;
    }
    return false;
}

int ShaderPropertySheet::AddNewProperty(int32_t name, ShaderPropertyKind kind, uint32_t valueBytes, uint32_t arraySize,
                                        uint32_t descriptorFlags, uint32_t* outValueOffset)
{
    const int index = m_KindBounds[kind + 1];
    for (int k = kind + 1; k <= kShaderPropertyKindCount; ++k)
        ++m_KindBounds[k];
    const uint32_t offset = static_cast<uint32_t>(m_Values.size());
    m_Names.insert(m_Names.begin() + index, name);
    m_Descriptors.insert(m_Descriptors.begin() + index,
                         offset | ((arraySize & kArraySizeMask) << kArraySizeShift) | descriptorFlags);
    m_Values.reserve(m_Values.size() + valueBytes);
    m_Values.resize_uninitialized(m_Values.size() + valueBytes);
    if (outValueOffset != nullptr)
        *outValueOffset = offset;
    return index;
}

void ShaderPropertySheet::SetFloat(int32_t name, float value, uint32_t flags)
{
    int index = (flags & kShaderPropertySetNoLookup) != 0 ? -1 : Find(kShaderPropertyFloat, name);
    const uint32_t colorFlag = (flags & kShaderPropertySetColor) != 0 ? kColorValueFlag : 0;
    if (index >= 0)
        m_Descriptors[index] |= colorFlag;
    else
        index = AddNewProperty(name, kShaderPropertyFloat, 4, 0, colorFlag);
    if ((m_Descriptors[index] & kColorValueFlag) != 0 && RendersLinear())
        value = GammaToLinear(value);
    memcpy(GetValueAddress(index), &value, sizeof(value));
}

void ShaderPropertySheet::SetVector(int32_t name, const float value[4], uint32_t flags)
{
    int index = (flags & kShaderPropertySetNoLookup) != 0 ? -1 : Find(kShaderPropertyVector, name);
    const uint32_t colorFlag = (flags & kShaderPropertySetColor) != 0 ? kColorValueFlag : 0;
    if (index >= 0)
        m_Descriptors[index] |= colorFlag;
    else
        index = AddNewProperty(name, kShaderPropertyVector, 16, 0, colorFlag);
    float stored[4] = {value[0], value[1], value[2], value[3]};
    if ((m_Descriptors[index] & kColorValueFlag) != 0 && RendersLinear())
    {
        for (int c = 0; c < 3; ++c)
            stored[c] = GammaToLinear(stored[c]);
    }
    memcpy(GetValueAddress(index), stored, sizeof(stored));
}

void ShaderPropertySheet::SetMatrix(int32_t name, const float value[16], uint32_t flags)
{
    int index = (flags & kShaderPropertySetNoLookup) != 0 ? -1 : Find(kShaderPropertyMatrix, name);
    if (index < 0)
        index = AddNewProperty(name, kShaderPropertyMatrix, 64, 0, 0);
    memcpy(GetValueAddress(index), value, 64);
}

void ShaderPropertySheet::SetBuffer(int32_t name, int32_t bufferHandle, uint32_t flags)
{
    int index = (flags & kShaderPropertySetNoLookup) != 0 ? -1 : Find(kShaderPropertyBuffer, name);
    if (index < 0)
        index = AddNewProperty(name, kShaderPropertyBuffer, 4, 0, 0);
    memcpy(GetValueAddress(index), &bufferHandle, sizeof(bufferHandle));
}

float ShaderPropertySheet::GetFloatAt(int index) const
{
    float value;
    memcpy(&value, GetValueAddress(index), sizeof(value));
    if ((m_Descriptors[index] & kColorValueFlag) != 0 && RendersLinear())
        value = LinearToGamma(value);
    return value;
}

int ShaderPropertySheet::SetArrayProperty(int32_t name, ShaderPropertyKind kind, const void* source, size_t elementBytes,
                                          size_t count)
{
    if (count == 0)
        return -1;
    size_t bytes = count * elementBytes;
    int index = Find(kind, name);
    if (index >= 0)
    {
        const size_t previous = (m_Descriptors[index] >> kArraySizeShift) & kArraySizeMask;
        if (count > previous)
        {
            LogArrayWarning("Property (%s) exceeds previous array size (%zu vs %zu). Cap to previous size.", name,
                            count, previous);
            bytes = previous * elementBytes;
        }
    }
    else
    {
        if (count > static_cast<size_t>(kMaxArraySize))
        {
            LogArrayWarning("Property (%s) exceeds maximum allowed array size (%zu). Cap to (%zu).", name, count,
                            static_cast<size_t>(kMaxArraySize));
            count = kMaxArraySize;
            bytes = count * elementBytes;
        }
        index = AddNewProperty(name, kind, static_cast<uint32_t>(bytes), static_cast<uint32_t>(count), 0);
    }
    if (source != nullptr)
        memcpy(GetValueAddress(index), source, bytes);
    else
        memset(GetValueAddress(index), 0, bytes);
    return index;
}

void ShaderPropertySheet::ReserveArrayProperty(int32_t name, ShaderPropertyKind kind, size_t count)
{
    if (count == 0 || Find(kind, name) >= 0)
        return;
    if (count > static_cast<size_t>(kMaxArraySize))
    {
        LogArrayWarning("Property (%s) exceeds maximum allowed array size (%zu). Cap to (%zu).", name, count,
                        static_cast<size_t>(kMaxArraySize));
        count = kMaxArraySize;
    }
    const size_t elementBytes = kind == kShaderPropertyFloat ? 4 : kind == kShaderPropertyVector ? 16 : 64;
    AddNewProperty(name, kind, static_cast<uint32_t>(count * elementBytes), static_cast<uint32_t>(count), 0);
}

const uint8_t* ShaderPropertySheet::GetArrayAt(int index, int* outCount) const
{
    const int count = static_cast<int>((m_Descriptors[index] >> kArraySizeShift) & kArraySizeMask);
    if (outCount != nullptr)
        *outCount = count;
    return count != 0 ? GetValueAddress(index) : nullptr;
}

void ShaderPropertySheet::ComputeHash()
{
    const int count = static_cast<int>(m_Names.size());
    if (count == 0)
    {
        m_Hash = 0;
        m_LayoutHash = 0;
        return;
    }
    const uint32_t namesHash = MurmurHash2A(m_Names.data(), 4 * count, kHashSeed);
    m_LayoutHash = MurmurHash2A(m_Descriptors.data(), 4 * count, namesHash);
    m_Hash = MurmurHash2A(m_Values.data(), static_cast<int>(m_Values.size()), m_LayoutHash);
}

uint32_t ShaderPropertySheet::GetMemorySize() const
{
    return static_cast<uint32_t>(m_Values.size() + 4 * (m_Names.size() + m_Descriptors.size()) + 32);
}

void ShaderPropertySheet::WriteFlat(void* destination) const
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    const size_t count = m_Names.size();
    memcpy(out, m_KindBounds, sizeof(m_KindBounds));
    out += sizeof(m_KindBounds);
    if (count != 0)
    {
        memcpy(out, m_Names.data(), 4 * count);
        memcpy(out + 4 * count, m_Descriptors.data(), 4 * count);
    }
    out += 8 * count;
    if (m_Values.size() != 0)
        memcpy(out, m_Values.data(), m_Values.size());
    out += m_Values.size();
    memcpy(out, &m_Hash, 4);
    memcpy(out + 4, &m_LayoutHash, 4);
}

bool ShaderPropertySheet::AttachFlat(const void* block, uint32_t size)
{
    if (block == nullptr || size < 32 || (reinterpret_cast<uintptr_t>(block) & 3) != 0)
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(block);
    int32_t bounds[kShaderPropertyKindCount + 1];
    memcpy(bounds, bytes, sizeof(bounds));
    if (bounds[0] != 0)
        return false;
    for (int k = 0; k < kShaderPropertyKindCount; ++k)
    {
        if (bounds[k + 1] < bounds[k])
            return false;
    }
    const uint64_t count = static_cast<uint64_t>(bounds[kShaderPropertyKindCount]);
    if (32 + 8 * count > size)
        return false;
    const size_t valueBytes = static_cast<size_t>(size - 32 - 8 * count);
    // The arrays only read the block; their first growth copies it.
    uint8_t* data = const_cast<uint8_t*>(bytes);
    memcpy(m_KindBounds, bounds, sizeof(bounds));
    m_Names.assign_external(reinterpret_cast<int32_t*>(data + 24), count, count);
    m_Descriptors.assign_external(reinterpret_cast<uint32_t*>(data + 24 + 4 * count), count, count);
    m_Values.assign_external(data + 24 + 8 * count, valueBytes, valueBytes);
    memcpy(&m_Hash, bytes + size - 8, 4);
    memcpy(&m_LayoutHash, bytes + size - 4, 4);
    return true;
}

ShaderPropertySheet* CreateGlobalShaderPropertySheet()
{
    if (g_GlobalSheet == nullptr)
        g_GlobalSheet = ShaderPropertySheet::Create(kMemShader);
    return g_GlobalSheet;
}

void ReleaseGlobalShaderPropertySheet()
{
    ShaderPropertySheet* sheet = g_GlobalSheet;
    g_GlobalSheet = nullptr;
    if (sheet != nullptr)
        sheet->Release();
}

ShaderPropertySheet* GetGlobalShaderPropertySheet()
{
    return g_GlobalSheet;
}

void SetShaderTextureBindingFunction(ShaderTextureBindingFunction function)
{
    g_TextureBindingFunction = function;
}

uint32_t ShaderPropertySheet::AddTextureProperty(int32_t name)
{
    uint32_t offset = 0;
    AddNewProperty(name, kShaderPropertyTexture, sizeof(ShaderPropertyTextureValue), 0, 0, &offset);
    const ShaderPropertyTextureValue entry = {0, 0, kAnyTextureDimension, 0, -1, {-1, -1, -1}};
    memcpy(m_Values.data() + offset, &entry, sizeof(entry));
    const float* const defaults[3] = {kDefaultScaleOffset, kDefaultTexelSize, kDefaultHDRDecode};
    for (int companion = 0; companion < 3; ++companion)
        memcpy(CompanionValue(offset, name, companion), defaults[companion], 4 * sizeof(float));
    return offset;
}

uint32_t ShaderPropertySheet::FindOrAddTexture(int32_t name)
{
    const int index = Find(kShaderPropertyTexture, name);
    if (index >= 0)
        return m_Descriptors[index] & kValueOffsetMask;
    return AddTextureProperty(name);
}

int ShaderPropertySheet::GetOrAddAuxVector(int32_t textureName, const char* suffix)
{
    FastPropertyName texture;
    texture.index = textureName;
    char text[512];
    snprintf(text, sizeof(text), "%s%s", texture.GetName(), suffix);
    // A queued name must outlive the queue, which this text does not: before the registry runs the
    // companion stays unnamed.
    FastPropertyName companion;
    if (IsFastPropertyNameRegistryLive())
        companion.Init(text);
    int index = Find(kShaderPropertyVector, companion.index);
    if (index >= 0)
        m_Descriptors[index] |= kAuxiliaryVectorFlag;
    else
        index = AddNewProperty(companion.index, kShaderPropertyVector, 16, 0, kAuxiliaryVectorFlag);
    return index - m_KindBounds[kShaderPropertyVector];
}

float* ShaderPropertySheet::CompanionValue(uint32_t entryOffset, int32_t name, int companion)
{
    int32_t index;
    memcpy(&index, m_Values.data() + entryOffset + offsetof(ShaderPropertyTextureValue, extra) + companion * sizeof(int32_t),
           sizeof(index));
    if (index == -1)
    {
        index = GetOrAddAuxVector(name, kTextureCompanionSuffixes[companion]);
        memcpy(m_Values.data() + entryOffset + offsetof(ShaderPropertyTextureValue, extra) + companion * sizeof(int32_t),
               &index, sizeof(index));
    }
    return reinterpret_cast<float*>(GetValueAddress(m_KindBounds[kShaderPropertyVector] + index));
}

void ShaderPropertySheet::SetTexture(int32_t name, const Texture* texture)
{
    ShaderTextureBinding binding;
    const bool described = texture != nullptr && g_TextureBindingFunction != nullptr;
    if (described)
        g_TextureBindingFunction(*texture, binding);
    ApplyTextureBinding(FindOrAddTexture(name), name, described ? &binding : nullptr);
}

void ShaderPropertySheet::SetTextureBinding(int32_t name, const ShaderTextureBinding* binding)
{
    ApplyTextureBinding(FindOrAddTexture(name), name, binding);
}

void ShaderPropertySheet::SetTextureWithScaleOffset(int32_t name, const Texture* texture, const float scale[2],
                                                    const float offset[2])
{
    SetTexture(name, texture);
    // Found again: setting the texture may have added companions and moved the values.
    const uint32_t entryOffset = FindOrAddTexture(name);
    const float scaleOffset[4] = {scale[0], scale[1], offset[0], offset[1]};
    memcpy(CompanionValue(entryOffset, name, kScaleOffsetCompanion), scaleOffset, sizeof(scaleOffset));
}

void ShaderPropertySheet::ApplyTextureBinding(uint32_t entryOffset, int32_t name, const ShaderTextureBinding* binding)
{
    const bool assigned = binding != nullptr && binding->textureID != 0;
    ShaderPropertyTextureValue entry;
    memcpy(&entry, m_Values.data() + entryOffset, sizeof(entry));
    entry.textureID = assigned ? static_cast<uint32_t>(binding->textureID) : 0;
    entry.dimension = assigned ? binding->dimension : 0;
    entry.word3 = assigned ? binding->vrUsage : 0;
    memcpy(m_Values.data() + entryOffset, &entry, sizeof(entry));
    // The mismatched texture stays assigned: the message is all a wrong dimension costs.
    if ((entry.textureID != 0 || entry.dimension != 0) && entry.word2 != kAnyTextureDimension &&
        entry.word2 != entry.dimension)
    {
        FastPropertyName property;
        property.index = name;
        char message[512];
        snprintf(message, sizeof(message), kDimensionMismatchFormat, DimensionName(entry.dimension),
                 DimensionName(entry.word2), property.GetName());
        EmitLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
    }
    // Each companion is resolved before it is written: resolving may add a vector and move values.
    float* texelSize = CompanionValue(entryOffset, name, kTexelSizeCompanion);
    memcpy(texelSize, assigned ? binding->texelSize : kDefaultTexelSize, 4 * sizeof(float));
    float* hdrDecode = CompanionValue(entryOffset, name, kHDRDecodeCompanion);
    memcpy(hdrDecode, assigned ? binding->hdrDecode : kDefaultHDRDecode, 4 * sizeof(float));
}
