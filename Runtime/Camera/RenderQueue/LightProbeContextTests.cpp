// The light probe sampling context over hand-made probe data, the render-node lighting queries, the
// probe-volume bindings and the lightmap bindings.
#include "Runtime/Camera/Lighting/LightProbeContext.h"

#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/RenderQueue/LightmapBindings.h"
#include "Runtime/Camera/Lighting/ProbeSetTetrahedralization.h"
#include "Runtime/Camera/Lighting/ProbeVolumeBinding.h"
#include "Runtime/Camera/Lighting/RenderNodeLighting.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderQueue/BatchRenderer.h"
#include "Runtime/Camera/RenderQueue/PerObjectShaderState.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
SphericalHarmonicsL2 Constant(float value)
{
    SphericalHarmonicsL2 sh;
    for (float& v : sh.sh)
        v = value;
    return sh;
}

// Probes 0-3 with coefficients 1, 2, 3, 4 (probe 3 only real-time), one inner and one outer cell.
struct ProbeFixture
{
    Tetrahedron cells[2];
    SphericalHarmonicsL2 baked[3] = {Constant(1), Constant(2), Constant(3)};
    SphericalHarmonicsL2 realtime[4] = {Constant(0), Constant(0), Constant(0), Constant(4)};
    LightProbeOcclusion occlusion[4] = {{5, 0.25f}, {5, 0.5f}, {6, 0.0f}, {5, 1.0f}};
    LightProbeData data;
    LightProbeContext context;

    ProbeFixture()
    {
        std::memset(cells, 0, sizeof(cells));
        const int32_t inner[4] = {0, 1, 2, 3};
        const int32_t outer[4] = {0, 1, 2, -1};
        std::memcpy(cells[0].indices, inner, sizeof(inner));
        std::memcpy(cells[1].indices, outer, sizeof(outer));
        data.m_Tetrahedralization.m_Tetrahedra.assign(cells, cells + 2);
        data.m_Positions.resize(4);
        FillRenderNodeLighting(context);
        context.ambient = Constant(9);
        context.indirectScale = 0.5f;
        context.probeData = &data;
        context.baked = baked;
        context.bakedCount = 3;
        context.realtime = realtime;
        context.realtimeCount = 4;
        context.occlusion = occlusion;
        context.occlusionCount = 4;
        context.flags = 3;
    }
};

LightProbeSamplingCoordinates Coordinates(int32_t cell, float a, float b, float c, float d)
{
    return LightProbeSamplingCoordinates{{a, b, c, d}, 0.0f, cell};
}

TEST(LightProbeContext, CellsBlendTheirProbesAndMissingDataGivesZeroOrAmbient)
{
    ProbeFixture f;
    SphericalHarmonicsL2 out;
    f.context.InterpolateSH(Coordinates(0, 0.1f, 0.2f, 0.3f, 0.4f), out);
    // Probe 3 lies past the baked array: only half its real-time coefficients.
    EXPECT_FLOAT_EQ(0.1f * 1 + 0.2f * 2 + 0.3f * 3 + 0.4f * 2, out.sh[0]);
    // The outer cell ignores its fourth weight.
    f.context.InterpolateSH(Coordinates(1, 0.5f, 0.25f, 0.25f, 100.0f), out);
    EXPECT_FLOAT_EQ(0.5f + 0.5f + 0.75f, out.sh[26]);
    for (int32_t cell : {-1, 2, 1000})
    {
        f.context.InterpolateSH(Coordinates(cell, 1, 1, 1, 1), out);
        EXPECT_EQ(0.0f, out.sh[0]) << cell;
    }
    f.context.GetProbeSH(3, out);
    EXPECT_EQ(2.0f, out.sh[5]);
    f.context.GetProbeSH(-1, out);
    EXPECT_EQ(0.0f, out.sh[5]);

    LightProbeContext empty;
    FillRenderNodeLighting(empty);
    empty.ambient = Constant(9);
    EXPECT_EQ(0, empty.flags);
    empty.GetSH(Coordinates(0, 1, 0, 0, 0), out);
    EXPECT_EQ(9.0f, out.sh[0]);
    empty.InterpolateSH(Coordinates(0, 1, 0, 0, 0), out);
    EXPECT_EQ(0.0f, out.sh[0]);
    EXPECT_EQ(1.0f, empty.InterpolateOcclusion(Coordinates(0, 1, 0, 0, 0), nullptr));
    EXPECT_EQ(1.0f, empty.GetProbeOcclusion(0, nullptr));
    LightProbeSamplingCoordinates found;
    EXPECT_FALSE(FindLightProbeSamplingCoordinates(empty, Vector3f(0, 0, 0), 7, found));
    EXPECT_EQ(-1, found.cellIndex);
    ResetLightProbeSamplingCoordinates(4, found);
    EXPECT_EQ(4, found.cellIndex);
    EXPECT_EQ(0.0f, found.t);
}

