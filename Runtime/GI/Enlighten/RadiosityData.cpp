#include "Runtime/GI/Enlighten/RadiosityData.h"

#include "Platform/GIKit/GIKit.h"
#include "Runtime/GI/EcmGrid.h"

#include <cstring>

namespace
{
void* RadiosityAlloc(size_t size, const char* description)
{
    return GIKit::GeoAlignedMalloc(size, 16, __FILE__, __LINE__, description);
}

void RadiosityFree(void*& p, const char* description)
{
    if (p != nullptr)
        GIKit::GeoAlignedFree(p, __FILE__, __LINE__, description);
    p = nullptr;
}

template<class T>
void FreeTexels(T*& texels, const char* description)
{
    void* p = texels;
    RadiosityFree(p, description);
    texels = nullptr;
}
} // namespace

bool RadiosityData::CanAllocate() const
{
    return systemCore != nullptr && materialData != nullptr && inputWorkspace != nullptr;
}

bool RadiosityData::Allocate()
{
    if (dynamicMaterialWorkspace == nullptr && materialData != nullptr)
    {
        const size_t size = GIKit::CalcMaterialGuidsLookupWorkspaceSize(materialData);
        void* memory = size == 0 ? nullptr : RadiosityAlloc(size, "dynamicMaterialWorkspaceSize 16");
        if (memory != nullptr)
        {
            dynamicMaterialWorkspace = GIKit::InitialiseMaterialEmissiveAsDynamic(materialData, inputWorkspace, memory, size);
            // The workspace lives at the start of its memory, so a refused one gives the memory back here.
            if (dynamicMaterialWorkspace == nullptr)
                RadiosityFree(memory, "dynamicMaterialWorkspace");
        }
    }
    // The kit sizes and allocates its cluster buffers itself, through the same allocator.
    if (albedoBuffer == nullptr)
        albedoBuffer = GIKit::ClusterBuffer::Create(inputWorkspace);
    if (emissiveBuffer == nullptr)
        emissiveBuffer = GIKit::ClusterBuffer::Create(inputWorkspace);

    int32_t width = 0, height = 0;
    const bool sized = GIKit::GetTextureSize(systemCore, 1, &width, &height);
    FreeTexels(albedoTextureData, "albedoTextureData");
    FreeTexels(emissiveTextureData, "emissiveTextureData");
    if (sized && width > 0 && height > 0)
    {
        const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
        albedoTextureData = static_cast<uint32_t*>(RadiosityAlloc(bytes, "width*height*4 16"));
        emissiveTextureData = static_cast<uint32_t*>(RadiosityAlloc(bytes, "width*height*4 16"));
        if (albedoTextureData != nullptr)
            std::memset(albedoTextureData, 0, bytes);
        if (emissiveTextureData != nullptr)
            std::memset(emissiveTextureData, 0, bytes);
    }
    return albedoTextureData != nullptr && emissiveTextureData != nullptr && dynamicMaterialWorkspace != nullptr &&
           albedoBuffer != nullptr && emissiveBuffer != nullptr;
}

template<class T>
T* RadiosityData::GetOrAllocate(T* const& field)
{
    if (field != nullptr)
        return field;
    if (!CanAllocate() || !Allocate())
        return nullptr;
    return field;
}

uint32_t* RadiosityData::GetAlbedoTextureData()
{
    return GetOrAllocate(albedoTextureData);
}

uint32_t* RadiosityData::GetEmissiveTextureData()
{
    return GetOrAllocate(emissiveTextureData);
}

GIKit::ClusterBuffer* RadiosityData::GetAlbedoBuffer()
{
    return GetOrAllocate(albedoBuffer);
}

GIKit::ClusterBuffer* RadiosityData::GetEmissiveBuffer()
{
    return GetOrAllocate(emissiveBuffer);
}

GIKit::DynamicMaterialWorkspace* RadiosityData::GetDynamicMaterialWorkspace()
{
    return GetOrAllocate(dynamicMaterialWorkspace);
}

bool RadiosityData::GetAlbedoTextureSize(int32_t& width, int32_t& height) const
{
    if (systemCore == nullptr)
        return false;
    return GIKit::GetTextureSize(systemCore, 1, &width, &height);
}

void RadiosityData::ReleaseBuffers()
{
    if (dynamicMaterialWorkspace != nullptr)
    {
        // The object ends first; its memory, which the record gave it, goes back after.
        void* memory = dynamicMaterialWorkspace;
        dynamicMaterialWorkspace->Release();
        RadiosityFree(memory, "dynamicMaterialWorkspace");
        dynamicMaterialWorkspace = nullptr;
    }
    if (albedoBuffer != nullptr)
        albedoBuffer->Release();
    albedoBuffer = nullptr;
    if (emissiveBuffer != nullptr)
        emissiveBuffer->Release();
    emissiveBuffer = nullptr;
    FreeTexels(albedoTextureData, "albedoTextureData");
    FreeTexels(emissiveTextureData, "emissiveTextureData");
}

void RadiosityData::Release()
{
    GIKit::ReleaseInputWorkspace(inputWorkspace);
    inputWorkspace = nullptr;
    GIKit::ReleaseVisibilityData(visibilityData);
    visibilityData = nullptr;
    GIKit::ReleaseRadSystemCore(systemCore);
    systemCore = nullptr;
    GIKit::ReleaseMaterialData(materialData);
    materialData = nullptr;
    if (rgbxTexture != nullptr)
        rgbxTexture->Release();
    rgbxTexture = nullptr;
    EcmGrid::Destroy(ecmGrid);
    ecmGrid = nullptr;
    ReleaseBuffers();
}
