#include "Runtime/Camera/Lighting/LightProbeProxyVolume.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Camera/Lighting/LightProbeContext.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/Lighting/ProbeVolumeBinding.h"
#include "Runtime/Camera/Lighting/ProbeVolumeManager.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace
{
const uint32_t kMaxVolumeResolution = 32;
const int kProbesPerFillJob = 64;
const int kCoefficientTextureFormat = 6;
const int kAlternativeFloatFormat = 20;
const int kCoefficientTextureHideFlags = 61;
const char* const kCoefficientTextureName = "LPPV_SHCoefficients";

const Vector3f kUnsetBoxSize(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::infinity());

bool IsUnsetSize(const Vector3f& size)
{
    return size.x == kUnsetBoxSize.x && size.y == kUnsetBoxSize.y && size.z == kUnsetBoxSize.z;
}

// Equal unless a component differs or is NaN.
bool SameVector(const Vector3f& a, const Vector3f& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

uint32_t ClampResolution(uint32_t value)
{
    return value == 0 ? 1 : (value > kMaxVolumeResolution ? kMaxVolumeResolution : value);
}

// A counting renderer: on an active game object and asking for a proxy volume (enabled or not).
template<class Visit>
void VisitCountingRenderers(Transform& transform, Visit& visit)
{
    GameObject* gameObject = transform.GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component* component = gameObject->GetComponentAtIndex(i);
        if (component == nullptr || !component->IsDerivedFrom(g_RendererClassRecord))
            continue;
        Renderer& renderer = *static_cast<Renderer*>(component);
        if (renderer.GetRendererData().lightProbeUsage != kLightProbeUsageProxyVolume)
            continue;
        if (!visit(renderer))
            return;
    }
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
        VisitCountingRenderers(*transform.GetChild(i), visit);
}

bool HasUsableBounds(const AABB& local)
{
    const Vector3f& e = local.m_Extent;
    return e.x * e.x + e.y * e.y + e.z * e.z > 1.1920929e-7f;
}

// Local accumulation; the unit box when nothing counted.
MinMaxAABB AccumulateProbeVolumeRendererBoundsLocal(Transform* transform, const Matrix4x4f& worldToLocal)
{
    MinMaxAABB box;
    if (transform != nullptr)
    {
        auto visit = [&](Renderer& renderer) {
            renderer.RefreshTransformInfoIfDirty();
            const AABB& local = renderer.GetRendererData().localAABB;
            if (!HasUsableBounds(local))
                return true;
            Matrix4x4f toVolume;
            MultiplyMatrices4x4(worldToLocal, renderer.GetRendererData().worldMatrix, toVolume);
            for (int corner = 0; corner < 8; ++corner)
            {
                const Vector3f sign((corner & 1) ? 1.0f : -1.0f, (corner & 2) ? 1.0f : -1.0f, (corner & 4) ? 1.0f : -1.0f);
                const Vector3f point(local.m_Center.x + sign.x * local.m_Extent.x,
                                     local.m_Center.y + sign.y * local.m_Extent.y,
                                     local.m_Center.z + sign.z * local.m_Extent.z);
                box.Encapsulate(toVolume.MultiplyPoint3(point));
            }
            return true;
        };
        VisitCountingRenderers(*transform, visit);
    }
    if (!box.IsValid())
        return MinMaxAABB(Vector3f(-0.5f, -0.5f, -0.5f), Vector3f(0.5f, 0.5f, 0.5f));
    return box;
}

MinMaxAABB AccumulateProbeVolumeRendererBoundsWorld(Transform* transform)
{
    MinMaxAABB box;
    if (transform != nullptr)
    {
        auto visit = [&](Renderer& renderer) {
            renderer.RefreshTransformInfoIfDirty();
            if (!HasUsableBounds(renderer.GetRendererData().localAABB))
                return true;
            box.Encapsulate(MinMaxAABB(renderer.GetRendererData().worldAABB));
            return true;
        };
        VisitCountingRenderers(*transform, visit);
    }
    if (!box.IsValid())
    {
        const Vector3f center = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
        return MinMaxAABB(center - Vector3f(0.5f, 0.5f, 0.5f), center + Vector3f(0.5f, 0.5f, 0.5f));
    }
    return box;
}

// The stored tetrahedron of the first counting renderer, -1 without one.
int32_t FindProbeVolumeRendererHint(Transform* transform)
{
    int32_t hint = -1;
    if (transform == nullptr)
        return hint;
    auto visit = [&](Renderer& renderer) {
        hint = renderer.GetRendererData().lightProbeIndex;
        return false;
    };
    VisitCountingRenderers(*transform, visit);
    return hint;
}

struct ProbeVolumeProbe
{
    Vector3f position;
    uint32_t texels[3];
};

struct ProbeVolumeFillJobData
{
    LightProbeContext context;
    int32_t hint;
    ProbeVolumeProbe probes[kProbesPerFillJob];
    int probeCount;
    float* pixels;
    bool nativeFloatFormat;
};

// The constant and linear bands of one channel, in the order the device format wants.
void WriteChannelTexel(const SphericalHarmonicsL2& sh, int channel, bool nativeFormat, float* texel)
{
    const float a = sh.sh[9 * channel + 3];
    const float b = sh.sh[9 * channel + 1];
    const float d = sh.sh[9 * channel + 2];
    const float e = sh.sh[9 * channel] - sh.sh[9 * channel + 6];
    if (nativeFormat)
    {
        texel[0] = a;
        texel[1] = b;
        texel[2] = d;
        texel[3] = e;
    }
    else
    {
        texel[0] = e;
        texel[1] = a;
        texel[2] = b;
        texel[3] = d;
    }
}

void ProbeVolumeFillJob(void* userData, unsigned index)
{
    ProbeVolumeFillJobData& job = static_cast<ProbeVolumeFillJobData*>(userData)[index];
    for (int i = 0; i < job.probeCount; ++i)
    {
        const ProbeVolumeProbe& probe = job.probes[i];
        LightProbeSamplingCoordinates coordinates;
        ResetLightProbeSamplingCoordinates(-1, coordinates);
        if (FindLightProbeSamplingCoordinates(job.context, probe.position, job.hint, coordinates))
            job.hint = coordinates.cellIndex;
        SphericalHarmonicsL2 sh;
        job.context.GetSH(coordinates, sh);
        for (int channel = 0; channel < 3; ++channel)
            WriteChannelTexel(sh, channel, job.nativeFloatFormat, job.pixels + 4 * size_t(probe.texels[channel]));
    }
}

void NoProxyVolumeClassCallback() {}
} // namespace