TEST(LightProbeContext, OcclusionMatchesTheBakedLightAndOutOfRangeProbesGiveOne)
{
    ProbeFixture f;
    SharedLightData* light = SharedLightData::Create(kMemRenderer);
    light->m_BakedIndex = 5;
    const LightProbeSamplingCoordinates inner = Coordinates(0, 0.1f, 0.2f, 0.3f, 0.4f);
    // Probe 2 is another light's: it counts 1.
    EXPECT_FLOAT_EQ(0.1f * 0.25f + 0.2f * 0.5f + 0.3f * 1.0f + 0.4f * 1.0f, f.context.InterpolateOcclusion(inner, light));
    EXPECT_FLOAT_EQ(1.0f, f.context.InterpolateOcclusion(inner, nullptr));
    EXPECT_FLOAT_EQ(0.75f, f.context.InterpolateOcclusion(Coordinates(1, 0.25f, 0.25f, 0.25f, 0.25f), nullptr));
    EXPECT_EQ(0.5f, f.context.GetProbeOcclusion(1, light));
    EXPECT_EQ(1.0f, f.context.GetProbeOcclusion(2, light));
    // A preset index a swapped probe set no longer has, and a negative one.
    EXPECT_EQ(1.0f, f.context.GetProbeOcclusion(4, light));
    EXPECT_EQ(1.0f, f.context.GetProbeOcclusion(-3, light));
    light->Release();
}

RenderNode MakeNode(uint16_t staticIndex, uint16_t dynamicIndex, uint8_t usage, bool fixedProbe)
{
    RenderNode node;
    std::memset(static_cast<void*>(&node), 0, sizeof(node));
    node.block.lightmapIndex = staticIndex;
    node.block.realtimeLightmapIndex = dynamicIndex;
    node.block.lightProbeUsage = usage;
    node.block.presetLightProbe = fixedProbe ? 1 : 0;
    return node;
}

TEST(RenderNodeLighting, ProbesLightOnlyUnlightmappedNodesThatAskForThem)
{
    struct Case
    {
        uint16_t staticIndex, dynamicIndex;
        uint8_t usage;
        bool fixed, probesAllowed, fixedAllowed, expected;
    };
    const Case cases[] = {
        {0xFFFF, 0xFFFF, 1, false, true, false, true},  {0xFFFE, 0xFFFF, 1, false, true, false, true},
        {0xFFFF, 0xFFFE, 1, false, true, false, true},  {3, 0xFFFF, 1, false, true, false, false},
        {0xFFFF, 0, 1, false, true, false, false},      {0xFFFF, 0xFFFF, 0, false, true, true, false},
        {0xFFFF, 0xFFFF, 1, false, false, true, false}, {0xFFFF, 0xFFFF, 0, true, false, true, true},
        {0xFFFF, 0xFFFF, 0, true, true, false, false},
    };
    for (const Case& c : cases)
    {
        const RenderNode node = MakeNode(c.staticIndex, c.dynamicIndex, c.usage, c.fixed);
        EXPECT_EQ(c.expected, RenderNodeUsesLightProbes(node, c.probesAllowed, c.fixedAllowed))
            << std::hex << c.staticIndex << " " << c.dynamicIndex << " usage " << int(c.usage);
    }
    ReflectionProbeBinding defaults{};
    defaults.probe0Weight = 1.0f;
    ReflectionProbeBinding out{};
    RenderNodeReflectionBinding(nullptr, MakeNode(0xFFFF, 0xFFFF, 0, false), defaults, out);
    EXPECT_EQ(0, std::memcmp(&defaults, &out, sizeof(out)));
}

