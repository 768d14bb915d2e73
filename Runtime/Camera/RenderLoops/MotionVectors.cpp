#include "Runtime/Camera/RenderLoops/MotionVectors.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Lighting/BuiltinShaderMaterial.h"
#include "Runtime/Camera/RenderQueue/BatchRenderer.h"
#include "Runtime/Camera/RenderQueue/PerObjectShaderState.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/GfxDevice/DrawingRoutines.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTargets.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/RectInt.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/SceneManager/Settings/GraphicsSettings.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ParsedShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
const char* const kHasLastPositionDataName = "_HasLastPositionData";
const char* const kForceNoMotionName = "_ForceNoMotion";
const char* const kMotionVectorDepthBiasName = "_MotionVectorDepthBias";
const char* const kPreviousViewProjectionName = "_PreviousVP";
const char* const kNonJitteredViewProjectionName = "_NonJitteredVP";
const char* const kPreviousModelName = "_PreviousM";
const char* const kMotionVectorsTextureName = "_CameraMotionVectorsTexture";

constexpr int kMotionNeedsDepthBit = 1;
constexpr int kMotionVectorsBit = 4;
// The material's camera passes: 1 shares the camera target's depth, 2 fills a depth of its own.
constexpr int kCameraPassSharedDepth = 1;
constexpr int kCameraPassOwnDepth = 2;
constexpr int kMotionVectorMinimumPassCount = 3;
constexpr int kMotionTargetNoDepth = 0;
constexpr int kMotionTargetDepth = 2;
constexpr int kMotionTargetLinear = 1;
constexpr int kMotionQuadPrimitive = 2;
constexpr int kMotionQuadEye = 2;
constexpr float kMovedTolerance = 1e-5f;
// Pulls the objects' motion in front of the camera motion already written at the same depth.
constexpr float kMotionVectorDepthBias = -0.001f;
constexpr int kMinimumEntriesPerJob = 128;

// The pass's own material, made from the graphics settings' shader on first use, with its instance
// id: a material destroyed elsewhere (a clean-up of every object) is not used again.
Material* g_MotionVectorMaterial = nullptr;
int32_t g_MotionVectorMaterialID = 0;

void ForgetDestroyedMotionVectorMaterial()
{
    if (g_MotionVectorMaterial != nullptr && Object::FindByInstanceID(g_MotionVectorMaterialID) != g_MotionVectorMaterial)
        g_MotionVectorMaterial = nullptr;
}

// In memory (a shader made at run time has a negative id), else loaded from its file.
Shader* ResolveMotionVectorShader(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    if (object == nullptr)
        object = ReadObjectByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(g_ShaderClassRecord) ? static_cast<Shader*>(object) : nullptr;
}

// The setting's shader when the feature is on; null otherwise.
Shader* GetMotionVectorShader()
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return nullptr;
    const BuiltinShaderSettings& setting = settings->GetBuiltinShaderSetting(kBuiltinShaderMotionVectors);
    return setting.m_Mode != 0 ? ResolveMotionVectorShader(setting.m_Shader) : nullptr;
}

const SubShader* ActiveSubShaderOf(const Shader* shader)
{
    const ParsedShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    return parsed != nullptr ? parsed->GetActiveSubShader() : nullptr;
}