uint32_t ProbeVolumeResolutionFromDensity(float size, float density)
{
    float scaled = size * density + 0.5f;
    // The conversion to uint32 is undefined for NaN and from 2^32 on; sane sizes are unaffected.
    if (!(scaled >= 0.0f))
        scaled = 0.0f;
    if (scaled > 2147483648.0f)
        scaled = 2147483648.0f;
    const uint32_t n = static_cast<uint32_t>(scaled);
    uint32_t p = n - 1;
    p |= p >> 1;
    p |= p >> 2;
    p |= p >> 4;
    p |= p >> 8;
    p |= p >> 16;
    p += 1;
    uint32_t resolution = (n - p / 2 < p - n) ? p / 2 : p;
    return ClampResolution(resolution);
}

uint32_t GetProbeVolumeFillJobCount(uint32_t probeCount)
{
    return static_cast<uint32_t>(std::ceil(static_cast<float>(probeCount) * 0.015625f));
}

LightProbeProxyVolume::LightProbeProxyVolume(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_BoundingBoxMode(0), m_ResolutionMode(0), m_RefreshMode(0), m_ResolutionX(2),
      m_ResolutionY(2), m_ResolutionZ(2), m_ResolutionProbesPerUnit(0.25f), m_BoundingBoxSize(kUnsetBoxSize),
      m_BoundingBoxOrigin(0, 0, 0), m_ProbePositionMode(0), m_VolumeCenter(0, 0, 0), m_VolumeExtent(0, 0, 0),
      m_WorldCenter(0, 0, 0), m_WorldExtent(0, 0, 0), m_EffectiveResolution{1, 1, 1}, m_BindingIndex(-1), m_Dirty(1),
      m_Textures{0, 0}, m_CurrentTexture(0)
{
}

LightProbeProxyVolume::~LightProbeProxyVolume() {}

const ClassRecord* LightProbeProxyVolume::GetClassRecord() const
{
    return &g_LightProbeProxyVolumeClassRecord;
}

void LightProbeProxyVolume::InstallClassHooks()
{
    InstallCoreClassHooks(g_LightProbeProxyVolumeClassRecord,
                          CoreClassHooks{&ObjectFactory<LightProbeProxyVolume>, &ProbeVolumeManager::Initialize,
                                         &NoProxyVolumeClassCallback, &ProbeVolumeManager::Cleanup});
}

void LightProbeProxyVolume::ResetToDefaults()
{
    Behaviour::ResetToDefaults();
    m_BoundingBoxMode = kLocalFromRenderers;
    m_ResolutionX = m_ResolutionY = m_ResolutionZ = 2;
    m_ResolutionProbesPerUnit = 0.25f;
    m_BoundingBoxSize = kUnsetBoxSize;
    m_BoundingBoxOrigin = Vector3f(0, 0, 0);
    m_ResolutionMode = 0;
    m_ProbePositionMode = 0;
    m_RefreshMode = kRefreshOnChange;
    m_Dirty = 1;
}

void LightProbeProxyVolume::CheckConsistency()
{
    Behaviour::CheckConsistency();
    m_ResolutionX = ClampResolution(m_ResolutionX);
    m_ResolutionY = ClampResolution(m_ResolutionY);
    m_ResolutionZ = ClampResolution(m_ResolutionZ);
    if (m_ResolutionProbesPerUnit > 0.01f)
        m_ResolutionProbesPerUnit = std::fmin(m_ResolutionProbesPerUnit, 1.0f);
    else
        m_ResolutionProbesPerUnit = 0.01f;
    if (m_BoundingBoxMode == kCustomBox && IsUnsetSize(m_BoundingBoxSize))
        FitCustomBoxToRenderers();
}

void LightProbeProxyVolume::PrepareForDestruction()
{
    for (int32_t& id : m_Textures)
    {
        if (id == 0)
            continue;
        if (Object* texture = ResolveObject(id))
            DestroyObjectNow(texture);
        id = 0;
    }
    Behaviour::PrepareForDestruction();
}

template<class TransferFunction>
void LightProbeProxyVolume::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.Transfer(m_BoundingBoxMode, "m_BoundingBoxMode");
    transfer.Transfer(m_ResolutionX, "m_ResolutionX");
    transfer.Transfer(m_ResolutionY, "m_ResolutionY");
    transfer.Transfer(m_ResolutionZ, "m_ResolutionZ");
    transfer.Transfer(m_ResolutionProbesPerUnit, "m_ResolutionProbesPerUnit");
    transfer.Transfer(m_BoundingBoxSize, "m_BoundingBoxSize");
    transfer.Transfer(m_BoundingBoxOrigin, "m_BoundingBoxOrigin");
    transfer.Transfer(m_ResolutionMode, "m_ResolutionMode");
    transfer.Transfer(m_ProbePositionMode, "m_ProbePositionMode");
    transfer.Transfer(m_RefreshMode, "m_RefreshMode");
}