TEST(ProbeVolumeBinding, TheDefaultIsAnInfiniteBoxAndStaleIndicesCopyNothing)
{
    ProbeVolumeBinding binding;
    binding.InitDefault();
    EXPECT_EQ(1.0f, binding.paramsZ);
    EXPECT_TRUE(std::isinf(binding.boundsExtent.x) && std::isinf(binding.boundsExtent.z));
    EXPECT_TRUE(binding.worldToObject.IsIdentity(0.0f));
    EXPECT_EQ(1, binding.localSpace);

    ProbeVolumeBindingArray bindings;
    bindings.Init(kMemTempAlloc);
    ProbeVolumeBinding entry = binding;
    entry.paramsZ = 0.125f;
    bindings.bindings.push_back(entry);
    ProbeVolumeBinding out = binding;
    CopyProbeVolumeBinding(bindings, 0, out);
    EXPECT_EQ(0.125f, out.paramsZ);
    for (int32_t index : {-1, 1, 40000})
    {
        out = binding;
        CopyProbeVolumeBinding(bindings, index, out);
        EXPECT_EQ(1.0f, out.paramsZ) << index;
    }
    ProbeVolumeBindingArray copy;
    copy.Assign(bindings);
    EXPECT_EQ(1u, copy.bindings.size());
}

TEST(LightmapBindings, KeywordsAndTexturesFollowTheIndicesAndModes)
{
    const LightmapRenderData::StaticEntry statics[2] = {{11, 12}, {13, 14}};
    const LightmapRenderData::DynamicEntry dynamics[4] = {{21, 22, 23}, {24, 25, 26}, {27, 28, 29}, {31, 32, 33}};
    LightmapRenderData data;
    data.staticEntries = statics;
    data.staticCount = 2;
    data.dynamicEntries = dynamics;
    data.dynamicCount = 4;
    NullGfxDevice device;
    ShaderPassContext context(false);
    auto texture = [&](int slot) { return device.GetBuiltinTexture(slot).textureID; };
    auto on = [&](int keyword) { return context.globalKeywords.IsEnabled(keyword); };

    // No static lightmap, dynamic 3, mode 0: only the dynamic lightmap.
    device.GetBuiltinTexture(kBuiltinTextureLightmap).textureID = 99;
    device.GetBuiltinTexture(kBuiltinTextureDynamicDirectionality).textureID = 98;
    BindLightmaps(data, 0xFFFE, 3, context, device);
    EXPECT_FALSE(on(kKeywordLightmapOn));
    EXPECT_TRUE(on(kKeywordDynamicLightmapOn));
    EXPECT_FALSE(on(kKeywordDirLightmapCombined) || on(kKeywordDirLightmapSeparate));
    EXPECT_EQ(31u, texture(kBuiltinTextureDynamicLightmap));
    EXPECT_EQ(99u, texture(kBuiltinTextureLightmap));
    EXPECT_EQ(98u, texture(kBuiltinTextureDynamicDirectionality));

    // Static 5 past the two entries: on, both textures 0.
    BindLightmaps(data, 5, 0xFFFF, context, device);
    EXPECT_TRUE(on(kKeywordLightmapOn));
    EXPECT_FALSE(on(kKeywordDynamicLightmapOn));
    EXPECT_EQ(0u, texture(kBuiltinTextureLightmap));
    EXPECT_EQ(0u, texture(kBuiltinTextureLightmapInd));

    // Mode 2 with a dynamic index: separate, all three dynamic textures.
    data.lightmapsMode = 2;
    BindLightmaps(data, 1, 0, context, device);
    EXPECT_TRUE(on(kKeywordDirLightmapSeparate));
    EXPECT_FALSE(on(kKeywordDirLightmapCombined));
    EXPECT_EQ(13u, texture(kBuiltinTextureLightmap));
    EXPECT_EQ(14u, texture(kBuiltinTextureLightmapInd));
    EXPECT_EQ(22u, texture(kBuiltinTextureDynamicDirectionality));
    EXPECT_EQ(23u, texture(kBuiltinTextureDynamicNormal));

    // The legacy mode 2 clears both directional keywords.
    data.lightmapsMode = 1;
    data.legacyMode = 2;
    BindLightmaps(data, 0, 0xFFFF, context, device);
    EXPECT_FALSE(on(kKeywordDirLightmapCombined) || on(kKeywordDirLightmapSeparate));
    data.legacyMode = 1;
    BindLightmaps(data, 0, 0xFFFF, context, device);
    EXPECT_TRUE(on(kKeywordDirLightmapCombined));

    // Neither: every lightmap keyword off.
    BindLightmaps(data, 0xFFFF, 0xFFFF, context, device);
    EXPECT_FALSE(on(kKeywordLightmapOn) || on(kKeywordDynamicLightmapOn) || on(kKeywordDirLightmapCombined));
}

