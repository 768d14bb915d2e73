// The SpeedTree wind manager: registration by the asset, the shared wind under directional zones,
// local winds under spherical ones, the trees' clocks, and the wind property sheets.
#include "Runtime/Terrain/Wind/SpeedTreeWindManager.h"

#include "Runtime/Allocator/Pools/MemoryPool.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Terrain/Testing/WindShaderVectors.h"
#include "Runtime/Terrain/Testing/WindTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
const AABB kTreeBox(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 2.0f, 1.0f));

class SpeedTreeWindManagerTest : public testing::Test
{
protected:
    void TearDown() override
    {
        for (SpeedTreeLocalWind* local : m_Slots)
            m_Manager.ReleaseLocalWind(local);
        m_Manager.FreeMemory();
    }
    // A tree's request: its slot and clocks live in the fixture.
    SpeedTreeWind* Request(int tree, SpeedTreeWindAsset& asset, const AABB& box = kTreeBox)
    {
        return m_Manager.GetWindForTree(&m_States[tree], &m_Slots[tree], &box, &asset);
    }
    static Vector4f SheetVector(const ShaderPropertySheet& sheet, int position)
    {
        float value[4];
        sheet.GetVectorAt(sheet.GetKindBegin(kShaderPropertyVector) + position, value);
        return Vector4f(value[0], value[1], value[2], value[3]);
    }

    WindTestScene m_Scene;
    SpeedTreeWindManager m_Manager;
    WindInstanceState m_States[2] = {};
    SpeedTreeLocalWind* m_Slots[2] = {};
};

TEST_F(SpeedTreeWindManagerTest, TheModuleMakesThePoolAndTheHookAndTheAssetRegistersUntilItIsDestroyed)
{
    ASSERT_NE(nullptr, GetSpeedTreeWindManager());
    EXPECT_EQ(&UpdateSpeedTreeWinds, GetPlayerLoopHook(50));
    const MemoryPool* pool = GetSpeedTreeLocalWindPool();
    ASSERT_NE(nullptr, pool);
    EXPECT_EQ(sizeof(SpeedTreeLocalWind), pool->GetElementSize());
    EXPECT_EQ(0u, pool->GetBlockSize() % 4096);
    EXPECT_GE(pool->GetElementsPerBlock(), 20u);

    SpeedTreeWindManager& manager = *GetSpeedTreeWindManager();
    const size_t before = manager.GetRegisteredWindCount();
    SpeedTreeWindAsset* asset = m_Scene.NewAsset();
    EXPECT_EQ(before + 1, manager.GetRegisteredWindCount());
    asset->AfterLoad(0);
    EXPECT_EQ(before + 1, manager.GetRegisteredWindCount()) << "a second load registers nothing";
    asset->PrepareForDestruction();
    EXPECT_EQ(before, manager.GetRegisteredWindCount());
    manager.RemoveWind(&asset->m_Wind);
    EXPECT_EQ(before, manager.GetRegisteredWindCount()) << "removing an absent wind does nothing";
    manager.ReleaseLocalWind(nullptr);
}

TEST_F(SpeedTreeWindManagerTest, WithoutZonesATreeGetsNoWindAndZeroedClocks)
{
    SpeedTreeWindAsset* asset = m_Scene.NewAsset();
    m_Manager.AddWind(&asset->m_Wind);
    m_Manager.AddWind(&asset->m_Wind);
    EXPECT_EQ(1u, m_Manager.GetRegisteredWindCount());
    for (float& value : m_States[0].values)
        value = 3.0f;
    EXPECT_EQ(nullptr, Request(0, *asset));
    for (float value : m_States[0].values)
        EXPECT_EQ(0.0f, value);
    EXPECT_EQ(nullptr, m_Slots[0]);
}

TEST_F(SpeedTreeWindManagerTest, ADirectionalZoneDrivesTheSharedWindToFullStrengthInTheResponseTime)
{
    m_Scene.NewZone(kWindZoneModeDirectional, Vector3f(0, 0, 0), 1.0f);
    SpeedTreeWindAsset* asset = m_Scene.NewAsset();
    m_Manager.AddWind(&asset->m_Wind);
    ShaderPropertySheet sheet(kMemTerrain);
    SetupWindProperties(sheet, false);

    // One request and one update a second; the default strength response is 5 s.
    for (int second = 0; second <= 5; ++second)
    {
        SpeedTreeWind* wind = Request(0, *asset);
        ASSERT_EQ(&asset->m_Wind, wind) << second;
        m_Manager.Update(float(second));
        FillWindProperties(sheet, false, Request(0, *asset), &m_States[0]);
        const Vector4f vector = SheetVector(sheet, SpeedTreeWind::kWindVector);
        if (second < 5)
            EXPECT_LT(vector.w, 1.0f) << second;
        else
        {
            EXPECT_EQ(1.0f, vector.w);
            EXPECT_FLOAT_EQ(1.0f, vector.z) << "along the zone's forward axis";
        }
    }
    float enabled = sheet.GetFloatAt(0);
    EXPECT_EQ(1.0f, enabled);
}

