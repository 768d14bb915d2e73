#pragma once
// The sizing rules of a light's shadow map: its resolution from the view and the light's
// settings, its render-texture format, the cascade split distances, the texture filter, and how
// its casters are shared among device render jobs. Pure functions over the values given and the
// graphics caps; any thread.

#include "Runtime/Math/Vector2.h"

#include <cstdint>

struct GraphicsCaps;

// The smallest power of two not below v, by bit smearing of v - 1 in 64 bits (0 for v <= 0).
uint64_t NextPowerOfTwo64(int64_t v);
// 3 - the level (-1: the quality level's), the level clamped to 0..3 first.
int ComputeShadowResolutionShift(int32_t lightResolution, int32_t qualityResolution);

// The square size of a light's map, before the halving of two-cascade maps. extents are the
// light's on-screen width and height as fractions of the view of viewWidth x viewHeight pixels;
// a custom resolution below 1 means none.
int ComputeShadowMapResolution(const GraphicsCaps& caps, float viewWidth, float viewHeight, int32_t lightType,
                               const Vector2f& extents, int shift, int32_t customResolution);

// Point lights: a cube format the device renders to (false when none); others the native shadow
// map format 3 when the device compares depth itself, else depth format 1.
bool ChooseShadowMapFormat(const GraphicsCaps& caps, int deviceRenderer, int32_t lightType, int32_t& format,
                           bool& cube);
// Bilinear (1) for a native shadow map with cascades allowed, soft shadows or the caps' override,
// else point (0).
int ChooseShadowMapFilterMode(const GraphicsCaps& caps, int32_t format, bool cascadesAllowed, int32_t shadowType);

// What the cascade choice reads of the quality level and the camera.
struct ShadowSplitSettings
{
    bool cascadesAllowed;
    bool orthographic;
    int32_t qualityCascades;
    float cascade2Split;
    float cascade4Split[3];
    float cameraNear;
    float shadowDistance;
};
// The split count (1, 2 or 4) with its five distances and fractions; the entries after the count
// each take 1.01 times the one before.
int ComputeShadowSplits(const ShadowSplitSettings& settings, int32_t lightType, float distances[5], float fractions[5]);

// Render jobs for a light's casters: point lights 6, 3, 2 or 1 by workers and casters (769, 385 and
// 257 casters), others min(workers, casters / 128 + 1). Fewer than one worker counts as one.
int ComputeShadowMapRenderJobCount(int32_t lightType, int workerCount, int casterCount);
// Job `job` of `jobCount`: its range of casters (jobs - 1 even shares, the last the remainder) for
// lights other than point lights, its inclusive faces for point lights (all casters each).
struct ShadowMapJobShare
{
    int firstCaster;
    int casterCount;
    int firstFace;
    int lastFace;
};
ShadowMapJobShare ComputeShadowMapJobShare(int32_t lightType, int job, int jobCount, int casterCount);
