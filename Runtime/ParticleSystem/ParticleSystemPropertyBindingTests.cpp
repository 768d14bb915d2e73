// The animated module properties: every module's accessor with its names, value types and order,
// and the values it reads and writes on a system.

#include "Runtime/ParticleSystem/ParticleSystemPropertyBinding.h"

#include "Runtime/Modules/Hooks/AnimationBindingInterface.h"
#include "Runtime/ParticleSystem/Modules/NoiseModule.h"
#include "Runtime/ParticleSystem/Modules/TrailModule.h"
#include "Runtime/ParticleSystem/Testing/ParticleSystemTestFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

TEST_F(ParticleSystemTest, TheModulesAnimatedPropertiesInTheirOrder)
{
    struct Table
    {
        int32_t order;
        std::vector<std::string> names;
        std::vector<int32_t> boolIndices;
    };
    const Table tables[] = {
        {10,
         {"NoiseModule.strength.scalar", "NoiseModule.strengthY.scalar", "NoiseModule.strengthZ.scalar",
          "NoiseModule.frequency", "NoiseModule.damping", "NoiseModule.octaveMultiplier", "NoiseModule.octaveScale",
          "NoiseModule.scrollSpeed.scalar", "NoiseModule.remap.scalar", "NoiseModule.remapY.scalar",
          "NoiseModule.remapZ.scalar"},
         {4}},
        {14,
         {"SizeBySpeedModule.curve.scalar", "SizeBySpeedModule.y.scalar", "SizeBySpeedModule.z.scalar",
          "SizeBySpeedModule.range.x", "SizeBySpeedModule.range.y"},
         {}},
        {15, {"SizeModule.curve.scalar", "SizeModule.y.scalar", "SizeModule.z.scalar"}, {}},
        {18, {"UVModule.frameOverTime.scalar", "UVModule.startFrame.scalar"}, {}},
    };
    for (const Table& table : tables)
    {
        const ModulePropertyAccessor& accessor = GetModulePropertyAccessor(table.order);
        ASSERT_EQ(int32_t(table.names.size()), accessor.GetPropertyCount()) << table.names[0];
        dynamic_array<AnimatedPropertyEntry> entries(kMemTest);
        accessor.RegisterProperties(entries);
        for (int32_t i = 0; i < accessor.GetPropertyCount(); ++i)
        {
            EXPECT_EQ(table.names[i], accessor.GetPropertyName(i));
            const bool isBool = std::find(table.boolIndices.begin(), table.boolIndices.end(), i) != table.boolIndices.end();
            EXPECT_EQ(isBool ? kBoundTypeBool : kBoundTypeFloat, entries[i].valueType) << table.names[i];
            EXPECT_EQ(i, entries[i].index);
        }
    }
    const ModulePropertyAccessor& trail = GetModulePropertyAccessor(16);
    ASSERT_EQ(24, trail.GetPropertyCount());
    EXPECT_STREQ("TrailModule.ratio", trail.GetPropertyName(0));
    EXPECT_STREQ("TrailModule.inheritParticleColor", trail.GetPropertyName(6));
    EXPECT_STREQ("TrailModule.widthOverTrail.scalar", trail.GetPropertyName(15));
    EXPECT_STREQ("TrailModule.colorOverTrail.maxColor.a", trail.GetPropertyName(23));

    // Index 4 of the noise module is a bool: 0.5 sets it and reads back as 1; index 11 is no property.
    ParticleSystem* system = NewLooseSystem();
    const ModulePropertyAccessor& noise = GetModulePropertyAccessor(10);
    system->noiseModule->damping = false;
    noise.SetValue(*system, 4, 0.5f);
    EXPECT_TRUE(system->noiseModule->damping);
    EXPECT_EQ(1.0f, noise.GetValue(*system, 4));
    const float frequency = system->noiseModule->frequency;
    noise.SetValue(*system, 11, 9.0f);
    EXPECT_EQ(0.0f, noise.GetValue(*system, 11));
    EXPECT_EQ(frequency, system->noiseModule->frequency);
    // A colour byte keeps the low 8 bits of the truncated value; a ratio is stored unclamped.
    trail.SetValue(*system, 23, 300.7f);
    EXPECT_EQ(44, system->trailModule->colorOverTrail.maxColor.a);
    trail.SetValue(*system, 0, 2.0f);
    EXPECT_EQ(2.0f, system->trailModule->ratio);
}

TEST(ModulePropertyAccessor, CollisionPropertiesBindTheirOwnValueTypes)
{
    // The collision accessor: "collidesWithDynamic" binds as a float, "interiorCollisions" as a bool.
    for (int32_t order = 0; order < kModulePropertyAccessorCount; ++order)
    {
        const ModulePropertyAccessor& accessor = GetModulePropertyAccessor(order);
        if (std::strcmp(accessor.GetPropertyName(0), "CollisionModule.m_Dampen.scalar") != 0)
            continue;
        dynamic_array<AnimatedPropertyEntry> entries(kMemTest);
        accessor.RegisterProperties(entries);
        ASSERT_EQ(8u, entries.size());
        EXPECT_STREQ("CollisionModule.collidesWithDynamic", accessor.GetPropertyName(5));
        EXPECT_EQ(kBoundTypeFloat, entries[5].valueType);
        EXPECT_EQ(kBoundTypeBool, entries[6].valueType);
        EXPECT_EQ(kBoundTypeFloat, entries[7].valueType);
        return;
    }
    FAIL() << "no collision module accessor";
}
