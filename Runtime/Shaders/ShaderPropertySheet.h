#pragma once
// ShaderPropertySheet: the run-time store of named shader input values (floats, four-float
// vectors, 4x4 matrices, textures, compute buffers), keyed by property name index. Materials,
// shader defaults, the global properties, renderers' and scripts' property blocks and instanced
// draws each keep one; the graphics device reads them when it fills a program's parameters.
//
// A flat record: one array of name indices and one of descriptors, entries grouped by kind
// (float, vector, matrix, texture, buffer; within a kind in order of insertion), and one byte
// buffer of all values in order of insertion, so an entry's value offset never changes while the
// sheet lives. The sheet is reference-counted; the holder that drops the last reference destroys
// it. Not thread-safe otherwise: one writer at a time.

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>

enum ShaderPropertyKind
{
    kShaderPropertyFloat = 0,
    kShaderPropertyVector = 1,
    kShaderPropertyMatrix = 2,
    kShaderPropertyTexture = 3,
    kShaderPropertyBuffer = 4,
    kShaderPropertyKindCount = 5,
};

// Flags of the set operations.
enum
{
    // The value is a colour in gamma space: stored converted when the project renders in linear
    // colour space (floats and vectors only).
    kShaderPropertySetColor = 1 << 0,
    // The caller knows the name is absent: added without a lookup.
    kShaderPropertySetNoLookup = 1 << 1,
};

// A texture value: id (0 none), texture dimension, the dimension the property accepts (word2; 1 any),
// the texture's VR usage (word3), fallback built-in texture (-1 none) and the vector-relative
// indices of the "_ST", "_TexelSize" and "_HDR" companions (extra; -1 not resolved yet): 32 bytes.
struct ShaderPropertyTextureValue
{
    uint32_t textureID;
    int32_t dimension;
    int32_t word2;
    int32_t word3;
    int32_t fallbackBuiltin;
    int32_t extra[3];
};
static_assert(sizeof(ShaderPropertyTextureValue) == 32, "texture values are 32 bytes");

// What a texture property takes of the texture assigned to it: its id, dimension and VR usage, and
// the values of the "_TexelSize" (texel width, texel height, width, height) and "_HDR" companions.
struct ShaderTextureBinding
{
    int32_t textureID;
    int32_t dimension;
    int32_t vrUsage;
    float texelSize[4];
    float hdrDecode[4];
};

class Texture;
// Describes a texture for a property (its stored texture id and sides). The texture class installs
// it; without it a texture cannot be described and is assigned as none.
typedef void (*ShaderTextureBindingFunction)(const Texture& texture, ShaderTextureBinding& binding);
void SetShaderTextureBindingFunction(ShaderTextureBindingFunction function);

class ShaderPropertySheet
{
public:
    // Descriptor bits: value offset (0-19), array size (20-29, 0 for a plain property), colour,
    // auxiliary vector of a texture.
    static constexpr uint32_t kValueOffsetMask = 0xFFFFF;
    static constexpr uint32_t kArraySizeShift = 20;
    static constexpr uint32_t kArraySizeMask = 0x3FF;
    static constexpr uint32_t kColorValueFlag = 0x40000000u;
    static constexpr uint32_t kAuxiliaryVectorFlag = 0x80000000u;
    static constexpr int kMaxArraySize = 1023;

    // A new sheet on the heap (label Shader) whose arrays use `label`; reference count 1.
    static ShaderPropertySheet* Create(MemoryLabel label);

    explicit ShaderPropertySheet(MemoryLabel label);
    // A copy under another label: arrays sized exactly as the source's.
    ShaderPropertySheet(MemoryLabel label, const ShaderPropertySheet& other);
    ShaderPropertySheet(const ShaderPropertySheet&) = delete;
    ShaderPropertySheet& operator=(const ShaderPropertySheet&) = delete;
    virtual ~ShaderPropertySheet();
    // False for a plain sheet.
    virtual bool HasPendingProperties() const { return false; }

    // Reference counting (any thread): the last Release destroys the sheet and frees it with label
    // Shader, so only sheets made by Create may be released.
    void AddRef() { __atomic_add_fetch(&m_RefCount, 1, __ATOMIC_RELAXED); }
    void Release();
    int GetRefCount() const { return __atomic_load_n(&m_RefCount, __ATOMIC_ACQUIRE); }

    // This sheet equal to other, keeping its own labels and reference count.
    void CopyFrom(const ShaderPropertySheet& other);
    // Empties the sheet; without keepMemory the arrays' owned memory is freed.
    void Clear(bool keepMemory);
    void ReserveProperties(uint32_t count);
    void ReserveValueBytes(uint32_t bytes);

