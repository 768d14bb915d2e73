#include "Runtime/Camera/Lighting/SharedLightData.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"
#include "Runtime/Utilities/ActiveColorSpace.h"

#include <algorithm>
#include <cmath>
#include <new>

const char* const kUnsupportedLightTypeMessage = "Unsupported light type";
const char* const kSpotCookieNotSquareMessage = "Spotlight cookies must be square (width and height must be equal)";

namespace
{
// cot 15° and 1 / cos 15°, the spot values of the default 30° cone, in single precision.
const float kDefaultSpotCotangent = 3.7320507f;
const float kDefaultSpotInvCosine = 1.0352762f;
// 0.5 x sqrt(1 / 0.005 - 1): the reach of a 1 x 1 area light of intensity 1.
const float kDefaultAreaLightRange = 7.0533681f;

float Clamp(float value, float low, float high)
{
    return std::min(std::max(value, low), high);
}

// A NaN becomes the lower bound, so that no stored NaN survives a consistency pass.
float AtLeast(float value, float low)
{
    return value >= low ? value : low;
}

void ResetSettings(SharedLightData& data)
{
    data.m_Color = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    data.m_Type = kLightPoint;
    data.m_Intensity = 1.0f;
    data.m_Range = 10.0f;
    data.m_AreaSize = Vector2f(1.0f, 1.0f);
    data.m_SpotAngle = 30.0f;
    data.m_CookieSize = 10.0f;
    data.m_SpotCotangent = kDefaultSpotCotangent;
    data.m_SpotInvCosine = kDefaultSpotInvCosine;
    data.m_RenderMode = kLightRenderModeAuto;
    data.m_Lightmapping = kLightmappingRealtimeOnly;
    data.m_HasCookie = false;
    data.m_DrawHalo = false;
    data.m_CullingMask = 0xFFFFFFFFu;
    data.m_Shadows.Reset();
    data.m_LinearColor = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    data.m_AreaLightRange = kDefaultAreaLightRange;
}

void* AllocateRecord(MemoryLabel label)
{
    return MallocWithLabel(sizeof(SharedLightData), 16, label, kAllocateOptionNone, __FILE__, __LINE__);
}
} // namespace

Object* ResolveObject(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    return object != nullptr ? object : ReadObjectByInstanceID(instanceID);
}

void ShadowSettings::Reset()
{
    m_Type = kLightShadowsNone;
    m_Resolution = -1;
    m_CustomResolution = -1;
    m_Strength = 1.0f;
    m_Bias = 0.05f;
    m_NormalBias = 0.4f;
    m_NearPlane = 0.2f;
}

SharedLightData* SharedLightData::Create(MemoryLabel label)
{
    SharedLightData* data = new (AllocateRecord(label)) SharedLightData(label);
    data->m_LightInstanceID = 0;
    ResetSettings(*data);
    data->m_BakedIndex = -1;
    data->m_Cookie = 0;
    GpuLightData& gpu = data->m_GpuLight;
    gpu.position = Vector4f(0.0f, 0.0f, 0.0f, 1.0f);
    gpu.spotDirection = Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    gpu.color = ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
    gpu.range = 0.0f;
    gpu.attenuation = 0.0f;
    gpu.spotAngle = 0.0f;
    gpu.type = kLightDirectional;
    data->m_CommandBuffers.Init(kLightCommandBufferEventCount);
    data->m_LightToWorld = Matrix4x4f::kIdentity;
    data->m_WorldToLight = Matrix4x4f::kIdentity;
    return data;
}

void SharedLightData::CopySettingsFrom(const SharedLightData& source)
{
    m_LightInstanceID = source.m_LightInstanceID;
    m_Color = source.m_Color;
    m_CullingMask = source.m_CullingMask;
    m_Type = source.m_Type;
    m_Intensity = source.m_Intensity;
    m_Range = source.m_Range;
    m_AreaSize = source.m_AreaSize;
    m_SpotAngle = source.m_SpotAngle;
    m_CookieSize = source.m_CookieSize;
    m_SpotCotangent = source.m_SpotCotangent;
    m_SpotInvCosine = source.m_SpotInvCosine;
    m_RenderMode = source.m_RenderMode;
    m_Lightmapping = source.m_Lightmapping;
    m_HasCookie = source.m_HasCookie;
    m_DrawHalo = source.m_DrawHalo;
    m_BakedIndex = source.m_BakedIndex;
    m_Cookie = source.m_Cookie;
    m_Shadows = source.m_Shadows;
    m_GpuLight = source.m_GpuLight;
    m_LinearColor = source.m_LinearColor;
    m_AreaLightRange = source.m_AreaLightRange;
    m_LightToWorld = source.m_LightToWorld;
    m_WorldToLight = source.m_WorldToLight;
    // The copy references the same buffers: the source keeps its references, the copy takes new ones.
    m_CommandBuffers.Init(kLightCommandBufferEventCount);
    for (int event = 0; event < kLightCommandBufferEventCount && !source.m_CommandBuffers.IsEmpty(); ++event)
        if (const CommandBufferEventLists::List* list = source.m_CommandBuffers.GetList(event))
            for (RenderingCommandBuffer* buffer : *list)
                m_CommandBuffers.Add(event, buffer);
}

SharedLightData* SharedLightData::Clone(const SharedLightData& source, MemoryLabel label)
{
    SharedLightData* data = new (AllocateRecord(label)) SharedLightData(label);
    data->CopySettingsFrom(source);
    return data;
}

void SharedLightData::Reset()
{
    ResetSettings(*this);
}

