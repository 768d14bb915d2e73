#include "Runtime/Camera/Lighting/HaloAndFlareManagers.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Camera/Lighting/BuiltinShaderMaterial.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mesh/DynamicGeometry.h"
#include "Runtime/Mesh/VertexLayout.h"
#include "Runtime/SceneManager/Settings/GraphicsSettings.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Utilities/ActiveColorSpace.h"
#include "Runtime/Utilities/WritePrefetch.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace
{
HaloManager* g_HaloManager = nullptr;
FlareManager* g_FlareManager = nullptr;
FlareRenderFunction g_FlareRenderer = nullptr;
FlareRaycastFunction g_FlareRaycast = nullptr;

// Halo blocks hold this many halos; a halo is a strip of 21 vertices.
constexpr uint32_t kHalosPerBlock = 64;
constexpr uint32_t kHaloVertexCount = 21;
constexpr uint32_t kBlocksPrefetchedAhead = 2;
// Flares are tested for occlusion in batches of this many entries per job.
constexpr uint32_t kFlaresPerBatch = 10;
// Per-call arrays below this size live on the stack.
constexpr size_t kStackArrayLimit = 2000;
// A directional source's occlusion ray.
constexpr float kDirectionalRayLength = 10000.0f;
constexpr int kColorSpaceLinear = 1;

void* AllocateJobMemory(size_t bytes)
{
    return ZANTH_MALLOC_ALIGNED(kMemTempJobAlloc, bytes, 16);
}

void FreeJobMemory(void* block)
{
    ZANTH_FREE(kMemTempJobAlloc, block);
}

// --- Halo geometry ---

// What a job needs of a halo: where its strip goes (the view position, or the world position in
// stereo), its colour with the near fade applied, and its size. The main thread writes every
// copy and a worker reads most of them, so each byte here crosses between processors each frame.
struct HaloCopy
{
    Vector3f origin;
    uint32_t fadedColor;
    float size;
};

struct HaloBlock
{
    HaloCopy halos[kHalosPerBlock];
    Vector3f cameraPosition;
    uint32_t count;
    bool stereo;
};

struct HaloJobData
{
    GeometryJobRecord* records;
    HaloBlock* blocks;
    uint32_t blockCount;
};

// Each byte times n, shifted right by 8, two bytes at a time.
uint32_t ScaleColorBytes(uint32_t color, uint32_t n)
{
    return (((color & 0x00FF00FFu) * n) >> 8 & 0x00FF00FFu) | (((color & 0xFF00FF00u) >> 8) * n & 0xFF00FF00u);
}

} // namespace

uint32_t HaloNearFadeColor(uint32_t color, float z, float size)
{
    if (z <= -2.0f * size)
        return color;
    float t = -z * 255.0f / size - 255.0f + 0.5f;
    if (t < 0.0f)
        t = t - 0.99999994f;
    const int32_t n = static_cast<int32_t>(t) + 1;
    return ScaleColorBytes(color, static_cast<uint32_t>(n));
}