IMPLEMENT_OBJECT_SERIALIZE(LightProbeProxyVolume);

void LightProbeProxyVolume::AddToManager()
{
    if (ProbeVolumeManager* manager = GetProbeVolumeManager())
        manager->Add(*this);
}

void LightProbeProxyVolume::RemoveFromManager()
{
    m_BindingIndex = -1;
    if (ProbeVolumeManager* manager = GetProbeVolumeManager())
        manager->Remove(*this);
}

Transform* LightProbeProxyVolume::GetTransform() const
{
    GameObject* gameObject = GetGameObject();
    Component* transform = gameObject != nullptr ? gameObject->GetTransformComponent() : nullptr;
    return transform != nullptr ? static_cast<Transform*>(transform) : nullptr;
}

void LightProbeProxyVolume::FitCustomBoxToRenderers()
{
    Transform* transform = GetTransform();
    const Matrix4x4f worldToLocal = transform != nullptr ? transform->GetWorldToLocalMatrix() : Matrix4x4f::kIdentity;
    const MinMaxAABB box = AccumulateProbeVolumeRendererBoundsLocal(transform, worldToLocal);
    m_BoundingBoxSize = box.max - box.min;
    m_BoundingBoxOrigin = (box.min + box.max) * 0.5f;
}

void LightProbeProxyVolume::ComputeBounds()
{
    if (m_BoundingBoxMode == kCustomBox && IsUnsetSize(m_BoundingBoxSize))
        FitCustomBoxToRenderers();
    Transform* transform = GetTransform();
    switch (m_BoundingBoxMode)
    {
        case kLocalFromRenderers:
        {
            const Matrix4x4f worldToLocal =
                transform != nullptr ? transform->GetWorldToLocalMatrix() : Matrix4x4f::kIdentity;
            const MinMaxAABB box = AccumulateProbeVolumeRendererBoundsLocal(transform, worldToLocal);
            m_VolumeCenter = (box.min + box.max) * 0.5f;
            m_VolumeExtent = (box.max - box.min) * 0.5f;
            break;
        }
        case kWorldFromRenderers:
        {
            const MinMaxAABB box = AccumulateProbeVolumeRendererBoundsWorld(transform);
            m_VolumeCenter = (box.min + box.max) * 0.5f;
            m_VolumeExtent = (box.max - box.min) * 0.5f;
            break;
        }
        case kCustomBox:
            m_VolumeCenter = Vector3f(0, 0, 0);
            m_VolumeExtent = m_BoundingBoxSize * 0.5f;
            break;
        default:
            m_VolumeCenter = Vector3f(0, 0, 0);
            m_VolumeExtent = Vector3f(0, 0, 0);
            break;
    }
    Matrix4x4f volumeToWorld;
    GetVolumeToWorldMatrix(volumeToWorld);
    AABB world;
    TransformAABBCorners(AABB(m_VolumeCenter, m_VolumeExtent), volumeToWorld, world);
    if (m_RefreshMode == kRefreshOnChange &&
        (!SameVector(world.m_Center, m_WorldCenter) || !SameVector(world.m_Extent, m_WorldExtent)))
        m_Dirty = 1;
    m_WorldCenter = world.m_Center;
    m_WorldExtent = world.m_Extent;
}

