#pragma once
// The render-node fill benchmarks' scene, made once per program: the runtime with the transform,
// renderer, mesh and shader classes (and the further classes a benchmark installs), a null device,
// the sample cube, a loaded one-pass shader and one material over it, built as a frame's first use
// builds it, and 10,000 current mesh renderers of the cube with that material, on game objects with
// transforms, in the dynamic scene list. Also the job workers of one run, one fill frame, and the
// timing of a path beside its anchor.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/SceneCulling/CullingTypes.h"
#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Camera/SceneCulling/SceneCulling.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Asset/MeshAssetClasses.h"
#include "Runtime/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/SampleMeshes/SampleCube.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

inline constexpr int kFillBenchRenderers = 10000;

// A loaded shader of one forward base pass with one GLSL variant a stage, on capabilities that
// take GLSL: the fill reads the material's built record, never its passes.
inline Shader* NewFillBenchOnePassShader()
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

// Renderer i of a grid of 100 a row, 10 units before the origin: its game object with a transform
// first, the renderer of the class given after it, both reset.
template<class RendererClass>
RendererClass* NewFillBenchRenderer(const ClassRecord& rendererClass, int i)
{
    GameObject* gameObject =
        static_cast<GameObject*>(Object::CreateByFactory(&g_GameObjectClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    Transform* transform =
        static_cast<Transform*>(Object::CreateByFactory(&g_TransformClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    RendererClass* renderer =
        static_cast<RendererClass*>(Object::CreateByFactory(&rendererClass, 0, kMemBaseObject, kCreateAndRegister));
    transform->ResetToDefaults();
    renderer->ResetToDefaults();
    gameObject->AppendComponentPair(*transform);
    gameObject->AppendComponentPair(*renderer);
    transform->AfterLoad(kAfterLoadFromSerializedFile);
    transform->SetPosition(Vector3f(static_cast<float>(i % 100), static_cast<float>(i / 100), 10.0f));
    return renderer;
}

// The renderers of one fill: a dynamic scene list over them, every one visible.
struct FillBenchList
{
    std::vector<SceneNode> nodes;
    std::vector<int32_t> indices;
    IndexList visible[kSceneListCount] = {};
    SceneList lists[kSceneListCount] = {};

    void Add(Renderer& renderer)
    {
        SceneNode node = {};
        node.renderer = &renderer;
        nodes.push_back(node);
        indices.push_back(static_cast<int32_t>(indices.size()));
    }
    // After the last Add.
    void Finish()
    {
        const int32_t count = static_cast<int32_t>(nodes.size());
        visible[kSceneListDynamic] = IndexList{indices.data(), count, count};
        lists[kSceneListDynamic] = SceneList{nullptr, nodes.data(), count};
    }
};

struct RendererFillBenchScene
{
    NullGfxDevice* device = nullptr;
    Mesh* cube = nullptr;
    Shader* shader = nullptr;
    Material* material = nullptr;
    bool materialBuilt = false;
    std::vector<MeshRenderer*> renderers;
    FillBenchList meshList;

    // extraClassHooks (null for none) installs further classes before the core registration.
    explicit RendererFillBenchScene(void (*extraClassHooks)())
    {
        ExecuteRuntimeInitializations();
        CreatePersistentObjectManager();
        Transform::InstallClassHooks();
        Renderer::InstallClassHooks();
        InstallMeshAssetClassHooks();
        InstallMeshRendererClassHooks();
        InstallShaderAssetClassHooks();
        if (extraClassHooks != nullptr)
            extraClassHooks();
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
        shader = NewFillBenchOnePassShader();
        material = Material::CreateMaterial(shader, 0);
        // Built once, as a frame's first use builds it: the job fill never rebuilds.
        if (SharedMaterialData* data = material->AcquireSharedMaterialData())
            data->Release();
        if (SharedMaterialData* built = material->TryAcquireBuiltSharedData())
        {
            built->Release();
            materialBuilt = true;
        }
        for (int i = 0; i < kFillBenchRenderers; ++i)
        {
            MeshRenderer* renderer = NewFillBenchRenderer<MeshRenderer>(g_MeshRendererClassRecord, i);
            renderer->SetMaterialCount(1);
            renderer->SetMaterialAt(material->GetInstanceID(), 0);
            renderer->SetCachedMesh(cube->GetInstanceID());
            renderer->RefreshTransformInfoIfDirty();
            renderers.push_back(renderer);
            meshList.Add(*renderer);
        }
        meshList.Finish();
    }
};

// One frame of the engine: the list's renderers filled into the queue, then, as a frame's shared
// render data ends, the references dropped and the pages returned. Whether every renderer gave a
// node that has one material reference and a payload.
inline bool FillAndReleaseFrame(RenderNodeQueue& queue, const FillBenchList& list, const Material& material)
{
    CompleteRenderNodeFill(ScheduleRenderNodeFill(queue, list.visible, list.lists, nullptr, 0));
    const int count = static_cast<int>(list.nodes.size());
    bool filled = queue.GetRendererNodeCount() == count && count > 0;
    if (filled)
    {
        const RenderNode& node = queue.GetNode(count - 1);
        filled = node.materialCount == 1 && node.materials != nullptr &&
                 node.materials[0].sharedMaterialData == material.GetSharedMaterialData() &&
                 node.kindWords[kRenderNodeDataKindWord] != 0;
    }
    queue.Cleanup();
    return filled;
}

// The job workers of a run (none for 0), gone with the run.
struct FillBenchWorkers
{
    const int count;
    explicit FillBenchWorkers(int workers) : count(workers)
    {
        if (count > 0)
            CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", count);
    }
    ~FillBenchWorkers()
    {
        if (count > 0)
            DestroyMainJobWorkerPool();
    }
    FillBenchWorkers(const FillBenchWorkers&) = delete;
    FillBenchWorkers& operator=(const FillBenchWorkers&) = delete;
};

// A path and its anchor in one run, so that the machine's load falls on both alike: every iteration
// runs a frame of each, the order flipped each time so that neither side always finds the caches
// as the other left them, each timed on its own. The iteration's time (manual time) is the path's;
// the counter named anchorCounter is the anchor's mean in microseconds and "ratio" the path's total
// over the anchor's. Both sides are callables run once per frame.
template<class Path, class Anchor>
void TimeBesideAnchor(benchmark::State& state, Path&& path, Anchor&& anchor, const char* anchorCounter)
{
    using Clock = std::chrono::steady_clock;
    Clock::duration pathTime{};
    Clock::duration anchorTime{};
    bool pathFirst = true;
    for (auto _ : state)
    {
        Clock::duration pathFrame{};
        for (int side = 0; side < 2; ++side)
        {
            const bool pathSide = (side == 0) == pathFirst;
            const Clock::time_point start = Clock::now();
            if (pathSide)
                path();
            else
                anchor();
            const Clock::duration spent = Clock::now() - start;
            if (pathSide)
                pathFrame = spent;
            else
                anchorTime += spent;
        }
        pathTime += pathFrame;
        state.SetIterationTime(std::chrono::duration<double>(pathFrame).count());
        pathFirst = !pathFirst;
    }
    const double frames = static_cast<double>(state.iterations());
    if (frames > 0)
        state.counters[anchorCounter] = std::chrono::duration<double, std::micro>(anchorTime).count() / frames;
    if (anchorTime.count() > 0)
        state.counters["ratio"] = std::chrono::duration<double>(pathTime) / std::chrono::duration<double>(anchorTime);
}
