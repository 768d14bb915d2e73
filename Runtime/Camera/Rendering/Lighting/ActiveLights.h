#pragma once
// The records a camera's light culling produces and the per-object light lists read: a light's shared
// data (counted, so that a render loop still drawing with it keeps it alive past the cull data), the
// active-light record of one light in one view, and the list of them with its five category counts.
// The light component that fills the global light list comes with the lighting code; until then the
// list is empty and culling finds no lights.
//
// Main thread, except that per-object light jobs read active-light copies between a schedule and a
// wait; references change atomically.

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Sphere.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Light;

enum LightType : int32_t
{
    kLightSpot = 0,
    kLightDirectional = 1,
    kLightPoint = 2,
    kLightArea = 3,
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

enum
{
    kLightBakeModeFullyBaked = 1,
    kActiveLightCategoryCount = 5,
};

struct SharedLightData
{
    int32_t type;
    float range;
    // Area lights reach this far.
    float areaRange;
    // Full cone angle in degrees.
    float spotAngle;
    Vector3f position;
    Matrix4x4f worldToLightMatrix;
    int32_t shadowType;
    int32_t refCount;

    // Zeroed fields and one reference (label Renderer: the light owns it, not one cull).
    static SharedLightData* Create();
    void AddRef() { __atomic_add_fetch(&refCount, 1, __ATOMIC_RELAXED); }
    // The last release frees the data.
    void Release();
};

struct ActiveLight
{
    // One reference held by the record.
    SharedLightData* light;
    // Index of the light's shadow-culling record; -1 = none.
    int32_t shadowRecordIndex;
    // Both must be set for the light to get a shadow record.
    bool hasShadows;
    bool castsShadowsInView;
    int32_t bakeMode;
    uint32_t cullingMask;
    AABB worldBounds;
    Sphere boundingSphere;
    int32_t renderMode;
    float importanceBase;
};

// Active lights of one view: five consecutive ranges, counts[0] records first.
struct ActiveLightList
{
    dynamic_array<ActiveLight> lights{kMemTempJobAlloc};
    int32_t counts[kActiveLightCategoryCount] = {};
    bool hasLights = false;
    bool hasLightsSecond = false;

    // Appends copies of the records (a reference taken on each light) and copies the counts and flags.
    void CopyTo(ActiveLightList& destination) const;
    // Drops every record's reference and empties the records; counts and flags stay.
    void ReleaseLights();
};

// The active Light components of the loaded scenes.
class LightList
{
public:
    size_t GetLightCount() const { return m_Lights.size(); }
    Light* GetLight(size_t index) const { return m_Lights[index]; }

private:
    dynamic_array<Light*> m_Lights;
};

LightList& GetLightList();