void LightProbeProxyVolume::ComputeResolution()
{
    Vector3f size = m_VolumeExtent * 2.0f;
    if (m_BoundingBoxMode == kLocalFromRenderers || m_BoundingBoxMode == kCustomBox)
    {
        const Transform* transform = GetTransform();
        const Vector3f scale = transform != nullptr ? transform->GetLocalScale() : Vector3f(1, 1, 1);
        size = Vector3f(std::fabs(size.x * scale.x), std::fabs(size.y * scale.y), std::fabs(size.z * scale.z));
    }
    uint32_t resolution[3];
    if (m_ResolutionMode != 0)
    {
        resolution[0] = m_ResolutionX == 0 ? 1 : m_ResolutionX;
        resolution[1] = m_ResolutionY == 0 ? 1 : m_ResolutionY;
        resolution[2] = m_ResolutionZ == 0 ? 1 : m_ResolutionZ;
    }
    else
    {
        float density = m_ResolutionProbesPerUnit;
        density = density < 0.01f ? 0.01f : (density > 1.0f ? 1.0f : density);
        // NaN fails both tests above.
        if (!(density >= 0.01f))
            density = 0.01f;
        resolution[0] = ProbeVolumeResolutionFromDensity(size.x, density);
        resolution[1] = ProbeVolumeResolutionFromDensity(size.y, density);
        resolution[2] = ProbeVolumeResolutionFromDensity(size.z, density);
    }
    for (int axis = 0; axis < 3; ++axis)
    {
        if (resolution[axis] > kMaxVolumeResolution)
            resolution[axis] = kMaxVolumeResolution;
        if (m_RefreshMode == kRefreshOnChange && resolution[axis] != m_EffectiveResolution[axis])
            m_Dirty = 1;
        m_EffectiveResolution[axis] = resolution[axis];
    }
}

