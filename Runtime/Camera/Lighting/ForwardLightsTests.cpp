// The forward loop's light choice per object, the directional active lights and the main light,
// and the light values written for lit passes.
#include "Runtime/Camera/Lighting/ForwardLights.h"

#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightProbeContext.h"
#include "Runtime/Camera/Lighting/LightShaderSetup.h"
#include "Runtime/Camera/SceneCulling/RendererBase.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/RectInt.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

namespace
{
// Active lights built by hand: each record holds one reference to its own record.
struct TestLights
{
    ActiveLights active;
    // Room for every test's lights: tests keep references to the records they add.
    TestLights() { active.lights.reserve(32); }
    ~TestLights() { active.ReleaseLights(); }

    ActiveLight& Add(int32_t type, int32_t renderMode = kLightRenderModeAuto, const Vector3f& position = Vector3f(0, 0, 0))
    {
        SharedLightData* data = SharedLightData::Create(kMemRenderer);
        data->m_Type = type;
        data->m_RenderMode = renderMode;
        data->m_LightToWorld.MakeTranslation(position);
        data->m_WorldToLight.MakeTranslation(-position);
        Light::UpdateDerivedData(*data);
        ActiveLight record;
        std::memset(static_cast<void*>(&record), 0, sizeof(record));
        record.lightData = data;
        record.type = type;
        record.renderMode = renderMode;
        record.cullingMask = 0xFFFFFFFFu;
        record.fade = 1.0f;
        active.lights.push_back(record);
        return active.lights.back();
    }
};

RenderNode MakeNode()
{
    RenderNode node;
    std::memset(static_cast<void*>(&node), 0, sizeof(node));
    node.block.worldAABB = AABB(Vector3f(0, 0, 5), Vector3f(0.5f, 0.5f, 0.5f));
    node.block.lightmapIndex = 0xFFFF;
    node.block.realtimeLightmapIndex = 0xFFFF;
    return node;
}

struct Assigned
{
    dynamic_array<uint8_t> bytes{kMemTempAlloc};
    const ForwardLightsBlock& Block() const { return *reinterpret_cast<const ForwardLightsBlock*>(bytes.data()); }
    // The chosen lights as indices into the active lights.
    std::vector<int> Indices(const ActiveLights& active) const
    {
        std::vector<int> indices;
        const ForwardLightsBlock& block = Block();
        for (int i = 0; i < block.additionalLightCount + block.vertexLightCount; ++i)
            indices.push_back(static_cast<int>(block.GetLight(i) - active.lights.data()));
        return indices;
    }
};

// count -1 takes the whole list; a shorter count leaves the entries after it in memory, as the
// list of a longer one would.
Assigned Assign(const TestLights& lights, const std::vector<PerObjectLightEntry>& entries, uint32_t flags,
                int32_t pixelLightLimit, const LightProbeContext* context = nullptr, bool filter = false,
                const RenderNode& node = MakeNode(), int32_t count = -1)
{
    Assigned result;
    const ForwardLightSettings settings{flags, pixelLightLimit, context};
    AssignForwardLights(result.bytes, entries.data(), count < 0 ? static_cast<int32_t>(entries.size()) : count,
                        lights.active, node, filter, settings);
    EXPECT_EQ(result.Block().GetByteSize(), result.bytes.size());
    return result;
}

bool IsZero(const SphericalHarmonicsL2& sh)
{
    for (float value : sh.sh)
        if (value != 0.0f)
            return false;
    return true;
}

// The block is followed by one light pointer per additional and per vertex light.
TEST(ForwardLights, TheBlocksSizeCountsAdditionalAndVertexLights)
{
    ForwardLightsBlock block = {};
    const struct
    {
        int additional, vertex;
    } cases[] = {{0, 0}, {2, 0}, {0, 3}, {2, 3}};
    for (const auto& c : cases)
    {
        block.additionalLightCount = c.additional;
        block.vertexLightCount = c.vertex;
        EXPECT_EQ(sizeof(ForwardLightsBlock) + sizeof(const ActiveLight*) * static_cast<size_t>(c.additional + c.vertex),
                  block.GetByteSize())
            << c.additional << " " << c.vertex;
    }
}

TEST(ForwardLights, PixelLimitFadesTheLastAutomaticLightIntoTheVertexLights)
{
    TestLights lights;
    std::vector<PerObjectLightEntry> entries;
    const float importances[] = {10.0f, 8.0f, 6.0f, 4.0f, 2.0f, 1.0f};
    for (int i = 0; i < 6; ++i)
    {
        lights.Add(kLightPoint, kLightRenderModeAuto, Vector3f(static_cast<float>(i), 0, 0));
        entries.push_back(PerObjectLightEntry{i, importances[i]});
    }
    const Assigned six = Assign(lights, entries, 0, 2);
    const ForwardLightsBlock& block = six.Block();
    EXPECT_EQ(nullptr, block.mainLight);
    EXPECT_EQ(2, block.additionalLightCount);
    EXPECT_EQ(4, block.vertexLightCount);
    EXPECT_EQ((std::vector<int>{0, 1, 1, 2, 3, 4}), six.Indices(lights.active));
    EXPECT_FLOAT_EQ(2.0f / 4.001f, block.lastAdditionalLightFade);
    EXPECT_FLOAT_EQ(1.0f / 3.001f, block.lastVertexLightFade);
    EXPECT_EQ(1.0f, block.probeOcclusion);
    // Entry 5 dropped out of the vertex lights and is not in the SH either.
    EXPECT_TRUE(IsZero(block.sh));

    lights.Add(kLightPoint, kLightRenderModeAuto, Vector3f(0, 9, 0));
    entries.push_back(PerObjectLightEntry{6, 0.5f});
    const Assigned seven = Assign(lights, entries, 0, 2);
    EXPECT_EQ(4, seven.Block().vertexLightCount);
    EXPECT_FALSE(IsZero(seven.Block().sh));
}

TEST(ForwardLights, AnImportantNeighbourKeepsTheAutomaticLightUnfaded)
{
    TestLights lights;
    lights.Add(kLightPoint, kLightRenderModeImportant);
    lights.Add(kLightPoint);
    lights.Add(kLightPoint);
    const Assigned result = Assign(lights, {{0, 1005.0f}, {1, 5.0f}, {2, 3.0f}}, 0, 2);
    const ForwardLightsBlock& block = result.Block();
    EXPECT_EQ(2, block.additionalLightCount);
    EXPECT_EQ(1, block.vertexLightCount);
    EXPECT_EQ(1.0f, block.lastAdditionalLightFade);
    EXPECT_EQ((std::vector<int>{0, 1, 2}), result.Indices(lights.active));
}

// A fade is computed only between two neighbours, both inside the list, less than 1000 apart (the
// render-mode bias): the automatic light beside an important one keeps its full pixel light.
TEST(ForwardLights, TheLastPixelLightFadesOnlyBetweenNeighboursOfOneRenderModeClass)
{
    struct Case
    {
        const char* what;
        std::vector<float> importances;
        int32_t count;
        int32_t pixelLightLimit;
        float fade;
    };
    const Case cases[] = {
        {"neighbours 999.5 apart", {1002.5f, 500.0f, 3.0f, 0.0f}, 3, 2, 497.0f / 999.501f},
        {"neighbours 1000 apart", {1003.0f, 500.0f, 3.0f, 0.0f}, 3, 2, 1.0f},
        {"the one before the last entry", {10.0f, 6.0f, 4.0f, 0.0f}, 4, 3, 4.0f / 6.001f},
        {"the last entry, though more follow in memory", {10.0f, 6.0f, 4.0f, 0.0f}, 3, 3, 1.0f},
    };
    for (const Case& c : cases)
    {
        TestLights lights;
        std::vector<PerObjectLightEntry> entries;
        for (size_t i = 0; i < c.importances.size(); ++i)
        {
            lights.Add(kLightPoint, kLightRenderModeAuto, Vector3f(static_cast<float>(i), 0, 0));
            entries.push_back(PerObjectLightEntry{static_cast<int32_t>(i), c.importances[i]});
        }
        const Assigned result = Assign(lights, entries, 0, c.pixelLightLimit, nullptr, false, MakeNode(), c.count);
        ASSERT_EQ(c.pixelLightLimit, result.Block().additionalLightCount) << c.what;
        EXPECT_FLOAT_EQ(c.fade, result.Block().lastAdditionalLightFade) << c.what;
    }
}

// The last vertex light fades against the entries around it: into the SH when lights past the
// fourth went there, not at all when it ends the list or when there are no vertex lights.
TEST(ForwardLights, TheLastVertexLightFadesAgainstTheEntryAfterIt)
{
    struct Case
    {
        const char* what;
        int lightCount;
        uint32_t flags;
        int32_t pixelLightLimit;
        int32_t vertexLights;
        float fade;
    };
    // Importances 10, 8, 6, 4, 2, 1.
    const Case cases[] = {
        {"two lights past the fourth vertex light", 6, 0, 0, 4, 2.0f / 4.001f},
        {"the fourth vertex light ends the list", 4, 0, 0, 4, 1.0f},
        {"lightmapped: pixel lights and no vertex light", 3, kForwardLightsLightmapped, 2, 0, 1.0f},
    };
    const float importances[] = {10.0f, 8.0f, 6.0f, 4.0f, 2.0f, 1.0f};
    for (const Case& c : cases)
    {
        TestLights lights;
        std::vector<PerObjectLightEntry> entries;
        for (int i = 0; i < c.lightCount; ++i)
        {
            lights.Add(kLightPoint, kLightRenderModeAuto, Vector3f(static_cast<float>(i), 0, 0));
            entries.push_back(PerObjectLightEntry{i, importances[i]});
        }
        const Assigned result = Assign(lights, entries, c.flags, c.pixelLightLimit);
        ASSERT_EQ(c.vertexLights, result.Block().vertexLightCount) << c.what;
        EXPECT_FLOAT_EQ(c.fade, result.Block().lastVertexLightFade) << c.what;
    }
}

// A faded point pixel light is drawn again as the first vertex light: the vertex lights grow by it
// while fewer than four, and the last one ends the list unfaded.
TEST(ForwardLights, AFadedPointPixelLightIsRepeatedInFrontOfFewerThanFourVertexLights)
{
    TestLights lights;
    std::vector<PerObjectLightEntry> entries;
    const float importances[] = {10.0f, 6.0f, 4.0f, 2.0f};
    for (int i = 0; i < 4; ++i)
    {
        lights.Add(kLightPoint, kLightRenderModeAuto, Vector3f(static_cast<float>(i), 0, 0));
        entries.push_back(PerObjectLightEntry{i, importances[i]});
    }
    const Assigned result = Assign(lights, entries, 0, 2);
    EXPECT_FLOAT_EQ(2.0f / 6.001f, result.Block().lastAdditionalLightFade);
    EXPECT_EQ(2, result.Block().additionalLightCount);
    EXPECT_EQ(3, result.Block().vertexLightCount);
    EXPECT_EQ((std::vector<int>{0, 1, 1, 2, 3}), result.Indices(lights.active));
    EXPECT_EQ(1.0f, result.Block().lastVertexLightFade);
}

// One vertex light fades as well as four: here against the directional light after it, which the
// SH takes.
TEST(ForwardLights, ASingleVertexLightFadesAgainstTheLightAfterIt)
{
    TestLights lights;
    lights.Add(kLightDirectional);
    lights.Add(kLightPoint, kLightRenderModeAuto, Vector3f(1, 0, 0));
    lights.Add(kLightPoint, kLightRenderModeAuto, Vector3f(2, 0, 0));
    lights.Add(kLightDirectional);
    lights.active.hasMainLight = true;
    const Assigned result = Assign(lights, {{1, 10.0f}, {2, 6.0f}, {3, 4.0f}}, 0, 1);
    EXPECT_EQ((std::vector<int>{1, 2}), result.Indices(lights.active));
    EXPECT_EQ(1, result.Block().vertexLightCount);
    EXPECT_FLOAT_EQ(2.0f / 6.001f, result.Block().lastVertexLightFade);
    EXPECT_FALSE(IsZero(result.Block().sh)) << "the second directional light";
}

// The culled main light lights the base pass; its own entry in the list is not chosen again.
TEST(ForwardLights, TheMainLightsOwnEntryIsNotChosenAgain)
{
    TestLights lights;
    lights.Add(kLightDirectional);
    lights.Add(kLightPoint, kLightRenderModeAuto, Vector3f(1, 0, 0));
    lights.Add(kLightPoint, kLightRenderModeAuto, Vector3f(2, 0, 0));
    lights.active.hasMainLight = true;
    const Assigned result = Assign(lights, {{0, 3.0f}, {1, 2.0f}, {2, 1.0f}}, 0, 4);
    EXPECT_EQ(&lights.active.lights[0], result.Block().mainLight);
    EXPECT_EQ((std::vector<int>{1, 2}), result.Indices(lights.active));
}

// A directional last pixel light that fades gives the SH the part of it the pixel pass no longer
// draws; unfaded, it gives the SH nothing.
TEST(ForwardLights, AFadedDirectionalPixelLightGivesTheSHWhatItsFadeLeaves)
{
    TestLights lights;
    lights.Add(kLightDirectional);
    lights.Add(kLightDirectional);
    lights.Add(kLightPoint, kLightRenderModeAuto, Vector3f(1, 0, 0));
    lights.active.hasMainLight = true;
    const std::vector<PerObjectLightEntry> entries = {{0, 10.0f}, {1, 6.0f}, {2, 4.0f}};

    const Assigned faded = Assign(lights, entries, 0, 1);
    const float fade = 2.0f / 6.001f;
    EXPECT_FLOAT_EQ(fade, faded.Block().lastAdditionalLightFade);
    EXPECT_EQ((std::vector<int>{1, 2}), faded.Indices(lights.active)) << "the directional light is no vertex light";
    const SharedLightData& light = *lights.active.lights[1].lightData;
    const Vector3f forward = light.m_LightToWorld.GetAxisZ();
    const ColorRGBA& color = light.m_LinearColor;
    const float weight = 1.0f - fade;
    SphericalHarmonicsL2 expected;
    expected.SetZero();
    expected.AddDirectionalLight(Vector3f(-forward.x, -forward.y, -forward.z),
                                 ColorRGBA(weight * color.r, weight * color.g, weight * color.b, weight * color.a));
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        EXPECT_FLOAT_EQ(expected.sh[i], faded.Block().sh.sh[i]) << i;

    const Assigned unfaded = Assign(lights, {entries[0], entries[1]}, 0, 1);
    EXPECT_EQ(1.0f, unfaded.Block().lastAdditionalLightFade);
    EXPECT_TRUE(IsZero(unfaded.Block().sh));
}

// Only blend-probe objects add the probes' SH: a fixed probe's coefficients here.
TEST(ForwardLights, OnlyBlendProbeObjectsAddTheProbesSH)
{
    SphericalHarmonicsL2 probe;
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        probe.sh[i] = 0.25f + static_cast<float>(i);
    LightProbeContext context;
    FillRenderNodeLighting(context);
    context.ambient.sh[0] = 7.0f;
    context.indirectScale = 1.0f;
    context.baked = &probe;
    context.bakedCount = 1;
    context.realtime = nullptr;
    context.realtimeCount = 0;
    const struct
    {
        uint8_t usage;
        bool addsProbe;
    } cases[] = {{kLightProbeUsageOff, false}, {kLightProbeUsageBlendProbes, true}, {kLightProbeUsageProxyVolume, false}};
    TestLights lights;
    for (const auto& c : cases)
    {
        RenderNode node = MakeNode();
        node.block.lightProbeUsage = c.usage;
        node.block.presetLightProbe = 1;
        node.lightProbeSample.cellIndex = 0;
        const Assigned result = Assign(lights, {}, kForwardLightsUseProbes, 4, &context, false, node);
        for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
            EXPECT_EQ(c.addsProbe ? probe.sh[i] : 0.0f, result.Block().sh.sh[i]) << int(c.usage) << " " << i;
    }
}

// The light-block array reuses its memory from frame to frame: every header field a path leaves
// alone reads its default, whatever bytes were there before.
TEST(ForwardLights, TheBlockHeaderStartsFromItsDefaultsOverReusedMemory)
{
    TestLights lights;
    lights.Add(kLightPoint);
    const struct
    {
        const char* what;
        uint32_t flags;
        std::vector<PerObjectLightEntry> entries;
        int32_t additionalLights;
    } cases[] = {
        {"no per-object lights", kForwardLightsNoPerObjectLights, {{0, 1.0f}}, 0},
        {"vertex-lit without lights", kForwardLightsVertexLit, {}, 0},
        {"one pixel light and no vertex light", 0, {{0, 1.0f}}, 1},
    };
    const RenderNode node = MakeNode();
    for (const auto& c : cases)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.resize(4096, 0xA5);
        bytes.clear();
        const ForwardLightSettings settings{c.flags, 4, nullptr};
        AssignForwardLights(bytes, c.entries.data(), static_cast<int32_t>(c.entries.size()), lights.active, node, false,
                            settings);
        const ForwardLightsBlock& block = *reinterpret_cast<const ForwardLightsBlock*>(bytes.data());
        EXPECT_EQ(nullptr, block.mainLight) << c.what;
        EXPECT_EQ(c.additionalLights, block.additionalLightCount) << c.what;
        EXPECT_EQ(0, block.vertexLightCount) << c.what;
        EXPECT_EQ(1.0f, block.lastAdditionalLightFade) << c.what;
        EXPECT_EQ(1.0f, block.lastVertexLightFade) << c.what;
        EXPECT_EQ(1.0f, block.probeOcclusion) << c.what;
        EXPECT_EQ(block.GetByteSize(), bytes.size()) << c.what;
    }
}