namespace
{

uint32_t HaloVertexColor(uint32_t color)
{
    return PackHaloFlareVertexColor(color & 0xFF, color >> 8 & 0xFF, color >> 16 & 0xFF, color >> 24);
}

void WriteHaloVertex(HaloFlareVertex*& out, const Vector3f& position, uint32_t color, float u, float v)
{
    out->position = position;
    out->color = color;
    out->u = u;
    out->v = v;
    ++out;
}

// The rim points P0 .. P8 of a halo around its centre, with their texture coordinates.
constexpr float kRim[9][4] = {
    {-1.0f, 0.0f, 0.0f, 0.5f}, {-1.0f, -1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.5f, 0.0f}, {1.0f, -1.0f, 1.0f, 0.0f},
    {1.0f, 0.0f, 1.0f, 0.5f},  {1.0f, 1.0f, 1.0f, 1.0f},   {0.0f, 1.0f, 0.5f, 1.0f},  {-1.0f, 1.0f, 0.0f, 1.0f},
    {-1.0f, 0.0f, 0.0f, 0.5f}};

void HaloGeometryJob(void* userData, unsigned index)
{
    HaloJobData& data = *static_cast<HaloJobData*>(userData);
    const GeometryJobRecord& record = data.records[index];
    if (record.vertices == nullptr)
        return;
    const HaloBlock& block = data.blocks[index];
    HaloFlareVertex* out = static_cast<HaloFlareVertex*>(record.vertices);
    for (uint32_t i = 0; i < block.count; ++i)
    {
        const HaloCopy& halo = block.halos[i];
        const float s = halo.size;
        const uint32_t color = HaloVertexColor(halo.fadedColor);
        Vector3f centre;
        Vector3f right(s, 0.0f, 0.0f);
        Vector3f up(0.0f, s, 0.0f);
        const Vector3f origin = halo.origin;
        if (!block.stereo)
        {
            centre = Vector3f(origin.x, origin.y, origin.z + 0.333f * s);
        }
        else
        {
            const Vector3f forward = block.cameraPosition - origin;
            Vector3f r, u;
            HaloFlareFacingBasis(forward, Vector3f(0.0f, 1.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), r, u);
            const float length = Magnitude(forward);
            const Vector3f f = length >= 0.00001f ? forward / length : Vector3f(0.0f, 0.0f, 1.0f);
            right = r * s;
            up = u * s;
            centre = origin - f * (0.333f * s);
        }
        WriteHaloVertex(out, centre, color, 0.5f, 0.5f);
        for (int k = 0; k < 9; ++k)
        {
            WriteHaloVertex(out, centre, color, 0.5f, 0.5f);
            WriteHaloVertex(out, origin + right * kRim[k][0] + up * kRim[k][1], color, kRim[k][2], kRim[k][3]);
        }
        WriteHaloVertex(out, centre, color, 0.5f, 0.5f);
        WriteHaloVertex(out, centre, color, 0.5f, 0.5f);
    }
}

void FreeHaloJobData(void* userData)
{
    FreeJobMemory(userData);
}

Material* UpdateEffectMaterial(uint32_t setting, Material*& slot, int32_t& slotID)
{
    if (slot != nullptr && Object::FindByInstanceID(slotID) != slot)
        slot = nullptr;
    if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
        UpdateBuiltinShaderMaterial(settings->GetBuiltinShaderSetting(setting).m_Shader, slot, 1);
    slotID = slot != nullptr ? slot->GetInstanceID() : 0;
    return slot;
}

// --- Flare visibility ---

struct FlareBatch
{
    const FlareEntry* entries[kFlaresPerBatch];
    float* values[kFlaresPerBatch];
    Vector3f viewportPoints[kFlaresPerBatch];
    uint32_t count;
    float farClip;
    Vector3f cameraPosition;
    float deltaTime;
};

float FlareTargetVisibility(const FlareBatch& batch, const FlareEntry& entry, const Vector3f& point)
{
    const bool onScreen = point.x > 0.0f && point.x < 1.0f && point.y > 0.0f && point.y < 1.0f;
    if (!onScreen)
        return 0.0f;
    Vector3f direction;
    float distance;
    if (entry.directional)
    {
        direction = -entry.position;
        distance = kDirectionalRayLength;
    }
    else
    {
        if (!(point.z < batch.farClip))
            return 0.0f;
        const Vector3f toSource = entry.position - batch.cameraPosition;
        distance = Magnitude(toSource);
        direction = distance > 0.0f ? toSource / distance : toSource;
    }
    FlareRaycastFunction raycast = g_FlareRaycast;
    if (raycast == nullptr)
        return 1.0f;
    return raycast(batch.cameraPosition, direction, distance, ~entry.ignoredLayers) ? 0.0f : 1.0f;
}

void FlareOcclusionJob(void* userData)
{
    FlareBatch* batch = static_cast<FlareBatch*>(userData);
    for (uint32_t i = 0; i < batch->count; ++i)
    {
        const FlareEntry& entry = *batch->entries[i];
        const float step = entry.fadeSpeed * batch->deltaTime;
        const float target = FlareTargetVisibility(*batch, entry, batch->viewportPoints[i]);
        float v = *batch->values[i];
        if (target > v)
        {
            v += step;
            if (v > 1.0f)
                v = 1.0f;
        }
        else if (target < v)
        {
            v -= step * 0.5f;
            if (v < 0.0f)
                v = 0.0f;
        }
        *batch->values[i] = v;
    }
    FreeJobMemory(batch);
}

float FlareFrameStep()
{
    if (!GetPlayingFlag())
        return 1.0f;
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetDeltaTime() : 1.0f;
}
} // namespace

uint32_t HaloFlareChannelByte(float value)
{
    value = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    return static_cast<uint32_t>(value * 255.0f + 0.5f);
}

uint32_t PackHaloFlareVertexColor(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    if (GetActiveColorSpace() == kColorSpaceLinear)
    {
        r = HaloFlareChannelByte(GammaToLinearSpace(static_cast<float>(r) / 255.0f));
        g = HaloFlareChannelByte(GammaToLinearSpace(static_cast<float>(g) / 255.0f));
        b = HaloFlareChannelByte(GammaToLinearSpace(static_cast<float>(b) / 255.0f));
    }
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (caps != nullptr && caps->hasBGRAVertexColors)
        return b | g << 8 | r << 16 | a << 24;
    return r | g << 8 | b << 16 | a << 24;
}

