// The render-node fill of 10,000 mesh renderers with one material, on one worker, beside its
// anchor: a loop that copies the same renderers' blocks into an array of nodes and takes the same
// references (the material's shared data, the mesh's shared data and buffers), then drops them as
// the queue's release does. Goal: the fill with one worker within 1.5x of the loop. The machine is
// shared, and the two sides' separate rows can each catch a different load: the row that runs both
// in turn within one run gives the ratio to trust. With one worker the main thread fills batches
// too; the rows without workers show what the second thread changes (the fill counts each job's
// run of nodes on the one material and mesh in one step, while the loop keeps taking every
// reference on its own).

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/SceneCulling/CullingTypes.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/SceneCulling/SceneCulling.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Asset/MeshAssetClasses.h"
#include "Runtime/Mesh/Asset/MeshRenderData.h"
#include "Runtime/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/SampleMeshes/SampleCube.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace
{
const int kFilledRenderers = 10000;

// A loaded shader of one forward base pass with one GLSL variant a stage, on capabilities that
// take GLSL: the fill reads the material's built record, never its passes.
Shader* NewOnePassShader()
{
    GraphicsCaps& caps = *GetGraphicsCaps();
    caps.activeTier = 2;
    caps.supportedProgramTypes[0] = 6;
    caps.supportedProgramTypeCount = 1;
    SerializedPass pass;
    pass.m_Type = kSerializedPassNormal;
    pass.m_State.m_Name.assign("base");
    pass.m_State.m_Tags.tags[kTagLightMode] = ShaderTagNameToID("FORWARDBASE");
    pass.m_ProgramMask = 6;
    for (int stage : {1, 2})
    {
        SerializedSubProgram variant;
        variant.m_GpuProgramType = 6;
        const char code[] = "bench stage";
        variant.m_Code.assign(reinterpret_cast<const uint8_t*>(code),
                              reinterpret_cast<const uint8_t*>(code) + sizeof(code) - 1);
        pass.m_Programs[stage].m_SubPrograms.push_back(variant);
    }
    SerializedSubShader subShader;
    subShader.m_Passes.push_back(pass);
    Shader* shader = static_cast<Shader*>(Object::CreateByFactory(&g_ShaderClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    shader->GetStoredForm()->m_Name.assign("Bench/OnePass");
    shader->GetStoredForm()->m_SubShaders.push_back(subShader);
    shader->SetName("Bench/OnePass");
    shader->AfterLoadThreaded();
    shader->AfterLoad(0);
    return shader;
}

// The mesh classes, a null device for the cube's buffers, and 10,000 current mesh renderers of the
// cube with one material each, on game objects with transforms; made once per program.
struct FillBenchScene
{
    NullGfxDevice* device = nullptr;
    Mesh* cube = nullptr;
    Shader* shader = nullptr;
    Material* material = nullptr;
    bool materialBuilt = false;
    std::vector<MeshRenderer*> renderers;
    std::vector<SceneNode> nodes;
    std::vector<int32_t> indices;
    IndexList visible[kSceneListCount] = {};
    SceneList lists[kSceneListCount] = {};

    FillBenchScene()
    {
        ExecuteRuntimeInitializations();
        CreatePersistentObjectManager();
        Transform::InstallClassHooks();
        Renderer::InstallClassHooks();
        InstallMeshAssetClassHooks();
        InstallMeshRendererClassHooks();
        InstallShaderAssetClassHooks();
        RegisterCoreClasses();
        GetTypeRegistry()->InitializeAllTypes();
        MessageTable& table = GetMessageTable();
        table.Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
        GetTypeRegistry()->CallInitializeClassCallbacks();
        table.ResolveHandlers();
        device = new NullGfxDevice();
        SetGfxDevice(device);

        cube = NewSampleCube();
        cube->UpdateGPUBuffers();
        shader = NewOnePassShader();
        material = Material::CreateMaterial(shader, 0);
        // Built once, as a frame's first use builds it: the job fill never rebuilds.
        if (SharedMaterialData* data = material->AcquireSharedMaterialData())
            data->Release();
        if (SharedMaterialData* built = material->TryAcquireBuiltSharedData())
        {
            built->Release();
            materialBuilt = true;
        }
        for (int i = 0; i < kFilledRenderers; ++i)
        {
            GameObject* gameObject = static_cast<GameObject*>(
                Object::CreateByFactory(&g_GameObjectClassRecord, 0, kMemBaseObject, kCreateAndRegister));
            Transform* transform = static_cast<Transform*>(
                Object::CreateByFactory(&g_TransformClassRecord, 0, kMemBaseObject, kCreateAndRegister));
            MeshRenderer* renderer = static_cast<MeshRenderer*>(
                Object::CreateByFactory(&g_MeshRendererClassRecord, 0, kMemBaseObject, kCreateAndRegister));
            transform->ResetToDefaults();
            renderer->ResetToDefaults();
            gameObject->AppendComponentPair(*transform);
            gameObject->AppendComponentPair(*renderer);
            transform->AfterLoad(kAfterLoadFromSerializedFile);
            transform->SetPosition(Vector3f(static_cast<float>(i % 100), static_cast<float>(i / 100), 10.0f));
            renderer->SetMaterialCount(1);
            renderer->SetMaterialAt(material->GetInstanceID(), 0);
            renderer->SetCachedMesh(cube->GetInstanceID());
            renderer->RefreshTransformInfoIfDirty();
            renderers.push_back(renderer);
            SceneNode node = {};
            node.renderer = renderer;
            nodes.push_back(node);
            indices.push_back(i);
        }
        visible[kSceneListDynamic] = IndexList{indices.data(), kFilledRenderers, kFilledRenderers};
        lists[kSceneListDynamic] = SceneList{nullptr, nodes.data(), kFilledRenderers};
    }
};

FillBenchScene& GetFillBenchScene()
{
    static FillBenchScene* scene = new FillBenchScene();
    return *scene;
}

// A node the fill would make: one material reference in the scratch slot, the mesh's records.
bool NodeIsFilled(const RenderNode& node, const Material& material)
{
    return node.materialCount == 1 && node.materials != nullptr &&
           node.materials[0].sharedMaterialData == material.GetSharedMaterialData() &&
           node.kindWords[kRenderNodeDataKindWord] != 0;
}

// One frame of the engine: the scene's renderers filled into the queue, then, as a frame's shared
// render data ends, the references dropped and the pages returned. Whether every renderer gave one
// filled node.
bool FillAndReleaseFrame(RenderNodeQueue& queue, const FillBenchScene& scene)
{
    CompleteRenderNodeFill(ScheduleRenderNodeFill(queue, scene.visible, scene.lists, nullptr, 0));
    const bool filled = queue.GetRendererNodeCount() == kFilledRenderers &&
                        NodeIsFilled(queue.GetNode(kFilledRenderers - 1), *scene.material);
    queue.Cleanup();
    return filled;
}

// The anchor: each renderer's block copied into a node, the material's and the mesh's references
// taken one by one, then dropped one by one. Its arrays are made once, as the queue's pages outlive
// its frames.
struct BlockCopyAnchor
{
    std::vector<RenderNode> nodes;
    std::vector<RenderNodeMaterial> materials;
    std::vector<MeshRenderData> meshData;

    BlockCopyAnchor() : nodes(kFilledRenderers), materials(kFilledRenderers), meshData(kFilledRenderers) {}

    void RunFrame(const FillBenchScene& scene)
    {
        Mesh& cube = *scene.cube;
        for (int i = 0; i < kFilledRenderers; ++i)
        {
            MeshRenderer& renderer = *scene.renderers[static_cast<size_t>(i)];
            RenderNode& node = nodes[static_cast<size_t>(i)];
            memcpy(static_cast<void*>(&node.block), &renderer.GetRendererData(), kRendererBlockCopySize);
            materials[static_cast<size_t>(i)] = RenderNodeMaterial{scene.material->TryAcquireBuiltSharedData(), -1};
            node.materials = &materials[static_cast<size_t>(i)];
            node.materialCount = 1;
            MeshRenderData::Init(meshData[static_cast<size_t>(i)], cube, nullptr, renderer.GetInstanceID(), nullptr,
                                 nullptr);
            node.kindWords[kRenderNodeDataKindWord] = reinterpret_cast<uintptr_t>(&meshData[static_cast<size_t>(i)]);
            node.renderer = &renderer;
        }
        benchmark::ClobberMemory();
        for (int i = 0; i < kFilledRenderers; ++i)
        {
            MeshRenderData::Release(meshData[static_cast<size_t>(i)]);
            materials[static_cast<size_t>(i)].sharedMaterialData->Release();
        }
    }
};

// The job workers of a run (none for 0), gone with the run.
struct BenchWorkers
{
    const int count;
    explicit BenchWorkers(int workers) : count(workers)
    {
        if (count > 0)
            CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", count);
    }
    ~BenchWorkers()
    {
        if (count > 0)
            DestroyMainJobWorkerPool();
    }
    BenchWorkers(const BenchWorkers&) = delete;
    BenchWorkers& operator=(const BenchWorkers&) = delete;
};

// The scene, or null with the benchmark skipped when its material could not be built.
FillBenchScene* BuiltFillBenchScene(benchmark::State& state)
{
    FillBenchScene& scene = GetFillBenchScene();
    if (scene.materialBuilt)
        return &scene;
    state.SkipWithError("the material's shared data could not be built");
    return nullptr;
}

void BM_RenderNodeQueue_FillMeshRenderers(benchmark::State& state)
{
    FillBenchScene* built = BuiltFillBenchScene(state);
    if (built == nullptr)
        return;
    FillBenchScene& scene = *built;
    BenchWorkers workers(static_cast<int>(state.range(0)));
    RenderNodeQueue queue(kMemTempJobAlloc);
    int wrongFrames = 0;
    for (auto _ : state)
        wrongFrames += FillAndReleaseFrame(queue, scene) ? 0 : 1;
    if (wrongFrames != 0)
        state.SkipWithError("a frame did not give one filled node per renderer");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFilledRenderers);
}
BENCHMARK(BM_RenderNodeQueue_FillMeshRenderers)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BlockCopy_SameReferences(benchmark::State& state)
{
    FillBenchScene* built = BuiltFillBenchScene(state);
    if (built == nullptr)
        return;
    FillBenchScene& scene = *built;
    BlockCopyAnchor anchor;
    for (auto _ : state)
        anchor.RunFrame(scene);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFilledRenderers);
}
BENCHMARK(BM_BlockCopy_SameReferences)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The two above in one run, so that the machine's load falls on both alike: every iteration runs a
// frame of each, the order flipped each time so that neither side always finds the caches as the
// other left them, each timed on its own. The iteration's time is the fill's; "anchorUs" is the
// loop's mean and "ratio" the fill's total over the loop's.
void BM_RenderNodeQueue_FillMeshRenderersBesideBlockCopy(benchmark::State& state)
{
    FillBenchScene* built = BuiltFillBenchScene(state);
    if (built == nullptr)
        return;
    FillBenchScene& scene = *built;
    BenchWorkers workers(static_cast<int>(state.range(0)));
    RenderNodeQueue queue(kMemTempJobAlloc);
    BlockCopyAnchor anchor;
    // One untimed frame of each: the first fill's pages and the anchor's first writes to its arrays
    // belong to no frame measured.
    if (!FillAndReleaseFrame(queue, scene))
    {
        state.SkipWithError("a frame did not give one filled node per renderer");
        return;
    }
    anchor.RunFrame(scene);
    using Clock = std::chrono::steady_clock;
    Clock::duration fillTime{};
    Clock::duration anchorTime{};
    bool fillFirst = true;
    int wrongFrames = 0;
    for (auto _ : state)
    {
        Clock::duration fill{};
        for (int side = 0; side < 2; ++side)
        {
            const Clock::time_point start = Clock::now();
            if ((side == 0) == fillFirst)
            {
                wrongFrames += FillAndReleaseFrame(queue, scene) ? 0 : 1;
                fill = Clock::now() - start;
            }
            else
            {
                anchor.RunFrame(scene);
                anchorTime += Clock::now() - start;
            }
        }
        fillTime += fill;
        state.SetIterationTime(std::chrono::duration<double>(fill).count());
        fillFirst = !fillFirst;
    }
    if (wrongFrames != 0)
    {
        state.SkipWithError("a frame did not give one filled node per renderer");
        return;
    }
    const double frames = static_cast<double>(state.iterations());
    if (frames > 0)
        state.counters["anchorUs"] = std::chrono::duration<double, std::micro>(anchorTime).count() / frames;
    if (anchorTime.count() > 0)
        state.counters["ratio"] = std::chrono::duration<double>(fillTime) / std::chrono::duration<double>(anchorTime);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFilledRenderers);
}
BENCHMARK(BM_RenderNodeQueue_FillMeshRenderersBesideBlockCopy)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();
} // namespace
