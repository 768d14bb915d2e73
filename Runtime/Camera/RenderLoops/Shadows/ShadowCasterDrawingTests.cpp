#include "Runtime/Camera/RenderLoops/Shadows/ShadowCasterDrawing.h"

#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/SceneCulling/RendererBase.h"
#include "Runtime/Camera/Culling/ShadowCasterCulling.h"
#include "Runtime/Camera/Culling/ShadowMapJobData.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Camera/RenderLoops/Testing/RenderLoopsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
struct CasterScene
{
    RenderNodeQueue queue{kMemTempAlloc};
    dynamic_array<AABB> bounds{kMemTempAlloc};
    dynamic_array<ShadowCasterEntry> casters{kMemTempAlloc};
    dynamic_array<ShadowCasterSubEntry> subEntries{kMemTempAlloc};
    Matrix4x4f worldToClip;

    CasterScene()
    {
        // Looking down -z from the origin, planes 1 and 101.
        worldToClip.MakePerspective(60.0f, 1.0f, 1.0f, 101.0f);
        bounds.reserve(16);
    }
    // A caster with `subMeshes` sub-entries at depth z.
    int Add(float z, uint32_t meshKey, int castShadows, uint32_t mask, int subMeshes, uint16_t staticFirst = 0,
            uint16_t staticCount = 0)
    {
        const int index = queue.AddNode();
        RenderNode& node = queue.GetNode(index);
        node.kindData = meshKey;
        node.block.castShadows = static_cast<uint8_t>(castShadows);
        node.block.staticBatchFirstSubMesh = staticFirst;
        node.block.staticBatchSubMeshCount = staticCount;
        bounds.push_back(AABB(Vector3f(0, 0, z), Vector3f(1, 1, 1)));
        ShadowCasterEntry caster = {};
        caster.nodeIndex = static_cast<uint32_t>(index);
        caster.splitMask = mask;
        caster.firstSubEntry = static_cast<uint32_t>(subEntries.size());
        for (int s = 0; s < subMeshes; ++s)
            subEntries.push_back(ShadowCasterSubEntry{s + 3, 0, nullptr, nullptr});
        caster.endSubEntry = static_cast<uint32_t>(subEntries.size());
        casters.push_back(caster);
        return index;
    }
    void Finish()
    {
        for (size_t i = 0; i < casters.size(); ++i)
            casters[i].bounds = &bounds[i];
    }
    dynamic_array<ShadowCasterDrawKey> SortedKeys(int split)
    {
        Finish();
        dynamic_array<ShadowCasterDrawKey> keys(kMemTempAlloc);
        BuildShadowCasterDrawKeys(split, worldToClip, casters.data(), casters.size(), subEntries.data(), queue, keys);
        SortShadowCasterDrawKeys(keys.data(), keys.size());
        return keys;
    }
};

TEST(ShadowCasterDrawing, SameMaterialAndMeshDrawNearestFirstAndTwoSidedCastersLast)
{
    CasterScene scene;
    scene.Add(-60.0f, 0x0201, 2, 1, 1); // 0: two-sided, far
    scene.Add(-50.0f, 0x0201, 1, 1, 1); // 1: far
    scene.Add(-5.0f, 0x0201, 1, 1, 1);  // 2: near
    scene.Add(-2.0f, 0x0201, 2, 1, 1);  // 3: two-sided, near
    scene.Add(-20.0f, 0x0201, 1, 2, 1); // 4: not in split 0
    const dynamic_array<ShadowCasterDrawKey> keys = scene.SortedKeys(0);
    ASSERT_EQ(4u, keys.size());
    const uint32_t order[] = {2, 1, 3, 0};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(order[i], keys[i].casterIndex) << i;
    EXPECT_NE(0u, keys[1].low & 0x3FFFu);
    EXPECT_EQ(0x01000000u | (3u << 16), keys[0].low & 0xFFFFC000u);
    EXPECT_EQ(0x02u, keys[0].high);
    EXPECT_EQ((1u << 31) | 0x02u, keys[3].high);

    const dynamic_array<ShadowCasterDrawKey> second = scene.SortedKeys(1);
    ASSERT_EQ(1u, second.size());
    EXPECT_EQ(4u, second[0].casterIndex);
}

TEST(ShadowCasterDrawing, EverySubEntryGetsAKeyAndStaticBatchesSortByTheirFirstSubMesh)
{
    CasterScene scene;
    scene.Add(-10.0f, 7, 1, 1, 3, 40, 2);
    scene.Add(-90.0f, 7, 1, 1, 1, 12, 1);
    const dynamic_array<ShadowCasterDrawKey> keys = scene.SortedKeys(0);
    ASSERT_EQ(4u, keys.size());
    EXPECT_EQ(1u, keys[0].casterIndex);
    EXPECT_EQ(0x07000000u | 12u, keys[0].low);
    for (size_t i = 1; i < 4; ++i)
    {
        EXPECT_EQ(0u, keys[i].casterIndex);
        EXPECT_EQ(0x07000000u | 40u, keys[i].low);
    }
}

TEST(ShadowCasterDrawing, DepthIsClampedIn14BitsAndACentreWithoutWIsAtZero)
{
    Matrix4x4f perspective;
    perspective.MakePerspective(60.0f, 1.0f, 1.0f, 101.0f);
    EXPECT_EQ(16383u, ComputeShadowCasterDepth(perspective, Vector3f(0, 0, -101.0f)));
    EXPECT_EQ(16383u, ComputeShadowCasterDepth(perspective, Vector3f(0, 0, -500.0f)));
    EXPECT_EQ(0u, ComputeShadowCasterDepth(perspective, Vector3f(0, 0, -1.5f)));
    EXPECT_EQ(0u, ComputeShadowCasterDepth(perspective, Vector3f(0, 0, 0.0f)));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(0u, ComputeShadowCasterDepth(perspective, Vector3f(nan, 0, -10.0f)));
    const uint32_t middle = ComputeShadowCasterDepth(perspective, Vector3f(0, 0, -10.0f));
    EXPECT_GT(middle, 0u);
    EXPECT_LT(middle, ComputeShadowCasterDepth(perspective, Vector3f(0, 0, -20.0f)));
}

TEST(ShadowCasterDrawing, ASplitWithoutCastersDrawsNothingAndLeavesTheDepthBias)
{
    CasterScene scene;
    scene.Add(-10.0f, 1, 1, 2, 1);
    scene.Finish();
    NullGfxDevice device;
    device.SetGlobalDepthBias(0.25f, 0.5f);
    ShaderPassContext state(false);
    CameraCullingParameters camera;
    memset(&camera, 0, sizeof(camera));
    camera.cullingWorldToClip = scene.worldToClip;
    DrawShadowCasters(device, 0, camera, state, scene.casters.data(), scene.casters.size(), scene.subEntries.data(),
                      scene.queue, false);
    EXPECT_EQ(0.25f, device.GetGlobalDepthBias());
    EXPECT_EQ(0.5f, device.GetGlobalSlopeDepthBias());
}
} // namespace