TEST(ForwardLights, MainLightCookiesLightmapsAndVertexLitObjects)
{
    {
        // The culled main light is the object's unless it has a cookie; a directional light with a
        // cookie can still be a per-pixel light.
        TestLights lights;
        lights.Add(kLightDirectional).hasCookie = true;
        lights.Add(kLightDirectional);
        lights.active.hasMainLight = true;
        const Assigned result = Assign(lights, {{0, 2.0f}, {1, 1.0f}}, 0, 4);
        EXPECT_EQ(&lights.active.lights[1], result.Block().mainLight);
        EXPECT_EQ((std::vector<int>{0}), result.Indices(lights.active));
    }
    {
        TestLights lights;
        lights.Add(kLightDirectional);
        lights.Add(kLightPoint);
        lights.Add(kLightPoint);
        lights.active.hasMainLight = true;
        // Lightmapped: the main light stays main; the lights past the pixel limit are dropped.
        const Assigned result = Assign(lights, {{0, 3.0f}, {1, 2.0f}, {2, 1.0f}}, kForwardLightsLightmapped, 1);
        const ForwardLightsBlock& block = result.Block();
        EXPECT_EQ(&lights.active.lights[0], block.mainLight);
        // A real-time main light is considered as a per-pixel light too for lightmapped objects.
        EXPECT_EQ((std::vector<int>{0}), result.Indices(lights.active));
        EXPECT_EQ(0, block.vertexLightCount);
        EXPECT_TRUE(IsZero(block.sh));
    }
    {
        TestLights lights;
        std::vector<PerObjectLightEntry> entries;
        for (int i = 0; i < 10; ++i)
        {
            lights.Add(i == 0 ? kLightDirectional : kLightPoint);
            entries.push_back(PerObjectLightEntry{i, 10.0f - static_cast<float>(i)});
        }
        lights.active.hasMainLight = true;
        LightProbeContext context;
        FillRenderNodeLighting(context);
        context.ambient.sh[0] = 0.5f;
        const Assigned result = Assign(lights, entries, kForwardLightsVertexLit, 0, &context);
        const ForwardLightsBlock& block = result.Block();
        EXPECT_EQ(nullptr, block.mainLight);
        EXPECT_EQ(0, block.additionalLightCount);
        EXPECT_EQ(8, block.vertexLightCount);
        EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}), result.Indices(lights.active)) << "the first eight in order";
        EXPECT_TRUE(IsZero(block.sh));
    }
}

