// Lines and projectors at frame scale, each beside its anchor in the same run:
// - 1,000 world-space lines of 100 points with 3 corner vertices, built by one camera's batch step
//   through geometry jobs on 4 workers, beside one thread building the same strips with the builder
//   into one buffer (the goal: at least 2.4 times faster);
// - a projector finding its receivers among 10,000 renderer nodes, beside a plain loop testing the
//   same boxes against the same planes and layer mask and collecting the hits (the goal: within 1.2
//   times the loop);
// - 10,000 billboards of a 4-vertex asset drawn in one batch through the batcher's geometry jobs on
//   one worker, beside one thread taking each listed node's instance (its data, its world
//   matrix's translation and its scales, as the batch must) and filling their geometry into one
//   buffer (the goal: within 1.2 times the fill);
// - 4,096 halos drawn by the halo manager (blocks of 64 on geometry jobs), beside a loop writing the
//   same 21 vertices a halo into one buffer (the goal: within 1.3 times the loop).
// goal BM_LineBatchBesideOneThreadBuilding/4 <= 0.417 x :oneThreadMicroseconds[us]
// goal BM_ProjectorReceiversBesidePlainLoop <= 1.2 x :plainLoopMicroseconds[us]
// goal BM_BillboardBatchBesideOneThreadFilling/1 <= 1.2 x :oneThreadMicroseconds[us]
// goal BM_HalosBesideOneThreadWriting/1 <= 1.3 x :oneThreadMicroseconds[us]

#include "Runtime/Effects/Billboard.h"
#include "Runtime/Allocator/Pools/PageAllocator.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Lighting/HaloAndFlareManagers.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Effects/EffectsClasses.h"
#include "Runtime/Effects/LineRenderer.h"
#include "Runtime/Effects/LineStripBuilder.h"
#include "Runtime/Effects/Projector.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/PlaneSetVisibility.h"
#include "Runtime/Mesh/Renderers/Testing/RendererFillBenchScene.h"
#include "Runtime/Effects/Testing/StripTestDevice.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/SceneManager/Settings/GraphicsSettings.h"
#include "Runtime/SceneManager/Settings/ProjectSettings.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
constexpr int kBenchLines = 1000;
constexpr int kBenchLinePoints = 100;

void InstallEffectsBenchClasses()
{
    InstallEffectsClassHooks();
    InstallProjectSettingsClassHooks();
    Camera::InstallClassHooks();
}

// The runtime with the renderer, camera and effect classes and 10,000 mesh renderers (the fill
// scene), a camera, and 1,000 wavy lines; made once per program.
struct EffectsBenchScene
{
    RendererFillBenchScene fill{&InstallEffectsBenchClasses};
    Camera* camera = nullptr;
    std::vector<LineRenderer*> lines;
    std::vector<RendererBase*> lineRenderers;