void SharedLightData::Validate()
{
    if (m_Cookie != 0)
    {
        Object* cookie = ResolveObject(m_Cookie);
        if (cookie != nullptr && cookie->IsDerivedFrom(g_TextureClassRecord))
        {
            const bool isCubemap = cookie->GetClassRecord() == &g_CubemapClassRecord;
            if (m_Type == kLightPoint)
            {
                if (!isCubemap)
                    m_Cookie = 0;
            }
            else if (isCubemap)
                m_Cookie = 0;
            else if (m_Type == kLightSpot)
            {
                const Texture* texture = static_cast<const Texture*>(cookie);
                if (texture->GetDataWidth() != texture->GetDataHeight())
                {
                    EmitLogMessage(kSpotCookieNotSquareMessage, 0, "", 0, kLogModeError, m_LightInstanceID, 0, 0);
                    m_Cookie = 0;
                }
            }
        }
    }

    m_Type = std::min(std::max(m_Type, static_cast<int32_t>(kLightSpot)), static_cast<int32_t>(kLightArea));
    const uint32_t mode = static_cast<uint32_t>(m_Lightmapping);
    if ((mode & 7u) == 0 || (mode & (mode - 1u)) != 0)
        m_Lightmapping = kLightmappingRealtimeOnly;

    m_Range = AtLeast(m_Range, 0.0f);
    m_AreaSize.x = AtLeast(m_AreaSize.x, 0.0f);
    m_AreaSize.y = AtLeast(m_AreaSize.y, 0.0f);
    m_SpotAngle = Clamp(AtLeast(m_SpotAngle, 1.0f), 1.0f, 179.0f);
    m_CookieSize = AtLeast(m_CookieSize, 0.0f);
    m_Shadows.m_Bias = Clamp(AtLeast(m_Shadows.m_Bias, 0.0f), 0.0f, 10.0f);
    m_Shadows.m_NormalBias = Clamp(AtLeast(m_Shadows.m_NormalBias, 0.0f), 0.0f, 3.0f);
    const float nearLimit = std::min(0.01f * m_Range, 0.1f);
    m_Shadows.m_NearPlane = Clamp(AtLeast(m_Shadows.m_NearPlane, nearLimit), nearLimit, 10.0f);
    m_Shadows.m_Strength = Clamp(AtLeast(m_Shadows.m_Strength, 0.0f), 0.0f, 1.0f);
}

void SharedLightData::SetTransformMatrices(const Matrix4x4f& lightToWorldNoScale, const Matrix4x4f& worldToLightNoScale)
{
    m_LightToWorld = lightToWorldNoScale;
    m_WorldToLight = worldToLightNoScale;
}

int32_t SharedLightData::GetShadowResolution() const
{
    if (m_Shadows.m_Resolution != -1)
        return m_Shadows.m_Resolution;
    const QualitySettings* quality = GetQualitySettingsOrNull();
    return quality != nullptr ? quality->GetCurrent().shadowResolution : 0;
}

void SharedLightData::ClearCommandBuffers()
{
    m_CommandBuffers.ClearAll();
}

void SharedLightData::UpdateSpotValues()
{
    const float half = m_SpotAngle * 0.5f / 360.0f * 2.0f * static_cast<float>(M_PI);
    const float cosine = cosf(half);
    m_SpotCotangent = cosine / sinf(half);
    m_SpotInvCosine = 1.0f / cosine;
}

float SharedLightData::GetAreaLightRange() const
{
    // Below 0.005 the formula has no real value: such a light reaches nowhere.
    const float ratio = m_Intensity / 0.005f - 1.0f;
    if (!(ratio > 0.0f))
        return 0.0f;
    return 0.5f * std::max(m_AreaSize.x, m_AreaSize.y) * sqrtf(ratio);
}

void SharedLightData::UpdateGpuLight()
{
    GpuLightData& gpu = m_GpuLight;
    gpu.type = m_Type;
    const Vector3f position = m_LightToWorld.GetPosition();
    const Vector3f forward = m_LightToWorld.GetAxisZ();
    switch (m_Type)
    {
        case kLightSpot:
            gpu.position = Vector4f(position.x, position.y, position.z, 1.0f);
            gpu.spotDirection = Vector4f(forward.x, forward.y, forward.z, 0.0f);
            gpu.attenuation = 25.0f / (m_Range * m_Range);
            gpu.spotAngle = m_SpotAngle;
            break;
        case kLightDirectional:
            gpu.position = Vector4f(forward.x, forward.y, forward.z, 0.0f);
            gpu.spotDirection = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
            gpu.attenuation = 0.0f;
            gpu.spotAngle = -1.0f;
            break;
        case kLightPoint:
            gpu.position = Vector4f(position.x, position.y, position.z, 1.0f);
            gpu.spotDirection = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
            gpu.attenuation = 25.0f / (m_Range * m_Range);
            gpu.spotAngle = -1.0f;
            break;
        case kLightArea:
            break;
        default:
            EmitLogMessage(kUnsupportedLightTypeMessage, 0, "", 0, kLogModeError, m_LightInstanceID, 0, 0);
            break;
    }
    ColorRGBA color(m_Color.r * m_Intensity, m_Color.g * m_Intensity, m_Color.b * m_Intensity,
                    m_Color.a * m_Intensity);
    if (GetActiveColorSpace() == 1)
        color = ColorRGBA(GammaToLinearSpace(color.r), GammaToLinearSpace(color.g), GammaToLinearSpace(color.b), color.a);
    gpu.color = color;
    gpu.range = m_Type == kLightArea ? m_AreaLightRange : m_Range;
}
