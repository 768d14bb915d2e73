#pragma once
// ShaderPropertySheet: the run-time store of named shader input values (floats, four-float
// vectors, 4x4 matrices, textures, compute buffers), keyed by property name index. Materials,
// shader defaults, the global properties, renderers' and scripts' property blocks and instanced
// draws each keep one; the graphics device reads them when it fills a program's parameters.
//
// A flat record: one array of name indices and one of descriptors, entries grouped by kind
// (float, vector, matrix, texture, buffer; within a kind in order of insertion), and one byte
// buffer of all values in order of insertion, so an entry's value offset never changes while the
// sheet lives. The value buffer stays below 2^20 bytes (the descriptor's 20-bit offset): an entry
// that would pass it is refused with an error naming it. The sheet is reference-counted; the
// holder that drops the last reference destroys it. Not thread-safe otherwise: one writer at a time.

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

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

// The value of a texture property: 32 bytes. The first five words are also the layout of the
// device's built-in texture records, which the texture look-ups read alike.
struct ShaderPropertyTextureValue
{
    // 0: none.
    uint32_t textureID;
    // Of the assigned texture: 0 none, 2 2D, 3 3D, 4 cube map, 5 2D array, 6 cube map array.
    int32_t textureDimension;
    // What the property accepts; 1 any.
    int32_t propertyDimension;
    // Non-zero only for render textures made for VR.
    int32_t vrUsage;
    // The built-in texture that stands in while none is assigned; -1 none.
    int32_t defaultTextureName;
    // Vector-relative indices of the "_ST", "_TexelSize" and "_HDR" companions; -1 until first
    // resolved.
    int32_t scaleOffsetIndex;
    int32_t texelSizeIndex;
    int32_t hdrDecodeIndex;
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

// The default of a texture property declared by a shader: the built-in texture that stands in
// ("white", "bump") and the dimension the property accepts.
struct ShaderTextureDefault
{
    const char* textureName;
    int32_t dimension;
};

class Texture;
// Describes a texture for a property. With useStoredId: the texture's own stored id, width and
// height; without: the id its texture-id operation reports (a 2D texture's second device texture
// when it keeps one) and its data width and height. The texture class installs it; without it a
// texture cannot be described and is assigned as none.
typedef void (*ShaderTextureBindingFunction)(const Texture& texture, bool useStoredId, ShaderTextureBinding& binding);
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
    // The value buffer never grows past this: every offset fits the descriptor's 20 bits.
    static constexpr uint32_t kMaxValueBytes = 1u << 20;
    // What the texture operations answer for an entry that could not be added.
    static constexpr uint32_t kNoTextureEntry = 0xFFFFFFFFu;

    // A new sheet on the heap (label Shader) whose arrays use `label`; reference count 1. A sheet
    // of the job allocator (TempJobAlloc) is held there too, so that a frame's short-lived sheets,
    // which another thread may release, take no heap block.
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
    int Find(ShaderPropertyKind kind, int32_t name) const
    {
        // Locals, so that the scan reloads neither the bounds nor the array (the compiler cannot
        // tell them apart from the names); four names a step.
        const int32_t* names = m_Names.data();
        const int end = m_KindBounds[kind + 1];
        int i = m_KindBounds[kind];
        for (; i + 4 <= end; i += 4)
        {
            if (names[i] == name)
                return i;
            if (names[i + 1] == name)
                return i + 1;
            if (names[i + 2] == name)
                return i + 2;
            if (names[i + 3] == name)
                return i + 3;
        }
        for (; i < end; ++i)
        {
            if (names[i] == name)
                return i;
        }
        return -1;
    }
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
    // absolute index, and the value offset through outValueOffset when given. -1 (nothing added)
    // when the values would pass kMaxValueBytes, which is logged as an error naming the property,
    // or when the arrays cannot grow.
    int AddNewProperty(int32_t name, ShaderPropertyKind kind, uint32_t valueBytes, uint32_t arraySize,
                       uint32_t descriptorFlags, uint32_t* outValueOffset = nullptr);