TEST_F(SpeedTreeWindManagerTest, TwoRequestsInOneFrameAddTheClockIncrementsOnce)
{
    m_Scene.NewZone(kWindZoneModeDirectional, Vector3f(0, 0, 0), 1.0f);
    SpeedTreeWindAsset* asset = m_Scene.NewAsset();
    m_Manager.AddWind(&asset->m_Wind);
    Request(0, *asset);
    m_Manager.Update(1.0f);
    Request(0, *asset);
    m_Manager.Update(2.0f);
    SpeedTreeWind* wind = Request(0, *asset);
    ASSERT_NE(nullptr, wind);
    WindInstanceState once = m_States[0];
    Request(0, *asset);
    EXPECT_EQ(0, memcmp(&once, &m_States[0], sizeof(once)));
    EXPECT_EQ(2.0f, m_States[0].values[0]);
    // Clock k runs at 1 + k a second: one second's advance so far was accumulated, then the next.
    for (int clock = 0; clock < kWindClockCount; ++clock)
        EXPECT_FLOAT_EQ(wind->GetClockIncrements()[clock] * 2.0f, m_States[0].values[1 + clock]) << clock;
}

TEST_F(SpeedTreeWindManagerTest, ATreeInASphericalZoneTakesALocalCopyAndGivesItBackOnceItHasSettled)
{
    m_Scene.NewZone(kWindZoneModeDirectional, Vector3f(0, 0, 0), 1.0f);
    m_Scene.NewZone(kWindZoneModeSpherical, Vector3f(100, 0, 0), 2.0f, 20.0f);
    SpeedTreeWindAsset* asset = m_Scene.NewAsset();
    m_Manager.AddWind(&asset->m_Wind);
    Request(0, *asset);
    m_Manager.Update(1.0f);

    const AABB inside(Vector3f(110, 0, 0), Vector3f(1, 1, 1));
    SpeedTreeWind* wind = Request(0, *asset, inside);
    ASSERT_NE(nullptr, m_Slots[0]);
    EXPECT_EQ(&m_Slots[0]->wind, wind);
    EXPECT_EQ(1u, m_Manager.GetLocalWindCount());
    EXPECT_EQ(0, memcmp(asset->m_Wind.GetClocks(), wind->GetClocks(), sizeof(float) * kWindClockCount))
        << "the copy goes on from the shared wind's clocks";
    EXPECT_GT(wind->GetTargetStrength(), 1.0f) << "aimed at the directional and the spherical wind together";
    EXPECT_EQ(&asset->m_Wind, Request(1, *asset)) << "a tree outside keeps the shared wind";

    // Out of the zone: the local wind settles on the global wind, then is released at a request.
    const AABB outside(Vector3f(1000, 0, 0), Vector3f(1, 1, 1));
    int frames = 0;
    for (; frames < 200 && m_Slots[0] != nullptr; ++frames)
    {
        // Aimed at the global wind alone since the first update outside: the first request that
        // finds it settled gives it back.
        const bool settled = !m_Slots[0]->wind.IsInTransition();
        SpeedTreeWind* now = Request(0, *asset, outside);
        EXPECT_EQ(settled, m_Slots[0] == nullptr) << frames;
        if (m_Slots[0] != nullptr)
            EXPECT_EQ(&m_Slots[0]->wind, now);
        else
            EXPECT_EQ(&asset->m_Wind, now);
        m_Manager.Update(2.0f + 0.5f * float(frames));
    }
    EXPECT_EQ(nullptr, m_Slots[0]);
    EXPECT_GT(frames, 2) << "not before its transition ended";
    EXPECT_EQ(0u, m_Manager.GetLocalWindCount());
}

