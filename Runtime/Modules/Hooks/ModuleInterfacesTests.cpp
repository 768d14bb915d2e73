#include "Runtime/Modules/Hooks/ModuleInterfaces.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
template<class T>
T* FakeModuleAddress(uintptr_t n)
{
    return reinterpret_cast<T*>(n * 16);
}

void SetEveryModuleInterface(uintptr_t base)
{
    SetPhysics2DInterface(FakeModuleAddress<Physics2DInterface>(base + 1));
    SetClothInterface(FakeModuleAddress<ClothInterface>(base + 2));
    SetPhysicsInterface(FakeModuleAddress<PhysicsInterface>(base + 3));
    SetTextRenderingInterface(FakeModuleAddress<TextRenderingInterface>(base + 4));
    SetReservedInterface(FakeModuleAddress<ReservedInterface>(base + 5));
    SetGUIInterface(FakeModuleAddress<GUIInterface>(base + 6));
    SetZNetTransportInterface(FakeModuleAddress<ZNetTransportInterface>(base + 7));
    SetOcclusionInterface(FakeModuleAddress<OcclusionInterface>(base + 8));
    SetRealtimeGIInterface(FakeModuleAddress<GIInterface>(base + 9));
    SetParticleRenderInterface(FakeModuleAddress<ParticleRenderInterface>(base + 10));
    SetAudioInterface(FakeModuleAddress<AudioInterface>(base + 11));
    SetAnimationBindingInterface(FakeModuleAddress<AnimationBindingInterface>(base + 12));
    SetPhysicsRuntimeInterface(FakeModuleAddress<PhysicsRuntimeInterface>(base + 13));
    SetVRInterface(FakeModuleAddress<VRDeviceInterface>(base + 14));
    SetPhysicsQueryInterface(FakeModuleAddress<PhysicsQueryInterface>(base + 15));
    SetClusterInterface(FakeModuleAddress<ClusterInterface>(base + 16));
    SetTerrainInterface(FakeModuleAddress<TerrainInterface>(base + 17));
    SetAnimationInterface(FakeModuleAddress<AnimationInterface>(base + 18));
    SetTerrainPhysicsInterface(FakeModuleAddress<TerrainPhysicsInterface>(base + 19));
}

void ClearEveryModuleInterface()
{
    SetPhysics2DInterface(nullptr);
    SetClothInterface(nullptr);
    SetPhysicsInterface(nullptr);
    SetTextRenderingInterface(nullptr);
    SetReservedInterface(nullptr);
    SetGUIInterface(nullptr);
    SetZNetTransportInterface(nullptr);
    SetOcclusionInterface(nullptr);
    SetRealtimeGIInterface(nullptr);
    SetParticleRenderInterface(nullptr);
    SetAudioInterface(nullptr);
    SetAnimationBindingInterface(nullptr);
    SetPhysicsRuntimeInterface(nullptr);
    SetVRInterface(nullptr);
    SetPhysicsQueryInterface(nullptr);
    SetClusterInterface(nullptr);
    SetTerrainInterface(nullptr);
    SetAnimationInterface(nullptr);
    SetTerrainPhysicsInterface(nullptr);
}

uintptr_t Raw(const void* p)
{
    return reinterpret_cast<uintptr_t>(p) / 16;
}
}

TEST(ModuleInterfaceRegistry, EachGetterAnswersItsOwnPointerAndNullClearsIt)
{
    EXPECT_EQ(nullptr, GetAudioInterface());
    EXPECT_EQ(nullptr, GetVRInterface());

    SetEveryModuleInterface(100);
    const uintptr_t got[] = {
        Raw(GetPhysics2DInterface()),   Raw(GetClothInterface()),          Raw(GetPhysicsInterface()),
        Raw(GetTextRenderingInterface()), Raw(GetReservedInterface()),     Raw(GetGUIInterface()),
        Raw(GetZNetTransportInterface()), Raw(GetOcclusionInterface()),    Raw(GetRealtimeGIInterface()),
        Raw(GetParticleRenderInterface()), Raw(GetAudioInterface()),       Raw(GetAnimationBindingInterface()),
        Raw(GetPhysicsRuntimeInterface()), Raw(GetVRInterface()),          Raw(GetPhysicsQueryInterface()),
        Raw(GetClusterInterface()),     Raw(GetTerrainInterface()),        Raw(GetAnimationInterface()),
        Raw(GetTerrainPhysicsInterface()),
    };
    for (uintptr_t i = 0; i < sizeof(got) / sizeof(got[0]); ++i)
        EXPECT_EQ(101 + i, got[i]) << "interface " << i;

    ClearEveryModuleInterface();
    EXPECT_EQ(nullptr, GetPhysics2DInterface());
    EXPECT_EQ(nullptr, GetTerrainPhysicsInterface());
    EXPECT_EQ(nullptr, GetClusterInterface());
}

