#include "Runtime/Camera/Rendering/RenderLoops/DeferredReflections.h"

#include "Runtime/Camera/Rendering/Lighting/ReflectionProbe.h"
#include "Runtime/Camera/Rendering/RenderLoops/DeferredPassUtilities.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
enum
{
    kReflectionsFormatARGB32 = 0,
    kReflectionsFormatARGBHalf = 2,
    kReflectionsFormatARGB2101010 = 8,
};
constexpr float kMinimumBlendDistance = 0.001f;
} // namespace

int ChooseDeferredReflectionsFormat(bool hdr, const GraphicsCaps& caps)
{
    if (hdr && caps.supportsRenderTextureFormat[kReflectionsFormatARGBHalf] != 0)
        return kReflectionsFormatARGBHalf;
    if (caps.supportsRenderTextureFormat[kReflectionsFormatARGB2101010] != 0)
        return kReflectionsFormatARGB2101010;
    return kReflectionsFormatARGB32;
}

bool ReflectionProbeDrawLess(const ReflectionProbe* a, const ReflectionProbe* b)
{
    const int16_t importanceA = a != nullptr ? a->m_Importance : 1;
    const int16_t importanceB = b != nullptr ? b->m_Importance : 1;
    if (importanceA != importanceB)
        return importanceA < importanceB;
    return IsLargerProbeBox(a, b);
}

ReflectionProbeBoxDraw MakeReflectionProbeBoxDraw(const AABB& box, float blendDistance)
{
    ReflectionProbeBoxDraw draw;
    draw.box = box;
    const Vector3f reach = box.m_Extent + Vector3f(blendDistance, blendDistance, blendDistance);
    draw.matrix = Matrix4x4f::kIdentity;
    draw.matrix.Get(0, 0) = 2.0f * reach.x;
    draw.matrix.Get(1, 1) = 2.0f * reach.y;
    draw.matrix.Get(2, 2) = 2.0f * reach.z;
    draw.matrix.Get(0, 3) = box.m_Center.x;
    draw.matrix.Get(1, 3) = box.m_Center.y;
    draw.matrix.Get(2, 3) = box.m_Center.z;
    draw.radius = Magnitude(reach);
    return draw;
}

ReflectionProbeReach ClassifyReflectionProbeBox(const Vector3f& viewDirection, float viewOffset, const Vector3f& centre,
                                                float radius, float nearDistance, float farDistance)
{
    const float z = Dot(viewDirection, centre) - viewOffset;
    const bool reachesNear = nearDistance >= z - radius;
    const bool reachesFar = z + radius >= farDistance;
    return static_cast<ReflectionProbeReach>((reachesNear ? kProbeReachesNearPlane : 0) |
                                             (reachesFar ? kProbeReachesFarPlane : 0));
}

ReflectionDrawParameters DefaultReflectionParameters(const Vector4f& hdrDecode)
{
    const float infinity = std::numeric_limits<float>::infinity();
    ReflectionDrawParameters parameters;
    parameters.hdrDecode = hdrDecode;
    parameters.boxMin = Vector4f(-infinity, -infinity, -infinity, 1.0f);
    parameters.boxMax = Vector4f(infinity, infinity, infinity, 1.0f);
    parameters.probePosition = Vector4f(0, 0, 0, 0);
    parameters.blendPosition = Vector4f(0, 0, 0, 1);
    return parameters;
}

ReflectionDrawParameters ProbeReflectionParameters(const Vector4f& hdrDecode, const AABB& box, const Vector3f& position,
                                                   bool boxProjection, float blendDistance)
{
    const Vector3f minimum = box.GetMin();
    const Vector3f maximum = box.GetMax();
    ReflectionDrawParameters parameters;
    parameters.hdrDecode = hdrDecode;
    parameters.boxMin = Vector4f(minimum.x, minimum.y, minimum.z, 1.0f);
    parameters.boxMax = Vector4f(maximum.x, maximum.y, maximum.z, 1.0f);
    parameters.probePosition = Vector4f(position.x, position.y, position.z, boxProjection ? 1.0f : 0.0f);
    parameters.blendPosition = Vector4f(0, 0, 0, std::max(blendDistance, kMinimumBlendDistance));
    return parameters;
}

GfxStencilState MakeReflectionProbeStencilState(bool tagged)
{
    GfxStencilState state;
    state.stencilEnable = 1;
    state.readMask = tagged ? 144 : 128;
    state.writeMask = tagged ? 16 : 255;
    GfxStencilFaceState face;
    face.func = 3; // equal
    const uint8_t op = tagged ? 1 : 0; // zero, keep
    face.pass = op;
    face.fail = op;
    face.depthFail = op;
    state.front = face;
    state.back = face;
    return state;
}

int GetReflectionProbeStencilRef(bool tagged)
{
    return tagged ? 144 : 128;
}
