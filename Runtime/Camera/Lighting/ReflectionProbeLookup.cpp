#include "Runtime/Camera/Lighting/ReflectionProbeLookup.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Lighting/ReflectionProbe.h"
#include "Runtime/Graphics/Image/PixelColorConversion.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/ActiveColorSpace.h"

#include <algorithm>

namespace
{
constexpr float kMinimumProbeVolume = 0.00001f;
constexpr float kSameWeightTolerance = 0.00001f;

float BoxVolume(const AABB& box)
{
    const Vector3f size = box.m_Extent * 2.0f;
    return std::max(size.x * size.y * size.z, kMinimumProbeVolume);
}

float Axis(const Vector3f& v, int axis)
{
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

float SquaredDistance(const Vector3f& a, const Vector3f& b)
{
    const Vector3f d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}
} // namespace

const ReflectionProbe* ComputeReflectionProbeLookup(const Transform* anchor, const AABB& bounds, AABB& lookupBounds,
                                                    int16_t& anchorSlot, int16_t& anchorImportance)
{
    anchorSlot = -1;
    anchorImportance = -1;
    if (anchor == nullptr)
    {
        lookupBounds = bounds;
        return nullptr;
    }
    if (const GameObject* gameObject = anchor->GetGameObject())
    {
        // Only the first probe of the game object counts.
        const ReflectionProbe* probe =
            static_cast<const ReflectionProbe*>(gameObject->FindComponentOfType(g_ReflectionProbeClassRecord));
        if (probe != nullptr && probe->m_Type == kReflectionProbeTypeCube && probe->m_SlotIndex != -1)
        {
            lookupBounds = bounds;
            anchorSlot = static_cast<int16_t>(probe->m_SlotIndex);
            anchorImportance = probe->m_Importance;
            return probe;
        }
    }
    // A terrain anchor would give its own bounds; the terrain module is not part of the player yet.
    lookupBounds.m_Center = anchor->GetPosition();
    lookupBounds.m_Extent = bounds.m_Extent;
    return nullptr;
}

float ComputeProbeBoxOverlapVolume(const AABB& lookupBounds, const AABB& probeBox)
{
    const Vector3f aMin = lookupBounds.GetMin();
    const Vector3f aMax = lookupBounds.GetMax();
    const Vector3f bMin = probeBox.GetMin();
    const Vector3f bMax = probeBox.GetMax();
    for (int axis = 0; axis < 3; ++axis)
        if (Axis(aMin, axis) > Axis(bMax, axis) || Axis(bMin, axis) > Axis(aMax, axis))
            return -1.0f;
    float volume = 1.0f;
    for (int axis = 0; axis < 3; ++axis)
        volume *= std::min(Axis(aMax, axis), Axis(bMax, axis)) - std::max(Axis(aMin, axis), Axis(bMin, axis));
    return std::max(volume, kMinimumProbeVolume);
}

float ComputeReflectionProbeBlendWeight(int32_t firstImportance, const AABB& firstBox, int32_t secondImportance,
                                        float firstWeight, float secondWeight, const AABB& secondBox,
                                        const AABB& lookupBounds, int usage)
{
    const float volume = BoxVolume(lookupBounds);
    const float h = firstWeight / volume;
    if (!(secondWeight > 0.0f))
        return usage == 2 ? std::clamp(h, 0.0f, 1.0f) : 1.0f;
    if (secondImportance < firstImportance)
        return h;
    if (secondImportance > firstImportance)
        return 1.0f - secondWeight / volume;
    if (IsAABBInside(firstBox, secondBox))
        return h;
    if (IsAABBInside(secondBox, firstBox))
        return 1.0f - secondWeight / volume;
    return firstWeight / (firstWeight + secondWeight);
}

bool IsBetterProbeCandidate(const ReflectionProbeCandidate& a, const ReflectionProbeCandidate& b,
                            const Vector3f& lookupCenter, const AABB* boxes)
{
    if (a.importance != b.importance)
        return a.importance > b.importance;
    const float difference = a.weight - b.weight;
    if (difference * difference > kSameWeightTolerance)
        return a.weight > b.weight;
    return SquaredDistance(boxes[a.slot].m_Center, lookupCenter) < SquaredDistance(boxes[b.slot].m_Center, lookupCenter);
}

void SortReflectionProbeCandidates(ReflectionProbeCandidate* candidates, size_t count, const Vector3f& lookupCenter,
                                   const AABB* boxes)
{
    for (size_t i = 1; i < count; ++i)
    {
        const ReflectionProbeCandidate moving = candidates[i];
        size_t j = i;
        while (j > 0 && IsBetterProbeCandidate(moving, candidates[j - 1], lookupCenter, boxes))
        {
            candidates[j] = candidates[j - 1];
            --j;
        }
        candidates[j] = moving;
    }
}

Vector4f GetReflectionProbeHDRDecodeValues(const Texture* texture, float intensity)
{
    float values[4];
    if (texture == nullptr)
        GetTextureHDRDecodeValues(0, false, values);
    else
    {
        const bool linear = GetActiveColorSpace() == 1;
        const bool intensityIsGamma = linear && texture->GetStoredColorSpace() != 0;
        GetTextureHDRDecodeValuesScaled(texture->GetLightmapFormat(), linear, intensityIsGamma, intensity, values);
    }
    return Vector4f(values[0], values[1], values[2], values[3]);
}