    // Plain values: set, adding the property when it is missing. Flags: kShaderPropertySet*. A
    // colour flag once on an entry stays, and converts every later value set through these.
    void SetFloat(int32_t name, float value, uint32_t flags = 0);
    void SetVector(int32_t name, const float value[4], uint32_t flags = 0)
    {
        // Inline for the common case, a plain vector the sheet holds already: the scan and the store.
        if (flags == 0)
        {
            const int index = Find(kShaderPropertyVector, name);
            const uint32_t descriptor = index >= 0 ? m_Descriptors[index] : kColorValueFlag;
            if ((descriptor & kColorValueFlag) == 0)
            {
                memcpy(m_Values.data() + (descriptor & kValueOffsetMask), value, 4 * sizeof(float));
                return;
            }
        }
        SetVectorConverted(name, value, flags);
    }
    void SetMatrix(int32_t name, const float value[16], uint32_t flags = 0);
    void SetBuffer(int32_t name, int32_t bufferHandle, uint32_t flags = 0);
    // One component (0-3) of a vector, the vector first added with the default when missing. x, y
    // and z of a colour are converted as SetVector converts them; w never.
    void SetVectorComponent(int32_t name, int component, float value, const float defaultValue[4], uint32_t flags = 0);
    // The vector of other's entry (an absolute index there) under its name, its stored value
    // unchanged; its colour and auxiliary flags are added to this sheet's entry.
    void CopyVectorFrom(const ShaderPropertySheet& other, int index);
    // The stored value, converted back to gamma for a colour when the project renders linear (x, y
    // and z of a vector).
    float GetFloatAt(int index) const;
    void GetVectorAt(int index, float out[4]) const;

    // Texture properties. Each answers the byte offset of the texture entry in the value buffer, or
    // kNoTextureEntry when the entry could not be added. A new property comes with its "_ST"
    // (1, 1, 0, 0), "_TexelSize" (1, 1, 1, 1) and "_HDR" (1, 1, 0, 0) companion vectors; a vector
    // of a companion's name that exists already is adopted with its value.
    uint32_t AddTextureProperty(int32_t name);
    uint32_t FindOrAddTexture(int32_t name);
    // A shader's declared texture: the default (null: none) gives the dimension the property
    // accepts and the built-in texture that stands in; companions as AddTextureProperty.
    uint32_t AddTextureWithDefault(int32_t name, const ShaderTextureDefault* textureDefault);
    // The vector-relative index of the vector named as the texture followed by the suffix, added
    // (value unwritten) when missing; it is flagged as a texture's companion either way. -1 when it
    // cannot be added.
    int GetOrAddAuxVector(int32_t textureName, const char* suffix);

    // Assigns the texture (null: none) with its texel size and HDR decode values, by its stored id.
    // A texture whose dimension the property does not accept is logged as an error and assigned
    // all the same.
    void SetTexture(int32_t name, const Texture* texture);
    // As SetTexture, but a new property gets no companions until one is written: it never has an
    // "_ST" unless one is set.
    void SetTextureWithoutScaleOffset(int32_t name, const Texture* texture);
    // Fills an entry and its "_TexelSize" and "_HDR" companions from the texture (null: none).
    void ApplyTexture(uint32_t entryOffset, int32_t name, const Texture* texture, bool useStoredId);
    // By id and dimension, for render code that works with ids: the entry alone (a new one without
    // companions), which are neither made nor written.
    void SetTextureWithDimension(int32_t name, uint32_t textureID, int32_t dimension, int32_t vrUsage);
    // A 2D texture by id with its sides and texel size (id 0: none).
    void SetTexture2DById(int32_t name, uint32_t textureID, int32_t width, int32_t height, float texelWidth,
                          float texelHeight);
    // The same from a description the caller made (null or id 0: none).
    void SetTextureBinding(int32_t name, const ShaderTextureBinding* binding);
    void ApplyTextureBinding(uint32_t entryOffset, int32_t name, const ShaderTextureBinding* binding);
    // All eight words, index words included, as given.
    void SetTextureEntry(int32_t name, const ShaderPropertyTextureValue& entry);
    // Other's texture property of the name (callers make sure it has one), with the companions it
    // has resolved; this sheet's index words are left to resolve again.
    void CopyTextureFrom(int32_t name, const ShaderPropertySheet& other);

    // Scale and offset ("_ST"). Scales within 1e-6 of 1 in both axes become exactly 1, offsets
    // within 1e-6 of 0 in both axes exactly 0, each pair on its own.
    void SetTextureScaleOffset(int32_t name, const float scale[2], const float offset[2]);
    // Component 0 scale x, 1 scale y, 2 offset x, 3 offset y of the current value.
    void SetTextureScaleOffsetComponent(int32_t name, int component, float value);
    void SetTextureWithScaleOffset(int32_t name, const Texture* texture, const float scale[2], const float offset[2]);
    // As SetTextureWithScaleOffset with the texture's reported id and data sides (GUI drawing).
    void SetTextureDataSizeWithScaleOffset(int32_t name, const Texture* texture, const float scale[2],
                                           const float offset[2]);
    void ApplyScaleOffset(uint32_t entryOffset, int32_t name, float scaleX, float scaleY, float offsetX, float offsetY);
    // One companion written as given (no snapping).
    void SetTextureScaleOffsetVector(uint32_t entryOffset, int32_t name, const float value[4]);
    void SetTextureTexelSizeVector(uint32_t entryOffset, int32_t name, const float value[4]);
    void SetTextureHDRVector(uint32_t entryOffset, int32_t name, const float value[4]);