TEST_F(SpeedTreeWindManagerTest, ALocalWindGivenBackTwiceIsNotHandedToTwoTrees)
{
    m_Scene.NewZone(kWindZoneModeSpherical, Vector3f(100, 0, 0), 2.0f, 20.0f);
    SpeedTreeWindAsset* asset = m_Scene.NewAsset();
    m_Manager.AddWind(&asset->m_Wind);
    const AABB inside(Vector3f(110, 0, 0), Vector3f(1, 1, 1));
    Request(0, *asset, inside);
    SpeedTreeLocalWind* released = m_Slots[0];
    ASSERT_NE(nullptr, released);
    m_Slots[0] = nullptr;
    m_Manager.ReleaseLocalWind(released);
    m_Manager.ReleaseLocalWind(released);
    EXPECT_EQ(0u, m_Manager.GetLocalWindCount());

    Request(0, *asset, inside);
    Request(1, *asset, inside);
    ASSERT_NE(nullptr, m_Slots[0]);
    ASSERT_NE(nullptr, m_Slots[1]);
    EXPECT_NE(m_Slots[0], m_Slots[1]);
    EXPECT_EQ(2u, m_Manager.GetLocalWindCount());
}

TEST_F(SpeedTreeWindManagerTest, SheetsTakeTheWindByPositionAndReducedOnesHaveNoGlobalClock)
{
    m_Scene.NewZone(kWindZoneModeDirectional, Vector3f(0, 0, 0), 1.0f);
    SpeedTreeWindAsset* asset = m_Scene.NewAsset();
    m_Manager.AddWind(&asset->m_Wind);
    for (int frame = 1; frame <= 3; ++frame)
    {
        Request(0, *asset);
        m_Manager.Update(float(frame));
    }
    SpeedTreeWind* wind = Request(0, *asset);
    ASSERT_NE(nullptr, wind);

    ShaderPropertySheet full(kMemTerrain);
    ShaderPropertySheet reduced(kMemTerrain);
    SetupWindProperties(full, false);
    SetupWindProperties(reduced, true);
    ASSERT_EQ(16, full.GetPropertyCount());
    ASSERT_EQ(4, reduced.GetPropertyCount());
    FillWindProperties(full, false, wind, &m_States[0]);
    FillWindProperties(reduced, true, wind, &m_States[0]);

    // Names in layout order, values where the layout puts them.
    FastPropertyName name;
    for (int v = 0; v < kWindShaderVectorCount; ++v)
    {
        name.Init(SpeedTreeWind::kShaderVectorNames[v]);
        EXPECT_EQ(name.index, full.GetNameAt(full.GetKindBegin(kShaderPropertyVector) + v)) << v;
    }
    const Vector4f global = SheetVector(full, SpeedTreeWind::kWindGlobal);
    EXPECT_EQ(m_States[0].values[1], global.x) << "clock 0 is the tree's";
    EXPECT_EQ(WindShaderVector(*wind, SpeedTreeWind::kWindGlobal).y, global.y);
    EXPECT_EQ(m_States[0].values[3], SheetVector(full, SpeedTreeWind::kWindBranch).z);
    EXPECT_EQ(m_States[0].values[10], SheetVector(full, SpeedTreeWind::kWindFrondRipple).x);
    EXPECT_NE(0.0f, m_States[0].values[1]);
    EXPECT_EQ(0.0f, SheetVector(reduced, 1).x);
    EXPECT_EQ(global.y, SheetVector(reduced, 1).y);
    EXPECT_EQ(WindShaderVector(*wind, SpeedTreeWind::kWindBranchAdherences).y, SheetVector(reduced, 2).y);

    ShaderPropertySheet copied(kMemTerrain);
    CopyReducedWindProperties(copied, full);
    copied.ComputeHash();
    EXPECT_EQ(reduced.GetHash(), copied.GetHash()) << "the reduced set copied from the full one";

    // Without a wind: a sheet with wind values is zeroed, a neutral one is not written at all.
    FillWindProperties(full, false, nullptr, &m_States[0]);
    EXPECT_EQ(0.0f, full.GetFloatAt(0));
    EXPECT_EQ(0.0f, SheetVector(full, SpeedTreeWind::kWindVector).z);
    EXPECT_EQ(GetNeutralWindHash(false), full.GetHash());
    float marker = 7.0f;
    std::memcpy(full.GetValueAddress(0), &marker, sizeof(marker));
    FillWindProperties(full, false, nullptr, &m_States[0]);
    EXPECT_EQ(7.0f, full.GetFloatAt(0));
}
} // namespace