TEST(ForwardLights, AmbientProbeAndOffscreenFilter)
{
    TestLights lights;
    lights.Add(kLightPoint).offscreen = true;
    lights.Add(kLightPoint);
    LightProbeContext context;
    FillRenderNodeLighting(context);
    context.ambient.sh[3] = 0.25f;
    const Assigned filtered = Assign(lights, {{0, 2.0f}, {1, 1.0f}}, kForwardLightsNoPerObjectLights, 4, &context, true);
    EXPECT_EQ(0.25f, filtered.Block().sh.sh[3]);
    EXPECT_EQ(0, filtered.Block().additionalLightCount);
    const Assigned kept = Assign(lights, {{0, 2.0f}, {1, 1.0f}}, 0, 4, &context, true);
    EXPECT_EQ((std::vector<int>{1}), kept.Indices(lights.active));
    // Probe-lit objects start from zero instead of the ambient probe.
    const Assigned probes = Assign(lights, {}, kForwardLightsUseProbes, 4, &context);
    EXPECT_TRUE(IsZero(probes.Block().sh));
}

// The filter keeps the lights on screen in their order, for a short list and for one longer than
// what is filtered on the stack.
TEST(ForwardLights, TheOffscreenFilterKeepsTheOnscreenLightsOfShortAndLongLists)
{
    for (const int count : {3, 20})
    {
        TestLights lights;
        std::vector<PerObjectLightEntry> entries;
        std::vector<int> onscreen;
        for (int i = 0; i < count; ++i)
        {
            lights.Add(kLightPoint, kLightRenderModeImportant).offscreen = i % 2 == 0;
            entries.push_back({i, static_cast<float>(count - i)});
            if (i % 2 != 0)
                onscreen.push_back(i);
        }
        EXPECT_EQ(onscreen, Assign(lights, entries, 0, 4, nullptr, true).Indices(lights.active)) << count;
        std::vector<int> all(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            all[static_cast<size_t>(i)] = i;
        EXPECT_EQ(all, Assign(lights, entries, 0, 4, nullptr, false).Indices(lights.active)) << count << " unfiltered";
    }
}

TEST(ForwardLights, ALightSmallerThanTheObjectIsScaledByItsRangeInTheSH)
{
    SharedLightData* light = SharedLightData::Create(kMemRenderer);
    light->m_Type = kLightPoint;
    light->m_Range = 1.0f;
    light->m_LightToWorld.MakeTranslation(Vector3f(0, 3, 0));
    Light::UpdateDerivedData(*light);
    const AABB bounds(Vector3f(0, 0, 0), Vector3f(2, 2, 1));
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    AddLightToSH(bounds, *light, sh, 0.5f);
    // R² = 1, E² = 9, d² = 9: a = 1 / (25 x 9 + 1) x 1 / 9.
    const float a = 1.0f / (25.0f * 9.0f + 1.0f) * (1.0f / 9.0f);
    SphericalHarmonicsL2 expected;
    expected.SetZero();
    expected.AddDirectionalLight(Vector3f(0, 1, 0), ColorRGBA(0.5f * a, 0.5f * a, 0.5f * a, 0.5f * a));
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        EXPECT_FLOAT_EQ(expected.sh[i], sh.sh[i]) << i;
    light->Release();
}

// The SH sees a light from where it shines: against a directional light's forward axis, from the
// object's centre towards a point light, and from no direction once that lies within a squared
// distance of 1e-5.
TEST(ForwardLights, TheSHSeesALightFromWhereItShines)
{
    const float atLimit = std::sqrt(1e-5f);
    ASSERT_EQ(1e-5f, atLimit * atLimit) << "the point light's squared distance is the limit itself";
    const struct
    {
        const char* what;
        int32_t type;
        Vector3f centre;
        Vector3f position;
        Vector3f direction;
        float attenuation;
    } cases[] = {
        {"directional", kLightDirectional, Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(-0.48f, -0.6f, -0.64f), 1.0f},
        // E² = 0.75 exceeds both points' d² near the centre and stays under R² = 100.
        {"point at the limit", kLightPoint, Vector3f(0, 0, 0), Vector3f(atLimit, 0, 0), Vector3f(0, 0, 0),
         1.0f / (25.0f / 100.0f * 0.75f + 1.0f)},
        {"point just past the limit", kLightPoint, Vector3f(0, 0, 0), Vector3f(std::nextafter(atLimit, 1.0f), 0, 0),
         Vector3f(1, 0, 0), 1.0f / (25.0f / 100.0f * 0.75f + 1.0f)},
        // Five units from an off-origin centre: d² = 25.
        {"point away from the centre", kLightPoint, Vector3f(1, 2, 3), Vector3f(3.4f, 5.0f, 6.2f),
         Vector3f(0.48f, 0.6f, 0.64f), 1.0f / (25.0f / 100.0f * 25.0f + 1.0f)},
    };
    for (const auto& c : cases)
    {
        SharedLightData* light = SharedLightData::Create(kMemRenderer);
        light->m_Type = c.type;
        light->m_Range = 10.0f;
        light->m_LightToWorld.MakeTranslation(c.position);
        Light::UpdateDerivedData(*light);
        // A forward axis with three non-zero components, so that each one's sign shows.
        if (c.type == kLightDirectional)
        {
            light->m_LightToWorld.m_Data[8] = 0.48f;
            light->m_LightToWorld.m_Data[9] = 0.6f;
            light->m_LightToWorld.m_Data[10] = 0.64f;
        }
        const ColorRGBA& color = light->m_LinearColor;
        const float a = c.attenuation;
        SphericalHarmonicsL2 sh;
        sh.SetZero();
        AddLightToSH(AABB(c.centre, Vector3f(0.5f, 0.5f, 0.5f)), *light, sh, 1.0f);
        SphericalHarmonicsL2 expected;
        expected.SetZero();
        expected.AddDirectionalLight(c.direction, ColorRGBA(a * color.r, a * color.g, a * color.b, a * color.a));
        // The point light's direction comes from a refined reciprocal square root estimate.
        for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
            EXPECT_NEAR(expected.sh[i], sh.sh[i], 1e-6f) << c.what << " " << i;
        light->Release();
    }
}

// The attenuation of a light folded into the SH takes the farther of the light's distance and the
// object's extent, whichever is larger.
TEST(ForwardLights, TheSHAttenuationTakesTheLargerOfDistanceAndExtent)
{
    const struct
    {
        const char* what;
        float height;
        Vector3f extent;
        float attenuation;
    } cases[] = {
        // R² = 16; d² = 4 under E² = 9: a = 1 / (25 / 16 x 9 + 1).
        {"the object larger than its distance", 2.0f, Vector3f(2, 2, 1), 1.0f / (25.0f / 16.0f * 9.0f + 1.0f)},
        // d² = 25 over E² = 3: a = 1 / (25 / 16 x 25 + 1).
        {"the light farther than the object is large", 5.0f, Vector3f(1, 1, 1), 1.0f / (25.0f / 16.0f * 25.0f + 1.0f)},
    };
    for (const auto& c : cases)
    {
        SharedLightData* light = SharedLightData::Create(kMemRenderer);
        light->m_Type = kLightPoint;
        light->m_Range = 4.0f;
        light->m_LightToWorld.MakeTranslation(Vector3f(0, c.height, 0));
        Light::UpdateDerivedData(*light);
        SphericalHarmonicsL2 sh;
        sh.SetZero();
        AddLightToSH(AABB(Vector3f(0, 0, 0), c.extent), *light, sh, 1.0f);
        SphericalHarmonicsL2 expected;
        expected.SetZero();
        expected.AddDirectionalLight(Vector3f(0, 1, 0), ColorRGBA(c.attenuation, c.attenuation, c.attenuation, c.attenuation));
        for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
            EXPECT_FLOAT_EQ(expected.sh[i], sh.sh[i]) << c.what << " " << i;
        light->Release();
    }
}

TEST(ActiveLights, TheBrightestDirectionalLightLeadsAndFirstOfEqualsWins)
{
    struct Case
    {
        const char* what;
        std::vector<float> intensities;
        std::vector<int32_t> shadows;
        std::vector<int32_t> modes;
        int expectedMain;
    };
    const Case cases[] = {
        {"equal", {1, 1}, {0, 0}, {0, 0}, 0},
        {"brighter second", {1, 2}, {0, 0}, {0, 0}, 1},
        {"shadows count sixteen times", {4, 0.5f}, {0, 1}, {0, 0}, 1},
        {"not important never leads", {1, 2}, {0, 0}, {0, 2}, 0},
        {"none qualifies", {1, 2}, {0, 0}, {2, 2}, -1},
    };
    for (const Case& c : cases)
    {
        std::vector<SharedLightData*> records;
        dynamic_array<SharedLightData*> directional(kMemTempAlloc);
        for (size_t i = 0; i < c.intensities.size(); ++i)
        {
            SharedLightData* data = SharedLightData::Create(kMemRenderer);
            data->m_Type = kLightDirectional;
            data->m_Intensity = c.intensities[i];
            data->m_Shadows.m_Type = c.shadows[i];
            data->m_RenderMode = c.modes[i];
            records.push_back(data);
            directional.push_back(data);
        }
        ActiveLights active;
        AddDirectionalActiveLights(directional, active);
        EXPECT_EQ(c.expectedMain != -1, active.hasMainLight) << c.what;
        EXPECT_EQ(2, active.directionalCount) << c.what;
        const int first = c.expectedMain == -1 ? 0 : c.expectedMain;
        EXPECT_EQ(records[first], active.lights[0].lightData) << c.what;
        EXPECT_EQ(records[1 - first], active.lights[1].lightData) << c.what;
        EXPECT_EQ(c.shadows[0] != 0 || c.shadows[1] != 0, active.anyDirectionalShadows) << c.what;
        const ActiveLight& record = active.lights[0];
        EXPECT_TRUE(record.isVisible && record.shadowsInRange && !record.offscreen);
        EXPECT_EQ(-1, record.shadowCullIndex);
        EXPECT_EQ(1.0f, record.fade);
        EXPECT_EQ(1.0f, record.screenRects[0].width);
        EXPECT_EQ(2, records[0]->GetRefCount());
        active.ReleaseLights();
        for (SharedLightData* data : records)
        {
            EXPECT_EQ(1, data->GetRefCount());
            data->Release();
        }
    }
}

TEST(ActiveLights, GatheringSkipsLightsThatCannotLightInRealTime)
{
    struct Case
    {
        const char* what;
        void (*set)(SharedLightData&);
        bool realtime;
    };
    const Case cases[] = {
        {"plain", [](SharedLightData&) {}, true},
        {"area", [](SharedLightData& d) { d.m_Type = kLightArea; }, false},
        {"baked only", [](SharedLightData& d) { d.m_BakedIndex = 0; d.m_Lightmapping = kLightmappingBakedOnly; }, false},
        {"mixed", [](SharedLightData& d) { d.m_BakedIndex = 0; d.m_Lightmapping = kLightmappingMixed; }, true},
        {"other layers", [](SharedLightData& d) { d.m_CullingMask = 0x2u; }, false},
        {"dim", [](SharedLightData& d) { d.m_Intensity = 0.0005f; }, false},
        {"zero range point", [](SharedLightData& d) { d.m_Range = 0.0f; }, false},
        {"thin spot", [](SharedLightData& d) { d.m_Type = kLightSpot; d.m_SpotAngle = 0.0f; }, false},
    };
    for (const Case& c : cases)
    {
        SharedLightData* data = SharedLightData::Create(kMemRenderer);
        c.set(*data);
        EXPECT_EQ(c.realtime, IsLightRealtimeForMask(*data, 0x1u)) << c.what;
        data->Release();
    }
}

class LightScissorRecordingDevice : public NullGfxDevice
{
public:
    void SetScissorRect(const GfxRectInt& rect) override { rects.push_back(rect); }
    void DisableScissor() override { ++disables; }
    std::vector<GfxRectInt> rects;
    int disables = 0;
};

TEST(LightShaderSetup, TheBaseLightIsTheMainDirectionalLight)
{
    LightScissorRecordingDevice device;
    ShaderPassContext context(false);
    TestLights lights;
    ActiveLight& main = lights.Add(kLightDirectional);
    SharedLightData& data = *main.lightData;
    // Turned 60 degrees about y: it shines along (0.8660254, 0, 0.5).
    Matrix4x4f rotation;
    rotation.MakeTranslationRotation(Vector3f(0, 0, 0), Quaternionf(0.0f, 0.5f, 0.0f, 0.8660254f));
    data.m_LightToWorld = rotation;
    Light::UpdateDerivedData(data);
    context.globalKeywords.Enable(kKeywordVertexLightOn);
    context.globalKeywords.Enable(kKeywordPoint);
    ForwardLightsBlock block{};
    block.mainLight = &main;
    block.probeOcclusion = 1.0f;
    device.GetBuiltinVector(kBuiltinVector4LightPosX0) = Vector4f(7, 7, 7, 7);
    SetupBaseLights(block, context, nullptr, nullptr, device);
    const Vector4f position = device.GetBuiltinVector(kBuiltinVectorWorldSpaceLightPos0);
    EXPECT_NEAR(-0.8660254f, position.x, 1e-6f);
    EXPECT_NEAR(0.0f, position.y, 1e-6f);
    EXPECT_NEAR(-0.5f, position.z, 1e-6f);
    EXPECT_EQ(0.0f, position.w);
    EXPECT_EQ(Vector4f(1, 1, 1, 1), device.GetBuiltinVector(kBuiltinVectorLightColor0));
    EXPECT_TRUE(context.globalKeywords.IsEnabled(kKeywordDirectional));
    EXPECT_FALSE(context.globalKeywords.IsEnabled(kKeywordPoint));
    EXPECT_FALSE(context.globalKeywords.IsEnabled(kKeywordVertexLightOn));
    // Vertex light values stay as they were.
    EXPECT_EQ(Vector4f(7, 7, 7, 7), device.GetBuiltinVector(kBuiltinVector4LightPosX0));

    // Without a main light the colour and position go to zero and the keywords stay.
    ForwardLightsBlock empty{};
    empty.probeOcclusion = 1.0f;
    SetupBaseLights(empty, context, nullptr, nullptr, device);
    EXPECT_EQ(Vector4f(0, 0, 0, 0), device.GetBuiltinVector(kBuiltinVectorLightColor0));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), device.GetBuiltinVector(kBuiltinVectorWorldSpaceLightPos0));
    EXPECT_TRUE(context.globalKeywords.IsEnabled(kKeywordDirectional));
}

