#pragma once
// The pieces of the deferred reflections pass that decide what it draws: the reflections target's
// format, the order probes are drawn in (least important first, larger boxes before smaller ones
// so that these blend over them), each probe's box with the matrix that scales the built-in cube
// over it, how the box meets the camera planes (which picks a full-screen quad, a box with front
// faces culled, a plain box, or a box tagged in the stencil first), the reflection parameters a
// draw sends, and the stencil states of a box; then the pass itself, which draws the default
// reflection and every registered probe into its own target, and the composite of that target into
// the light target.
//
// Main thread.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

class ReflectionProbe;
struct GraphicsCaps;

// 2 (ARGBHalf) for HDR cameras where it renders; else 8 (ARGB2101010) where it renders; else 0.
int ChooseDeferredReflectionsFormat(bool hdr, const GraphicsCaps& caps);

// Importance ascending, then larger boxes first; an absent probe has importance 1 and no box.
bool ReflectionProbeDrawLess(const ReflectionProbe* a, const ReflectionProbe* b);
// The last tie-break of that order: a's box half-size strictly longer than b's; a null probe has
// none.
bool IsLargerProbeBox(const ReflectionProbe* a, const ReflectionProbe* b);

struct ReflectionProbeBoxDraw
{
    AABB box;
    // Scale 2 (extent + blend distance) on each axis, the box centre as translation.
    Matrix4x4f matrix;
    // The length of extent + blend distance over all three axes.
    float radius;
};
ReflectionProbeBoxDraw MakeReflectionProbeBoxDraw(const AABB& box, float blendDistance);

enum ReflectionProbeReach
{
    kProbeReachesNeitherPlane = 0,
    kProbeReachesNearPlane = 1,
    kProbeReachesFarPlane = 2,
    kProbeReachesBothPlanes = 3,
};
// z = viewDirection . centre - viewOffset; near when nearDistance >= z - radius, far when
// z + radius >= farDistance.
ReflectionProbeReach ClassifyReflectionProbeBox(const Vector3f& viewDirection, float viewOffset, const Vector3f& centre,
                                                float radius, float nearDistance, float farDistance);

// The six parameters of one reflection draw.
struct ReflectionDrawParameters
{
    Vector4f hdrDecode;
    Vector4f boxMin;
    Vector4f boxMax;
    Vector4f probePosition;
    Vector4f blendPosition;
};
// The default reflection: an infinite box, no position, blend w 1.
ReflectionDrawParameters DefaultReflectionParameters(const Vector4f& hdrDecode);
// A probe's box, its position with box projection as w, and its blend distance (at least 0.001).
ReflectionDrawParameters ProbeReflectionParameters(const Vector4f& hdrDecode, const AABB& box, const Vector3f& position,
                                                   bool boxProjection, float blendDistance);

// Pixels covered by G-buffer objects (read 128, equal, keep, reference 128); tagged: also bit 16
// (read 144, reference 144), write 16 and zero everywhere, clearing the tag as the box draws.
GfxStencilState MakeReflectionProbeStencilState(bool tagged);
int GetReflectionProbeStencilRef(bool tagged);

// The render loop's texture slot of the reflections target.
enum
{
    kDeferredReflectionsTextureSlot = 14,
};

class DeferredShadingLoop;
class RenderTexture;

// The default reflection over the whole target, then every registered probe in draw order as its
// box (the built-in "Cube.fbx"; without it boxes are skipped) or as a full-screen quad where the box
// reaches through both camera planes, each blended over what lies beneath, between camera events 21
// and 22. Only pixels the G-buffer covered (stencil bit 128) receive a box. outTarget is the
// reflections target, also kept in the render loop's slot until the frame ends; it stays null, and
// nothing is drawn, when the pool gives none ("Failed to create RenderTexture with format %d").
void RenderDeferredReflections(DeferredShadingLoop& loop, RenderTexture* cameraTarget, RenderTexture*& outTarget);
// The reflections target over the light target through pass 1 of the reflections material: added
// in HDR, multiplied into the encoded light otherwise. Nothing without a target, without the
// material, or when its shader's first sub-shader has fewer than two passes.
void CompositeDeferredReflections(DeferredShadingLoop& loop, RenderTexture* reflectionsTarget, RenderTexture* lightTarget);
