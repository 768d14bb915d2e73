#pragma once
// A physics world over the real kit with the cloth module published before the kit objects are made
// (so cloth is registered with the SDK) and withdrawn after they go; the Cloth class joins the
// physics classes, and the skinned mesh renderer's class hooks are installed. Objects carry a
// transform, a SkinnedMeshRenderer with a grid mesh, and a Cloth.

#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/Cloth/Cloth.h"
#include "Runtime/Cloth/ClothModule.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Asset/MeshAssetClasses.h"
#include "Runtime/Mesh/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Physics/Testing/PhysicsWorldTest.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"

#include <vector>

namespace ClothTesting
{
inline void AddClothClassesForTests()
{
    AddCoreClassHookInstallerForTests(&Transform::InstallClassHooks);
    AddCoreClassHookInstallerForTests(&InstallMeshAssetClassHooks);
    AddCoreClassHookInstallerForTests(&InstallSkinnedMeshRendererClassHooks);
    ObjectTestFixtures::AddTestClassRegistration(&RegisterClothClasses);
}

// A square grid in the x-y plane of side length, rows from the top (y = 0) down; with seam set,
// the middle column is stored twice (a second vertex at every seam position).
struct GridMesh
{
    std::vector<Vector3f> positions;
    std::vector<uint32_t> indices;
};

inline GridMesh MakeGridMesh(int side, float length, bool seam = false)
{
    GridMesh grid;
    const float spacing = length / static_cast<float>(side - 1);
    std::vector<int> index(side * side);
    for (int row = 0; row < side; ++row)
        for (int column = 0; column < side; ++column)
        {
            index[row * side + column] = static_cast<int>(grid.positions.size());
            grid.positions.push_back(Vector3f(column * spacing, -row * spacing, 0.0f));
        }
    const int seamColumn = side / 2;
    std::vector<int> seamCopy(side, -1);
    if (seam)
        for (int row = 0; row < side; ++row)
        {
            seamCopy[row] = static_cast<int>(grid.positions.size());
            grid.positions.push_back(grid.positions[index[row * side + seamColumn]]);
        }
    for (int row = 0; row + 1 < side; ++row)
        for (int column = 0; column + 1 < side; ++column)
        {
            // Right of the seam the triangles use the copies.
            auto at = [&](int r, int c) {
                return static_cast<uint32_t>(seam && c == seamColumn && column >= seamColumn ? seamCopy[r]
                                                                                             : index[r * side + c]);
            };
            const uint32_t a = at(row, column);
            const uint32_t b = at(row, column + 1);
            const uint32_t c = at(row + 1, column);
            const uint32_t d = at(row + 1, column + 1);
            grid.indices.insert(grid.indices.end(), {a, c, b, b, c, d});
        }
    return grid;
}
} // namespace ClothTesting

class ClothWorldTest : public PhysicsWorldTest
{
protected:
    static void SetUpTestSuite()
    {
        InitializeWorldClasses();
        SkinnedMeshRenderer::InitializeClass();
        GetMessageTable().ResolveHandlers();
    }

    void SetUp() override
    {
        CreateClothModuleInterface();
        ResetClothSmoothedStep();
        PhysicsWorldTest::SetUp();
    }
    void TearDown() override
    {
        PhysicsWorldTest::TearDown();
        for (Mesh* mesh : m_Meshes)
            DestroyObjectNow(mesh);
        m_Meshes.clear();
        DestroyClothModuleInterface();
        SetPlayerLoopHook(71, nullptr);
    }

    Mesh& MakeMesh(const ClothTesting::GridMesh& grid)
    {
        Mesh* mesh = static_cast<Mesh*>(Object::CreateByFactory(&g_MeshClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        mesh->SetName("ClothGrid");
        mesh->SetVertices(grid.positions.data(), static_cast<uint32_t>(grid.positions.size()));
        EXPECT_TRUE(mesh->SetIndices(grid.indices.data(), static_cast<uint32_t>(grid.indices.size()), 0, kTopologyTriangles, 0));
        m_Meshes.push_back(mesh);
        return *mesh;
    }

    // A game object with a skinned mesh renderer showing mesh (none for null); the cloth is added
    // once the renderer has its mesh, so it builds at once. Without the renderer the cloth is
    // attached past the component requirements, as stored data can hold it.
    GameObject& MakeClothObject(Mesh* mesh, bool withRenderer = true)
    {
        GameObject* object = Keep(CreateGameObjectWithComponents("Cloth", "Transform", withRenderer ? "SkinnedMeshRenderer" : nullptr,
                                                                 nullptr));
        if (withRenderer && mesh != nullptr)
            RendererOf(*object).SetMesh(mesh);
        if (withRenderer)
            AddComponentByName(*object, "Cloth", nullptr);
        else
            AddComponentWithoutChecks(*object, 183);
        return *object;
    }
    static SkinnedMeshRenderer& RendererOf(GameObject& object)
    {
        return *static_cast<SkinnedMeshRenderer*>(object.FindComponentOfType(g_SkinnedMeshRendererClassRecord));
    }
    static Cloth& ClothOf(GameObject& object)
    {
        return *static_cast<Cloth*>(object.FindComponentOfType(g_ClothClassRecord));
    }

    std::vector<Mesh*> m_Meshes;
};
