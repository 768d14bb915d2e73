#include "Runtime/Shaders/Material.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <new>

SharedMaterialData::SharedMaterialData() : m_RefCount(1), m_Properties(kMemMaterial), m_Flags(0)
{
}

SharedMaterialData::SharedMaterialData(const SharedMaterialData& source)
    : m_RefCount(1), m_Properties(kMemMaterial, source.m_Properties), m_Flags(source.m_Flags)
{
}

SharedMaterialData* SharedMaterialData::Create()
{
    void* storage =
        AllocateOrEndProcess(sizeof(SharedMaterialData), alignof(SharedMaterialData), kMemMaterial, __FILE__, __LINE__);
    return new (storage) SharedMaterialData();
}

SharedMaterialData* SharedMaterialData::Copy(const SharedMaterialData& source)
{
    void* storage =
        AllocateOrEndProcess(sizeof(SharedMaterialData), alignof(SharedMaterialData), kMemMaterial, __FILE__, __LINE__);
    return new (storage) SharedMaterialData(source);
}

void SharedMaterialData::Release()
{
    if (__atomic_sub_fetch(&m_RefCount, 1, __ATOMIC_ACQ_REL) != 0)
        return;
    this->~SharedMaterialData();
    FreeWithLabel(this, kMemMaterial);
}

Material::Material() : m_SharedMaterialData(SharedMaterialData::Create())
{
}

Material::~Material()
{
    if (m_SharedMaterialData != nullptr)
        m_SharedMaterialData->Release();
}

SharedMaterialData* Material::AcquireSharedMaterialData()
{
    m_SharedMaterialData->AddRef();
    return m_SharedMaterialData;
}

void Material::UnshareMaterialData()
{
    if (m_SharedMaterialData->GetRefCount() == 1)
        return;
    SharedMaterialData* copy = SharedMaterialData::Copy(*m_SharedMaterialData);
    m_SharedMaterialData->Release();
    m_SharedMaterialData = copy;
}

void Material::SetFloatArray(int32_t name, const float* values, size_t count)
{
    SetArray(name, kShaderPropertyFloat, values, sizeof(float), count);
}

void Material::SetVectorArray(int32_t name, const float* values, size_t count)
{
    SetArray(name, kShaderPropertyVector, values, 4 * sizeof(float), count);
}

void Material::SetMatrixArray(int32_t name, const float* values, size_t count)
{
    SetArray(name, kShaderPropertyMatrix, values, 16 * sizeof(float), count);
}

void Material::SetArray(int32_t name, ShaderPropertyKind kind, const float* values, size_t elementBytes, size_t count)
{
    UnshareMaterialData();
    m_SharedMaterialData->GetProperties().SetArrayProperty(name, kind, values, elementBytes, count);
    InvalidateStateIfPropertyUsed(name);
}

// Without the shader's render state to ask, any property may be one it reads.
void Material::InvalidateStateIfPropertyUsed(int32_t)
{
    m_SharedMaterialData->SetStateHashesDirty();
}
