#include "Runtime/Camera/Rendering/Lighting/ReflectionProbeRegistry.h"

#include "Runtime/Math/AABB.h"

#include <gtest/gtest.h>

namespace
{
TEST(ReflectionProbeRegistry, UsageZeroLeavesTheListAndAnyOtherUsageEmptiesIt)
{
    CreateReflectionProbeRegistry();
    ASSERT_NE(nullptr, GetReflectionProbeRegistry());
    const AABB bounds(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    dynamic_array<ReflectionProbeBlendEntry> entries(kMemTempAlloc);
    entries.push_back(ReflectionProbeBlendEntry{nullptr, 0.5f});
    GetReflectionProbeRegistry()->GetClosestProbes(bounds, nullptr, 0, entries);
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(0.5f, entries[0].weight);
    for (int usage : {1, 2, 3})
    {
        entries.push_back(ReflectionProbeBlendEntry{nullptr, 1.0f});
        GetReflectionProbeRegistry()->GetClosestProbes(bounds, nullptr, usage, entries);
        EXPECT_TRUE(entries.empty()) << usage;
    }
    DestroyReflectionProbeRegistry();
    EXPECT_EQ(nullptr, GetReflectionProbeRegistry());
}
} // namespace
