#pragma once
// The per-system record of the GI data cache: the kit structures read from a system's files, and
// the runtime buffers the albedo and emission updates fill, made from those structures on first use.
// The record owns everything it points to; the cache releases it before it is forgotten.

#include <cstdint>

struct EcmGrid;
namespace GIKit
{
struct InputWorkspace;
struct RadSystemCore;
struct ClusterAlbedoWorkspaceMaterialData;
class GeoRGBXTexture;
class DynamicMaterialWorkspace;
class ClusterBuffer;
} // namespace GIKit

struct RadiosityData
{
    // From the system's files.
    GIKit::InputWorkspace* inputWorkspace = nullptr;
    void* visibilityData = nullptr;
    GIKit::RadSystemCore* systemCore = nullptr;
    GIKit::ClusterAlbedoWorkspaceMaterialData* materialData = nullptr;
    GIKit::GeoRGBXTexture* rgbxTexture = nullptr;
    EcmGrid* ecmGrid = nullptr;
    // Runtime buffers: half-resolution 32-bit texels, and the kit's buffers.
    uint32_t* albedoTextureData = nullptr;
    uint32_t* emissiveTextureData = nullptr;
    GIKit::DynamicMaterialWorkspace* dynamicMaterialWorkspace = nullptr;
    GIKit::ClusterBuffer* albedoBuffer = nullptr;
    GIKit::ClusterBuffer* emissiveBuffer = nullptr;

    // Creates the five runtime buffers; true when all five exist afterwards. A buffer still held is
    // kept, so a retry after a partial failure makes only what is missing.
    bool Allocate();

    // Each answers its buffer, creating all missing ones first when the core, material data and
    // input workspace are there; null when they are not or creation failed (the next call retries).
    uint32_t* GetAlbedoTextureData();
    uint32_t* GetEmissiveTextureData();
    GIKit::ClusterBuffer* GetAlbedoBuffer();
    GIKit::ClusterBuffer* GetEmissiveBuffer();
    GIKit::DynamicMaterialWorkspace* GetDynamicMaterialWorkspace();
    uint32_t* PeekAlbedoTextureData() const { return albedoTextureData; }
    uint32_t* PeekEmissiveTextureData() const { return emissiveTextureData; }

    // The half-resolution output size; false without a system core, the outputs then untouched.
    bool GetAlbedoTextureSize(int32_t& width, int32_t& height) const;

    // Frees the five runtime buffers.
    void ReleaseBuffers();
    // Frees everything the record holds.
    void Release();

private:
    bool CanAllocate() const;
    template<class T>
    T* GetOrAllocate(T* const& field);
};