    // Arrays of floats (4 bytes), vectors (16) or matrices (64). The first write fixes the length:
    // later writes fill at most that many elements (a warning otherwise); a new array holds at most
    // 1023. A null source writes zeros. The absolute index; -1 for count 0 and for an array that
    // could not be added.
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

    // Writes into this sheet the floats and vectors of from moved towards to by t (a name to lacks
    // counts as 0); colours are moved in the space they are stored in. Nothing else changes.
    void LerpProperties(const ShaderPropertySheet& from, const ShaderPropertySheet& to, float t);

    // The flat form: six kind bounds, names, descriptors, values, hash, layout hash.
    uint32_t GetMemorySize() const;
    void WriteFlat(void* destination) const;
    // Turns the sheet into a view of a flat block (4-byte aligned) without copying: the block must
    // outlive the view, and the first growth copies into owned memory. False, and the sheet left as
    // it was, when the block's bounds do not describe a sheet of that size.
    bool AttachFlat(const void* block, uint32_t size);

protected:
    // The entry of a float, vector, matrix or buffer, added when missing (flags kShaderPropertySet*;
    // the colour flag is added to an existing entry); -1 when it cannot be added.
    int FindOrAddValue(ShaderPropertyKind kind, int32_t name, uint32_t flags);
    // Stores a vector at the entry, converted as its colour flag asks.
    void StoreVector(int index, const float value[4]);
    // SetVector for a new entry, a colour or a lookup-free add.
    void SetVectorConverted(int32_t name, const float value[4], uint32_t flags);
    // The value address of a companion, resolving (and storing) its index in the entry first; null
    // when it cannot be added.
    float* CompanionValue(uint32_t entryOffset, int32_t name, int companion);
    // A texture entry with the words of a new property and no companions.
    uint32_t AddTextureEntry(int32_t name);
    void SetTextureAndScaleOffset(int32_t name, const Texture* texture, const float scale[2], const float offset[2],
                                  bool useStoredId);
    // Stores id, dimension and VR usage and checks the dimension against the property's.
    void AssignTexture(uint32_t entryOffset, int32_t name, uint32_t textureID, int32_t dimension, int32_t vrUsage);

    int m_RefCount = 1;
    // Where Create placed the sheet itself: the job allocator, else the Shader heap.
    bool m_HeldByJobAllocator = false;
    int32_t m_KindBounds[kShaderPropertyKindCount + 1] = {};
    dynamic_array<int32_t> m_Names;
    dynamic_array<uint32_t> m_Descriptors;
    dynamic_array<uint8_t> m_Values;
    uint32_t m_Hash = 0;
    uint32_t m_LayoutHash = 0;
};

// A value the render loop wrote straight into a pending sheet's values, not yet in its kind group.
struct PendingProperty
{
    int32_t kind;
    int32_t name;
    int32_t valueOffset;
};

// The render loop's per-draw sheet: values are appended at once and their entries recorded as
// pending, then moved into their kind groups in one pass before the sheet goes to the device.
// Pending entries are floats, vectors and matrices.
class PendingPropertySheet : public ShaderPropertySheet
{
public:
    explicit PendingPropertySheet(MemoryLabel label);
    ~PendingPropertySheet() override;
    bool HasPendingProperties() const override { return !m_Pending.empty(); }

    // Appends unwritten value bytes for a pending entry of the kind (float, vector or matrix) and
    // answers where they lie; null (nothing recorded) when the values would pass kMaxValueBytes.
    uint8_t* AddPendingProperty(int32_t name, ShaderPropertyKind kind);
    struct PendingPosition
    {
        bool found;
        // Of the first match; the number of pending entries when none matches.
        int position;
    };
    PendingPosition FindPendingProperty(int32_t name, ShaderPropertyKind kind) const;
    const dynamic_array<PendingProperty>& GetPendingProperties() const { return m_Pending; }
    // Moves the pending entries to the ends of their kind groups, in the order they were recorded.
    void CommitPendingProperties();

private:
    dynamic_array<PendingProperty> m_Pending;
};

// The sheet of global shader properties: the one the shader pass context holds (ShaderPassContext.h).
// Null while no context exists.
ShaderPropertySheet* GetGlobalShaderPropertySheet();
