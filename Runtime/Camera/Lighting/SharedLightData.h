#pragma once
// SharedLightData: the render-side state of one Light component: its stored settings, the values
// derived from them, its two transform matrices and its command-buffer lists. Render code reads
// only this record, never the component. The record is counted: a frame's active lights hold
// references so that a loop still drawing keeps the values it culled with while the component is
// edited or destroyed; the component writes only a record it holds alone and otherwise copies it
// first (Light::MakeLightDataUnique).
//
// Written on the main thread only while the count is 1; read from any thread; the count changes
// atomically.

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Camera/CommandBuffers/CommandBufferEventLists.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

enum LightType : int32_t
{
    kLightSpot = 0,
    kLightDirectional = 1,
    kLightPoint = 2,
    kLightArea = 3,
    kLightTypeCount = 4,
};

enum LightShadows : int32_t
{
    kLightShadowsNone = 0,
    kLightShadowsHard = 1,
    kLightShadowsSoft = 2,
};

// The light's m_RenderMode.
enum LightRenderMode : int32_t
{
    kLightRenderModeAuto = 0,
    kLightRenderModeImportant = 1,
    kLightRenderModeNotImportant = 2,
};

// The light's m_Lightmapping: exactly one of these bits.
enum LightmappingMode : int32_t
{
    // Baked, and still lit and shadowed in real time.
    kLightmappingMixed = 1,
    kLightmappingBakedOnly = 2,
    kLightmappingRealtimeOnly = 4,
};

struct ShadowSettings
{
    int32_t m_Type;
    // -1: the quality level's.
    int32_t m_Resolution;
    // -1: none.
    int32_t m_CustomResolution;
    float m_Strength;
    float m_Bias;
    float m_NormalBias;
    float m_NearPlane;

    void Reset();
};

// What shader set-up copies per light; every type fills the same layout.
struct GpuLightData
{
    // Spot and point: world position, w 1; directional: the forward axis, w 0.
    Vector4f position;
    // Spot: the forward axis, w 0; directional and point: (1, 0, 0, 0).
    Vector4f spotDirection;
    // Colour times intensity; red, green and blue linear only while the project renders linear.
    ColorRGBA color;
    float range;
    // 25 / range² for spot and point lights, 0 for directional ones.
    float attenuation;
    // Spot: the full angle; directional and point: -1.
    float spotAngle;
    int32_t type;
};

class SharedLightData : public GfxSharedObject
{
public:
    // The defaults of a new light (a point light of range 10, white), count 1, allocated 16-byte
    // aligned with the label, which the last release frees it with.
    static SharedLightData* Create(MemoryLabel label);
    // A private copy of every field, command buffers referenced again, count 1, with the label.
    static SharedLightData* Clone(const SharedLightData& source, MemoryLabel label);


    // The Light's reset: every setting back to its default; the cookie, the baked index, the
    // shader record, the matrices and the command buffers stay.
    void Reset();
    // Repairs stored values: the cookie's kind and shape, the type into 0..3, the lightmapping mode
    // to one of its bits, ranges, angles and shadow values into their limits. Intensity is kept.
    void Validate();
    // Light-to-world from the rotation and position alone (no scale), world-to-light its inverse.
    void SetTransformMatrices(const Matrix4x4f& lightToWorldNoScale, const Matrix4x4f& worldToLightNoScale);
    // The stored resolution, or the quality level's when it is -1.
    int32_t GetShadowResolution() const;
    void ClearCommandBuffers();
    // Cotangent and 1 / cosine of half the spot angle.
    void UpdateSpotValues();
    // How far an area light of this size reaches before it falls to 0.005 of its intensity; 0 for
    // intensities at or below 0.005.
    float GetAreaLightRange() const;
    // Fills m_GpuLight from the type, the matrices, the colour and the range; an unknown type logs
    // "Unsupported light type" and keeps the position fields.
    void UpdateGpuLight();

    // The range for every purpose: the area range of area lights, m_Range otherwise.
    float GetRange() const { return m_Type == kLightArea ? m_AreaLightRange : m_Range; }
    Vector3f GetPosition() const { return m_LightToWorld.GetPosition(); }

    // 0 until the Light awakes after loading; the context of the light's messages.
    int32_t m_LightInstanceID;
    ColorRGBA m_Color;
    uint32_t m_CullingMask;
    int32_t m_Type;
    float m_Intensity;
    float m_Range;
    Vector2f m_AreaSize;
    // Full cone angle in degrees.
    float m_SpotAngle;
    float m_CookieSize;
    float m_SpotCotangent;
    float m_SpotInvCosine;
    int32_t m_RenderMode;
    int32_t m_Lightmapping;
    bool m_HasCookie;
    bool m_DrawHalo;
    // -1: no baked data (-2: converted from a light stored as not lightmapped).
    int32_t m_BakedIndex;
    // The cookie texture's instance id; 0 = none.
    int32_t m_Cookie;
    ShadowSettings m_Shadows;
    GpuLightData m_GpuLight;
    ColorRGBA m_LinearColor;
    float m_AreaLightRange;
    CommandBufferEventLists m_CommandBuffers;
    Matrix4x4f m_LightToWorld;
    Matrix4x4f m_WorldToLight;

protected:
    // The holder whose Release drops the last reference destroys the record (its command buffers
    // released with it) and frees it with its label. Records of their own kind (particle lights)
    // derive from it and are made and copied the same way.
    explicit SharedLightData(MemoryLabel label) : GfxSharedObject(label) {}
    ~SharedLightData() override = default;
    // Every field of source, the command buffers referenced again; the count stays.
    void CopySettingsFrom(const SharedLightData& source);
};

// The object of an id, from memory or loaded; null for 0 and for ids that resolve to nothing.
class Object;
Object* ResolveObject(int32_t instanceID);

// The texts the shared light data logs.
extern const char* const kUnsupportedLightTypeMessage;
extern const char* const kSpotCookieNotSquareMessage;
