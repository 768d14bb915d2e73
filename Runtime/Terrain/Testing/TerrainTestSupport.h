#pragma once
// Test support for the terrain data: the object module with the texture, mesh and material classes
// and TerrainData registered, the class callbacks run, and a texture device that records; helpers
// for terrain data objects, user game objects that receive "OnTerrainChanged", solid textures and a
// physics module that records its height-field calls.

#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/BaseClasses/Testing/GameObjectTestFixtures.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Graphics/Testing/RecordingTextureDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Mesh/Asset/MeshAssetClasses.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/Testing/TwoStageShader.h"
#include "Runtime/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/Trees/Tree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

inline void AddTerrainClassesForTests()
{
    AddCoreClassHookInstallerForTests(&InstallTextureClassHooks);
    AddCoreClassHookInstallerForTests(&InstallShaderAssetClassHooks);
    AddCoreClassHookInstallerForTests(&InstallMeshAssetClassHooks);
    ObjectTestFixtures::AddTestClassRegistration(&TerrainData::RegisterClass);
    ObjectTestFixtures::AddTestClassRegistration(&Terrain::RegisterClass);
    ObjectTestFixtures::AddTestClassRegistration(&Tree::RegisterClass);
    ObjectTestFixtures::UsePersistenceForTests(&CreatePersistentObjectManager, &DestroyPersistentObjectManager);
    ObjectTestFixtures::RunClassCallbacksForTests();
}

namespace TerrainTestSupport
{
// A physics module that records what the heightmap asks of it; the fields it makes are tokens.
class RecordingPhysicsInterface : public PhysicsInterface
{
public:
    struct Modify
    {
        PhysicsMeshShape* field;
        int32_t row;
        int32_t column;
        int32_t rows;
        int32_t columns;
        std::vector<PhysicsHeightFieldSample> samples;
        float thickness;
    };
    struct Create
    {
        int32_t rows;
        int32_t columns;
        int32_t format;
        uint32_t stride;
        float thickness;
        float edgeThreshold;
        std::vector<PhysicsHeightFieldSample> samples;
    };

    PhysicsMeshShape* CreateKitMeshFromBytes(bool, const void*, uint32_t) override { return nullptr; }
    bool CookMeshToBytes(Mesh&, bool, bool, bool, dynamic_array<uint8_t>&) override { return false; }
    PhysicsMeshShape* CreateKitMeshFromMesh(Mesh&, bool, bool, const Matrix4x4f&, int32_t, float) override { return nullptr; }
    void ReleaseKitConvexMesh(PhysicsMeshShape*) override {}
    void ReleaseKitTriangleMesh(PhysicsMeshShape*) override {}
    void ReleaseKitObject(PhysicsMeshShape* object) override { released.push_back(object); }
    PhysicsMeshShape* CreateKitHeightField(const PhysicsHeightFieldDescription& description) override
    {
        const PhysicsHeightFieldSample* first = static_cast<const PhysicsHeightFieldSample*>(description.samples);
        creates.push_back(Create{description.rows, description.columns, description.format, description.sampleStride,
                                 description.thickness, description.convexEdgeThreshold,
                                 std::vector<PhysicsHeightFieldSample>(first, first + size_t(description.rows) * size_t(description.columns))});
        return reinterpret_cast<PhysicsMeshShape*>(static_cast<uintptr_t>(0x1000 * creates.size()));
    }
    bool ModifyKitHeightField(PhysicsMeshShape& field, int32_t startRow, int32_t startColumn,
                              const PhysicsHeightFieldDescription& description) override
    {
        const PhysicsHeightFieldSample* first = static_cast<const PhysicsHeightFieldSample*>(description.samples);
        modifies.push_back(Modify{&field, startRow, startColumn, description.rows, description.columns,
                                  std::vector<PhysicsHeightFieldSample>(first, first + size_t(description.rows) * size_t(description.columns)),
                                  description.thickness});
        return true;
    }

    std::vector<Create> creates;
    std::vector<Modify> modifies;
    std::vector<PhysicsMeshShape*> released;
};

// Installs the recording module for the scope.
class ScopedPhysicsInterface
{
public:
    ScopedPhysicsInterface() : m_Previous(GetPhysicsInterface()) { SetPhysicsInterface(&physics); }
    ~ScopedPhysicsInterface() { SetPhysicsInterface(m_Previous); }
    RecordingPhysicsInterface physics;

private:
    PhysicsInterface* m_Previous;
};

inline TerrainData* NewTerrainData()
{
    return static_cast<TerrainData*>(Object::CreateByFactory(&g_TerrainDataClassRecord, 0, kMemBaseObject, kCreateAndRegister));
}

// Destroys the data with the alphamaps its splat layers made: they are assets of their own, which
// a game's files hold beside the data, and the data's destruction leaves them.
inline void DestroyTerrainDataAndAlphamaps(TerrainData* data)
{
    if (data == nullptr)
        return;
    for (const TextureReference& alphamap : data->m_SplatDatabase.m_AlphaTextures)
    {
        if (Object* texture = Object::FindByInstanceID(alphamap.instanceID))
            DestroyObjectNow(texture);
    }
    DestroyObjectNow(data);
}

// A readable square texture of one colour, format RGBA32 without mips unless asked.
inline Texture2D* NewSolidTexture(int side, ColorRGBA32 color, bool mipMaps = false, TextureFormat format = kTexFormatRGBA32)
{
    Texture2D* texture =
        static_cast<Texture2D*>(Object::CreateByFactory(&g_Texture2DClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    texture->ResetToDefaults();
    texture->InitTexture(side, side, format, mipMaps ? uint32_t(kTexCreateMipMaps) : 0u, 1, -1, 0);
    std::vector<ColorRGBA32> pixels(size_t(side) * size_t(side), color);
    texture->SetAllPixels32(0, pixels.data(), static_cast<int>(pixels.size()));
    if (mipMaps)
        texture->RebuildMipMap();
    return texture;
}

inline ColorRGBA32 PixelAt(const Texture2D& texture, int x, int y)
{
    std::vector<ColorRGBA32> pixels(size_t(texture.GetDataWidth()) * size_t(texture.GetDataHeight()));
    EXPECT_TRUE(texture.GetPixels32(0, pixels.data(), static_cast<int>(pixels.size())));
    return pixels[size_t(y) * size_t(texture.GetDataWidth()) + size_t(x)];
}
// Kept under this namespace for the terrain tests that name it so.
using ::NewOnePassShader;
} // namespace TerrainTestSupport