TEST(LightmapBindings, TheLightmapMatrixAndReflectionBuiltins)
{
    NullGfxDevice device;
    RenderNode node = MakeNode(0xFFFF, 2, 0, false);
    node.block.lightmapST = Vector4f(0.5f, 0.25f, 0.1f, 0.2f);
    node.block.realtimeLightmapST = Vector4f(9, 9, 9, 9);
    SetLightmapMatrix(node, device);
    const Matrix4x4f& m = device.GetBuiltinMatrix(kBuiltinMatrixLightmapMatrix);
    EXPECT_EQ(0.5f, m.Get(0, 0));
    EXPECT_EQ(0.25f, m.Get(1, 1));
    EXPECT_EQ(0.1f, m.Get(0, 3));
    EXPECT_EQ(0.2f, m.Get(1, 3));
    node.block.staticBatchSubMeshCount = 2;
    SetLightmapMatrix(node, device);
    EXPECT_TRUE(device.GetBuiltinMatrix(kBuiltinMatrixLightmapMatrix).IsIdentity(0.0f));

    ReflectionProbeBinding zero{};
    WriteReflectionProbeBuiltins(device, zero);
    EXPECT_EQ(Vector4f(0, 0, 0, 1), device.GetBuiltinVector(kBuiltinVectorSpecCube0HDR + 1));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), device.GetBuiltinVector(kBuiltinVectorSpecCube0HDR + 2));
    EXPECT_EQ(Vector4f(0, 0, 0, 1), device.GetBuiltinVector(kBuiltinVectorSpecCube1HDR + 1));
    EXPECT_EQ(Vector4f(0, 0, 0, 1), device.GetBuiltinVector(kBuiltinVectorSpecCube1HDR + 2));
}
} // namespace

