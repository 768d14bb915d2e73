#pragma once
// The debug view of real-time GI: one object of the scene's GI systems (a mesh renderer or a
// terrain) is selected, and after each camera has rendered its box and one texture of its system
// are drawn over the picture, the object's real-time UV charts over the texture. Scripts step the
// selection one object or one system at a time, or let it advance by itself. Main thread only.

#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Object;
class Texture2D;
class GfxDevice;
class GameObject;
struct AABB;
struct Rectf;

// One object the view can select: null when the mapping's entry names no object.
struct GIDebugTarget
{
    Object* object;
    Hash128 systemHash;
};

// The renderers of the current scene mapping in order, a terrain cut into chunk systems once (at
// the first renderer of its first chunk system); appended to out.
void CollectGIDebugTargets(dynamic_array<GIDebugTarget>& out);

class GIDebugVisualisation
{
public:
    typedef double (*ClockFunction)();

    GIDebugVisualisation();

    // After a camera rendered: the automatic advance, then the selected object's box, the texture
    // and its charts. Nothing while not playing or without the GI runtime manager.
    void Render();
    // Fetches a new texture from the manager when the content key of the selection changed.
    void UpdateTexture();
    void CycleSkipInstances(int32_t skip);
    void CycleSkipSystems(int32_t skip);
    void SetCycleMode(bool on);
    void ResetTexture();
    void ClearSelection();

    bool GetCycleMode() const { return cycleMode; }
    bool GetPauseCycleMode() const { return pauseCycleMode; }
    void SetPauseCycleMode(bool value) { pauseCycleMode = value; }
    int32_t GetTexType() const { return texType; }
    // Any value is kept; types without a view give no texture.
    void SetTexType(int32_t value) { texType = value; }
    int32_t GetSelectedInstanceID() const { return selectedInstanceID; }
    const Hash128& GetSelectedSystemHash() const { return selectedSystemHash; }
    int32_t GetCycleIndex() const { return cycleIndex; }
    Texture2D* GetTexture() const { return texture; }
    // Tests step time by hand; the player reads TimeSinceFirstCall.
    void SetClock(ClockFunction clock) { m_Clock = clock; }

private:
    void DestroyTexture();
    double Now() const;

    int32_t selectedInstanceID;
    int32_t texType;
    Hash128 selectedSystemHash;
    Hash128 textureHash;
    Texture2D* texture;
    // Point filtering while drawn, so that each texel stays visible; nothing changes it.
    int32_t displayFilterMode;
    bool cycleMode;
    bool pauseCycleMode;
    int32_t cycleIndex;
    float cycleInterval;
    double nextCycleTime;
    ClockFunction m_Clock;
};

// The one object, made by a start-up entry and freed at the very end (its texture is left to the
// object table). Creating it installs the camera's after-render step; destroying it removes that.
bool HasGIDebugVisualisation();
GIDebugVisualisation* GetGIDebugVisualisation();
void CreateGIDebugVisualisation(void* userData = nullptr);
void DestroyGIDebugVisualisation(void* userData = nullptr);

// The drawing of the debug view: the texture near the viewport's origin with a frame, the UV charts
// over it and boxes in the scene, through four debug materials made on first use from their shaders
// (a missing shader draws nothing and is looked for again on the next call). The device's viewport
// and matrices are given back afterwards.
enum
{
    kGIDebugStaticUVs = 0,
    kGIDebugDynamicUVs = 1
};
// Type 5 and 6 views lie in the static lightmap UVs.
bool UsesStaticLightmapUVs(int32_t texType);
bool UsesDynamicLightmapUVs(int32_t texType);

// The overlay's texture and frame rectangles (x, y, width, height in viewport pixels) for a texture
// size, the screen's size and the scale: scaled to the screen above 0, its own size otherwise.
struct GIDebugOverlayRects
{
    int32_t texture[4];
    int32_t frame[4];
};
GIDebugOverlayRects ComputeGIDebugOverlayRects(int32_t textureWidth, int32_t textureHeight, int32_t screenWidth,
                                               int32_t screenHeight, float scale);

void DrawGITextureOverlay(Texture2D* texture, int uvSet, Object* object, int32_t texType, float scale);
// The part of the texture rectangle inside the clip rectangle, the texture cut to match.
void DrawGITextureInRect(Texture2D* texture, GameObject* gameObject, const Rectf& clip, const Rectf& textureRect,
                         int32_t texType);
void DrawRendererUVCharts(int uvSet, Object* renderer);
void DrawTerrainUVCharts(int uvSet, Object* terrain);
// The box's 12 edges as 24 line vertices, each axis enlarged by 1 per cent of its extent.
void DrawBoxLines(GfxDevice& device, const AABB& box);
void DrawGIBoundsBox(const AABB& box);
// The four debug materials go; the next drawing makes them anew from their shaders.
void DestroyGIDebugMaterials();
