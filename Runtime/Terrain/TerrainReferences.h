#pragma once
// The stored object references of the terrain data: an instance id in memory, a persistent pointer
// (file id, path id) in files; 0 for none.

#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>

enum TerrainReferenceKind
{
    kTerrainReferenceTexture2D,
    kTerrainReferenceGameObject,
    kTerrainReferenceTerrainData,
    kTerrainReferenceMaterial,
    kTerrainReferenceSpeedTreeWindAsset,
};

template<TerrainReferenceKind Kind>
struct TerrainReference
{
    int32_t instanceID = 0;
};

typedef TerrainReference<kTerrainReferenceTexture2D> TextureReference;
typedef TerrainReference<kTerrainReferenceGameObject> GameObjectReference;
typedef TerrainReference<kTerrainReferenceTerrainData> TerrainDataReference;
typedef TerrainReference<kTerrainReferenceMaterial> MaterialReference;
typedef TerrainReference<kTerrainReferenceSpeedTreeWindAsset> SpeedTreeWindAssetReference;

template<TerrainReferenceKind Kind>
struct SerializeTraits<TerrainReference<Kind>>
{
    static const char* GetTypeName()
    {
        switch (Kind)
        {
        case kTerrainReferenceTexture2D: return "PPtr<Texture2D>";
        case kTerrainReferenceGameObject: return "PPtr<GameObject>";
        case kTerrainReferenceTerrainData: return "PPtr<TerrainData>";
        case kTerrainReferenceMaterial: return "PPtr<Material>";
        case kTerrainReferenceSpeedTreeWindAsset: return "PPtr<SpeedTreeWindAsset>";
        }
        return "";
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    // A 32-bit file id and a 64-bit path id.
    static constexpr uint32_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(TerrainReference<Kind>& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};