TEST(LightShaderSetup, AnAdditionalPointLightTakesItsPositionMatrixKeywordAndAttenuationTexture)
{
    LightScissorRecordingDevice device;
    ShaderPassContext context(false);
    TestLights lights;
    ActiveLight& point = lights.Add(kLightPoint, kLightRenderModeAuto, Vector3f(1, 2, 3));
    point.lightData->m_Range = 4.0f;
    Light::UpdateDerivedData(*point.lightData);
    ShaderTextureBinding attenuation{};
    attenuation.textureID = 42;
    attenuation.dimension = 2;
    SetupAdditionalLight(point, 0.5f, context, nullptr, &attenuation, device);
    EXPECT_EQ(Vector4f(1, 2, 3, 1), device.GetBuiltinVector(kBuiltinVectorWorldSpaceLightPos0));
    EXPECT_EQ(Vector4f(0.5f, 0.5f, 0.5f, 0.5f), device.GetBuiltinVector(kBuiltinVectorLightColor0));
    EXPECT_TRUE(context.globalKeywords.IsEnabled(kKeywordPoint));
    const Vector3f inLight = device.GetBuiltinMatrix(kBuiltinMatrixWorldToLight).MultiplyPoint3(Vector3f(5, 2, 3));
    EXPECT_FLOAT_EQ(1.0f, inLight.x);
    EXPECT_FLOAT_EQ(0.0f, inLight.y);
    FastPropertyName name;
    name.Init("_LightTexture0");
    EXPECT_TRUE(context.globalProperties.HasProperty(name.index));

    // A directional light without a cookie binds nothing and leaves the light matrix alone.
    ShaderPassContext other(false);
    device.GetBuiltinMatrix(kBuiltinMatrixWorldToLight) = Matrix4x4f::kIdentity;
    ActiveLight& sun = lights.Add(kLightDirectional);
    SetupAdditionalLight(sun, 1.0f, other, nullptr, &attenuation, device);
    EXPECT_FALSE(other.globalProperties.HasProperty(name.index));
    EXPECT_TRUE(device.GetBuiltinMatrix(kBuiltinMatrixWorldToLight).IsIdentity(0.0f));
    EXPECT_TRUE(other.globalKeywords.IsEnabled(kKeywordDirectional));
}