namespace
{
BoxLanes4 UnitLanes()
{
    // Lane i: centre (10 i, 0, 0), extent (1, 1, 1).
    BoxLanes4 lanes = {};
    for (int i = 0; i < 4; ++i)
    {
        lanes.centerX[i] = 10.0f * i;
        lanes.extentX[i] = 1.0f;
        lanes.extentY[i] = 1.0f;
        lanes.extentZ[i] = 1.0f;
    }
    return lanes;
}

struct BoxCase
{
    const char* what;
    float box[6];
    bool overlaps;
};
}

TEST(BoxesOverlapAny, AnswersByEveryAxisOfSomeLane)
{
    const BoxCase cases[] = {
        {"inside lane 0", {0.5f, 0.5f, 0.5f, 0.1f, 0.1f, 0.1f}, true},
        {"touching lane 0 on x", {2.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f}, true},
        {"touching lane 3 from beyond", {32.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f}, true},
        {"touching from the negative side", {-2.0f, -2.0f, -2.0f, 1.0f, 1.0f, 1.0f}, true},
        {"just past lane 0 on x", {2.001f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f}, false},
        {"between lanes 1 and 2", {15.0f, 0.0f, 0.0f, 2.0f, 1.0f, 1.0f}, false},
        {"x and y overlap, z apart", {0.0f, 0.0f, -3.5f, 1.0f, 1.0f, 1.0f}, false},
        {"x overlaps lane 2, y apart", {20.0f, 5.0f, 0.0f, 1.0f, 1.0f, 1.0f}, false},
        {"large box spans lane 1", {10.0f, 0.0f, 0.0f, 0.0f, 50.0f, 50.0f}, true},
    };
    const BoxLanes4 lanes = UnitLanes();
    for (const BoxCase& c : cases)
        EXPECT_EQ(c.overlaps, BoxesOverlapAny(lanes, c.box, 1)) << c.what;
}

TEST(BoxesOverlapAny, ListAnswersTrueWhenAnyBoxOverlapsAndFalseWhenEmpty)
{
    const BoxLanes4 lanes = UnitLanes();
    const float boxes[] = {
        5.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f,   // between lanes 0 and 1
        0.0f, 9.0f, 0.0f, 1.0f, 1.0f, 1.0f,   // above lane 0
        30.0f, 0.0f, 1.5f, 0.5f, 0.5f, 0.5f,  // lane 3
    };
    EXPECT_TRUE(BoxesOverlapAny(lanes, boxes, 3));
    EXPECT_FALSE(BoxesOverlapAny(lanes, boxes, 2));
    EXPECT_FALSE(BoxesOverlapAny(lanes, boxes, 0));
    EXPECT_FALSE(BoxesOverlapAny(lanes, nullptr, 0));
}

// Each box is read at its own place in the list: the boxes stored before the list's start, far from
// every lane, are never looked at, and the one that overlaps is found last.
TEST(BoxesOverlapAny, EachBoxIsReadFromItsOwnPlaceInTheList)
{
    const BoxLanes4 lanes = UnitLanes();
    const float stored[] = {
        1000.0f, 1000.0f, 1000.0f, 0.0f, 0.0f, 0.0f,  // before the list
        1000.0f, 1000.0f, 1000.0f, 0.0f, 0.0f, 0.0f,  // before the list
        5.0f,    0.0f,    0.0f,    1.0f, 1.0f, 1.0f,  // between lanes 0 and 1
        0.0f,    9.0f,    0.0f,    1.0f, 1.0f, 1.0f,  // above lane 0
        30.0f,   0.0f,    1.5f,    0.5f, 0.5f, 0.5f,  // lane 3
    };
    const float* list = stored + 12;
    EXPECT_TRUE(BoxesOverlapAny(lanes, list, 3));
    EXPECT_FALSE(BoxesOverlapAny(lanes, list, 2));
}
