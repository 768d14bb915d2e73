#pragma once
// The halo and lens-flare managers: lights (and later the halo and flare components) register an
// entry, keep it current as their settings and transform change, and remove it when they go; the
// camera's render asks both to draw after the scene, before the final image effects. Drawing
// belongs to the effect renderers; until they land both passes draw nothing.
//
// The halo list is made with the render manager and freed with it; the flare manager is made on
// first use and freed with the render manager too. Main thread.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

struct CameraCullData;
struct Matrix4x4f;
struct ShaderPassContext;

// One halo: where, its packed colour (red in the low byte), size and the layers that see it.
struct HaloEntry
{
    Vector3f position;
    uint32_t color;
    float size;
    uint32_t layerMask;
    int32_t handle;
};

class HaloManager
{
public:
    HaloManager();

    // Appends an entry: handle 1 for the first, else the last entry's handle + 1; never 0.
    int32_t AddHalo();
    // Nothing when no entry has the handle.
    void RemoveHalo(int32_t handle);
    void UpdateHalo(int32_t handle, const Vector3f& position, uint32_t color, float size, uint32_t layerMask);
    // Null when no entry has the handle.
    const HaloEntry* FindHalo(int32_t handle) const;
    const dynamic_array<HaloEntry>& GetHalos() const { return m_Halos; }

    // The scene's halos for the camera with its view matrix.
    void RenderHalos(CameraCullData& cullData, ShaderPassContext& context, const Matrix4x4f& view);

private:
    dynamic_array<HaloEntry> m_Halos;
};

// One lens flare: the flare asset (instance id), a position or, for a directional light, the
// direction it shines from, its brightness, colour and fade speed and the layers involved.
struct FlareEntry
{
    int32_t flare;
    Vector3f position;
    bool directional;
    bool used;
    float brightness;
    ColorRGBA color;
    float fadeSpeed;
    uint32_t layers;
    uint32_t ignoredLayers;
};

class FlareManager
{
public:
    FlareManager();

    // The first free entry, flagged as used; a new one appended when none is free.
    int32_t NewFlareHandle();
    // Frees the entry for the next NewFlareHandle; nothing for a handle outside the entries.
    void RemoveFlare(int32_t handle);
    void UpdateFlare(int32_t handle, int32_t flare, const Vector3f& positionOrDirection, bool directional,
                     float brightness, const ColorRGBA& color, float fadeSpeed, uint32_t layers, uint32_t ignoredLayers);
    const dynamic_array<FlareEntry>& GetFlares() const { return m_Flares; }

    // The lens flares seen through the view, for a camera with an enabled flare layer.
    void RenderFlares(const Matrix4x4f& view);

private:
    dynamic_array<FlareEntry> m_Flares;
};

// Null before CreateHaloManager and after DestroyHaloAndFlareManagers.
HaloManager* GetHaloManager();
// Made on first use; never null.
FlareManager& GetFlareManager();
// Made with the render manager, freed with it.
void CreateHaloManager();
void DestroyHaloAndFlareManagers();