TEST(LightShaderSetup, TypeKeywordsAndScissorRectangles)
{
    struct Case
    {
        int32_t type;
        bool cookie;
        int expected;
    };
    const Case cases[] = {{kLightSpot, false, kKeywordSpot},           {kLightSpot, true, kKeywordSpot},
                          {kLightDirectional, false, kKeywordDirectional}, {kLightDirectional, true, kKeywordDirectionalCookie},
                          {kLightPoint, false, kKeywordPoint},         {kLightPoint, true, kKeywordPointCookie},
                          {kLightArea, false, -1}};
    SharedLightData* data = SharedLightData::Create(kMemRenderer);
    for (const Case& c : cases)
    {
        ShaderKeywordSet keywords{};
        for (int k = kKeywordSpot; k <= kKeywordPointCookie; ++k)
            keywords.Enable(k);
        data->m_Type = c.type;
        SetLightTypeKeywords(*data, c.cookie, keywords);
        for (int k = kKeywordSpot; k <= kKeywordPointCookie; ++k)
            EXPECT_EQ(k == c.expected, keywords.IsEnabled(k)) << c.type << " " << c.cookie << " keyword " << k;
    }
    data->Release();

    LightScissorRecordingDevice device;
    const Rectf rects[2] = {Rectf(0.25f, 0.5f, 0.5f, 0.25f), Rectf(0.0f, 0.0f, 0.1f, 0.1f)};
    SetLightScissorRect(rects, false, Rectf(10, 20, 200, 100), false, device);
    SetLightScissorRect(rects, false, Rectf(10, 20, 200, 100), true, device);
    SetOrDisableScissor(false, Rectf(0, 0, 1, 1), device);
    ASSERT_EQ(2u, device.rects.size());
    EXPECT_EQ(60, device.rects[0].x);
    EXPECT_EQ(70, device.rects[0].y);
    EXPECT_EQ(100, device.rects[0].width);
    EXPECT_EQ(25, device.rects[0].height);
    EXPECT_EQ(50, device.rects[1].x);
    EXPECT_EQ(50, device.rects[1].y);
    EXPECT_EQ(1, device.disables);
}
} // namespace