// The first "MOTIONVECTORS" pass of the shader's active sub-shader; -1 when it has none.
int FindMotionVectorPass(const Shader* shader, Pass** outPass)
{
    const SubShader* subShader = ActiveSubShaderOf(shader);
    if (subShader == nullptr)
        return -1;
    for (size_t i = 0; i < subShader->passes.size(); ++i)
    {
        Pass* pass = subShader->passes[i];
        if (pass != nullptr && pass->state.passType == kPassMotionVectors)
        {
            *outPass = pass;
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The quad over the whole viewport just in front of the camera, its corners' camera-space points in
// the normal channel (under an orthographic projection over 0..1 and an identity view).
void DrawCameraMotionQuad(GfxDevice& device, Camera& camera, const uint32_t* channels, float distance)
{
    const Rectf viewport(0.0f, 0.0f, 1.0f, 1.0f);
    Vector3f corners[4];
    camera.CalculateFrustumCorners(viewport, distance, kMotionQuadEye, corners);
    const float coordinates[4][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
    device.ImmediateBegin(kMotionQuadPrimitive, channels);
    for (int i = 0; i < 4; ++i)
    {
        device.ImmediateNormal(corners[i].x, corners[i].y, corners[i].z);
        device.ImmediateVertex(coordinates[i][0], coordinates[i][1], 0.0f);
    }
    device.ImmediateEnd();
}

// The target in slot 15, bound with the depth surface the camera pass expects; null (nothing bound,
// nothing stored) when the pool gives no texture or it cannot be created.
RenderTexture* BindMotionVectorTarget(RenderLoopContext& context, int& cameraPass)
{
    Camera& camera = *context.camera;
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool == nullptr)
        return nullptr;
    RenderTexture* cameraTarget = camera.ResolveTargetTexture();
    RenderTexture* texture = nullptr;
    RenderSurfaceBase* depth = nullptr;
    if (cameraTarget != nullptr && cameraTarget->GetAntiAliasing() <= 1)
    {
        texture = pool->Get(cameraTarget->GetDataWidth(), cameraTarget->GetDataHeight(), kMotionTargetNoDepth,
                            kMotionVectorRenderTextureFormat, 0, kMotionTargetLinear, pool->GetDefaultVRUsage(), 1);
        cameraPass = kCameraPassSharedDepth;
        depth = cameraTarget->GetDepthSurfaceHandle();
    }
    else
    {
        const GfxRectInt rect = RectToIntRect(camera.GetPixelViewport());
        texture = pool->Get(rect.width, rect.height, kMotionTargetDepth, kMotionVectorRenderTextureFormat, 0,
                            kMotionTargetLinear, pool->GetDefaultVRUsage(), 1);
        cameraPass = kCameraPassOwnDepth;
    }
    if (texture == nullptr)
        return nullptr;
    if (!texture->EnsureCreated())
    {
        pool->Release(texture);
        return nullptr;
    }
    if (context.loop != nullptr)
        context.loop->SetRenderTexture(kRenderLoopMotionVectorSlot, texture);
    if (cameraPass == kCameraPassOwnDepth)
        depth = texture->GetDepthSurfaceHandle();
    RenderSurfaceBase* color = texture->GetColorSurfaceHandle();
    SetRenderTargets(1, &color, depth, texture, 0, -1, 0, 0);
    return texture;
}

// The entries of the objects that need a draw of their own, in the copy's order.
void CollectMotionVectorEntries(MotionVectorRenderSet& set, Shader& builtinShader, Pass* builtinPass,
                                int builtinPassIndex, const Matrix4x4f& previousViewProjection,
                                const Matrix4x4f& nonJitteredViewProjection)
{
    const RenderNodeQueue& queue = *set.context->mainQueue;
    for (size_t i = 0; i < set.objects.size(); ++i)
    {
        const RenderObject& object = set.objects[i];
        const RenderNode& node = queue.GetNode(static_cast<int>(object.nodeIndex));
        const int mode = node.block.motionVectors;
        if (mode == kMotionVectorModeCamera)
            continue;
        Pass* ownPass = nullptr;
        const int ownPassIndex = FindMotionVectorPass(object.shader, &ownPass);
        const bool include = node.block.hasLastPositions != 0 || ownPassIndex >= 0 ||
                             MotionVectorMatricesDiffer(node.block.worldMatrix, node.block.prevWorldMatrix) ||
                             mode == kMotionVectorModeForceNoMotion;
        if (!include)
            continue;
        MotionVectorEntry entry;
        entry.materialData = set.builtinMaterial;
        entry.shader = &builtinShader;
        entry.pass = builtinPass;
        entry.passIndex = builtinPassIndex;
        entry.renderObject = static_cast<int32_t>(i);
        entry.previousViewProjection = previousViewProjection;
        entry.previousModel = node.block.prevWorldMatrix;
        entry.nonJitteredViewProjection = nonJitteredViewProjection;
        if (ownPassIndex >= 0)
        {
            entry.materialData = node.materials[object.materialIndex].sharedMaterialData;
            entry.shader = object.shader;
            entry.pass = ownPass;
            entry.passIndex = ownPassIndex;
        }
        set.entries.push_back(entry);
    }
}

struct SortMotionVectorEntriesJobData
{
    MotionVectorEntry* begin;
    MotionVectorEntry* end;
    MotionVectorRenderSet* set;
};

void SortMotionVectorEntriesJob(void* userData)
{
    SortMotionVectorEntriesJobData* data = static_cast<SortMotionVectorEntriesJobData*>(userData);
    const MotionVectorRenderSet& set = *data->set;
    std::sort(data->begin, data->end,
              [&set](const MotionVectorEntry& a, const MotionVectorEntry& b) { return MotionVectorEntryLess(set, a, b); });
    ZANTH_DELETE(data, kMemTempJobAlloc);
}

uint32_t SortingDistanceBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

float LodFadeSign(float value)
{
    return value > 0.0f ? 1.0f : value < 0.0f ? -1.0f : 0.0f;
}

struct MotionVectorPropertyNames
{
    int32_t hasLastPositionData;
    int32_t forceNoMotion;
    int32_t depthBias;
    int32_t previousViewProjection;
    int32_t nonJitteredViewProjection;
    int32_t previousModel;
};

MotionVectorPropertyNames GetMotionVectorPropertyNames()
{
    return MotionVectorPropertyNames{PropertyNameToIndex(kHasLastPositionDataName),
                                     PropertyNameToIndex(kForceNoMotionName),
                                     PropertyNameToIndex(kMotionVectorDepthBiasName),
                                     PropertyNameToIndex(kPreviousViewProjectionName),
                                     PropertyNameToIndex(kNonJitteredViewProjectionName),
                                     PropertyNameToIndex(kPreviousModelName)};
}
} // namespace

MotionVectorRenderSet::MotionVectorRenderSet(RenderLoopContext& loopContext, SharedMaterialData* builtin)
    : RenderJobObject(kMemTempJobAlloc), context(&loopContext), builtinMaterial(builtin)
{
    objects.assign(loopContext.opaqueObjects.begin(), loopContext.opaqueObjects.end());
    entries.reserve(objects.size());
}

MotionVectorRenderSet::~MotionVectorRenderSet()
{
    if (builtinMaterial != nullptr)
        builtinMaterial->Release();
}

MotionVectorRenderJob::MotionVectorRenderJob(const ShaderPassContext& globalState, RenderLoopContext& loopContext)
    : shaderState(globalState.graphicsJobs != 0, kMemTempJobAlloc), context(&loopContext), firstEntry(0), endEntry(0)
{
    shaderState.CopyFrom(globalState);
    loopContext.AddRef();
}

MotionVectorRenderJob::~MotionVectorRenderJob()
{
    ReleaseContext();
}

void MotionVectorRenderJob::ReleaseContext()
{
    if (context == nullptr)
        return;
    context->Release();
    context = nullptr;
}

void MotionVectorRenderSet::ScheduleRenderJobs(const JobToken& dependency)
{
    GfxDevice& device = *GetGfxDevice();
    ShaderPassContext& global = *GetDefaultShaderPassContext();
    const int workers = HasJobWorkerPool() ? std::max(1, static_cast<int>(GetJobWorkerCount())) : 1;
    const int count = static_cast<int>(entries.size());
    const int perJob = std::max(count / workers + 1, kMinimumEntriesPerJob);
    // Always one job, so an empty pass still runs through the device like a full one.
    const int jobCount = std::max(1, (count + perJob - 1) / perJob);
    dynamic_array<MotionVectorRenderJob*> jobs(kMemTempAlloc);
    jobs.resize_uninitialized(static_cast<size_t>(jobCount));
    for (int j = 0; j < jobCount; ++j)
    {
        void* memory = MallocWithLabel(sizeof(MotionVectorRenderJob), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
        MotionVectorRenderJob* job = new (memory) MotionVectorRenderJob(global, *context);
        job->firstEntry = std::min(j * perJob, count);
        job->endEntry = std::min((j + 1) * perJob, count);
        jobs[static_cast<size_t>(j)] = job;
    }
    device.ExecuteRenderJobs(jobCount, &DrawMotionVectorObjectsJob, reinterpret_cast<RenderJobData* const*>(jobs.data()),
                             this, dependency);
    for (MotionVectorRenderJob* job : jobs)
        job->Release();
}

void RenderMotionVectors(RenderLoopContext& context)
{
    if (context.camera == nullptr || context.mainQueue == nullptr)
        return;
    Camera& camera = *context.camera;
    GfxDevice* device = GetGfxDevice();
    ShaderPassContext* global = GetDefaultShaderPassContext();
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (device == nullptr || global == nullptr)
        return;

    const int depthMode = camera.GetDepthTextureMode();
    if ((depthMode & kMotionVectorsBit) == 0 || (depthMode & kMotionNeedsDepthBit) == 0)
        return;
    Shader* shader = GetMotionVectorShader();
    if (shader == nullptr || !shader->IsSupported())
        return;
    if (caps == nullptr || !caps->supportsMotionVectors)
        return;
    const SubShader* subShader = ActiveSubShaderOf(shader);
    if (subShader == nullptr || subShader->passes.size() <= 2)
        return;
    ForgetDestroyedMotionVectorMaterial();
    UpdateBuiltinShaderMaterial(shader->GetInstanceID(), g_MotionVectorMaterial, kMotionVectorMinimumPassCount);
    g_MotionVectorMaterialID = g_MotionVectorMaterial != nullptr ? g_MotionVectorMaterial->GetInstanceID() : 0;
    Material* material = g_MotionVectorMaterial;
    if (material == nullptr)
        return;

    SharedMaterialData* materialData = material->AcquireSharedMaterialData();
    Pass* objectPass = nullptr;
    const int objectPassIndex = FindMotionVectorPass(shader, &objectPass);
    if (objectPassIndex < 0 || materialData == nullptr)
    {
        if (materialData != nullptr)
            materialData->Release();
        return;
    }

    const Matrix4x4f previousViewProjection = camera.GetPreviousViewProjectionMatrix();
    const Matrix4x4f nonJitteredViewProjection = ComputeNonJitteredViewProjection(camera);

    int cameraPass = kCameraPassOwnDepth;
    RenderTexture* target = BindMotionVectorTarget(context, cameraPass);
    if (target == nullptr)
    {
        materialData->Release();
        return;
    }

    DeviceViewProjectionState saved;
    SaveDeviceViewProjection(saved, *device);
    SetupOrthoViewport(0.0f, camera.GetProjectionFar(), *device);
    const MotionVectorPropertyNames names = GetMotionVectorPropertyNames();
    material->SetMatrix(names.previousViewProjection, previousViewProjection.GetPtr());
    material->SetMatrix(names.nonJitteredViewProjection, nonJitteredViewProjection.GetPtr());
    const uint32_t* channels =
        material->SetPassWithShader(cameraPass, *global, shader->GetActiveSubShaderIndex(), false);
    if (channels != nullptr)
        DrawCameraMotionQuad(*device, camera, channels, camera.GetProjectionNear());
    RestoreDeviceViewProjection(saved);

    void* memory = MallocWithLabel(sizeof(MotionVectorRenderSet), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
    MotionVectorRenderSet* set = new (memory) MotionVectorRenderSet(context, materialData);
    CollectMotionVectorEntries(*set, *shader, objectPass, objectPassIndex, previousViewProjection,
                               nonJitteredViewProjection);

    SortMotionVectorEntriesJobData* sortData = ZANTH_NEW(SortMotionVectorEntriesJobData, kMemTempJobAlloc)();
    *sortData = SortMotionVectorEntriesJobData{set->entries.data(), set->entries.data() + set->entries.size(), set};
    JobToken sortToken;
    if (HasJobWorkerPool())
        EnqueueJobAfter(sortToken, &SortMotionVectorEntriesJob, sortData, JobToken{});
    else
        SortMotionVectorEntriesJob(sortData);
    set->ScheduleRenderJobs(sortToken);
    set->Release();

    RenderTexture::ActivateTarget(camera.ResolveTargetTexture(), 0, -1, 0, 0);
    global->globalProperties.SetTexture(PropertyNameToIndex(kMotionVectorsTextureName), target);
}

bool MotionVectorsSupported()
{
    const Shader* shader = GetMotionVectorShader();
    const GraphicsCaps* caps = GetGraphicsCaps();
    return shader != nullptr && shader->IsSupported() && caps != nullptr && caps->supportsMotionVectors;
}

Matrix4x4f ComputeNonJitteredViewProjection(Camera& camera)
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    const bool glConventions = caps != nullptr && caps->usesOpenGLTextureCoords;
    Matrix4x4f projection = camera.GetNonJitteredProjectionMatrix();
    if (const GfxDevice* device = GetRealGfxDeviceOrMain())
        device->CalculateDeviceProjectionMatrix(projection, glConventions, !glConventions);
    Matrix4x4f result;
    MultiplyMatrices4x4(projection, camera.GetWorldToCameraMatrix(), result);
    return result;
}

bool MotionVectorEntryLess(const MotionVectorRenderSet& set, const MotionVectorEntry& a, const MotionVectorEntry& b)
{
    const RenderObject& objectA = set.objects[static_cast<size_t>(a.renderObject)];
    const RenderObject& objectB = set.objects[static_cast<size_t>(b.renderObject)];
    const RenderNodeQueue& queue = *set.context->mainQueue;
    const RenderNode& nodeA = queue.GetNode(static_cast<int>(objectA.nodeIndex));
    const RenderNode& nodeB = queue.GetNode(static_cast<int>(objectB.nodeIndex));
    if (nodeA.block.sortingKey != nodeB.block.sortingKey)
        return nodeA.block.sortingKey < nodeB.block.sortingKey;
    if (objectA.renderQueue != objectB.renderQueue)
        return objectA.renderQueue < objectB.renderQueue;
    const uint32_t topA = SortingDistanceBits(objectA.sortingDistance) >> 24;
    const uint32_t topB = SortingDistanceBits(objectB.sortingDistance) >> 24;
    if (topA != topB)
        return topA < topB;
    if (objectA.batchingKey != objectB.batchingKey)
        return objectA.batchingKey > objectB.batchingKey;
    if (objectA.sortingDistance != objectB.sortingDistance)
        return objectA.sortingDistance > objectB.sortingDistance;
    if (nodeA.sortValue != nodeB.sortValue)
        return nodeA.sortValue > nodeB.sortValue;
    return a.renderObject < b.renderObject;
}

bool MotionVectorMatricesDiffer(const Matrix4x4f& current, const Matrix4x4f& previous)
{
    const float* a = current.GetPtr();
    const float* b = previous.GetPtr();
    for (int i = 0; i < 16; ++i)
        if (std::fabs(a[i] - b[i]) > kMovedTolerance)
            return true;
    return false;
}

void DrawMotionVectorObjectsJob(RenderJobData* data, RenderJobObject* userData)
{
    MotionVectorRenderJob& job = *static_cast<MotionVectorRenderJob*>(data);
    const MotionVectorRenderSet& set = *static_cast<const MotionVectorRenderSet*>(userData);
    GfxDevice* device = job.m_Device.load(std::memory_order_acquire);
    if (device == nullptr)
        device = GetGfxDevice();
    RenderNodeQueue& queue = *set.context->mainQueue;
    ShaderPassContext& state = job.shaderState;
    const MotionVectorPropertyNames names = GetMotionVectorPropertyNames();

    BatchRenderer batch;
    batch.Init(queue, false, false);
    batch.BindDevice(device);
    for (int e = job.firstEntry; e < job.endEntry; ++e)
    {
        const MotionVectorEntry& entry = set.entries[static_cast<size_t>(e)];
        const RenderObject& object = set.objects[static_cast<size_t>(entry.renderObject)];
        const int nodeIndex = static_cast<int>(object.nodeIndex);
        const RenderNode& node = queue.GetNode(nodeIndex);
        const bool lastPositions = node.block.hasLastPositions != 0;
        batch.Flush();
        // Cross-fading objects draw their motion whole: only the fade's sign reaches the device.
        ApplyLodFadeToDevice(*device, state, LodFadeSign(node.lodFade));
        SetWorldTransformSign(*device, (node.block.transformType & 4u) != 0);
        PendingPropertySheet& sheet = batch.GetOverrides();
        sheet.SetFloat(names.hasLastPositionData, lastPositions ? 1.0f : 0.0f);
        sheet.SetFloat(names.forceNoMotion, node.block.motionVectors == kMotionVectorModeForceNoMotion ? 1.0f : 0.0f);
        sheet.SetFloat(names.depthBias, kMotionVectorDepthBias);
        sheet.SetMatrix(names.nonJitteredViewProjection, entry.nonJitteredViewProjection.GetPtr());
        sheet.SetMatrix(names.previousViewProjection, entry.previousViewProjection.GetPtr());
        sheet.SetMatrix(names.previousModel, entry.previousModel.GetPtr());
        batch.DrawSingle(state, entry.materialData, entry.shader, entry.pass, entry.passIndex, nullptr, nodeIndex,
                         object.subMeshIndex, lastPositions);
    }
    batch.Flush();
}

void CleanupMotionVectorMaterial()
{
    ForgetDestroyedMotionVectorMaterial();
    if (g_MotionVectorMaterial != nullptr)
        DestroyObjectNow(g_MotionVectorMaterial);
    g_MotionVectorMaterial = nullptr;
    g_MotionVectorMaterialID = 0;
}