void HaloFlareFacingBasis(const Vector3f& forward, const Vector3f& firstHint, const Vector3f& secondHint, Vector3f& right,
                 Vector3f& up)
{
    const Vector3f hints[2] = {firstHint, secondHint};
    for (const Vector3f& hint : hints)
    {
        const float length = Magnitude(forward);
        if (length < 0.00001f)
            break;
        const Vector3f f = forward / length;
        const Vector3f cross = Cross(hint, f);
        const float crossLength = Magnitude(cross);
        if (crossLength < 0.00001f)
            continue;
        right = cross / crossLength;
        up = Cross(f, right);
        return;
    }
    right = Vector3f(1.0f, 0.0f, 0.0f);
    up = Vector3f(0.0f, 1.0f, 0.0f);
}

HaloManager* GetHaloManager()
{
    return g_HaloManager;
}

FlareManager& GetFlareManager()
{
    if (g_FlareManager == nullptr)
        g_FlareManager = ZANTH_NEW(FlareManager, kMemRenderer);
    return *g_FlareManager;
}

void CreateHaloManager()
{
    if (g_HaloManager == nullptr)
        g_HaloManager = ZANTH_NEW(HaloManager, kMemRenderer);
}

void DestroyHaloAndFlareManagers()
{
    if (g_HaloManager != nullptr)
        ZANTH_DELETE(g_HaloManager, kMemRenderer);
    g_HaloManager = nullptr;
    if (g_FlareManager != nullptr)
        ZANTH_DELETE(g_FlareManager, kMemRenderer);
    g_FlareManager = nullptr;
}

void SetFlareRenderer(FlareRenderFunction renderer)
{
    g_FlareRenderer = renderer;
}

void SetFlareRaycast(FlareRaycastFunction raycast)
{
    g_FlareRaycast = raycast;
}

// --- Halos ---

HaloManager::HaloManager() : m_Halos(kMemRenderer), m_Material(nullptr), m_MaterialID(0)
{
}

HaloManager::~HaloManager() = default;

int32_t HaloManager::AddHalo()
{
    const int32_t handle = m_Halos.empty() ? 1 : m_Halos.back().handle + 1;
    m_Halos.push_back(HaloEntry{Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f), 0xFF000000u, 1.0f, handle, 1u});
    return handle;
}

void HaloManager::DeleteHalo(int32_t handle)
{
    for (size_t i = 0; i < m_Halos.size(); ++i)
    {
        if (m_Halos[i].handle != handle)
            continue;
        m_Halos.erase(m_Halos.begin() + i);
        return;
    }
}

void HaloManager::UpdateHalo(int32_t handle, const Vector3f& position, uint32_t color, float size, uint32_t layerMask)
{
    for (HaloEntry& halo : m_Halos)
    {
        if (halo.handle != handle)
            continue;
        halo.position = position;
        halo.color = color;
        halo.size = size;
        halo.layerMask = layerMask;
        return;
    }
}

