// One frame of the tree renderer for 100,000 mesh trees on a 4000 x 4000 terrain, the camera in
// its middle (billboard distance 50, tree distance 2000): the cell walk, the cached far batches,
// the near-billboard batch and the mesh trees' properties, on the null device. Beside its anchor:
// a flat loop doing each tree's horizontal-distance test and, within the tree distance, its
// frustum test. Goal: at most 0.5x of the loop, since whole cells are decided at once.

// goal BM_TreeRenderer_Render <= 0.5 x BM_FlatTreeCullingLoop

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/PlaneSetVisibility.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/Testing/TwoStageShader.h"
#include "Runtime/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/Testing/TerrainBenchmarkSupport.h"
#include "Runtime/Terrain/Trees/TreeDatabase.h"
#include "Runtime/Terrain/Trees/TreeRenderer.h"
#include "Runtime/Transform/Transform.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace
{
const int kCulledTrees = 100000;
const float kForestSide = 4000.0f;
const float kForestTreeDistance = 2000.0f;
const float kForestBillboardDistance = 50.0f;
const float kForestCrossFade = 5.0f;

struct CullingBenchmarkData
{
    NullGfxDevice device;
    TerrainData* data = nullptr;
    Mesh* mesh = nullptr;
    Camera* camera = nullptr;
    TreeRenderer* renderer = nullptr;
    Shader* billboardShader = nullptr;
    dynamic_array<Light*> lights{kMemTempAlloc};

    // One pass of a vertex and a fragment program in GLSL, which the null device takes, with the
    // atlas texture the renderer binds.
    static Shader* MakeBillboardShader(ScriptMapper& mapper)
    {
        Shader* shader = NewOnePassShader(mapper, "Hidden/TerrainEngine/BillboardTree", {{"_MainTex", kSerializedPropertyTexture}});
        mapper.GetShaders().RebuildNameIndex();
        return shader;
    }

    CullingBenchmarkData()
    {
        EnsureTerrainClassesForBenchmarks();
        SetGfxDevice(&device);
        device.BeginFrame();
        if (GetCameraManager() == nullptr)
            CreateRenderManager();
        data = static_cast<TerrainData*>(Object::CreateByFactory(&g_TerrainDataClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        HeightmapSetResolution(data->m_Heightmap, 33);
        HeightmapSetSize(data->m_Heightmap, Vector3f(kForestSide, 100.0f, kForestSide));
        mesh = static_cast<Mesh*>(Object::CreateByFactory(&g_MeshClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        mesh->ResetToDefaults();
        mesh->AfterLoad(kAfterLoadCreatedByCode);

        // A 4 x 10 x 4 tree, the record written as a refresh from a mesh prefab fills it.
        TreeDatabase& trees = data->m_TreeDatabase;
        trees.m_TreePrototypes.resize(1);
        trees.m_Prototypes.resize(1);
        TreeDatabase::Prototype& record = trees.m_Prototypes[0];
        record.type = kTreeTypeMesh;
        record.mesh = mesh->GetInstanceID();
        record.boundsCenter = Vector3f(0.0f, 5.0f, 0.0f);
        record.boundsExtent = Vector3f(2.0f, 5.0f, 2.0f);
        record.scale = Vector3f(1.0f, 1.0f, 1.0f);
        record.materials.push_back(0);
        record.treeWidth = 4.0f;
        record.treeHeight = 10.0f;
        record.treeVisibleHeight = 10.0f;
        record.treeAspectRatio = 0.4f;
        record.bendFactor = 1.0f;
        uint32_t state = 0x2545F491u;
        const auto next = [&state] {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return float(state & 0xFFFFFFu) / float(0x1000000);
        };
        for (int i = 0; i < kCulledTrees; ++i)
        {
            TreeInstance tree;
            tree.position = Vector3f(next(), 0.1f, next());
            tree.widthScale = 0.8f + 0.4f * next();
            tree.heightScale = 0.8f + 0.4f * next();
            tree.color = ColorRGBA32(255, 255, 255, 255);
            tree.lightmapColor = ColorRGBA32(255, 255, 255, 255);
            trees.m_TreeInstances.push_back(tree);
        }

        GameObject* gameObject =
            static_cast<GameObject*>(Object::CreateByFactory(&g_GameObjectClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        Transform* transform =
            static_cast<Transform*>(Object::CreateByFactory(&g_TransformClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        camera = static_cast<Camera*>(Object::CreateByFactory(&g_CameraClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        transform->ResetToDefaults();
        camera->ResetToDefaults();
        gameObject->AppendComponentPair(*transform);
        gameObject->AppendComponentPair(*camera);
        transform->AfterLoad(kAfterLoadFromSerializedFile);
        camera->AfterLoad(0);
        transform->SetPosition(Vector3f(kForestSide * 0.5f, 12.0f, kForestSide * 0.5f));
        camera->SetFar(kForestTreeDistance);
        // A project's billboard shader, in a mapper only while the renderer looks it up: the
        // other rows of the program keep running without one.
        Object* previousMapper = GetGlobalManagerOrNull(kScriptMapperSlot);
        ScriptMapper* mapper =
            static_cast<ScriptMapper*>(Object::CreateByFactory(&g_ScriptMapperClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        SetGlobalManager(kScriptMapperSlot, mapper);
        billboardShader = MakeBillboardShader(*mapper);
        renderer = new TreeRenderer(trees, Vector3f(0.0f, 0.0f, 0.0f));
        SetGlobalManager(kScriptMapperSlot, previousMapper);
        Render();
    }

    void Render()
    {
        camera->GetIntermediateRenderers().Clear();
        GetCameraManager()->SetCurrentCamera(camera);
        renderer->Render(*camera, lights, kForestTreeDistance, kForestBillboardDistance, kForestCrossFade, 50, 0);
    }
};

CullingBenchmarkData& CullingData()
{
    static CullingBenchmarkData* data = new CullingBenchmarkData();
    return *data;
}

void BM_TreeRenderer_Render(benchmark::State& state)
{
    CullingBenchmarkData& data = CullingData();
    if (data.renderer->GetVisibleCells().empty() || data.renderer->GetMeshTrees().empty())
        state.SkipWithError("the frame draws no far cell or no mesh tree");
    else if (data.renderer->GetBillboardMaterial() == nullptr || !data.billboardShader->IsSupported())
        state.SkipWithError("the billboards have no material of their shader");
    for (auto _ : state)
    {
        data.Render();
        benchmark::DoNotOptimize(data.renderer->GetMeshTrees().data());
    }
    state.counters["cells"] = double(data.renderer->GetVisibleCells().size());
    state.counters["meshTrees"] = double(data.renderer->GetMeshTrees().size());
}
BENCHMARK(BM_TreeRenderer_Render)->Unit(benchmark::kMicrosecond);

void BM_FlatTreeCullingLoop(benchmark::State& state)
{
    CullingBenchmarkData& data = CullingData();
    Plane frustum[6];
    PlanesFromMatrix(data.camera->GetWorldToClipMatrix(), frustum);
    const Vector3f camera(kForestSide * 0.5f, 12.0f, kForestSide * 0.5f);
    const TreeDatabase& trees = data.data->m_TreeDatabase;
    const TreeDatabase::Prototype& record = trees.m_Prototypes[0];
    const float maxSqr = kForestTreeDistance * kForestTreeDistance;
    for (auto _ : state)
    {
        int visible = 0;
        for (const TreeInstance& tree : trees.m_TreeInstances)
        {
            const Vector3f position(tree.position.x * kForestSide, tree.position.y * 100.0f, tree.position.z * kForestSide);
            const float dx = position.x - camera.x;
            const float dz = position.z - camera.z;
            if (dx * dx + dz * dz >= maxSqr)
                continue;
            const Vector3f scale(tree.widthScale, tree.heightScale, tree.widthScale);
            const AABB box(position + Scale(record.boundsCenter, scale), Scale(record.boundsExtent, scale));
            visible += IntersectAABBFrustum(box, frustum) ? 1 : 0;
        }
        benchmark::DoNotOptimize(visible);
    }
}
BENCHMARK(BM_FlatTreeCullingLoop)->Unit(benchmark::kMicrosecond);
} // namespace
