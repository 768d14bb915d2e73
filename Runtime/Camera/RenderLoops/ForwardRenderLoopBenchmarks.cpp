// 1,000 lit cubes of one material through RenderForward on the no-op device (the draw-counting
// device with recording off), lit by the sample scene's sun, beside the anchor: the device calls a
// hand-written forward renderer makes for the same frame, the base pass's programs bound once with
// the sun's values, then per cube its world matrix and one draw of the cube's buffers.
// Goals: the loop within 1.2x of the same-work anchor (the goal line below), and no heap allocation
// once the first frame ran. The allocations are counted at each frame's last draw, while everything
// the frame made is alive: heapAllocations is the most blocks any frame held then in the heaps
// beyond those held before the timed frames (the job and thread-stack frame allocators, which hand
// a frame's memory back wholesale, are not heaps).

// goal BM_RenderForward_ThousandCubes <= 1.2 x BM_HandWrittenSameWork_ForwardThousandCubes

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Culling/CameraCullData.h"
#include "Runtime/Camera/Culling/CameraCulling.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/Rendering/RenderLoop.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/Rendering/Testing/CameraRenderBench.h"
#include "Runtime/Camera/RenderQueue/Testing/DrawRecordingDevice.h"
#include "Runtime/GfxDevice/DefaultChannelStreams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rotations.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Asset/MeshRenderData.h"
#include "Runtime/Mesh/VertexLayout.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/BuiltinShaderParams.h"
#include "Runtime/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Tools/SampleMeshes/SampleCube.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{
const int kForwardCubes = 1000;
const int kLightPositionSlot = 34;
const int kLightColorSlot = 35;


// The no-op device: counts draws, and at the frame's last draw takes the live block counts; keeps
// the base pass's programs for the anchor.
class ForwardBenchDevice : public DrawRecordingDevice
{
public:
    ForwardBenchDevice() { recording = false; }

    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStream* streams, int streamCount, const DrawBuffersRange* ranges,
                     int rangeCount, VertexDeclaration* declaration, const void* channels) override
    {
        DrawRecordingDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, channels);
        lastChannels = channels != nullptr ? *static_cast<const uint32_t*>(channels) : ~0u;
        if (++m_FrameDraws == kForwardCubes)
            liveHeapBlocksAtLastDraw = CountLiveHeapBlocks();
    }
    void SetShadersMainThread(const GfxPassPrograms& programs, const ShaderPropertySheet* a,
                              const ShaderPropertySheet* b) override
    {
        DrawRecordingDevice::SetShadersMainThread(programs, a, b);
        basePrograms = programs;
        ++binds;
    }
    // A real device answers each channel layout with a declaration of its own, which the mesh
    // layouts then keep; answering none, the base device's way, made every draw build the device
    // channels again, work that no frame on a real device pays. The declarations are tokens that
    // the draws carry back.
    VertexDeclaration* GetVertexDeclaration(const void* channelLayout) override
    {
        for (const std::unique_ptr<DeclarationToken>& token : m_Declarations)
            if (memcmp(token->layout, channelLayout, sizeof(token->layout)) == 0)
                return reinterpret_cast<VertexDeclaration*>(token.get());
        m_Declarations.push_back(std::make_unique<DeclarationToken>());
        memcpy(m_Declarations.back()->layout, channelLayout, sizeof(m_Declarations.back()->layout));
        return reinterpret_cast<VertexDeclaration*>(m_Declarations.back().get());
    }
    void BeginBenchFrame() { m_FrameDraws = 0; }
    size_t GetDeclarationCount() const { return m_Declarations.size(); }

    uint64_t liveHeapBlocksAtLastDraw = 0;
    // The channels the last draw asked for: the hand-written frames draw with the same ones.
    uint32_t lastChannels = ~0u;
    GfxPassPrograms basePrograms = {};
    size_t binds = 0;

private:
    struct DeclarationToken
    {
        uint8_t layout[VertexDeclarationCache::kKeySize];
    };
    std::vector<std::unique_ptr<DeclarationToken>> m_Declarations;
    int m_FrameDraws = 0;
};