namespace
{
TEST(LightShaderSetup, BaseVertexLightsFillTheFourLightVectorsWeightedByTheBlocksFades)
{
    LightScissorRecordingDevice device;
    ShaderPassContext context(false);
    TestLights lights;
    ActiveLight& pixel = lights.Add(kLightPoint, kLightRenderModeAuto, Vector3f(9, 9, 9));
    ActiveLight& first = lights.Add(kLightPoint, kLightRenderModeAuto, Vector3f(1, 2, 3));
    ActiveLight& second = lights.Add(kLightSpot, kLightRenderModeAuto, Vector3f(4, 5, 6));
    first.lightData->m_Range = 5.0f;
    second.lightData->m_Range = 2.0f;
    Light::UpdateDerivedData(*first.lightData);
    Light::UpdateDerivedData(*second.lightData);
    struct Blocks
    {
        ForwardLightsBlock block;
        const ActiveLight* lights[3];
    } blocks{};
    blocks.block.additionalLightCount = 1;
    blocks.block.vertexLightCount = 2;
    blocks.block.lastAdditionalLightFade = 1.0f;
    blocks.block.lastVertexLightFade = 0.25f;
    blocks.block.probeOcclusion = 1.0f;
    blocks.lights[0] = &pixel;
    blocks.lights[1] = &first;
    blocks.lights[2] = &second;
    static_assert(offsetof(Blocks, lights) == sizeof(ForwardLightsBlock), "the pointers follow the block");

    SetupBaseLights(blocks.block, context, nullptr, nullptr, device);
    EXPECT_TRUE(context.globalKeywords.IsEnabled(kKeywordVertexLightOn));
    EXPECT_EQ(Vector4f(1, 4, 0, 0), device.GetBuiltinVector(kBuiltinVector4LightPosX0));
    EXPECT_EQ(Vector4f(2, 5, 0, 0), device.GetBuiltinVector(kBuiltinVector4LightPosY0));
    EXPECT_EQ(Vector4f(3, 6, 0, 0), device.GetBuiltinVector(kBuiltinVector4LightPosZ0));
    EXPECT_EQ(Vector4f(1.0f, 6.25f, 1.0f, 1.0f), device.GetBuiltinVector(kBuiltinVector4LightAtten0));
    EXPECT_EQ(Vector4f(1, 1, 1, 1), device.GetBuiltinVector(kBuiltinVectorLightColorFirst + 0));
    EXPECT_EQ(Vector4f(0.25f, 0.25f, 0.25f, 0.25f), device.GetBuiltinVector(kBuiltinVectorLightColorFirst + 1));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), device.GetBuiltinVector(kBuiltinVectorLightColorFirst + 2));

    // A faded last pixel light repeats as vertex light 0 with the rest of its weight.
    blocks.block.lastAdditionalLightFade = 0.75f;
    SetupBaseLights(blocks.block, context, nullptr, nullptr, device);
    EXPECT_EQ(Vector4f(0.25f, 0.25f, 0.25f, 0.25f), device.GetBuiltinVector(kBuiltinVectorLightColorFirst + 0));
    EXPECT_EQ(Vector4f(0.25f, 0.25f, 0.25f, 0.25f), device.GetBuiltinVector(kBuiltinVectorLightColorFirst + 1));

    // Without vertex lights the keyword goes and the vectors stay.
    blocks.block.vertexLightCount = 0;
    SetupBaseLights(blocks.block, context, nullptr, nullptr, device);
    EXPECT_FALSE(context.globalKeywords.IsEnabled(kKeywordVertexLightOn));
    EXPECT_EQ(Vector4f(1, 4, 0, 0), device.GetBuiltinVector(kBuiltinVector4LightPosX0));
}

