#pragma once
// The lights a camera's cull found: one ActiveLight per light that can affect what the camera sees,
// holding a counted reference to the light's shared data plus what the render loops need of it in
// this view (visibility, screen rectangles, bounds, cookie binding, luminance). Directional lights
// come first (the main light, when there is one, before them all), then on-screen spot and point
// lights, then off-screen spot and point lights; five counts give the ranges.
//
// Also the global light list of enabled Light components, which gathering walks oldest first, and
// the choice of the scene's brightest directional light.
//
// Built on the culling thread; read by render loops and jobs on any thread. The light list is main
// thread only.

#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Sphere.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Light;
struct CameraCullData;
struct JobToken;
struct SceneCullingParameters;

// ActiveLight::lightmapClass.
enum LightmapClass : int32_t
{
    kLightmapClassRealtime = 0,
    kLightmapClassMixed = 1,
    kLightmapClassBaked = 2,
};

enum ActiveLightCategory : int32_t
{
    kActiveLightDirectional = 0,
    kActiveLightSpot = 1,
    kActiveLightPoint = 2,
    kActiveLightOffscreenSpot = 3,
    kActiveLightOffscreenPoint = 4,
    kActiveLightCategoryCount = 5,
};

struct ActiveLight
{
    // One reference held by the record.
    SharedLightData* lightData;
    // The light's shadow-culling record; -1 = none.
    int32_t shadowCullIndex;
    // The light's shadows matter in this view (always for directional lights).
    bool shadowsInRange;
    // The light lights on-screen objects in this view.
    bool isVisible;
    int32_t lightmapClass;
    uint32_t cullingMask;
    // Local lights: the light's volume reaches in front of the near plane / beyond the far plane.
    bool crossesNearPlane;
    bool crossesFarPlane;
    // Directional lights: infinite.
    AABB worldBounds;
    // Per eye, in normalised viewport coordinates; (0, 0, 1, 1) for directional lights.
    Rectf screenRects[2];
    bool stereo;
    bool hasCookie;
    // Texture id 0 without a cookie.
    ShaderTextureBinding cookie;
    int32_t renderMode;
    int32_t type;
    // Local lights: centre and radius used for culling, world position and range.
    Sphere boundingSphere;
    Vector3f position;
    float range;
    // (0.3 R + 0.59 G + 0.11 B) x intensity.
    float luminance;
    bool offscreen;
    // 1, or the distance fade of an off-screen local light.
    float fade;
};

// Active lights of one view.
struct ActiveLights
{
    dynamic_array<ActiveLight> lights{kMemTempJobAlloc};
    // The first record is the main directional light.
    bool hasMainLight = false;
    int32_t directionalCount = 0;
    int32_t spotCount = 0;
    int32_t pointCount = 0;
    int32_t offscreenSpotCount = 0;
    int32_t offscreenPointCount = 0;
    // Some directional light has a shadow type other than none.
    bool anyDirectionalShadows = false;

    // The count of an ActiveLightCategory; 0 for others.
    int32_t GetCategoryCount(int32_t category) const;
    void ClearCounts();
    // Appends copies of the records (a reference taken on each light) and copies counts and flags.
    void CopyTo(ActiveLights& destination) const;
    // Drops every record's reference and empties the records; counts and flags stay.
    void ReleaseLights();
};
using ActiveLightList = ActiveLights;

// The enabled Light components of the loaded scenes: a ring through links the lights hold. New
// lights go right after the head, so walking backwards from the head visits them oldest first.
struct LightListNode
{
    LightListNode* next = nullptr;
    LightListNode* prev = nullptr;
    // The light that holds the node; null in the head.
    Light* owner = nullptr;
};

class LightList
{
public:
    LightList();
    LightList(const LightList&) = delete;
    LightList& operator=(const LightList&) = delete;

    // A light already linked is unlinked first.
    void Add(Light& light);
    // A light that is not linked is left alone.
    void Remove(Light& light);
    // The lights whose shared data has the type and whose culling mask has bit (layer mod 32),
    // oldest first; the array is the caller's.
    dynamic_array<Light*> GetLights(int32_t type, int32_t layer) const;
    bool IsEmpty() const { return m_Head.prev == &m_Head; }

    // Oldest first; the function must not change the list.
    template<class Function>
    void ForEach(Function&& function) const
    {
        for (const LightListNode* node = m_Head.prev; node != &m_Head; node = node->prev)
            function(*node->owner);
    }

private:
    LightListNode m_Head;
};

// Null before the lighting classes start and after they clean up.
LightList* GetLightListPointer();
// The list that must exist; created on first use when the lighting classes have not made it.
LightList& GetLightList();
void CreateLightList();
void DestroyLightList();

// Spot: range and angle at least 0.001; point: range at least 1e-8; directional and area: true.
bool LightHasValidShape(const SharedLightData& light);
// False for area lights, baked lights other than mixed ones, a culling mask sharing no bit with the
// mask and intensities below 0.001; else whether the shape is valid.
bool IsLightRealtimeForMask(const SharedLightData& light, uint32_t cullingMask);
// (0.3 R + 0.59 G + 0.11 B) x intensity of the stored colour.
float ComputeLightLuminance(const SharedLightData& light);
// Baked for area lights, real-time without a baked index, else mixed or baked by the lightmapping.
int32_t ComputeLightmapClass(const SharedLightData& light);
// The binding of a light's cookie; texture id 0 without one or when it resolves to no texture.
void SetupCookieBinding(const SharedLightData& light, ShaderTextureBinding& out);

// The lights of the light list that take part in a cull of a camera with the mask, in list order:
// directional ones, and spot and point ones with their culling spheres and shadow flags.
struct CullableLights
{
    dynamic_array<SharedLightData*> directional{kMemTempAlloc};
    dynamic_array<SharedLightData*> local{kMemTempAlloc};
    dynamic_array<Sphere> localSpheres{kMemTempAlloc};
    dynamic_array<uint8_t> localShadows{kMemTempAlloc};
};
void GatherCullableLights(const LightList& list, uint32_t cameraCullingMask, CullableLights& out);
// The main light first (the brightest, 16 times for shadowed lights, never render mode 2, the first
// of equals), then the other directional lights in order; sets the directional count and flags.
void AddDirectionalActiveLights(const dynamic_array<SharedLightData*>& directional, ActiveLights& out);
// The record of one directional light, a reference taken.
void SetupDirectionalActiveLight(SharedLightData& light, ActiveLight& out);
// The brightest directional light of the list by the main-light rule; with realtimeOnly only lights
// that would take part in a cull with a non-zero mask. Null when there is none.
Light* FindBrightestDirectionalLight(bool realtimeOnly);