SerializedPass LitPass()
{
    SerializedPass pass;
    pass.m_Type = kSerializedPassNormal;
    pass.m_State.m_Name.assign("base");
    pass.m_State.m_Tags.tags[kTagLightMode] = ShaderTagNameToID("FORWARDBASE");
    pass.m_ProgramMask = 6;
    for (int stage : {1, 2})
    {
        for (int directional = 0; directional < 2; ++directional)
        {
            SerializedSubProgram variant;
            variant.m_GpuProgramType = 6;
            const std::string code = "lit base stage " + std::to_string(stage) + (directional != 0 ? " directional" : "");
            variant.m_Code.assign(reinterpret_cast<const uint8_t*>(code.data()),
                                  reinterpret_cast<const uint8_t*>(code.data()) + code.size());
            if (directional != 0)
                variant.m_KeywordSet.Enable(kKeywordDirectional);
            pass.m_Programs[stage].m_SubPrograms.push_back(variant);
        }
    }
    return pass;
}

// The capabilities that take the test shader's GLSL variants and the no-op device current while a
// benchmark of this file runs; what the program had before comes back, so that the other camera
// benchmarks see the same engine whatever ran first.
class ForwardBenchEnvironment
{
public:
    explicit ForwardBenchEnvironment(GfxDevice* device)
        : m_Caps(*GetGraphicsCaps()), m_Device(GetGfxDevice())
    {
        GraphicsCaps& caps = *GetGraphicsCaps();
        caps.activeTier = 2;
        caps.supportedProgramTypes[0] = 6;
        caps.supportedProgramTypeCount = 1;
        SetGfxDevice(device);
        // The mesh layouts ask the current device for their declarations, as in the player; what
        // they kept from another benchmark's device is dropped first, and again at the end.
        InstallVertexLayoutDeviceHooks();
        ClearDeclarationCaches(GetVertexLayoutRegistry());
    }
    ~ForwardBenchEnvironment()
    {
        ClearDeclarationCaches(GetVertexLayoutRegistry());
        SetVertexLayoutDeviceHooks(nullptr);
        *GetGraphicsCaps() = m_Caps;
        SetGfxDevice(m_Device);
    }
    ForwardBenchEnvironment(const ForwardBenchEnvironment&) = delete;
    ForwardBenchEnvironment& operator=(const ForwardBenchEnvironment&) = delete;

private:
    GraphicsCaps m_Caps;
    GfxDevice* m_Device;
};

// The engine of the camera benchmarks, the no-op device current, a camera on the forward path, one
// frame's shared data with the sun and 1,000 cube nodes in a 10 x 10 x 10 grid in front of it, each
// with the one material and the cube's render data.
struct ForwardBenchScene
{
    ForwardBenchDevice device;
    Camera* camera = nullptr;
    Shader* shader = nullptr;
    Material* material = nullptr;
    Mesh* cube = nullptr;
    SharedRenderData* shared = nullptr;
    RenderLoop loop;
    CameraCullData cullData;
    std::vector<RenderNodeMaterial> nodeMaterials;
    std::vector<MeshRenderData> renderData;
    dynamic_array<RenderObject> objects{kMemTempAlloc};
    bool ready = false;