bool LightProbeProxyVolume::GetVolumeToWorldMatrix(Matrix4x4f& out) const
{
    if (m_BoundingBoxMode != kLocalFromRenderers && m_BoundingBoxMode != kCustomBox)
    {
        out = Matrix4x4f::kIdentity;
        return false;
    }
    const Transform* transform = GetTransform();
    out = transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::kIdentity;
    if (m_BoundingBoxMode == kCustomBox)
        out.Translate(m_BoundingBoxOrigin);
    return true;
}

Matrix4x4f LightProbeProxyVolume::GetWorldToVolumeMatrix() const
{
    const Transform* transform = GetTransform();
    const Matrix4x4f worldToLocal = transform != nullptr ? transform->GetWorldToLocalMatrix() : Matrix4x4f::kIdentity;
    if (m_BoundingBoxMode != kCustomBox)
        return worldToLocal;
    Matrix4x4f translation = Matrix4x4f::kIdentity;
    translation.Translate(-m_BoundingBoxOrigin);
    Matrix4x4f out;
    MultiplyMatrices4x4(translation, worldToLocal, out);
    return out;
}

void LightProbeProxyVolume::GetTextureBox(Vector3f& center, Vector3f& extent) const
{
    center = m_VolumeCenter;
    extent = m_VolumeExtent;
    if (m_ProbePositionMode == 0)
        return;
    float* axes[3] = {&extent.x, &extent.y, &extent.z};
    for (int axis = 0; axis < 3; ++axis)
    {
        const float r = static_cast<float>(m_EffectiveResolution[axis]);
        const float cells = m_EffectiveResolution[axis] == 1 ? 1.0f : r - 1.0f;
        *axes[axis] *= r / cells;
    }
}

bool LightProbeProxyVolume::IsFeatureSupported()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    return caps != nullptr && caps->has3DTextures &&
           (caps->supportsTextureFormat[kCoefficientTextureFormat] != 0 ||
            caps->supportsTextureFormat[kAlternativeFloatFormat] != 0) &&
           caps->shaderCaps >= 40;
}

