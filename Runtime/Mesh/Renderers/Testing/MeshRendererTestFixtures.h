#pragma once
// A renderer test environment with the mesh components: their class hooks installed, their message
// handlers and fill callbacks registered, a null device for uploads, and game objects carrying a
// transform, a MeshFilter and a MeshRenderer.

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/SceneCulling/Testing/RendererTestFixtures.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Asset/MeshAssetClasses.h"
#include "Runtime/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Mesh/Renderers/MeshRenderer.h"

#include <string>
#include <vector>

inline void AddMeshRendererClassesForTests()
{
    AddCoreClassHookInstallerForTests(&InstallMeshAssetClassHooks);
    AddCoreClassHookInstallerForTests(&InstallMeshRendererClassHooks);
}

class MeshRendererTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        MeshRenderer::InitializeClass();
        MeshFilter::InitializeClass();
        GetMessageTable().RegisterCallback(g_MeshFilterClassRecord, kOnMeshFilterChanged, &CountFilterChanged, nullptr);
        GetMessageTable().ResolveHandlers();
        FilterChanges() = 0;
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        RendererTest::TearDown();
        for (Mesh* mesh : m_Meshes)
            DestroyObjectNow(mesh);
        m_Meshes.clear();
        SetGfxDevice(nullptr);
    }

    static int& FilterChanges()
    {
        static int count = 0;
        return count;
    }

    // A game object with a transform and the components named (by class id, in order).
    GameObject* NewMeshObject(const char* name, std::initializer_list<int32_t> classIDs)
    {
        Transform* transform = TransformTestFixtures::NewTransform(Vector3f(0, 0, 0));
        GameObject* gameObject = TransformTestFixtures::Attach(*transform, name, true);
        transform->AfterLoad(kAfterLoadFromSerializedFile);
        m_GameObjects.push_back(gameObject);
        for (int32_t classID : classIDs)
        {
            std::string error;
            EXPECT_NE(nullptr, AddComponent(*gameObject, classID, nullptr, &error)) << error;
        }
        return gameObject;
    }
    static MeshFilter* FilterOf(GameObject& gameObject)
    {
        return static_cast<MeshFilter*>(gameObject.FindComponentOfType(g_MeshFilterClassRecord));
    }
    static MeshRenderer* RendererOf(GameObject& gameObject)
    {
        return static_cast<MeshRenderer*>(gameObject.FindComponentOfType(g_MeshRendererClassRecord));
    }

    // A mesh of one quad a submesh, quad s at x = 3s; the test destroys it at the end.
    Mesh* NewMesh(int subMeshes = 1)
    {
        Mesh* mesh = static_cast<Mesh*>(Object::CreateByFactory(&g_MeshClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        std::vector<Vector3f> positions;
        for (int s = 0; s < subMeshes; ++s)
        {
            const float x = 3.0f * float(s);
            positions.push_back(Vector3f(x, 0, 0));
            positions.push_back(Vector3f(x + 1, 0, 0));
            positions.push_back(Vector3f(x + 1, 1 + float(s), 0));
            positions.push_back(Vector3f(x, 1 + float(s), -float(s)));
        }
        mesh->SetVertices(positions.data(), static_cast<uint32_t>(positions.size()));
        mesh->SetSubMeshCount(static_cast<uint32_t>(subMeshes), false);
        for (int s = 0; s < subMeshes; ++s)
        {
            const uint32_t first = 4 * static_cast<uint32_t>(s);
            const uint32_t indices[6] = {first, first + 1, first + 2, first, first + 2, first + 3};
            EXPECT_TRUE(mesh->SetIndices(indices, 6, static_cast<uint32_t>(s), kTopologyTriangles, 0));
        }
        mesh->RecalculateBounds();
        m_Meshes.push_back(mesh);
        return mesh;
    }

    NullGfxDevice m_Device;
    std::vector<Mesh*> m_Meshes;

private:
    static void CountFilterChanged(Object*, int, MessageData*) { ++FilterChanges(); }
};