    // The absolute index of the name in the kind's group, -1 when absent.
    int Find(ShaderPropertyKind kind, int32_t name) const;
    bool HasProperty(int32_t name) const;
    int GetPropertyCount() const { return m_KindBounds[kShaderPropertyKindCount]; }
    int GetKindBegin(ShaderPropertyKind kind) const { return m_KindBounds[kind]; }
    int GetKindEnd(ShaderPropertyKind kind) const { return m_KindBounds[kind + 1]; }
    int32_t GetNameAt(int index) const { return m_Names[index]; }
    uint32_t GetDescriptorAt(int index) const { return m_Descriptors[index]; }
    const uint8_t* GetValueAddress(int index) const { return m_Values.data() + (m_Descriptors[index] & kValueOffsetMask); }
    uint8_t* GetValueAddress(int index) { return m_Values.data() + (m_Descriptors[index] & kValueOffsetMask); }
    size_t GetValueByteSize() const { return m_Values.size(); }

    // Appends an entry at the end of its kind's group and `valueBytes` unwritten value bytes; the
    // absolute index, and the value offset through outValueOffset when given.
    int AddNewProperty(int32_t name, ShaderPropertyKind kind, uint32_t valueBytes, uint32_t arraySize,
                       uint32_t descriptorFlags, uint32_t* outValueOffset = nullptr);

    // Plain values: set, adding the property when it is missing. Flags: kShaderPropertySet*.
    void SetFloat(int32_t name, float value, uint32_t flags = 0);
    void SetVector(int32_t name, const float value[4], uint32_t flags = 0);
    void SetMatrix(int32_t name, const float value[16], uint32_t flags = 0);
    void SetBuffer(int32_t name, int32_t bufferHandle, uint32_t flags = 0);
    // The stored value, converted back to gamma for a colour when the project renders linear.
    float GetFloatAt(int index) const;

    // Texture properties. Each answers the byte offset of the texture entry in the value buffer.
    // A new property comes with its "_ST" (1, 1, 0, 0), "_TexelSize" (1, 1, 1, 1) and "_HDR"
    // (1, 1, 0, 0) companion vectors; a vector of a companion's name that exists already is adopted
    // with its value.
    uint32_t AddTextureProperty(int32_t name);
    uint32_t FindOrAddTexture(int32_t name);
    // The vector-relative index of the vector named as the texture followed by the suffix, added
    // (value unwritten) when missing; it is flagged as a texture's companion either way.
    int GetOrAddAuxVector(int32_t textureName, const char* suffix);
    // Assigns the texture (null: none) with its texel size and HDR decode values. A texture whose
    // dimension the property does not accept is logged as an error and assigned all the same.
    void SetTexture(int32_t name, const Texture* texture);
    // The same from a description the caller made (null: none).
    void SetTextureBinding(int32_t name, const ShaderTextureBinding* binding);
    // SetTexture, then the "_ST" companion becomes (scale x, scale y, offset x, offset y).
    void SetTextureWithScaleOffset(int32_t name, const Texture* texture, const float scale[2], const float offset[2]);

    // Arrays of floats (4 bytes), vectors (16) or matrices (64). The first write fixes the length:
    // later writes fill at most that many elements (a warning otherwise); a new array holds at most
    // 1023. A null source writes zeros. The absolute index, -1 for count 0.
    int SetArrayProperty(int32_t name, ShaderPropertyKind kind, const void* source, size_t elementBytes, size_t count);
    // Makes sure the array exists, without writing its values.
    void ReserveArrayProperty(int32_t name, ShaderPropertyKind kind, size_t count);
    // The first element and the count; null and 0 for a plain entry.
    const uint8_t* GetArrayAt(int index, int* outCount) const;

    // Hashes over names and descriptors (layout) and over everything (full); set operations do not
    // update them.
    void ComputeHash();
    uint32_t GetHash() const { return m_Hash; }
    uint32_t GetLayoutHash() const { return m_LayoutHash; }

    // The flat form: six kind bounds, names, descriptors, values, hash, layout hash.
    uint32_t GetMemorySize() const;
    void WriteFlat(void* destination) const;
    // Turns the sheet into a view of a flat block (4-byte aligned) without copying: the block must
    // outlive the view, and the first growth copies into owned memory. False, and the sheet left as
    // it was, when the block's bounds do not describe a sheet of that size.
    bool AttachFlat(const void* block, uint32_t size);

private:
    void ApplyTextureBinding(uint32_t entryOffset, int32_t name, const ShaderTextureBinding* binding);
    // The companion's value address, resolving (and storing) its index in the entry first.
    float* CompanionValue(uint32_t entryOffset, int32_t name, int companion);

    int m_RefCount = 1;
    int32_t m_KindBounds[kShaderPropertyKindCount + 1] = {};
    dynamic_array<int32_t> m_Names;
    dynamic_array<uint32_t> m_Descriptors;
    dynamic_array<uint8_t> m_Values;
    uint32_t m_Hash = 0;
    uint32_t m_LayoutHash = 0;
};

// The sheet of global shader properties: made at graphics start-up, released at engine cleanup.
ShaderPropertySheet* CreateGlobalShaderPropertySheet();
void ReleaseGlobalShaderPropertySheet();
// Null while none exists.
ShaderPropertySheet* GetGlobalShaderPropertySheet();