void HaloManager::RenderHalos(const HaloAndFlareCamera& camera, ShaderPassContext& context,
                              const Matrix4x4f& worldToCamera)
{
    if (m_Halos.empty() || camera.replacementShader)
        return;
    Material* material = UpdateEffectMaterial(kBuiltinShaderLightHalo, m_Material, m_MaterialID);
    GfxDevice* device = GetGfxDevice();
    if (material == nullptr || device == nullptr)
        return;
    Shader* shader = material->GetShader();
    const int subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;

    const uint32_t blockCapacity = static_cast<uint32_t>((m_Halos.size() + kHalosPerBlock - 1) / kHalosPerBlock);
    const size_t recordBytes = (sizeof(GeometryJobRecord) * blockCapacity + 15) & ~size_t(15);
    uint8_t* memory = static_cast<uint8_t*>(
        AllocateJobMemory(sizeof(HaloJobData) + 16 + recordBytes + sizeof(HaloBlock) * blockCapacity));
    if (memory == nullptr)
        return;
    HaloJobData* data = reinterpret_cast<HaloJobData*>(memory);
    data->records = reinterpret_cast<GeometryJobRecord*>(memory + ((sizeof(HaloJobData) + 15) & ~size_t(15)));
    data->blocks = reinterpret_cast<HaloBlock*>(reinterpret_cast<uint8_t*>(data->records) + recordBytes);
    data->blockCount = 0;

    // The worker that read these blocks last frame holds their lines: each block is asked for
    // kBlocksPrefetchedAhead blocks before its copies are written, so the lines come over together.
    for (uint32_t ahead = 0; ahead < kBlocksPrefetchedAhead && ahead < blockCapacity; ++ahead)
        PrefetchRangeForWriting(&data->blocks[ahead], sizeof(HaloBlock));
    uint32_t kept = 0;
    HaloBlock* block = nullptr;
    for (HaloEntry& halo : m_Halos)
    {
        halo.viewPosition = worldToCamera.MultiplyPoint3(halo.position);
        if (halo.viewPosition.z > -halo.size || (halo.layerMask & camera.cullingMask) == 0)
            continue;
        if (block == nullptr || block->count == kHalosPerBlock)
        {
            block = &data->blocks[data->blockCount];
            data->records[data->blockCount] = GeometryJobRecord{nullptr, nullptr, 0, 0, kHaloFlareVertexStride};
            ++data->blockCount;
            block->cameraPosition = camera.position;
            block->count = 0;
            block->stereo = camera.stereo;
            if (data->blockCount - 1 + kBlocksPrefetchedAhead < blockCapacity)
                PrefetchRangeForWriting(&data->blocks[data->blockCount - 1 + kBlocksPrefetchedAhead], sizeof(HaloBlock));
        }
        block->halos[block->count++] =
            HaloCopy{camera.stereo ? halo.position : halo.viewPosition,
                     HaloNearFadeColor(halo.color, halo.viewPosition.z, halo.size), halo.size};
        data->records[data->blockCount - 1].vertexCount = block->count * kHaloVertexCount;
        ++kept;
    }
    if (kept == 0)
    {
        FreeJobMemory(memory);
        return;
    }

    const uint32_t jobHandle = device->AllocateGeometryJobHandle();
    DynamicGeometryChunk chunk;
    device->ScheduleGeometryJobs(jobHandle, &HaloGeometryJob, &FreeHaloJobData, data, data->records,
                                 static_cast<int>(data->blockCount), kPrimitiveTriangleStrip, chunk);
    device->EndGeometryJob(jobHandle);

    const Matrix4x4f savedView = device->GetViewMatrix();
    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    if (!camera.stereo)
        device->SetViewMatrix(Matrix4x4f::kIdentity);
    device->SetWorldMatrix(Matrix4x4f::kIdentity);
    const uint32_t* channels = material->SetPassWithShader(0, context, subShader, false);
    DynamicGeometry* geometry = device->GetDynamicGeometry();
    if (channels != nullptr && geometry != nullptr)
    {
        const DynamicGeometryRange range = {static_cast<int32_t>(kHaloFlareVertexStride), 0,
                                            static_cast<int32_t>(kept * kHaloVertexCount), 0, 0};
        VertexLayout* layout = FindOrCreateVertexLayoutForMask(GetVertexLayoutRegistry(), kHaloFlareVertexChannels);
        VertexDeclaration* declaration = layout != nullptr ? layout->GetDeviceDeclaration(*channels, nullptr) : nullptr;
        geometry->DrawChunk(chunk, channels, kHaloFlareVertexChannels, declaration, &range, 1);
    }
    if (!camera.stereo)
        device->SetViewMatrix(savedView);
    device->SetWorldMatrix(savedWorld);
}

// --- Flares ---

FlareManager::FlareManager() : m_Flares(kMemRenderer), m_Cameras(kMemRenderer), m_Material(nullptr)
{
}

FlareManager::~FlareManager()
{
    for (CameraVisibility& camera : m_Cameras)
        ZANTH_DELETE(camera.values, kMemRenderer);
}

int32_t FlareManager::AddFlare()
{
    for (size_t i = 0; i < m_Flares.size(); ++i)
    {
        if (m_Flares[i].used)
            continue;
        m_Flares[i].used = true;
        for (CameraVisibility& camera : m_Cameras)
            (*camera.values)[i] = 0.0f;
        return static_cast<int32_t>(i);
    }
    m_Flares.push_back(FlareEntry{ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f), 0, 0xFFFFFFFFu,
                                  0xFFFFFFFFu, 0.0f, 3.0f, false, true});
    for (CameraVisibility& camera : m_Cameras)
        camera.values->push_back(0.0f);
    return static_cast<int32_t>(m_Flares.size() - 1);
}

void FlareManager::DeleteFlare(int32_t handle)
{
    if (handle >= 0 && static_cast<size_t>(handle) < m_Flares.size())
        m_Flares[handle].used = false;
}