namespace
{
size_t PendingCount(BatchRenderer& batch)
{
    return batch.GetOverrides().GetPendingProperties().size();
}

TEST(LightmapBindings, ScaleOffsetsAreWrittenOnceWhileObjectsHaveNoLightmap)
{
    NullGfxDevice device;
    RenderNodeQueue queue(kMemTempJobAlloc);
    BatchRenderer batch;
    batch.Init(queue, false, false);
    batch.BindDevice(&device);
    LightmapSTState state;
    state.Init(batch, nullptr);
    EXPECT_EQ(Vector4f(1, 1, 0, 0), device.GetBuiltinVector(kBuiltinVectorLightmapST));
    RenderNode plain = MakeNode(0xFFFF, 0xFFFF, 0, false);
    RenderNode lightmapped = MakeNode(2, 0xFFFF, 0, false);
    lightmapped.block.lightmapST = Vector4f(0.5f, 0.5f, 0.25f, 0.0f);
    lightmapped.block.realtimeLightmapST = Vector4f(2, 2, 0, 0);
    state.Apply(plain);
    EXPECT_EQ(0u, PendingCount(batch));
    state.Apply(lightmapped);
    EXPECT_EQ(2u, PendingCount(batch));
    EXPECT_EQ(Vector4f(0.5f, 0.5f, 0.25f, 0.0f), device.GetBuiltinVector(kBuiltinVectorLightmapST));
    EXPECT_EQ(Vector4f(2, 2, 0, 0), device.GetBuiltinVector(kBuiltinVectorDynamicLightmapST));
    state.Apply(plain);
    EXPECT_EQ(4u, PendingCount(batch));
    EXPECT_EQ(Vector4f(1, 1, 0, 0), device.GetBuiltinVector(kBuiltinVectorLightmapST));
    state.Apply(plain);
    EXPECT_EQ(4u, PendingCount(batch));
    // A statically batched lightmapped object takes the identity.
    lightmapped.block.staticBatchSubMeshCount = 3;
    state.Apply(lightmapped);
    EXPECT_EQ(4u, PendingCount(batch));
    batch.GetOverrides().Clear(true);
    queue.Cleanup();
}

TEST(LightmapBindings, ProbeVolumeAndReflectionStatesStartFromTheirDefaults)
{
    NullGfxDevice device;
    RenderNodeQueue queue(kMemTempJobAlloc);
    BatchRenderer batch;
    batch.Init(queue, false, false);
    batch.BindDevice(&device);
    ProbeVolumeBindingState volumes;
    volumes.Init(batch, nullptr);
    EXPECT_EQ(-1, volumes.lastIndex);
    const Vector4f min = device.GetBuiltinVector(kBuiltinVectorProbeVolumeMin);
    EXPECT_TRUE(std::isinf(min.x) && min.x < 0.0f && min.w == 0.0f);
    EXPECT_EQ(Vector4f(1, 1, 1, 0), device.GetBuiltinVector(kBuiltinVectorProbeVolumeSizeInv));
    EXPECT_EQ(Vector4f(0, 1, 1, 0), device.GetBuiltinVector(kBuiltinVectorProbeVolumeParams));
    EXPECT_EQ(0u, PendingCount(batch));

    ProbeVolumeBinding volume;
    volume.InitDefault();
    volume.boundsCenter = Vector3f(1, 1, 1);
    volume.boundsExtent = Vector3f(2, 4, 0.5f);
    volume.paramsZ = 0.125f;
    batch.SetProbeVolume(volume, false);
    EXPECT_EQ(Vector4f(1, 1, 1, 0), device.GetBuiltinVector(kBuiltinVectorProbeVolumeSizeInv));
    EXPECT_EQ(Vector4f(0, 1, 0.125f, 0), device.GetBuiltinVector(kBuiltinVectorProbeVolumeParams));
    EXPECT_EQ(Vector4f(-1, -3, 0.5f, 0), device.GetBuiltinVector(kBuiltinVectorProbeVolumeMin));
    batch.SetProbeVolume(volume, true);
    EXPECT_EQ(Vector4f(0.25f, 0.125f, 1.0f, 0), device.GetBuiltinVector(kBuiltinVectorProbeVolumeSizeInv));
    volume.boundsExtent = Vector3f(0, 0, 0);
    batch.SetProbeVolume(volume, true);
    EXPECT_EQ(Vector4f(1, 1, 1, 0), device.GetBuiltinVector(kBuiltinVectorProbeVolumeSizeInv));
    // Three vectors and the matrix each time.
    EXPECT_EQ(12u, PendingCount(batch));
    batch.GetOverrides().Clear(true);

    ReflectionProbeBinding last;
    std::memset(&last, 0xAB, sizeof(last));
    ReflectionBindingState reflections;
    reflections.Init(last, batch, nullptr);
    EXPECT_EQ(0.0f, last.probe0Weight);
    EXPECT_EQ(Vector4f(0, 0, 0, 1), device.GetBuiltinVector(kBuiltinVectorSpecCube0HDR + 1));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), device.GetBuiltinVector(kBuiltinVectorSpecCube0HDR + 2));
    EXPECT_EQ(Vector4f(0, 0, 0, 1), device.GetBuiltinVector(kBuiltinVectorSpecCube1HDR + 2));
    EXPECT_EQ(0u, device.GetBuiltinTexture(kBuiltinTextureSpecCube0).textureID);
    EXPECT_EQ(4, device.GetBuiltinTexture(kBuiltinTextureSpecCube1).dimension);
    ReflectionProbeBinding probes{};
    probes.probe0Cubemap = 7;
    probes.probe0Weight = 0.75f;
    const size_t before = PendingCount(batch);
    batch.SetReflectionProbes(probes);
    EXPECT_EQ(7u, device.GetBuiltinTexture(kBuiltinTextureSpecCube0).textureID);
    EXPECT_EQ(0.75f, device.GetBuiltinVector(kBuiltinVectorSpecCube0HDR + 2).w);
    // Eight vectors.
    EXPECT_EQ(before + 8u, PendingCount(batch));
    batch.GetOverrides().Clear(true);
    queue.Cleanup();
}

TEST(LightmapBindings, IdenticalProbeLightingSendsTheSHOnce)
{
    NullGfxDevice device;
    RenderNodeQueue queue(kMemTempJobAlloc);
    BatchRenderer batch;
    batch.Init(queue, false, false);
    batch.BindDevice(&device);
    ObjectSHState state;
    state.Init(batch, nullptr);
    ProbeFixture f;
    RenderNode node = MakeNode(0xFFFF, 0xFFFF, 1, false);
    node.lightProbeSample = Coordinates(0, 0.25f, 0.25f, 0.25f, 0.25f);
    ApplyObjectSH(state, f.context, node, true);
    const size_t once = PendingCount(batch);
    EXPECT_EQ(7u, once);
    ApplyObjectSH(state, f.context, node, true);
    EXPECT_EQ(once, PendingCount(batch));
    // Without probes the ambient probe; a fixed probe takes the probe of the cell index.
    ApplyObjectSH(state, f.context, node, false);
    EXPECT_EQ(9.0f, state.lastApplied.sh[0]);
    node.block.presetLightProbe = 1;
    node.lightProbeSample = Coordinates(1, 0, 0, 0, 0);
    ApplyObjectSH(state, f.context, node, true);
    EXPECT_EQ(2.0f, state.lastApplied.sh[0]);
    batch.GetOverrides().Clear(true);
    queue.Cleanup();
}
} // namespace