    ForwardBenchScene()
    {
        RenderBenchDevice();
        camera = MakeRenderBenchCamera();
        camera->SetRenderingPath(kRenderingPathForward);
        ForwardBenchEnvironment environment(&device);
        InitBuiltinShaderParamRegistry();
        if (GetDefaultShaderPassContext() == nullptr)
            CreateShaderPassContext(false);

        shader = static_cast<Shader*>(Object::CreateByFactory(&g_ShaderClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        SerializedSubShader subShader;
        subShader.m_Passes.push_back(LitPass());
        shader->GetStoredForm()->m_Name.assign("Bench/Lit");
        shader->GetStoredForm()->m_SubShaders.push_back(subShader);
        shader->SetName("Bench/Lit");
        shader->AfterLoadThreaded();
        shader->AfterLoad(0);
        material = Material::CreateMaterial(shader, 0);
        SharedMaterialData* materialData = material != nullptr ? material->AcquireSharedMaterialData() : nullptr;
        cube = NewSampleCube();
        if (materialData == nullptr || cube == nullptr)
            return;
        cube->UpdateGPUBuffers();

        void* memory = MallocWithLabel(sizeof(SharedRenderData), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
        shared = new (memory) SharedRenderData();
        loop.BeginFrame(*camera, shared);
        loop.GetContext()->pixelRect = GfxRectInt{0, 0, 1024, 768};
        cullData = {};
        cullData.Init();
        AddSun();

        nodeMaterials.resize(kForwardCubes);
        renderData.resize(kForwardCubes);
        RenderNodeQueue& queue = shared->queues[0];
        for (int i = 0; i < kForwardCubes; ++i)
        {
            const int index = queue.AddNode();
            RenderNode& node = queue.GetNode(index);
            node.block.worldMatrix = TranslationMatrix(static_cast<float>(i % 10) * 2.0f - 9.0f,
                                                       static_cast<float>((i / 10) % 10) * 2.0f - 9.0f,
                                                       10.0f + static_cast<float>(i / 100) * 2.0f);
            node.block.worldAABB = AABB(Vector3f(node.block.worldMatrix.Get(0, 3), node.block.worldMatrix.Get(1, 3),
                                                 node.block.worldMatrix.Get(2, 3)),
                                        Vector3f(0.5f, 0.5f, 0.5f));
            node.block.lightmapIndex = 0xFFFF;
            node.block.realtimeLightmapIndex = 0xFFFF;
            node.lightProbeProxyVolumeIndex = -1;
            node.reflectionProbeAnchorIndex = -1;
            // As a mesh renderer's fill leaves it: its data, callbacks and batch flags.
            materialData->AddRef();
            nodeMaterials[static_cast<size_t>(i)] = RenderNodeMaterial{materialData, -1};
            node.materials = &nodeMaterials[static_cast<size_t>(i)];
            node.materialCount = 1;
            MeshRenderData::Init(renderData[static_cast<size_t>(i)], *cube, nullptr, 0, nullptr, nullptr);
            node.kindData = cube->GetMeshId();
            node.kindWords[kRenderNodeDataKindWord] = reinterpret_cast<uintptr_t>(&renderData[static_cast<size_t>(i)]);
            node.kindWords[kRenderNodeDrawKindWord] = reinterpret_cast<uintptr_t>(&DrawMeshRenderNode);
            node.kindWords[kRenderNodeBatchDrawKindWord] = reinterpret_cast<uintptr_t>(&RenderMeshNodeBatch);
            node.kindWords[kRenderNodeCleanupKindWord] = reinterpret_cast<uintptr_t>(&ReleaseMeshRenderNode);
            node.kindWords[kRenderNodeBatchFlagsKindWord] = 3;
            RenderObject object;
            std::memset(static_cast<void*>(&object), 0, sizeof(object));
            object.shader = shader;
            object.materialSortKey = 1;
            object.nodeIndex = static_cast<uint32_t>(index);
            object.renderQueue = 2000;
            object.subShaderIndex = -1;
            object.sortingDistance = node.block.worldMatrix.Get(2, 3);
            objects.push_back(object);
        }
        materialData->Release();
        ready = true;
    }

    // The sample scene's sun: directional, white, intensity 1, turned 60 degrees about y.
    void AddSun()
    {
        SharedLightData* data = SharedLightData::Create(kMemRenderer);
        data->m_Type = kLightDirectional;
        data->m_RenderMode = kLightRenderModeAuto;
        data->m_Color = ColorRGBA(1, 1, 1, 1);
        data->m_Intensity = 1.0f;
        QuaternionToMatrix4x4(Quaternionf(0.0f, 0.5f, 0.0f, 0.8660254f), data->m_LightToWorld);
        Matrix4x4f::InvertAffine(data->m_LightToWorld, data->m_WorldToLight);
        Light::UpdateDerivedData(*data);
        ActiveLight record;
        std::memset(static_cast<void*>(&record), 0, sizeof(record));
        record.lightData = data;
        record.type = kLightDirectional;
        record.renderMode = kLightRenderModeAuto;
        record.cullingMask = 0xFFFFFFFFu;
        record.fade = 1.0f;
        record.screenRects[0] = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
        shared->activeLights.lights.push_back(record);
        shared->activeLights.hasMainLight = true;
        shared->activeLights.directionalCount = 1;
    }

    void RenderFrame()
    {
        device.BeginBenchFrame();
        RenderForward(*loop.GetContext(), objects, cullData, true, false, false, 0);
    }
};

ForwardBenchScene& GetForwardBenchScene()
{
    static ForwardBenchScene* scene = new ForwardBenchScene();
    return *scene;
}

void BM_RenderForward_ThousandCubes(benchmark::State& state)
{
    ForwardBenchScene& scene = GetForwardBenchScene();
    if (!scene.ready)
    {
        state.SkipWithError("the shader, material or cube could not be made");
        return;
    }
    ForwardBenchEnvironment environment(&scene.device);
    scene.RenderFrame();
    const size_t drawsBefore = scene.device.drawCount;
    const size_t bindsBefore = scene.device.binds;
    const double before = static_cast<double>(CountLiveHeapBlocks());
    double heapAllocations = 0;
    for (auto _ : state)
    {
        scene.RenderFrame();
        heapAllocations = std::max(heapAllocations, static_cast<double>(scene.device.liveHeapBlocksAtLastDraw) - before);
    }
    if (scene.device.drawCount - drawsBefore != static_cast<size_t>(state.iterations()) * kForwardCubes)
        state.SkipWithError("a frame did not draw every cube once");
    state.counters["heapAllocations"] = heapAllocations;
    state.counters["declarations"] = static_cast<double>(scene.device.GetDeclarationCount());
    // The anchor binds once a frame; so must the loop for the pair to compare the same calls.
    state.counters["bindsPerFrame"] = static_cast<double>(scene.device.binds - bindsBefore) /
                                      static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kForwardCubes);
}
BENCHMARK(BM_RenderForward_ThousandCubes)->Unit(benchmark::kMicrosecond);

// What the hand-written frames take from one frame of the loop (run with the environment in
// place): the base pass's programs it bound, its view, the channels its draws asked for and the
// cube's streams for them.
struct HandWrittenFrameInputs
{
    GfxPassPrograms programs = {};
    Matrix4x4f view;
    uint32_t channels = ~0u;
    MeshDrawBuffers streams = {};
    DrawBuffersRange range = {};
};

bool TakeHandWrittenFrameInputs(benchmark::State& state, ForwardBenchScene& scene, HandWrittenFrameInputs& inputs)
{
    scene.RenderFrame();
    inputs.programs = scene.device.basePrograms;
    inputs.view = scene.loop.GetContext()->worldToCamera;
    inputs.channels = scene.device.lastChannels;
    if (GetVertexStreamsForDraw(scene.renderData[0], inputs.channels, 0, inputs.streams, inputs.range, false))
        return true;
    state.SkipWithError("the cube has no streams to draw");
    return false;
}

// The same frame written by hand: the view, the sun's built-in values, the base pass's programs
// bound once (those the loop bound), then per cube its matrix and its draw.
void BM_HandWritten_ForwardThousandCubes(benchmark::State& state)
{
    ForwardBenchScene& scene = GetForwardBenchScene();
    if (!scene.ready)
    {
        state.SkipWithError("the shader, material or cube could not be made");
        return;
    }
    ForwardBenchDevice& device = scene.device;
    ForwardBenchEnvironment environment(&device);
    HandWrittenFrameInputs inputs;
    if (!TakeHandWrittenFrameInputs(state, scene, inputs))
        return;
    const GfxPassPrograms& programs = inputs.programs;
    const Matrix4x4f& view = inputs.view;
    const MeshDrawBuffers& streams = inputs.streams;
    const DrawBuffersRange& range = inputs.range;
    const uint32_t channels = inputs.channels;
    RenderNodeQueue& queue = scene.shared->queues[0];
    GfxDevice& target = device;
    for (auto _ : state)
    {
        target.SetViewMatrix(view);
        target.GetBuiltinVector(kLightPositionSlot) = Vector4f(-0.8660254f, 0.0f, -0.5f, 0.0f);
        target.GetBuiltinVector(kLightColorSlot) = Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
        target.SetShadersMainThread(programs, nullptr, nullptr);
        for (int i = 0; i < kForwardCubes; ++i)
        {
            const RenderNode& node = queue.GetNode(i);
            target.SetWorldMatrixAndType(node.block.worldMatrix, 0);
            target.DrawBuffers(streams.indexBuffer, streams.streams, static_cast<int>(streams.streamCount), &range, 1,
                               streams.vertexDeclaration, &channels);
        }
        target.SetViewMatrix(view);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kForwardCubes);
}
BENCHMARK(BM_HandWritten_ForwardThousandCubes)->Unit(benchmark::kMicrosecond);

// The hand-written frame with the work the loop must do and the row above skips, written plainly:
// each cube's lights chosen from the frame's list (the brightest directional one is the main
// light) with its ambient harmonics, the opaque cubes sorted by material and then front to back,
// per draw the state it would set compared with what the last draw left (material, pass, lightmap
// indices, lights) and the pass bound only when it differs, the harmonics, the lightmap scale and
// offset and the reflection probe binding each compared and set only when they differ, and each
// draw's buffers looked up by its mesh.
void BM_HandWrittenSameWork_ForwardThousandCubes(benchmark::State& state)
{
    ForwardBenchScene& scene = GetForwardBenchScene();
    if (!scene.ready)
    {
        state.SkipWithError("the shader, material or cube could not be made");
        return;
    }
    ForwardBenchDevice& device = scene.device;
    ForwardBenchEnvironment environment(&device);
    HandWrittenFrameInputs inputs;
    if (!TakeHandWrittenFrameInputs(state, scene, inputs))
        return;
    const GfxPassPrograms& programs = inputs.programs;
    const Matrix4x4f& view = inputs.view;
    struct PlainLight
    {
        int type;
        float intensity;
        Vector4f direction;
        Vector4f color;
    };
    const std::vector<PlainLight> lights = {
        {kLightDirectional, 1.0f, Vector4f(-0.8660254f, 0.0f, -0.5f, 0.0f), Vector4f(1.0f, 1.0f, 1.0f, 1.0f)}};
    struct PlainCube
    {
        const Matrix4x4f* world;
        float distance;
        uint32_t material;
        uint32_t mesh;
        uint16_t lightmapIndices[2];
        Vector4f lightmapST;
    };
    // What a cube's light choice leaves for its draws: the main light and the ambient harmonics.
    struct PlainCubeLights
    {
        int mainLight;
        float harmonics[27];
    };
    // The reflection probe binding a draw compares, as many words as the loop's.
    struct PlainProbeBinding
    {
        float words[31];
    };
    struct PlainDrawState
    {
        uint32_t material;
        const void* pass;
        uint16_t lightmapIndices[2];
        const PlainCubeLights* lights;
    };
    float ambient[27];
    for (int i = 0; i < 27; ++i)
        ambient[i] = 0.1f * static_cast<float>(i % 9);
    const PlainProbeBinding defaultBinding = {};
    struct PlainMesh
    {
        MeshDrawBuffers streams;
        DrawBuffersRange range;
    };
    RenderNodeQueue& queue = scene.shared->queues[0];
    std::vector<PlainCube> cubes;
    for (const RenderObject& object : scene.objects)
    {
        const RenderNode& node = queue.GetNode(static_cast<int>(object.nodeIndex));
        cubes.push_back(PlainCube{&node.block.worldMatrix, object.sortingDistance, object.materialSortKey,
                                  scene.cube->GetMeshId(),
                                  {node.block.lightmapIndex, node.block.realtimeLightmapIndex},
                                  Vector4f(1.0f, 1.0f, 0.0f, 0.0f)});
    }
    std::unordered_map<uint32_t, PlainMesh> meshes;
    meshes[scene.cube->GetMeshId()] = PlainMesh{inputs.streams, inputs.range};
    std::vector<PlainCubeLights> lightsOf(cubes.size());
    std::vector<std::pair<uint64_t, uint32_t>> order(cubes.size());
    const uint32_t channels = inputs.channels;
    GfxDevice& target = device;
    const size_t drawsBefore = device.drawCount;
    for (auto _ : state)
    {
        for (size_t i = 0; i < cubes.size(); ++i)
        {
            int brightest = -1;
            for (size_t l = 0; l < lights.size(); ++l)
                if (lights[l].type == kLightDirectional &&
                    (brightest < 0 || lights[l].intensity > lights[static_cast<size_t>(brightest)].intensity))
                    brightest = static_cast<int>(l);
            lightsOf[i].mainLight = brightest;
            memcpy(lightsOf[i].harmonics, ambient, sizeof(ambient));
        }
        for (size_t i = 0; i < cubes.size(); ++i)
        {
            uint32_t distanceBits;
            memcpy(&distanceBits, &cubes[i].distance, sizeof(distanceBits));
            order[i] = {(static_cast<uint64_t>(cubes[i].material) << 32) | distanceBits, static_cast<uint32_t>(i)};
        }
        std::sort(order.begin(), order.end());
        target.SetViewMatrix(view);
        bool stateValid = false;
        PlainDrawState last = {};
        float appliedHarmonics[27] = {};
        Vector4f appliedLightmapST(0.0f, 0.0f, 0.0f, 0.0f);
        PlainProbeBinding appliedBinding = {};
        appliedBinding.words[0] = -1.0f;
        uint32_t boundMaterial = ~0u;
        for (const std::pair<uint64_t, uint32_t>& entry : order)
        {
            const PlainCube& cube = cubes[entry.second];
            const PlainCubeLights& cubeLights = lightsOf[entry.second];
            const PlainDrawState state = {cube.material, &programs, {cube.lightmapIndices[0], cube.lightmapIndices[1]},
                                          &cubeLights};
            const bool sameLights = last.lights != nullptr && last.lights->mainLight == cubeLights.mainLight;
            const bool changed = !stateValid || state.material != last.material || state.pass != last.pass ||
                                 state.lightmapIndices[0] != last.lightmapIndices[0] ||
                                 state.lightmapIndices[1] != last.lightmapIndices[1] || !sameLights;
            // A changed state sets the draw's lights and binds its pass, as the loop's does.
            if (changed)
            {
                const int light = cubeLights.mainLight;
                if (light >= 0)
                {
                    target.GetBuiltinVector(kLightPositionSlot) = lights[static_cast<size_t>(light)].direction;
                    target.GetBuiltinVector(kLightColorSlot) = lights[static_cast<size_t>(light)].color;
                }
                if (state.material != boundMaterial)
                {
                    target.SetShadersMainThread(programs, nullptr, nullptr);
                    boundMaterial = state.material;
                }
            }
            last = state;
            stateValid = true;
            if (memcmp(cubeLights.harmonics, appliedHarmonics, sizeof(appliedHarmonics)) != 0)
                memcpy(appliedHarmonics, cubeLights.harmonics, sizeof(appliedHarmonics));
            if (memcmp(&cube.lightmapST, &appliedLightmapST, sizeof(appliedLightmapST)) != 0)
                appliedLightmapST = cube.lightmapST;
            if (memcmp(&defaultBinding, &appliedBinding, sizeof(appliedBinding)) != 0)
                appliedBinding = defaultBinding;
            const auto found = meshes.find(cube.mesh);
            if (found == meshes.end())
                continue;
            target.SetWorldMatrixAndType(*cube.world, 0);
            target.DrawBuffers(found->second.streams.indexBuffer, found->second.streams.streams,
                               static_cast<int>(found->second.streams.streamCount), &found->second.range, 1,
                               found->second.streams.vertexDeclaration, &channels);
        }
        target.SetViewMatrix(view);
        benchmark::ClobberMemory();
    }
    if (device.drawCount - drawsBefore != static_cast<size_t>(state.iterations()) * kForwardCubes)
        state.SkipWithError("a frame did not draw every cube once");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kForwardCubes);
}
BENCHMARK(BM_HandWrittenSameWork_ForwardThousandCubes)->Unit(benchmark::kMicrosecond);
} // namespace