TEST(LightShaderSetup, VertexLitLightsGoToViewSpaceWithSpotConesAndTheirKeyword)
{
    LightScissorRecordingDevice device;
    // The view moves everything by (0, 0, -10) and turns nothing.
    device.GetBuiltinMatrix(kBuiltinMatrixView).MakeTranslation(Vector3f(0, 0, -10));
    TestLights lights;
    ActiveLight& spot = lights.Add(kLightSpot, kLightRenderModeAuto, Vector3f(1, 2, 3));
    spot.lightData->m_SpotAngle = 60.0f;
    spot.lightData->m_Range = 4.0f;
    Light::UpdateDerivedData(*spot.lightData);
    spot.fade = 0.5f;
    ActiveLight& sun = lights.Add(kLightDirectional);
    for (int i = 0; i < kMaxVertexLitLightCount; ++i)
        device.GetBuiltinVector(kBuiltinVectorLightColorFirst + i) = Vector4f(3, 3, 3, 3);
    const ActiveLight* chosen[2] = {&spot, &sun};
    ShaderKeywordSet keywords{};
    keywords.Enable(kKeywordPointCookie);
    SetupVertexLitActiveLights(2, chosen, keywords, device);

    const float cos30 = std::cos(30.0f * 3.14159265f / 180.0f);
    const float cos15 = std::cos(15.0f * 3.14159265f / 180.0f);
    const Vector4f atten = device.GetBuiltinVector(kBuiltinVectorLightAttenFirst);
    EXPECT_NEAR(cos30, atten.x, 1e-6f);
    EXPECT_NEAR(1.0f / (cos15 - cos30), atten.y, 1e-3f);
    EXPECT_FLOAT_EQ(25.0f / 16.0f, atten.z);
    EXPECT_FLOAT_EQ(16.0f, atten.w);
    EXPECT_EQ(Vector4f(1, 2, -7, 1), device.GetBuiltinVector(kBuiltinVectorLightPositionFirst));
    EXPECT_EQ(Vector4f(0, 0, -1, 0), device.GetBuiltinVector(kBuiltinVectorSpotDirectionFirst));
    EXPECT_EQ(Vector4f(0.5f, 0.5f, 0.5f, 1.0f), device.GetBuiltinVector(kBuiltinVectorLightColorFirst));
    // The directional light shines down +z: its view-space position is the negated axis.
    EXPECT_EQ(Vector4f(0, 0, -1, 0), device.GetBuiltinVector(kBuiltinVectorLightPositionFirst + 1));
    // Directional lights keep their range (10) though nothing attenuates them.
    EXPECT_EQ(Vector4f(-1, 1, 0, 100), device.GetBuiltinVector(kBuiltinVectorLightAttenFirst + 1));
    EXPECT_EQ(Vector4f(0, 0, 1, 0), device.GetBuiltinVector(kBuiltinVectorLightPositionFirst + 2));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), device.GetBuiltinVector(kBuiltinVectorLightColorFirst + 7));
    EXPECT_EQ(Vector4f(2, 0, 1, 0), device.GetBuiltinVector(kBuiltinVectorVertexLightParams));
    EXPECT_TRUE(keywords.IsEnabled(kKeywordSpot));
    EXPECT_FALSE(keywords.IsEnabled(kKeywordPointCookie));

    struct Case
    {
        int32_t types[2];
        int count;
        int keyword;
    };
    const Case cases[] = {{{kLightDirectional, kLightDirectional}, 2, -1},
                          {{kLightDirectional, kLightPoint}, 2, kKeywordPoint},
                          {{kLightPoint, kLightSpot}, 2, kKeywordSpot},
                          {{kLightPoint, kLightPoint}, 0, -1}};
    for (const Case& c : cases)
    {
        GpuLightData data[2] = {spot.lightData->m_GpuLight, sun.lightData->m_GpuLight};
        for (int i = 0; i < 2; ++i)
        {
            data[i].type = c.types[i];
            data[i].spotAngle = c.types[i] == kLightSpot ? 30.0f : -1.0f;
        }
        ShaderKeywordSet set{};
        set.Enable(kKeywordDirectional);
        SetupVertexLitLights(c.count, data, set, device);
        for (int k = kKeywordSpot; k <= kKeywordPointCookie; ++k)
            EXPECT_EQ(k == c.keyword, set.IsEnabled(k)) << c.types[0] << c.types[1] << " keyword " << k;
    }
}
} // namespace