namespace
{
Texture3D* ResolveTexture(int32_t id)
{
    Object* object = id != 0 ? ResolveObject(id) : nullptr;
    return object != nullptr && object->IsDerivedFrom(g_Texture3DClassRecord) ? static_cast<Texture3D*>(object)
                                                                               : nullptr;
}

Texture3D* CreateCoefficientTexture(int width, int height, int depth)
{
    Texture3D* texture = static_cast<Texture3D*>(
        Object::CreateByFactory(&g_Texture3DClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    if (texture == nullptr)
        return nullptr;
    texture->ResetToDefaults();
    texture->AfterLoad(4);
    texture->SetHideFlags(kCoefficientTextureHideFlags);
    texture->InitTexture(width, height, depth, static_cast<TextureFormat>(kCoefficientTextureFormat), false);
    texture->SetName(kCoefficientTextureName);
    texture->SetFilterMode(1);
    texture->SetAnisoLevel(0);
    texture->SetWrapMode(1);
    texture->ApplySettings();
    return texture;
}
} // namespace

Texture3D* LightProbeProxyVolume::GetCurrentTexture() const
{
    return ResolveTexture(m_Textures[m_CurrentTexture]);
}

void LightProbeProxyVolume::EnsureTextures()
{
    const int width = static_cast<int>(4 * m_EffectiveResolution[0]);
    const int height = static_cast<int>(m_EffectiveResolution[1]);
    const int depth = static_cast<int>(m_EffectiveResolution[2]);
    for (int32_t& id : m_Textures)
    {
        if (id != 0)
        {
            Texture3D* texture = ResolveTexture(id);
            if (texture != nullptr && texture->GetDataWidth() == width && texture->GetDataHeight() == height &&
                texture->GetDepth() == depth)
                continue;
            if (texture != nullptr)
                DestroyObjectNow(texture);
            id = 0;
        }
        if (Texture3D* texture = CreateCoefficientTexture(width, height, depth))
            id = texture->GetInstanceID();
    }
}

void LightProbeProxyVolume::FillTexture()
{
    m_CurrentTexture ^= 1;
    Texture3D* texture = GetCurrentTexture();
    // A size the texture refused (a custom resolution that is no power of two) leaves it without
    // pixels: there is nothing to write.
    if (texture == nullptr || texture->GetPixelData() == nullptr)
        return;
    const uint32_t X = m_EffectiveResolution[0];
    const uint32_t Y = m_EffectiveResolution[1];
    const uint32_t Z = m_EffectiveResolution[2];
    const uint32_t probeCount = X * Y * Z;
    const uint32_t jobCount = GetProbeVolumeFillJobCount(probeCount);

    LightProbeContext context;
    FillRenderNodeLighting(context);
    const int32_t hint = FindProbeVolumeRendererHint(GetTransform());
    const GraphicsCaps* caps = GetGraphicsCaps();
    const bool nativeFormat = caps != nullptr && caps->supportsTextureFormat[kCoefficientTextureFormat] != 0;
    float* pixels = reinterpret_cast<float*>(texture->GetPixelData());

    ProbeVolumeFillJobData* jobs = static_cast<ProbeVolumeFillJobData*>(
        ZANTH_MALLOC(kMemTempAlloc, sizeof(ProbeVolumeFillJobData) * (jobCount > 0 ? jobCount : 1)));
    for (uint32_t j = 0; j < jobCount; ++j)
    {
        ProbeVolumeFillJobData* job = new (&jobs[j]) ProbeVolumeFillJobData;
        job->context = context;
        job->hint = hint;
        job->probeCount = 0;
        job->pixels = pixels;
        job->nativeFloatFormat = nativeFormat;
    }

    Vector3f center, extent;
    GetTextureBox(center, extent);
    const Vector3f minimum = center - extent;
    Matrix4x4f volumeToWorld;
    const bool local = GetVolumeToWorldMatrix(volumeToWorld);
    const Vector3f step(2.0f * extent.x * (1.0f / static_cast<float>(X)), 2.0f * extent.y * (1.0f / static_cast<float>(Y)),
                        2.0f * extent.z * (1.0f / static_cast<float>(Z)));
    uint32_t jobIndex = 0;
    for (uint32_t z = 0; z < Z; ++z)
        for (uint32_t y = 0; y < Y; ++y)
            for (uint32_t x = 0; x < X; ++x)
            {
                Vector3f p((static_cast<float>(x) + 0.5f) * step.x + minimum.x,
                           (static_cast<float>(y) + 0.5f) * step.y + minimum.y,
                           (static_cast<float>(z) + 0.5f) * step.z + minimum.z);
                if (local)
                    p = volumeToWorld.MultiplyPoint3(p);
                const uint32_t red = x + 4 * X * (y + Y * z);
                ProbeVolumeFillJobData& job = jobs[jobIndex];
                job.probes[job.probeCount++] = ProbeVolumeProbe{p, {red, red + X, red + 2 * X}};
                if (job.probeCount == kProbesPerFillJob)
                    ++jobIndex;
            }

    // Without workers the main thread runs the jobs itself.
    if (!HasJobWorkerPool() || GetJobWorkerCount() == 0)
    {
        for (uint32_t j = 0; j < jobCount; ++j)
            ProbeVolumeFillJob(jobs, j);
    }
    else
    {
        JobToken token;
        EnqueueJobForEach(token, &ProbeVolumeFillJob, jobs, jobCount);
        WaitJobToken(token);
    }
    for (uint32_t j = 0; j < jobCount; ++j)
        jobs[j].~ProbeVolumeFillJobData();
    ZANTH_FREE(kMemTempAlloc, jobs);
}

void LightProbeProxyVolume::FillBinding(ProbeVolumeBinding& out) const
{
    const Texture3D* texture = GetCurrentTexture();
    if (texture == nullptr || texture->GetPixelData() == nullptr)
    {
        // Also a texture that never got pixels: nothing was written to it.
        out.InitDefault();
        return;
    }
    out.shTexture = texture->GetTextureID();
    out.paramsZ = 1.0f / static_cast<float>(texture->GetDataWidth());
    GetTextureBox(out.boundsCenter, out.boundsExtent);
    out.worldToObject = GetWorldToVolumeMatrix();
    out.localSpace = (m_BoundingBoxMode == kLocalFromRenderers || m_BoundingBoxMode == kCustomBox) ? 1 : 0;
}

// ---- Script properties ----

void LightProbeProxyVolume::SetBoundingBoxMode(int32_t mode)
{
    if (mode != m_BoundingBoxMode)
    {
        m_BoundingBoxMode = mode;
        m_Dirty = 1;
    }
}

void LightProbeProxyVolume::SetResolutionMode(int32_t mode)
{
    if (mode != m_ResolutionMode)
    {
        m_ResolutionMode = mode;
        m_Dirty = 1;
    }
}

void LightProbeProxyVolume::SetProbePositionMode(int32_t mode)
{
    if (mode != m_ProbePositionMode)
    {
        m_ProbePositionMode = mode;
        m_Dirty = 1;
    }
}

void LightProbeProxyVolume::SetRefreshMode(int32_t mode)
{
    if (mode != m_RefreshMode)
    {
        m_RefreshMode = mode;
        m_Dirty = 1;
    }
}

void LightProbeProxyVolume::SetProbeDensity(float density)
{
    // NaN never compares equal, so it always stores.
    if (!(density == m_ResolutionProbesPerUnit))
    {
        m_ResolutionProbesPerUnit = density;
        m_Dirty = 1;
    }
}

uint32_t LightProbeProxyVolume::GetGridResolution(int axis) const
{
    return axis == 0 ? m_ResolutionX : (axis == 1 ? m_ResolutionY : m_ResolutionZ);
}

void LightProbeProxyVolume::SetGridResolution(int axis, uint32_t resolution)
{
    uint32_t& stored = axis == 0 ? m_ResolutionX : (axis == 1 ? m_ResolutionY : m_ResolutionZ);
    if (resolution != stored)
    {
        stored = resolution;
        m_Dirty = 1;
    }
}

void LightProbeProxyVolume::SetSizeCustom(const Vector3f& size)
{
    if (!SameVector(size, m_BoundingBoxSize))
    {
        m_BoundingBoxSize = size;
        m_Dirty = 1;
    }
}

void LightProbeProxyVolume::SetOriginCustom(const Vector3f& origin)
{
    if (!SameVector(origin, m_BoundingBoxOrigin))
    {
        m_BoundingBoxOrigin = origin;
        m_Dirty = 1;
    }
}
