#pragma once
// The halo and lens-flare managers: lights and the halo and lens-flare components register an
// entry, keep it current as their settings and transform change, and remove it when they go; the
// camera's render asks both to draw after the scene, before the final image effects.
//
// Halos are drawn here, with the `m_LightHalo` material. Flares are drawn by the effect renderers,
// which read the flare asset: they install the drawer (SetFlareRenderer) and the occlusion ray test
// (SetFlareRaycast), since both the asset and the physics queries lie above this library. Without
// a drawer no flare is drawn; without a ray test nothing hides a flare.
//
// The halo list is made with the render manager and freed with it; the flare manager is made on
// first use and freed with the render manager or at runtime clean-up. Main thread; the visibility
// and geometry jobs run on workers while the main thread waits.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Camera;
class Material;
struct Matrix4x4f;
struct ShaderPassContext;

// What the managers need of the rendering camera, which lies above them: the camera fills it.
struct HaloAndFlareCamera
{
    // The key of the flare visibility map; never dereferenced here.
    const Camera* camera;
    Vector3f position;
    float nearClip;
    float farClip;
    uint32_t cullingMask;
    bool stereo;
    bool replacementShader;
    // World point to viewport point: x and y from 0 to 1 across the pixel viewport, z the depth
    // along the view direction.
    Vector3f (*worldToViewport)(const void* context, const Vector3f& point);
    const void* viewportContext;
};

// The flare and halo vertex: position, colour (red in the low byte unless the device takes blue
// first), texture coordinate 0. Channel mask 0xD.
struct HaloFlareVertex
{
    Vector3f position;
    uint32_t color;
    float u;
    float v;
};
enum : uint32_t { kHaloFlareVertexChannels = 0xD, kHaloFlareVertexStride = sizeof(HaloFlareVertex) };

// A colour channel as a vertex byte: clamped to [0, 1], times 255, plus 0.5, truncated.
uint32_t HaloFlareChannelByte(float value);
// Bytes r, g, b, a as the device takes them: in linear colour space r, g and b go from gamma to
// linear first (through their byte values); red and blue are exchanged for blue-first devices.
uint32_t PackHaloFlareVertexColor(uint32_t r, uint32_t g, uint32_t b, uint32_t a);

// A halo's colour bytes as it nears the camera: unchanged from two sizes away (view z <= -2 size),
// every byte scaled by n / 256 closer in, n falling to 1 at one size.
uint32_t HaloNearFadeColor(uint32_t color, float viewZ, float size);

// Right and up axes facing along forward (right = hint x forward, up = forward x right, both
// unit), the second hint tried when the first is parallel to forward; world axes when forward or
// both crosses are shorter than 0.00001.
void HaloFlareFacingBasis(const Vector3f& forward, const Vector3f& firstHint, const Vector3f& secondHint,
                          Vector3f& right, Vector3f& up);

// One halo: where, its view-space position while a camera draws, its packed colour (red in the
// low byte), size, handle and the layers that see it.
struct HaloEntry
{
    Vector3f position;
    Vector3f viewPosition;
    uint32_t color;
    float size;
    int32_t handle;
    uint32_t layerMask;
};

class HaloManager
{
public:
    HaloManager();
    ~HaloManager();

    // Appends an entry: handle 1 for the first, else the last entry's handle + 1; never 0.
    int32_t AddHalo();
    // Removes the entry, keeping the others' order; nothing when no entry has the handle.
    void DeleteHalo(int32_t handle);
    void UpdateHalo(int32_t handle, const Vector3f& position, uint32_t color, float size, uint32_t layerMask);
    const dynamic_array<HaloEntry>& GetHalos() const { return m_Halos; }

    // The scene's halos in front of the camera on its culled layers, in one draw with the halo
    // material and the given properties; nothing without a material or with a replacement shader.
    void RenderHalos(const HaloAndFlareCamera& camera, ShaderPassContext& context, const Matrix4x4f& worldToCamera);

private:
    dynamic_array<HaloEntry> m_Halos;
    Material* m_Material;
    int32_t m_MaterialID;
};

// One lens flare: its colour, a position or, for a directional source, the direction it faces,
// the flare asset (instance id, 0 for none), the source's layers, the layers whose colliders do not
// hide it, its brightness and fade speed.
struct FlareEntry
{
    ColorRGBA color;
    Vector3f position;
    int32_t flare;
    uint32_t layers;
    uint32_t ignoredLayers;
    float brightness;
    float fadeSpeed;
    bool directional;
    bool used;
};

class FlareManager;

// Draws the visible flares for the camera (it advances their visibility first); installed by the
// effect renderers.
typedef void (*FlareRenderFunction)(FlareManager& manager, const HaloAndFlareCamera& camera,
                                    const Matrix4x4f& worldToCamera);
// True when a collider on the mask blocks the ray (unit direction) within the distance.
typedef bool (*FlareRaycastFunction)(const Vector3f& origin, const Vector3f& direction, float distance,
                                     uint32_t layerMask);
void SetFlareRenderer(FlareRenderFunction renderer);
void SetFlareRaycast(FlareRaycastFunction raycast);

class FlareManager
{
public:
    FlareManager();
    ~FlareManager();

    // The first unused entry (its visibility reset to 0 on every camera), else a new one appended.
    int32_t AddFlare();
    // Sets the entry unused for the next AddFlare; nothing for a handle outside the entries.
    void DeleteFlare(int32_t handle);
    void UpdateFlare(int32_t handle, int32_t flare, const Vector3f& positionOrDirection, bool directional,
                     float brightness, const ColorRGBA& color, float fadeSpeed, uint32_t layers, uint32_t ignoredLayers);
    const dynamic_array<FlareEntry>& GetFlares() const { return m_Flares; }

    // A camera that shows flares: its visibility values start again at 0 for every entry.
    void AddCamera(const Camera* camera);
    // Nothing for a camera that is not registered.
    void RemoveCamera(const Camera* camera);
    // The camera's visibility values, one per entry; null for a camera that was never added.
    const float* GetVisibility(const Camera* camera) const;

    // Advances the camera's visibility values: towards 1 at fade speed while the source is on
    // screen and unhidden, towards 0 at half that speed otherwise. Batches of 10 entries run on jobs.
    void UpdateVisibility(const HaloAndFlareCamera& camera);

    // The visible flares, through the installed drawer; nothing without one.
    void RenderFlares(const HaloAndFlareCamera& camera, const Matrix4x4f& worldToCamera);

    // The cached material of the lens-flare setting, brought in step before drawing.
    Material*& GetMaterialSlot() { return m_Material; }

private:
    struct CameraVisibility
    {
        const Camera* camera;
        dynamic_array<float>* values;
    };
    CameraVisibility* FindCamera(const Camera* camera);

    dynamic_array<FlareEntry> m_Flares;
    dynamic_array<CameraVisibility> m_Cameras;
    Material* m_Material;
};

// Null before CreateHaloManager and after DestroyHaloAndFlareManagers.
HaloManager* GetHaloManager();
// Made on first use; never null.
FlareManager& GetFlareManager();
// Made with the render manager, freed with it.
void CreateHaloManager();
void DestroyHaloAndFlareManagers();