namespace
{
size_t RoundUp(size_t value, size_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

TEST(ForwardLights, ABlockIsItsHeaderAndPointersAndEveryBlockStaysPointerAligned)
{
    // The main light pointer follows the SH at pointer alignment, and the header rounds to 8 bytes:
    // 144 bytes on x86-64.
    EXPECT_EQ(RoundUp(sizeof(SphericalHarmonicsL2), alignof(const ActiveLight*)), offsetof(ForwardLightsBlock, mainLight));
    EXPECT_EQ(RoundUp(offsetof(ForwardLightsBlock, probeOcclusion) + sizeof(float), 8), sizeof(ForwardLightsBlock));
    if (sizeof(void*) == 8)
    {
        EXPECT_EQ(144u, sizeof(ForwardLightsBlock));
    }

    TestLights lights;
    for (int i = 0; i < 3; ++i)
        lights.Add(kLightPoint, kLightRenderModeAuto, Vector3f(static_cast<float>(i), 0, 0));
    std::vector<PerObjectLightEntry> entries = {{0, 3.0f}, {1, 2.0f}, {2, 1.0f}};
    dynamic_array<uint8_t> blocks(kMemTempAlloc);
    const RenderNode node = MakeNode();
    const ForwardLightSettings settings{0, 1, nullptr};
    std::vector<size_t> offsets;
    for (int object = 0; object < 4; ++object)
    {
        offsets.push_back(blocks.size());
        AssignForwardLights(blocks, entries.data(), object, lights.active, node, false, settings);
    }
    for (size_t i = 0; i < offsets.size(); ++i)
    {
        EXPECT_EQ(0u, offsets[i] % 8) << i;
        const ForwardLightsBlock& block = *reinterpret_cast<const ForwardLightsBlock*>(blocks.data() + offsets[i]);
        const size_t end = i + 1 < offsets.size() ? offsets[i + 1] : blocks.size();
        EXPECT_EQ(block.GetByteSize(), end - offsets[i]) << i;
        EXPECT_EQ(static_cast<int32_t>(i), block.additionalLightCount + block.vertexLightCount) << i;
    }
}
} // namespace
