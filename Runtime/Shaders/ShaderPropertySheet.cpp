#include "Runtime/Shaders/ShaderPropertySheet.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Utilities/ActiveColorSpace.h"
#include "Runtime/Utilities/MurmurHash.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

namespace
{
// Every text a sheet logs.
const char kArrayExceedsPreviousFormat[] =
    "Property (%s) exceeds previous array size (%zu vs %zu). Cap to previous size.";
const char kArrayExceedsMaximumFormat[] = "Property (%s) exceeds maximum allowed array size (%zu). Cap to (%zu).";
const char kValueLimitFormat[] = "Property (%s) cannot be added: the property sheet's values would pass %u bytes.";
const char kDimensionMismatchFormat[] = "Error assigning %s texture to %s texture property '%s': Dimensions must match";
const char* const kTextureDimensionNames[] = {"NONE", "any", "2D", "3D", "cubemap", "texarray", "cubearray"};

const uint32_t kHashSeed = 0x9747B28Cu;

bool RendersLinear()
{
    return GetActiveColorSpace() == 1;
}

void LogAboutProperty(const char* format, int32_t name, uint32_t mode, size_t first, size_t second)
{
    FastPropertyName property;
    property.index = name;
    char message[256];
    snprintf(message, sizeof(message), format, property.GetName(), first, second);
    EmitLogMessage(message, 0, __FILE__, __LINE__, mode, 0, 0, 0);
}

void LogValueLimit(int32_t name)
{
    FastPropertyName property;
    property.index = name;
    char message[256];
    snprintf(message, sizeof(message), kValueLimitFormat, property.GetName(), ShaderPropertySheet::kMaxValueBytes);
    EmitLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
}

// The value of one plain entry of each kind.
const uint32_t kValueBytesOfKind[kShaderPropertyKindCount] = {4, 16, 64, 32, 4};

// One array element; reservations take 64 for every kind past vectors.
uint32_t ElementBytesOfArrayKind(ShaderPropertyKind kind)
{
    return kind == kShaderPropertyFloat ? 4 : kind == kShaderPropertyVector ? 16 : 64;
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
const ShaderPropertyTextureValue kNewTextureEntry = {0, 0, 1, 0, -1, -1, -1, -1};
const size_t kCompanionIndexOffset = offsetof(ShaderPropertyTextureValue, scaleOffsetIndex);

const int32_t kAnyTextureDimension = 1;
// Near enough to the default scale or offset to be stored as exactly it.
const float kScaleOffsetSnap = 1e-6f;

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

// Room for one more element, grown as an insertion grows it: to twice the capacity, at least one more.
template<class T>
bool ReserveOneMore(dynamic_array<T>& array)
{
    if (array.size() < array.capacity())
        return true;
    const size_t doubled = 2 * array.capacity();
    return array.reserve(doubled > array.size() + 1 ? doubled : array.size() + 1);
}
} // namespace

ShaderPropertySheet* ShaderPropertySheet::Create(MemoryLabel label)
{
    const bool jobAllocator = label == kMemTempJobAlloc;
    void* storage = AllocateOrEndProcess(sizeof(ShaderPropertySheet), 16, jobAllocator ? kMemTempJobAlloc : kMemShader,
                                         __FILE__, __LINE__);
    ShaderPropertySheet* sheet = new (storage) ShaderPropertySheet(label);
    sheet->m_HeldByJobAllocator = jobAllocator;
    return sheet;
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
    const MemoryLabel storage = m_HeldByJobAllocator ? kMemTempJobAlloc : kMemShader;
    this->~ShaderPropertySheet();
    FreeWithLabel(this, storage);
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
    const size_t offset = m_Values.size();
    // A value past the limit would get an offset the descriptor cannot hold and read another's.
    if (valueBytes > kMaxValueBytes - offset)
    {
        LogValueLimit(name);
        return -1;
    }
    // Every array grows before anything changes, so that a failed growth leaves the sheet whole.
    if (!ReserveOneMore(m_Names) || !ReserveOneMore(m_Descriptors) || !m_Values.reserve(offset + valueBytes))
        return -1;
    const int index = m_KindBounds[kind + 1];
    for (int k = kind + 1; k <= kShaderPropertyKindCount; ++k)
        ++m_KindBounds[k];
    m_Names.insert(m_Names.begin() + index, name);
    m_Descriptors.insert(m_Descriptors.begin() + index,
                         static_cast<uint32_t>(offset) | ((arraySize & kArraySizeMask) << kArraySizeShift) | descriptorFlags);
    m_Values.resize_uninitialized(offset + valueBytes);
    if (outValueOffset != nullptr)
        *outValueOffset = static_cast<uint32_t>(offset);
    return index;
}

int ShaderPropertySheet::FindOrAddValue(ShaderPropertyKind kind, int32_t name, uint32_t flags)
{
    const uint32_t colorFlag = (flags & kShaderPropertySetColor) != 0 ? kColorValueFlag : 0;
    const int index = (flags & kShaderPropertySetNoLookup) != 0 ? -1 : Find(kind, name);
    if (index < 0)
        return AddNewProperty(name, kind, kValueBytesOfKind[kind], 0, colorFlag);
    m_Descriptors[index] |= colorFlag;
    return index;
}

void ShaderPropertySheet::SetFloat(int32_t name, float value, uint32_t flags)
{
    const int index = FindOrAddValue(kShaderPropertyFloat, name, flags);
    if (index < 0)
        return;
    if ((m_Descriptors[index] & kColorValueFlag) != 0 && RendersLinear())
        value = GammaToLinearSpace(value);
    memcpy(GetValueAddress(index), &value, sizeof(value));
}

void ShaderPropertySheet::SetVectorConverted(int32_t name, const float value[4], uint32_t flags)
{
    const int index = FindOrAddValue(kShaderPropertyVector, name, flags);
    if (index >= 0)
        StoreVector(index, value);
}

void ShaderPropertySheet::StoreVector(int index, const float value[4])
{
    float stored[4] = {value[0], value[1], value[2], value[3]};
    if ((m_Descriptors[index] & kColorValueFlag) != 0 && RendersLinear())
    {
        for (int c = 0; c < 3; ++c)
            stored[c] = GammaToLinearSpace(stored[c]);
    }
    memcpy(GetValueAddress(index), stored, sizeof(stored));
}

void ShaderPropertySheet::SetMatrix(int32_t name, const float value[16], uint32_t flags)
{
    const int index = FindOrAddValue(kShaderPropertyMatrix, name, flags & ~kShaderPropertySetColor);
    if (index >= 0)
        memcpy(GetValueAddress(index), value, 64);
}

void ShaderPropertySheet::SetBuffer(int32_t name, int32_t bufferHandle, uint32_t flags)
{
    const int index = FindOrAddValue(kShaderPropertyBuffer, name, flags & ~kShaderPropertySetColor);
    if (index >= 0)
        memcpy(GetValueAddress(index), &bufferHandle, sizeof(bufferHandle));
}

void ShaderPropertySheet::SetVectorComponent(int32_t name, int component, float value, const float defaultValue[4],
                                             uint32_t flags)
{
    if (component < 0 || component > 3)
        return;
    const bool lookup = (flags & kShaderPropertySetNoLookup) == 0;
    int index = lookup ? Find(kShaderPropertyVector, name) : -1;
    if (index < 0)
    {
        index = FindOrAddValue(kShaderPropertyVector, name, flags | kShaderPropertySetNoLookup);
        if (index < 0)
            return;
        StoreVector(index, defaultValue);
    }
    else if ((flags & kShaderPropertySetColor) != 0)
        m_Descriptors[index] |= kColorValueFlag;
    if (component < 3 && (m_Descriptors[index] & kColorValueFlag) != 0 && RendersLinear())
        value = GammaToLinearSpace(value);
    memcpy(GetValueAddress(index) + component * sizeof(float), &value, sizeof(value));
}

void ShaderPropertySheet::CopyVectorFrom(const ShaderPropertySheet& other, int index)
{
    const int32_t name = other.m_Names[index];
    const uint32_t flags = other.m_Descriptors[index] & (kColorValueFlag | kAuxiliaryVectorFlag);
    // Taken first: other may be this sheet, whose values move when an entry is added.
    float value[4];
    memcpy(value, other.GetValueAddress(index), sizeof(value));
    const int mine = FindOrAddValue(kShaderPropertyVector, name, 0);
    if (mine < 0)
        return;
    // The value is in stored form already: converting it again for a colour entry would be wrong.
    memcpy(GetValueAddress(mine), value, sizeof(value));
    m_Descriptors[mine] |= flags;
}

float ShaderPropertySheet::GetFloatAt(int index) const
{
    float value;
    memcpy(&value, GetValueAddress(index), sizeof(value));
    if ((m_Descriptors[index] & kColorValueFlag) != 0 && RendersLinear())
        value = LinearToGammaSpace(value);
    return value;
}

void ShaderPropertySheet::GetVectorAt(int index, float out[4]) const
{
    memcpy(out, GetValueAddress(index), 4 * sizeof(float));
    if ((m_Descriptors[index] & kColorValueFlag) != 0 && RendersLinear())
    {
        for (int c = 0; c < 3; ++c)
            out[c] = LinearToGammaSpace(out[c]);
    }
}

int ShaderPropertySheet::SetArrayProperty(int32_t name, ShaderPropertyKind kind, const void* source, size_t elementBytes,
                                          size_t count)
{
    if (count == 0)
        return -1;
    size_t bytes;
    int index = Find(kind, name);
    if (index >= 0)
    {
        const size_t previous = (m_Descriptors[index] >> kArraySizeShift) & kArraySizeMask;
        if (count > previous)
        {
            LogAboutProperty(kArrayExceedsPreviousFormat, name, kLogModeWarning, count, previous);
            count = previous;
        }
        bytes = count * elementBytes;
    }
    else
    {
        if (count > static_cast<size_t>(kMaxArraySize))
        {
            LogAboutProperty(kArrayExceedsMaximumFormat, name, kLogModeWarning, count, kMaxArraySize);
            count = kMaxArraySize;
        }
        bytes = count * elementBytes;
        index = AddNewProperty(name, kind, static_cast<uint32_t>(bytes), static_cast<uint32_t>(count), 0);
        if (index < 0)
            return -1;
    }
    if (bytes == 0)
        return index;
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
        LogAboutProperty(kArrayExceedsMaximumFormat, name, kLogModeWarning, count, kMaxArraySize);
        count = kMaxArraySize;
    }
    AddNewProperty(name, kind, static_cast<uint32_t>(count * ElementBytesOfArrayKind(kind)), static_cast<uint32_t>(count), 0);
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

void ShaderPropertySheet::LerpProperties(const ShaderPropertySheet& from, const ShaderPropertySheet& to, float t)
{
    // By index and by name on every step: setting may grow this sheet, which may be from or to.
    for (int i = from.m_KindBounds[kShaderPropertyFloat]; i < from.m_KindBounds[kShaderPropertyFloat + 1]; ++i)
    {
        const int32_t name = from.m_Names[i];
        float a;
        memcpy(&a, from.GetValueAddress(i), sizeof(a));
        float b = 0.0f;
        const int other = to.Find(kShaderPropertyFloat, name);
        if (other >= 0)
            memcpy(&b, to.GetValueAddress(other), sizeof(b));
        float v = b * t + (1.0f - t) * a;
        if ((from.m_Descriptors[i] & kColorValueFlag) != 0)
        {
            if (RendersLinear())
                v = LinearToGammaSpace(v);
            SetFloat(name, v, kShaderPropertySetColor);
        }
        else
            SetFloat(name, v, 0);
    }
    for (int i = from.m_KindBounds[kShaderPropertyVector]; i < from.m_KindBounds[kShaderPropertyVector + 1]; ++i)
    {
        const int32_t name = from.m_Names[i];
        float a[4];
        memcpy(a, from.GetValueAddress(i), sizeof(a));
        float b[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        const int other = to.Find(kShaderPropertyVector, name);
        if (other >= 0)
            memcpy(b, to.GetValueAddress(other), sizeof(b));
        float v[4];
        for (int c = 0; c < 4; ++c)
            v[c] = a[c] * (1.0f - t) + b[c] * t;
        if ((from.m_Descriptors[i] & kColorValueFlag) != 0)
        {
            if (RendersLinear())
            {
                for (int c = 0; c < 3; ++c)
                    v[c] = LinearToGammaSpace(v[c]);
            }
            SetVector(name, v, kShaderPropertySetColor);
        }
        else
            SetVector(name, v, 0);
    }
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

// ---- Texture properties ----

void SetShaderTextureBindingFunction(ShaderTextureBindingFunction function)
{
    g_TextureBindingFunction = function;
}

uint32_t ShaderPropertySheet::AddTextureEntry(int32_t name)
{
    uint32_t offset = 0;
    if (AddNewProperty(name, kShaderPropertyTexture, sizeof(ShaderPropertyTextureValue), 0, 0, &offset) < 0)
        return kNoTextureEntry;
    memcpy(m_Values.data() + offset, &kNewTextureEntry, sizeof(kNewTextureEntry));
    return offset;
}

uint32_t ShaderPropertySheet::AddTextureProperty(int32_t name)
{
    return AddTextureWithDefault(name, nullptr);
}

uint32_t ShaderPropertySheet::AddTextureWithDefault(int32_t name, const ShaderTextureDefault* textureDefault)
{
    const uint32_t offset = AddTextureEntry(name);
    if (offset == kNoTextureEntry)
        return offset;
    if (textureDefault != nullptr)
    {
        ShaderPropertyTextureValue entry;
        memcpy(&entry, m_Values.data() + offset, sizeof(entry));
        entry.propertyDimension = textureDefault->dimension;
        entry.defaultTextureName = textureDefault->textureName != nullptr ? PropertyNameToIndex(textureDefault->textureName) : -1;
        memcpy(m_Values.data() + offset, &entry, sizeof(entry));
    }
    const float* const defaults[3] = {kDefaultScaleOffset, kDefaultTexelSize, kDefaultHDRDecode};
    for (int companion = 0; companion < 3; ++companion)
    {
        if (float* value = CompanionValue(offset, name, companion))
            memcpy(value, defaults[companion], 4 * sizeof(float));
    }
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
    const int32_t companion = PropertyNameToIndex(text);
    int index = Find(kShaderPropertyVector, companion);
    if (index >= 0)
        m_Descriptors[index] |= kAuxiliaryVectorFlag;
    else
        index = AddNewProperty(companion, kShaderPropertyVector, 16, 0, kAuxiliaryVectorFlag);
    return index >= 0 ? index - m_KindBounds[kShaderPropertyVector] : -1;
}

float* ShaderPropertySheet::CompanionValue(uint32_t entryOffset, int32_t name, int companion)
{
    uint8_t* word = m_Values.data() + entryOffset + kCompanionIndexOffset + companion * sizeof(int32_t);
    int32_t index;
    memcpy(&index, word, sizeof(index));
    // An index from a copied or given entry may belong to another sheet: one outside this sheet's
    // vectors is resolved again rather than written through.
    const int vectors = m_KindBounds[kShaderPropertyVector + 1] - m_KindBounds[kShaderPropertyVector];
    if (index < 0 || index >= vectors)
    {
        index = GetOrAddAuxVector(name, kTextureCompanionSuffixes[companion]);
        if (index < 0)
            return nullptr;
        // Resolving may have added a vector and moved the values: the word is addressed again.
        word = m_Values.data() + entryOffset + kCompanionIndexOffset + companion * sizeof(int32_t);
        memcpy(word, &index, sizeof(index));
    }
    return reinterpret_cast<float*>(GetValueAddress(m_KindBounds[kShaderPropertyVector] + index));
}

void ShaderPropertySheet::AssignTexture(uint32_t entryOffset, int32_t name, uint32_t textureID, int32_t dimension,
                                        int32_t vrUsage)
{
    ShaderPropertyTextureValue entry;
    memcpy(&entry, m_Values.data() + entryOffset, sizeof(entry));
    entry.textureID = textureID;
    entry.textureDimension = dimension;
    entry.vrUsage = vrUsage;
    memcpy(m_Values.data() + entryOffset, &entry, sizeof(entry));
    // The mismatched texture stays assigned: the message is all a wrong dimension costs.
    if ((textureID != 0 || dimension != 0) && entry.propertyDimension != kAnyTextureDimension &&
        entry.propertyDimension != dimension)
    {
        FastPropertyName property;
        property.index = name;
        char message[512];
        snprintf(message, sizeof(message), kDimensionMismatchFormat, DimensionName(dimension),
                 DimensionName(entry.propertyDimension), property.GetName());
        EmitLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
    }
}

void ShaderPropertySheet::SetTexture(int32_t name, const Texture* texture)
{
    const uint32_t offset = FindOrAddTexture(name);
    if (offset != kNoTextureEntry)
        ApplyTexture(offset, name, texture, true);
}

void ShaderPropertySheet::SetTextureWithoutScaleOffset(int32_t name, const Texture* texture)
{
    const int index = Find(kShaderPropertyTexture, name);
    const uint32_t offset = index >= 0 ? (m_Descriptors[index] & kValueOffsetMask) : AddTextureEntry(name);
    if (offset != kNoTextureEntry)
        ApplyTexture(offset, name, texture, true);
}

void ShaderPropertySheet::ApplyTexture(uint32_t entryOffset, int32_t name, const Texture* texture, bool useStoredId)
{
    ShaderTextureBinding binding;
    const bool described = texture != nullptr && g_TextureBindingFunction != nullptr;
    if (described)
    {
        g_TextureBindingFunction(*texture, useStoredId, binding);
        AssignTexture(entryOffset, name, static_cast<uint32_t>(binding.textureID), binding.dimension, binding.vrUsage);
    }
    else
        AssignTexture(entryOffset, name, 0, 0, 0);
    // Each companion is resolved before it is written: resolving may add a vector and move values.
    if (float* texelSize = CompanionValue(entryOffset, name, kTexelSizeCompanion))
        memcpy(texelSize, described ? binding.texelSize : kDefaultTexelSize, 4 * sizeof(float));
    if (float* hdrDecode = CompanionValue(entryOffset, name, kHDRDecodeCompanion))
        memcpy(hdrDecode, described ? binding.hdrDecode : kDefaultHDRDecode, 4 * sizeof(float));
}

void ShaderPropertySheet::SetTextureWithDimension(int32_t name, uint32_t textureID, int32_t dimension, int32_t vrUsage)
{
    const int index = Find(kShaderPropertyTexture, name);
    const uint32_t offset = index >= 0 ? (m_Descriptors[index] & kValueOffsetMask) : AddTextureEntry(name);
    if (offset != kNoTextureEntry)
        AssignTexture(offset, name, textureID, dimension, vrUsage);
}

void ShaderPropertySheet::SetTexture2DById(int32_t name, uint32_t textureID, int32_t width, int32_t height,
                                           float texelWidth, float texelHeight)
{
    const uint32_t offset = FindOrAddTexture(name);
    if (offset == kNoTextureEntry)
        return;
    const float texelSize[4] = {texelWidth, texelHeight, static_cast<float>(width), static_cast<float>(height)};
    AssignTexture(offset, name, textureID, textureID != 0 ? 2 : 0, 0);
    if (float* value = CompanionValue(offset, name, kTexelSizeCompanion))
        memcpy(value, textureID != 0 ? texelSize : kDefaultTexelSize, 4 * sizeof(float));
    if (float* value = CompanionValue(offset, name, kHDRDecodeCompanion))
        memcpy(value, kDefaultHDRDecode, 4 * sizeof(float));
}

void ShaderPropertySheet::SetTextureBinding(int32_t name, const ShaderTextureBinding* binding)
{
    const uint32_t offset = FindOrAddTexture(name);
    if (offset != kNoTextureEntry)
        ApplyTextureBinding(offset, name, binding);
}

void ShaderPropertySheet::ApplyTextureBinding(uint32_t entryOffset, int32_t name, const ShaderTextureBinding* binding)
{
    const bool assigned = binding != nullptr && binding->textureID != 0;
    if (assigned)
        AssignTexture(entryOffset, name, static_cast<uint32_t>(binding->textureID), binding->dimension, binding->vrUsage);
    else
        AssignTexture(entryOffset, name, 0, 0, 0);
    if (float* texelSize = CompanionValue(entryOffset, name, kTexelSizeCompanion))
        memcpy(texelSize, assigned ? binding->texelSize : kDefaultTexelSize, 4 * sizeof(float));
    if (float* hdrDecode = CompanionValue(entryOffset, name, kHDRDecodeCompanion))
        memcpy(hdrDecode, assigned ? binding->hdrDecode : kDefaultHDRDecode, 4 * sizeof(float));
}

void ShaderPropertySheet::SetTextureEntry(int32_t name, const ShaderPropertyTextureValue& entry)
{
    const uint32_t offset = FindOrAddTexture(name);
    if (offset != kNoTextureEntry)
        memcpy(m_Values.data() + offset, &entry, sizeof(entry));
}

void ShaderPropertySheet::CopyTextureFrom(int32_t name, const ShaderPropertySheet& other)
{
    const int source = other.Find(kShaderPropertyTexture, name);
    if (source < 0)
        return;
    // Taken first: other may be this sheet.
    ShaderPropertyTextureValue copied;
    memcpy(&copied, other.GetValueAddress(source), sizeof(copied));
    const uint32_t offset = FindOrAddTexture(name);
    if (offset == kNoTextureEntry)
        return;
    ShaderPropertyTextureValue entry = copied;
    entry.scaleOffsetIndex = -1;
    entry.texelSizeIndex = -1;
    entry.hdrDecodeIndex = -1;
    memcpy(m_Values.data() + offset, &entry, sizeof(entry));
    const int otherVectors = other.m_KindBounds[kShaderPropertyVector + 1] - other.m_KindBounds[kShaderPropertyVector];
    for (int32_t index : {copied.scaleOffsetIndex, copied.texelSizeIndex, copied.hdrDecodeIndex})
    {
        if (index >= 0 && index < otherVectors)
            CopyVectorFrom(other, other.m_KindBounds[kShaderPropertyVector] + index);
    }
}

void ShaderPropertySheet::SetTextureScaleOffset(int32_t name, const float scale[2], const float offset[2])
{
    const uint32_t entry = FindOrAddTexture(name);
    if (entry != kNoTextureEntry)
        ApplyScaleOffset(entry, name, scale[0], scale[1], offset[0], offset[1]);
}

void ShaderPropertySheet::SetTextureScaleOffsetComponent(int32_t name, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    const uint32_t entryOffset = FindOrAddTexture(name);
    if (entryOffset == kNoTextureEntry)
        return;
    ShaderPropertyTextureValue entry;
    memcpy(&entry, m_Values.data() + entryOffset, sizeof(entry));
    float current[4] = {kDefaultScaleOffset[0], kDefaultScaleOffset[1], kDefaultScaleOffset[2], kDefaultScaleOffset[3]};
    if (entry.scaleOffsetIndex != -1)
    {
        if (const float* stored = CompanionValue(entryOffset, name, kScaleOffsetCompanion))
            memcpy(current, stored, sizeof(current));
    }
    current[component] = value;
    ApplyScaleOffset(entryOffset, name, current[0], current[1], current[2], current[3]);
}

void ShaderPropertySheet::SetTextureWithScaleOffset(int32_t name, const Texture* texture, const float scale[2],
                                                    const float offset[2])
{
    SetTextureAndScaleOffset(name, texture, scale, offset, true);
}

void ShaderPropertySheet::SetTextureDataSizeWithScaleOffset(int32_t name, const Texture* texture, const float scale[2],
                                                            const float offset[2])
{
    SetTextureAndScaleOffset(name, texture, scale, offset, false);
}

void ShaderPropertySheet::SetTextureAndScaleOffset(int32_t name, const Texture* texture, const float scale[2],
                                                   const float offset[2], bool useStoredId)
{
    const uint32_t entry = FindOrAddTexture(name);
    if (entry == kNoTextureEntry)
        return;
    ApplyTexture(entry, name, texture, useStoredId);
    ApplyScaleOffset(entry, name, scale[0], scale[1], offset[0], offset[1]);
}

void ShaderPropertySheet::ApplyScaleOffset(uint32_t entryOffset, int32_t name, float scaleX, float scaleY,
                                           float offsetX, float offsetY)
{
    if (fabsf(scaleX - 1.0f) <= kScaleOffsetSnap && fabsf(scaleY - 1.0f) <= kScaleOffsetSnap)
    {
        scaleX = 1.0f;
        scaleY = 1.0f;
    }
    if (fabsf(offsetX) <= kScaleOffsetSnap && fabsf(offsetY) <= kScaleOffsetSnap)
    {
        offsetX = 0.0f;
        offsetY = 0.0f;
    }
    const float value[4] = {scaleX, scaleY, offsetX, offsetY};
    SetTextureScaleOffsetVector(entryOffset, name, value);
}

void ShaderPropertySheet::SetTextureScaleOffsetVector(uint32_t entryOffset, int32_t name, const float value[4])
{
    if (float* stored = CompanionValue(entryOffset, name, kScaleOffsetCompanion))
        memcpy(stored, value, 4 * sizeof(float));
}

void ShaderPropertySheet::SetTextureTexelSizeVector(uint32_t entryOffset, int32_t name, const float value[4])
{
    if (float* stored = CompanionValue(entryOffset, name, kTexelSizeCompanion))
        memcpy(stored, value, 4 * sizeof(float));
}

void ShaderPropertySheet::SetTextureHDRVector(uint32_t entryOffset, int32_t name, const float value[4])
{
    if (float* stored = CompanionValue(entryOffset, name, kHDRDecodeCompanion))
        memcpy(stored, value, 4 * sizeof(float));
}

// ---- Pending entries ----

PendingPropertySheet::PendingPropertySheet(MemoryLabel label) : ShaderPropertySheet(label), m_Pending(label) {}

PendingPropertySheet::~PendingPropertySheet()
{
    m_Pending.free_memory();
}

uint8_t* PendingPropertySheet::AddPendingProperty(int32_t name, ShaderPropertyKind kind)
{
    if (kind > kShaderPropertyMatrix)
        return nullptr;
    const uint32_t bytes = kValueBytesOfKind[kind];
    const size_t offset = m_Values.size();
    if (bytes > kMaxValueBytes - offset)
    {
        LogValueLimit(name);
        return nullptr;
    }
    if (!ReserveOneMore(m_Pending) || !m_Values.reserve(offset + bytes))
        return nullptr;
    m_Values.resize_uninitialized(offset + bytes);
    m_Pending.push_back(PendingProperty{kind, name, static_cast<int32_t>(offset)});
    return m_Values.data() + offset;
}

PendingPropertySheet::PendingPosition PendingPropertySheet::FindPendingProperty(int32_t name, ShaderPropertyKind kind) const
{
    for (size_t i = 0; i < m_Pending.size(); ++i)
    {
        if (m_Pending[i].name == name && m_Pending[i].kind == kind)
            return PendingPosition{true, static_cast<int>(i)};
    }
    return PendingPosition{false, static_cast<int>(m_Pending.size())};
}

void PendingPropertySheet::CommitPendingProperties()
{
    const int pendingCount = static_cast<int>(m_Pending.size());
    if (pendingCount == 0)
        return;
    int counts[kShaderPropertyMatrix + 1] = {};
    for (const PendingProperty& pending : m_Pending)
        ++counts[pending.kind];
    const int oldSize = m_KindBounds[kShaderPropertyKindCount];
    const size_t newSize = static_cast<size_t>(oldSize + pendingCount);
    if (!m_Names.reserve(newSize) || !m_Descriptors.reserve(newSize))
        return;
    m_Names.resize_uninitialized(newSize);
    m_Descriptors.resize_uninitialized(newSize);

    // Each group's new start, and after the old entries of each pending kind the place of its new ones.
    int newStart[kShaderPropertyKindCount];
    int insertAt[kShaderPropertyMatrix + 1];
    int running = 0;
    for (int k = 0; k < kShaderPropertyKindCount; ++k)
    {
        newStart[k] = running;
        running += m_KindBounds[k + 1] - m_KindBounds[k];
        if (k <= kShaderPropertyMatrix)
        {
            insertAt[k] = running;
            running += counts[k];
        }
    }
    // Groups only move up: the last group first, each from its last entry down, overwrites nothing
    // that is still to move.
    for (int k = kShaderPropertyKindCount - 1; k >= 0; --k)
    {
        const int oldStart = m_KindBounds[k];
        for (int i = m_KindBounds[k + 1] - oldStart - 1; i >= 0; --i)
        {
            m_Names[newStart[k] + i] = m_Names[oldStart + i];
            m_Descriptors[newStart[k] + i] = m_Descriptors[oldStart + i];
        }
    }
    m_KindBounds[1] += counts[0];
    m_KindBounds[2] += counts[0] + counts[1];
    for (int k = 3; k <= kShaderPropertyKindCount; ++k)
        m_KindBounds[k] += counts[0] + counts[1] + counts[2];
    for (const PendingProperty& pending : m_Pending)
    {
        const int position = insertAt[pending.kind]++;
        m_Names[position] = pending.name;
        m_Descriptors[position] = static_cast<uint32_t>(pending.valueOffset);
    }
    m_Pending.clear();
}