void FlareManager::UpdateFlare(int32_t handle, int32_t flare, const Vector3f& positionOrDirection, bool directional,
                               float brightness, const ColorRGBA& color, float fadeSpeed, uint32_t layers,
                               uint32_t ignoredLayers)
{
    if (handle < 0 || static_cast<size_t>(handle) >= m_Flares.size())
        return;
    FlareEntry& entry = m_Flares[handle];
    entry.flare = flare;
    entry.position = positionOrDirection;
    entry.directional = directional;
    entry.brightness = brightness;
    entry.color = color;
    entry.fadeSpeed = fadeSpeed;
    entry.layers = layers;
    entry.ignoredLayers = ignoredLayers;
}

FlareManager::CameraVisibility* FlareManager::FindCamera(const Camera* camera)
{
    for (CameraVisibility& entry : m_Cameras)
        if (entry.camera == camera)
            return &entry;
    return nullptr;
}

void FlareManager::AddCamera(const Camera* camera)
{
    CameraVisibility* entry = FindCamera(camera);
    if (entry == nullptr)
    {
        m_Cameras.push_back(CameraVisibility{camera, ZANTH_NEW(dynamic_array<float>, kMemRenderer)(kMemRenderer)});
        entry = &m_Cameras.back();
    }
    entry->values->clear();
    entry->values->resize(m_Flares.size(), 0.0f);
}

void FlareManager::RemoveCamera(const Camera* camera)
{
    for (size_t i = 0; i < m_Cameras.size(); ++i)
    {
        if (m_Cameras[i].camera != camera)
            continue;
        ZANTH_DELETE(m_Cameras[i].values, kMemRenderer);
        m_Cameras.erase(m_Cameras.begin() + i);
        return;
    }
}

const float* FlareManager::GetVisibility(const Camera* camera) const
{
    for (const CameraVisibility& entry : m_Cameras)
        if (entry.camera == camera)
            return entry.values->data();
    return nullptr;
}

void FlareManager::UpdateVisibility(const HaloAndFlareCamera& camera)
{
    CameraVisibility* visibility = FindCamera(camera.camera);
    if (visibility == nullptr)
        return;
    size_t usedCount = 0;
    for (const FlareEntry& entry : m_Flares)
        usedCount += entry.used ? 1 : 0;
    if (usedCount == 0)
        return;
    const float step = FlareFrameStep();

    const size_t jobCapacity = (usedCount + kFlaresPerBatch - 1) / kFlaresPerBatch;
    const size_t jobBytes = sizeof(JobDescription) * m_Flares.size();
    JobDescription stackJobs[kStackArrayLimit / sizeof(JobDescription)];
    JobDescription* jobs = stackJobs;
    if (jobBytes >= kStackArrayLimit)
        jobs = static_cast<JobDescription*>(ZANTH_MALLOC_ALIGNED(kMemTempAlloc, jobBytes, alignof(JobDescription)));
    if (jobs == nullptr)
        return;

    uint32_t jobCount = 0;
    FlareBatch* batch = nullptr;
    for (size_t i = 0; i < m_Flares.size(); ++i)
    {
        const FlareEntry& entry = m_Flares[i];
        if (!entry.used)
            continue;
        if (batch == nullptr || batch->count == kFlaresPerBatch)
        {
            batch = static_cast<FlareBatch*>(AllocateJobMemory(sizeof(FlareBatch)));
            if (batch == nullptr)
                break;
            batch->count = 0;
            batch->farClip = camera.farClip;
            batch->cameraPosition = camera.position;
            batch->deltaTime = step;
            jobs[jobCount++] = JobDescription{&FlareOcclusionJob, batch};
        }
        const Vector3f point = entry.directional ? camera.position + entry.position : entry.position;
        batch->entries[batch->count] = &entry;
        batch->values[batch->count] = &(*visibility->values)[i];
        batch->viewportPoints[batch->count] =
            camera.worldToViewport != nullptr ? camera.worldToViewport(camera.viewportContext, point) : Vector3f(-1.0f, -1.0f, 0.0f);
        ++batch->count;
    }
    (void)jobCapacity;

    if (HasJobWorkerPool())
    {
        JobToken token = {};
        EnqueueJobArray(token, jobs, jobCount);
        WaitJobToken(token);
    }
    else
    {
        for (uint32_t j = 0; j < jobCount; ++j)
            jobs[j].function(jobs[j].userData);
    }
    if (jobs != stackJobs)
        ZANTH_FREE(kMemTempAlloc, jobs);
}

void FlareManager::RenderFlares(const HaloAndFlareCamera& camera, const Matrix4x4f& worldToCamera)
{
    if (g_FlareRenderer != nullptr)
        g_FlareRenderer(*this, camera, worldToCamera);
}
