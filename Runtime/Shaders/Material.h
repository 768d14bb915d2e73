#pragma once
// Material, as far as its built property sheet: the sheet lives in a reference-counted
// SharedMaterialData that renderers and render jobs hold while they draw, and a material never
// changes a record someone else also holds: every write takes a private copy first (copy-on-write).
// The engine-object part (class 21 under NamedObject, the shader, the saved properties, keywords,
// tags, the render queue, passes and the stored form) comes with the materials subsystem, which
// lifts the class above the object model.
//
// Main thread; references may be dropped on any thread.

#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstddef>
#include <cstdint>

class SharedMaterialData
{
public:
    // A new record with an empty sheet and one reference (the process ends when memory runs out).
    static SharedMaterialData* Create();
    // A copy with one reference: the sheet and flags; nothing else is carried yet.
    static SharedMaterialData* Copy(const SharedMaterialData& source);

    void AddRef() { __atomic_add_fetch(&m_RefCount, 1, __ATOMIC_RELAXED); }
    // The last release destroys the record.
    void Release();
    int GetRefCount() const { return __atomic_load_n(&m_RefCount, __ATOMIC_ACQUIRE); }

    ShaderPropertySheet& GetProperties() { return m_Properties; }
    const ShaderPropertySheet& GetProperties() const { return m_Properties; }
    bool AreStateHashesDirty() const { return (m_Flags & kStateHashesDirty) != 0; }
    void SetStateHashesDirty() { m_Flags |= kStateHashesDirty; }

private:
    SharedMaterialData();
    explicit SharedMaterialData(const SharedMaterialData& source);
    ~SharedMaterialData() = default;

    enum : uint8_t
    {
        kPropertiesBuilt = 1 << 0,
        kStateHashesDirty = 1 << 1,
    };

    int m_RefCount;
    ShaderPropertySheet m_Properties;
    uint8_t m_Flags;
};

class Material
{
public:
    Material();
    ~Material();
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;

    // One more reference to the shared data for the caller, who releases it when done.
    SharedMaterialData* AcquireSharedMaterialData();
    // Makes the shared data this material's own when another holder shares it.
    void UnshareMaterialData();
    const ShaderPropertySheet& GetProperties() const { return m_SharedMaterialData->GetProperties(); }

    // Array properties of 4-, 16- and 64-byte elements, after making the data private; the first
    // write fixes an array's length (see ShaderPropertySheet::SetArrayProperty).
    void SetFloatArray(int32_t name, const float* values, size_t count);
    void SetVectorArray(int32_t name, const float* values, size_t count);
    void SetMatrixArray(int32_t name, const float* values, size_t count);

private:
    void SetArray(int32_t name, ShaderPropertyKind kind, const float* values, size_t elementBytes, size_t count);
    // The render state may read the property: its hashes are recomputed before the next draw.
    void InvalidateStateIfPropertyUsed(int32_t name);

    SharedMaterialData* m_SharedMaterialData;
};