    EffectsBenchScene()
    {
        CreateRenderManager();
        camera = static_cast<Camera*>(Object::CreateByFactory(&g_CameraClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        camera->ResetToDefaults();
        camera->SetCullingMask(~0u);
        GetCameraManager()->SetCurrentCamera(camera);
        std::vector<Vector3f> points(kBenchLinePoints);
        for (int l = 0; l < kBenchLines; ++l)
        {
            LineRenderer* line = static_cast<LineRenderer*>(
                Object::CreateByFactory(&g_LineRendererClassRecord, 0, kMemBaseObject, kCreateAndRegister));
            line->ResetToDefaults();
            for (int p = 0; p < kBenchLinePoints; ++p)
                points[p] = Vector3f(0.1f * static_cast<float>(p), static_cast<float>(l % 50) + ((p & 1) != 0 ? 0.3f : 0.0f),
                                     10.0f + static_cast<float>(l / 50));
            line->SetVertexCount(kBenchLinePoints);
            line->SetPositions(points.data(), kBenchLinePoints);
            LineParameters::Unshare(line->GetParametersHolder());
            line->GetParametersHolder()->numCornerVertices = 3;
            lines.push_back(line);
            lineRenderers.push_back(line);
        }
    }
};

EffectsBenchScene& Scene()
{
    static EffectsBenchScene* scene = new EffectsBenchScene();
    return *scene;
}

// The player's frame end: the transient geometry's chunks are written again from their start, so
// that a frame's batch pays for its vertices, not for a new buffer and its zeroed pages each frame.
void EndBenchGeometryFrame(GfxDevice& device)
{
    device.EndDynamicGeometryFrame(static_cast<int>(AdvanceMainThreadGeometryFrame()));
}

// A batch takes a vertex chunk and an index chunk, and the device's transient geometry keeps the
// chunks its first frame took apart from those every later frame writes again: more than four
// blocks held after the loop are buffers the frames took anew, and the row timed their pages.
const char* CheckOneFramesBlocks(const StripTestDevice& device)
{
    return device.HeldBlockCount() <= 4 ? nullptr : "the frames took new buffers instead of writing their chunks again";
}

void BM_LineBatchBesideOneThreadBuilding(benchmark::State& state)
{
    EffectsBenchScene& scene = Scene();
    StripTestDevice device;
    SetGfxDevice(&device);
    const Matrix4x4f view = scene.camera->GetWorldToCameraMatrix();
    Matrix4x4f viewInverse;
    Matrix4x4f::InvertAffine(view, viewInverse);
    const uint64_t perLine = LineStripVertexCount(kBenchLinePoints, 3, 0);
    std::vector<LineVertex> buffer(static_cast<size_t>(perLine) * kBenchLines);
    {
        FillBenchWorkers workers(static_cast<int>(state.range(0)));
        TimeBesideAnchor(
            state,
            [&] {
                // A new frame: every line's geometry is stale and built again.
                EndBenchGeometryFrame(device);
                LineRenderer::PrepareRenderBatch(scene.lineRenderers.data(), kBenchLines, scene.camera, &view);
            },
            [&] {
                LineVertex* write = buffer.data();
                for (LineRenderer* line : scene.lines)
                    BuildLineStrip(write, line->GetParameters(), view, viewInverse, line->GetPositionList()->points.data(),
                                   kBenchLinePoints);
                benchmark::DoNotOptimize(write);
            },
            "oneThreadMicroseconds");
        if (scene.lines.back()->GetGeometryHandle().vertices == nullptr)
            state.SkipWithError("the batch wrote no geometry");
        else if (const char* held = CheckOneFramesBlocks(device))
            state.SkipWithError(held);
        device.EndAllGeometryJobs();
    }
    SetGfxDevice(nullptr);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBenchLines);
}
BENCHMARK(BM_LineBatchBesideOneThreadBuilding)->Arg(4)->Arg(0)->Unit(benchmark::kMicrosecond)->UseManualTime();

void BM_ProjectorReceiversBesidePlainLoop(benchmark::State& state)
{
    EffectsBenchScene& scene = Scene();
    if (!scene.fill.materialBuilt)
    {
        state.SkipWithError("the material's shared data could not be built");
        return;
    }
    RenderNodeQueue queue(kMemTempJobAlloc);
    CompleteRenderNodeFill(ScheduleRenderNodeFill(queue, scene.fill.meshList.visible, scene.fill.meshList.lists, nullptr, 0));
    const int rendererNodes = queue.GetRendererNodeCount();

    GameObject* holder =
        static_cast<GameObject*>(Object::CreateByFactory(&g_GameObjectClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    Transform* transform =
        static_cast<Transform*>(Object::CreateByFactory(&g_TransformClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    Projector* projector =
        static_cast<Projector*>(Object::CreateByFactory(&g_ProjectorClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    transform->ResetToDefaults();
    projector->ResetToDefaults();
    holder->AppendComponentPair(*transform);
    holder->AppendComponentPair(*projector);
    transform->AfterLoad(kAfterLoadFromSerializedFile);
    // Half of the grid of renderers lies inside the box.
    transform->SetPosition(Vector3f(25, 50, 0));
    projector->m_Orthographic = true;
    projector->m_OrthographicSize = 25.0f;
    projector->m_FarClipPlane = 50.0f;
    projector->m_IgnoreLayers = 1u << 4;
    projector->SetMaterial(scene.fill.material);

    const ProjectorMatrices matrices = projector->ComputeMatrices(transform->GetWorldToLocalMatrixNoScale());
    Plane planes[6];
    PlanesFromMatrix(matrices.culling, planes);
    dynamic_array<int32_t> hits(kMemTempJobAlloc);
    int32_t projected = 0;
    bool everyFrameProjected = true;
    // A frame's node data goes with its queue when the frame ends. Written into the queue's own
    // scratch, every frame here would take fresh pages until the queue's allocator refused them
    // (after some 24,000 frames, each refusal logged): each frame's projector node takes a page of
    // its own and gives it back.
    const std::unique_ptr<PageAllocator> framePages = std::make_unique<PageAllocator>();
    framePages->Init("ProjectorBenchFrame", kMemTempJobAlloc);
    PageBlockWriter frameScratch{};
    TimeBesideAnchor(
        state,
        [&] {
            frameScratch.PageAllocatorBeginBlock(framePages.get());
            const int index = queue.AddNode();
            if (Projector::AddRenderNode(2501, index, projector, queue, frameScratch))
            {
                projected = reinterpret_cast<const ProjectorNodeData*>(queue.GetNode(index).kindWords[kRenderNodeDataKindWord])
                                ->receiverCount;
                Projector::ReleaseNode(queue, index);
            }
            else
            {
                everyFrameProjected = false;
            }
            RenderNode& added = queue.GetNode(index);
            memset(static_cast<void*>(&added), 0, sizeof(added));
            queue.DiscardLastNode();
            framePages->ReleaseAll();
        },
        [&] {
            hits.clear();
            for (int i = 0; i < rendererNodes; ++i)
            {
                const RenderNode& node = queue.GetNode(i);
                if ((projector->m_IgnoreLayers & (1u << (static_cast<uint32_t>(node.layer) & 31))) == 0 &&
                    IntersectAABBFrustum(node.block.worldAABB, planes))
                    hits.push_back(i);
            }
            benchmark::DoNotOptimize(hits.data());
        },
        "plainLoopMicroseconds");
    if (!everyFrameProjected)
        state.SkipWithError("a frame's projector node was refused");
    else if (projected != static_cast<int32_t>(hits.size()) || projected == 0)
        state.SkipWithError("the projector and the loop found different receivers");
    state.counters["receivers"] = static_cast<double>(projected);
    DestroyObjectNow(holder);
    queue.Cleanup();
}
BENCHMARK(BM_ProjectorReceiversBesidePlainLoop)->Unit(benchmark::kMicrosecond)->UseManualTime();

constexpr int kBenchBillboards = 10000;

void BM_BillboardBatchBesideOneThreadFilling(benchmark::State& state)
{
    StripTestDevice device;
    SetGfxDevice(&device);
    InitializeBillboardBatchManager();
    SharedBillboardData* asset =
        new (ZANTH_MALLOC_ALIGNED(kMemTempAlloc, sizeof(SharedBillboardData), 16)) SharedBillboardData(kMemTempAlloc);
    for (int i = 0; i < 4; ++i)
        asset->vertices.push_back(Vector2f(static_cast<float>(i & 1), static_cast<float>(i >> 1)));
    const uint16_t quad[] = {0, 1, 3, 0, 3, 2};
    asset->indices.assign(quad, quad + 6);

    RenderNodeQueue queue(kMemTempJobAlloc);
    std::vector<RenderNodeBatchEntry> entries;
    std::vector<BillboardInstance> instances;
    for (int i = 0; i < kBenchBillboards; ++i)
    {
        const int index = queue.AddNode();
        RenderNode& node = queue.GetNode(index);
        node.block.worldMatrix = Matrix4x4f::kIdentity;
        node.block.worldMatrix.Get(0, 3) = static_cast<float>(i % 100);
        node.block.worldMatrix.Get(2, 3) = static_cast<float>(i / 100);
        BillboardRenderData* data =
            static_cast<BillboardRenderData*>(AllocateFromPageBlock(queue.GetScratch(), sizeof(BillboardRenderData)));
        asset->AddRef();
        *data = BillboardRenderData{asset, 1.0f, 2.0f, 0.5f, 0u, 0};
        node.kindWords[kRenderNodeDataKindWord] = reinterpret_cast<uintptr_t>(data);
        node.kindWords[kRenderNodeCleanupKindWord] = reinterpret_cast<uintptr_t>(&ReleaseBillboardNode);
        entries.push_back(RenderNodeBatchEntry{index, 0});
        instances.push_back(BillboardInstance{asset, node.block.worldMatrix.GetPosition(), 1.0f, 2.0f, 0.5f, 0u});
    }
    std::vector<BillboardVertex> vertices(4 * kBenchBillboards);
    std::vector<uint16_t> indices(6 * kBenchBillboards);
    {
        FillBenchWorkers workers(static_cast<int>(state.range(0)));
        TimeBesideAnchor(
            state,
            [&] {
                EndBenchGeometryFrame(device);
                device.chunkDraws.clear();
                GetBillboardBatchManager()->RenderBillboardBatch(
                    queue, RenderNodeBatch{entries.data(), static_cast<int32_t>(entries.size())}, nullptr);
            },
            [&] {
                size_t kept = 0;
                for (const RenderNodeBatchEntry& entry : entries)
                {
                    const RenderNode& node = queue.GetNode(entry.nodeIndex);
                    const BillboardRenderData* data =
                        reinterpret_cast<const BillboardRenderData*>(node.kindWords[kRenderNodeDataKindWord]);
                    if (data->widthScale > 0.0f && data->heightScale > 0.0f)
                        instances[kept++] = BillboardInstance{data->data, node.block.worldMatrix.GetPosition(), data->widthScale,
                                                              data->heightScale, data->rotation, data->fourthValue};
                }
                FillBillboardGeometry(vertices.data(), indices.data(), *asset, instances.data(), 0,
                                      static_cast<uint32_t>(kept), 0);
                benchmark::DoNotOptimize(vertices.data());
                benchmark::DoNotOptimize(indices.data());
            },
            "oneThreadMicroseconds");
        if (device.chunkDraws.size() != 1)
            state.SkipWithError("the batch did not draw once");
        else if (const char* held = CheckOneFramesBlocks(device))
            state.SkipWithError(held);
        device.EndAllGeometryJobs();
    }
    queue.Cleanup();
    asset->Release();
    CleanupBillboardBatchManager();
    SetGfxDevice(nullptr);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBenchBillboards);
}
BENCHMARK(BM_BillboardBatchBesideOneThreadFilling)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseManualTime();
constexpr int kBenchHalos = 4096;
constexpr int kBenchHaloVertices = 21;

// The rim of a halo around its centre with the texture coordinates, as the halo strip walks it.
constexpr float kBenchHaloRim[9][4] = {
    {-1.0f, 0.0f, 0.0f, 0.5f}, {-1.0f, -1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.5f, 0.0f}, {1.0f, -1.0f, 1.0f, 0.0f},
    {1.0f, 0.0f, 1.0f, 0.5f},  {1.0f, 1.0f, 1.0f, 1.0f},   {0.0f, 1.0f, 0.5f, 1.0f},  {-1.0f, 1.0f, 0.0f, 1.0f},
    {-1.0f, 0.0f, 0.0f, 0.5f}};

// One thread writing what the halo jobs write for each halo: the centre, nine rim points each after
// the centre, the centre twice more, with the near-faded colour.
void WriteHaloStrips(HaloFlareVertex* out, const dynamic_array<HaloEntry>& halos, const Matrix4x4f& worldToCamera)
{
    for (const HaloEntry& halo : halos)
    {
        const Vector3f view = worldToCamera.MultiplyPoint3(halo.position);
        const float s = halo.size;
        const uint32_t faded = HaloNearFadeColor(halo.color, view.z, s);
        const uint32_t color =
            PackHaloFlareVertexColor(faded & 0xFF, faded >> 8 & 0xFF, faded >> 16 & 0xFF, faded >> 24);
        const Vector3f centre(view.x, view.y, view.z + 0.333f * s);
        auto write = [&](const Vector3f& position, float u, float v) {
            *out++ = HaloFlareVertex{position, color, u, v};
        };
        write(centre, 0.5f, 0.5f);
        for (const auto& rim : kBenchHaloRim)
        {
            write(centre, 0.5f, 0.5f);
            write(Vector3f(view.x + s * rim[0], view.y + s * rim[1], view.z), rim[2], rim[3]);
        }
        write(centre, 0.5f, 0.5f);
        write(centre, 0.5f, 0.5f);
    }
}

Vector3f BenchViewportPoint(const void*, const Vector3f& point)
{
    return point;
}

void BM_HalosBesideOneThreadWriting(benchmark::State& state)
{
    Shader* shader = Scene().fill.shader;
    StripTestDevice device;
    SetGfxDevice(&device);
    GraphicsSettings* settings = static_cast<GraphicsSettings*>(
        Object::CreateByFactory(&g_GraphicsSettingsClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    settings->GetBuiltinShaderSetting(kBuiltinShaderLightHalo).m_Shader = shader->GetInstanceID();
    Object* previousSettings = GetGlobalManagerOrNull(kGraphicsSettingsSlot);
    SetGlobalManager(kGraphicsSettingsSlot, settings);
    {
        HaloManager manager;
        for (int i = 0; i < kBenchHalos; ++i)
        {
            const int32_t handle = manager.AddHalo();
            // A grid 64 wide before the camera, far enough that none fades.
            manager.UpdateHalo(handle, Vector3f(static_cast<float>(i % 64), static_cast<float>(i / 64), -20.0f),
                               0xFF8040C0u, 0.5f, 1u);
        }
        const HaloAndFlareCamera camera = {nullptr, Vector3f(0.0f, 0.0f, 0.0f), 0.3f, 1000.0f, ~0u, false, false,
                                           &BenchViewportPoint, nullptr};
        const Matrix4x4f worldToCamera = Matrix4x4f::kIdentity;
        ShaderPassContext context(false);
        std::vector<HaloFlareVertex> vertices(static_cast<size_t>(kBenchHaloVertices) * kBenchHalos);
        FillBenchWorkers workers(static_cast<int>(state.range(0)));
        TimeBesideAnchor(
            state,
            [&] {
                EndBenchGeometryFrame(device);
                device.chunkDraws.clear();
                manager.RenderHalos(camera, context, worldToCamera);
            },
            [&] {
                WriteHaloStrips(vertices.data(), manager.GetHalos(), worldToCamera);
                benchmark::DoNotOptimize(vertices.data());
            },
            "oneThreadMicroseconds");
        if (device.chunkDraws.size() != 1)
            state.SkipWithError("the halos did not draw once");
        else if (const char* held = CheckOneFramesBlocks(device))
            state.SkipWithError(held);
        device.EndAllGeometryJobs();
    }
    SetGlobalManager(kGraphicsSettingsSlot, previousSettings);
    DestroyObjectNow(settings);
    SetGfxDevice(Scene().fill.device);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBenchHalos);
}
BENCHMARK(BM_HalosBesideOneThreadWriting)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseManualTime();
} // namespace
