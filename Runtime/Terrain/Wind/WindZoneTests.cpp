// Wind zones: defaults, the zone list's order and membership, reach and force of both kinds of zone,
// the mode sums, and the stored form.
#include "Runtime/Terrain/Wind/WindZone.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Serialize/Persistent/ObjectMemorySerialization.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

// The script natives of the zone's settings.
int32_t WindZone_Get_Custom_PropMode(WindZone& self);
void WindZone_Set_Custom_PropMode(WindZone& self, int32_t value);
float WindZone_Get_Custom_PropRadius(WindZone& self);
void WindZone_Set_Custom_PropRadius(WindZone& self, float value);
float WindZone_Get_Custom_PropWindMain(WindZone& self);
void WindZone_Set_Custom_PropWindMain(WindZone& self, float value);
float WindZone_Get_Custom_PropWindTurbulence(WindZone& self);
void WindZone_Set_Custom_PropWindTurbulence(WindZone& self, float value);
float WindZone_Get_Custom_PropWindPulseMagnitude(WindZone& self);
void WindZone_Set_Custom_PropWindPulseMagnitude(WindZone& self, float value);
float WindZone_Get_Custom_PropWindPulseFrequency(WindZone& self);
void WindZone_Set_Custom_PropWindPulseFrequency(WindZone& self, float value);

namespace
{
const bool g_WindZoneClassForTests = AddCoreClassHookInstallerForTests(&WindZone::InstallClassHooks);

class WindZoneTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (GetActiveGameObjectLists() == nullptr)
        {
            GameObject::InitializeClass();
            m_OwnsGameObjectClass = true;
        }
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectWithRules(gameObject, false);
        if (m_OwnsGameObjectClass)
            GameObject::CleanupClass();
    }
    // A reset zone on a new active game object at the position, facing +z rotated by the rotation.
    WindZone* NewZone(const Vector3f& position, const Quaternionf& rotation = Quaternionf(0, 0, 0, 1))
    {
        Transform* transform = TransformTestFixtures::NewTransform(position, rotation);
        GameObject* gameObject = TransformTestFixtures::Attach(*transform, "Wind");
        WindZone* zone = static_cast<WindZone*>(
            Object::CreateByFactory(&g_WindZoneClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        EXPECT_NE(nullptr, zone);
        gameObject->AppendComponentPair(*zone);
        transform->AfterLoad(kAfterLoadFromSerializedFile);
        zone->AfterLoad(0);
        m_GameObjects.push_back(gameObject);
        return zone;
    }
    static std::vector<WindZone*> ListedZones()
    {
        std::vector<WindZone*> zones;
        ForEachWindZone([](WindZone& zone, void* list) { static_cast<std::vector<WindZone*>*>(list)->push_back(&zone); },
                        &zones);
        return zones;
    }
    static AABB Box(const Vector3f& center, const Vector3f& extent)
    {
        AABB box;
        box.m_Center = center;
        box.m_Extent = extent;
        return box;
    }

    std::vector<GameObject*> m_GameObjects;
    bool m_OwnsGameObjectClass = false;
};

TEST_F(WindZoneTest, NewAndResetZonesHoldTheDefaults)
{
    WindZone* zone = NewZone(Vector3f(0, 0, 0));
    ASSERT_NE(nullptr, zone);
    for (int pass = 0; pass < 2; ++pass)
    {
        EXPECT_EQ(0, zone->m_Mode);
        EXPECT_EQ(20.0f, zone->m_Radius);
        EXPECT_EQ(1.0f, zone->m_WindMain);
        EXPECT_EQ(1.0f, zone->m_WindTurbulence);
        EXPECT_EQ(0.5f, zone->m_WindPulseMagnitude);
        EXPECT_EQ(0.01f, zone->m_WindPulseFrequency);
        zone->m_Mode = 3;
        zone->m_Radius = -1.0f;
        zone->m_WindMain = zone->m_WindTurbulence = zone->m_WindPulseMagnitude = zone->m_WindPulseFrequency = 9.0f;
        zone->ResetToDefaults();
    }
}

TEST_F(WindZoneTest, ScriptSettersStoreANewValueKeepTheBitsOfAnEqualOneAndStoreNaN)
{
    struct Setting
    {
        const char* name;
        float (*get)(WindZone&);
        void (*set)(WindZone&, float);
        float WindZone::*field;
    };
    const Setting settings[] = {
        {"radius", &WindZone_Get_Custom_PropRadius, &WindZone_Set_Custom_PropRadius, &WindZone::m_Radius},
        {"main", &WindZone_Get_Custom_PropWindMain, &WindZone_Set_Custom_PropWindMain, &WindZone::m_WindMain},
        {"turbulence", &WindZone_Get_Custom_PropWindTurbulence, &WindZone_Set_Custom_PropWindTurbulence,
         &WindZone::m_WindTurbulence},
        {"pulse magnitude", &WindZone_Get_Custom_PropWindPulseMagnitude, &WindZone_Set_Custom_PropWindPulseMagnitude,
         &WindZone::m_WindPulseMagnitude},
        {"pulse frequency", &WindZone_Get_Custom_PropWindPulseFrequency, &WindZone_Set_Custom_PropWindPulseFrequency,
         &WindZone::m_WindPulseFrequency},
    };
    WindZone* zone = NewZone(Vector3f(0, 0, 0));
    ASSERT_NE(nullptr, zone);
    for (const Setting& setting : settings)
    {
        setting.set(*zone, -7.5f);
        EXPECT_EQ(-7.5f, setting.get(*zone)) << setting.name;
        setting.set(*zone, 0.0f);
        setting.set(*zone, -0.0f);
        EXPECT_EQ(0u, std::bit_cast<uint32_t>(zone->*setting.field)) << setting.name << ": -0 equals 0, nothing written";
        setting.set(*zone, std::nanf(""));
        EXPECT_TRUE(std::isnan(setting.get(*zone))) << setting.name;
    }
    WindZone_Set_Custom_PropMode(*zone, 1);
    EXPECT_EQ(1, WindZone_Get_Custom_PropMode(*zone));
    WindZone_Set_Custom_PropMode(*zone, 0);
    EXPECT_EQ(0, zone->m_Mode);
}

TEST_F(WindZoneTest, TheListKeepsTheOrderOfAdditionAndEachZoneOnce)
{
    WindZone* a = NewZone(Vector3f(0, 0, 0));
    WindZone* b = NewZone(Vector3f(1, 0, 0));
    WindZone* c = NewZone(Vector3f(2, 0, 0));
    ASSERT_NE(nullptr, GetWindZoneList());
    EXPECT_EQ((std::vector<WindZone*>{a, b, c}), ListedZones());

    b->SetEnabled(false);
    EXPECT_FALSE(b->IsInList());
    EXPECT_EQ((std::vector<WindZone*>{a, c}), ListedZones());
    b->SetEnabled(true);
    EXPECT_EQ((std::vector<WindZone*>{a, c, b}), ListedZones());

    DestroyObjectWithRules(m_GameObjects[0], false);
    m_GameObjects.erase(m_GameObjects.begin());
    EXPECT_EQ((std::vector<WindZone*>{c, b}), ListedZones());
}

TEST_F(WindZoneTest, DirectionalZonesBlowAlongTheForwardAxisEverywhere)
{
    // 90 degrees about y: forward becomes +x.
    const float half = std::sqrt(0.5f);
    WindZone* zone = NewZone(Vector3f(100, 0, 0), Quaternionf(0, half, 0, half));
    zone->m_WindMain = 2.0f;
    Vector4f out(7, 7, 7, 7);
    ASSERT_TRUE(zone->EvaluateDirection(Box(Vector3f(-500, 3, 9), Vector3f(1, 1, 1)), out));
    EXPECT_NEAR(1.0f, out.x, 1e-6f);
    EXPECT_NEAR(0.0f, out.z, 1e-6f);
    EXPECT_EQ(2.0f, out.w);

    // Without a pulse the force is the main strength along the axis, turbulence as stored.
    zone->m_WindPulseMagnitude = 0.0f;
    zone->m_WindTurbulence = 0.25f;
    const Vector4f force = zone->ComputeWindForce(Box(Vector3f(3, 0, 4), Vector3f(1, 1, 1)), 12.5f);
    EXPECT_NEAR(2.0f, force.x, 1e-6f);
    EXPECT_EQ(0.25f, force.w);
}

TEST_F(WindZoneTest, SphericalZonesReachWithinTheirRadiusAndAimAboveTheBoxCentre)
{
    WindZone* zone = NewZone(Vector3f(0, 0, 0));
    zone->m_Mode = kWindZoneModeSpherical;
    zone->m_Radius = 10.0f;
    zone->m_WindPulseMagnitude = 0.0f;
    Vector4f out(7, 7, 7, 7);
    EXPECT_FALSE(zone->EvaluateDirection(Box(Vector3f(20, 0, 0), Vector3f(1, 1, 1)), out));
    EXPECT_EQ(7.0f, out.x) << "left untouched";
    // The target (4, 2 / 2, 0) is a quarter of the box's height above its centre.
    ASSERT_TRUE(zone->EvaluateDirection(Box(Vector3f(4, 0, 0), Vector3f(1, 2, 1)), out));
    const float length = std::sqrt(17.0f);
    EXPECT_NEAR(4.0f / length, out.x, 1e-6f);
    EXPECT_NEAR(1.0f / length, out.y, 1e-6f);

    // Inside the box: full strength (m = 1) times the pulse of 1.
    const Vector4f inside = zone->ComputeWindForce(Box(Vector3f(0, 0, 0), Vector3f(2, 2, 2)), 0.0f);
    EXPECT_NEAR(1.0f, std::sqrt(inside.x * inside.x + inside.y * inside.y + inside.z * inside.z), 1e-6f);
    EXPECT_EQ(1.0f, inside.w);
    // Nearest point 5 away: m = 1 - 25 / 100.
    const Vector4f partway = zone->ComputeWindForce(Box(Vector3f(6, 0, 0), Vector3f(1, 1, 1)), 0.0f);
    EXPECT_FLOAT_EQ(0.75f, partway.w);

    zone->m_Radius = 0.0f;
    EXPECT_FALSE(zone->EvaluateDirection(Box(Vector3f(0, 0, 0), Vector3f(2, 2, 2)), out));
    const Vector4f none = zone->ComputeWindForce(Box(Vector3f(0, 0, 0), Vector3f(2, 2, 2)), 0.0f);
    EXPECT_EQ(0.0f, none.w);
}

TEST_F(WindZoneTest, ADirectionOfLengthZeroBlowsNowhereWhileTheTurbulenceStays)
{
    // The box's target point (0, 0 + 2 / 2, 0) is the zone's own position.
    WindZone* spherical = NewZone(Vector3f(0, 1, 0));
    spherical->m_Mode = kWindZoneModeSpherical;
    spherical->m_WindPulseMagnitude = 0.0f;
    spherical->m_WindTurbulence = 0.5f;
    const AABB box = Box(Vector3f(0, 0, 0), Vector3f(1, 2, 1));
    Vector4f out(7, 7, 7, 7);
    ASSERT_TRUE(spherical->EvaluateDirection(box, out));
    EXPECT_EQ(Vector4f(0, 0, 0, 1), out);
    EXPECT_EQ(Vector4f(0, 0, 0, 0.5f), spherical->ComputeWindForce(box, 0.0f));
    EXPECT_EQ(Vector3f(0, 0, 0), SumWindZoneDirections(box, kWindZoneModeSpherical));
}

TEST_F(WindZoneTest, ThePulseFollowsThePhaseOfPositionAndTime)
{
    WindZone* zone = NewZone(Vector3f(0, 0, 0));
    zone->m_WindPulseFrequency = 0.5f;
    const float time = 3.0f;
    const float phase = 0.1f * 10.0f + 3.1415927f * time * 0.5f + 0.1f * -4.0f;
    const float pulse = (std::cos(phase) + std::cos(0.375f * phase) + std::cos(0.05f * phase)) * 0.333f * 0.5f + 1.0f;
    const Vector4f force = zone->ComputeWindForce(Box(Vector3f(10, 0, -4), Vector3f(1, 1, 1)), time);
    EXPECT_FLOAT_EQ(pulse, force.z);
    EXPECT_FLOAT_EQ(pulse, force.w);
}

TEST_F(WindZoneTest, ModeSumsTakeOnlyTheirModeWhileForcesTakeEveryZone)
{
    WindZone* directional = NewZone(Vector3f(0, 0, 0));
    directional->m_WindMain = 2.0f;
    WindZone* odd = NewZone(Vector3f(0, 0, 0));
    odd->m_Mode = 2;
    odd->m_WindPulseMagnitude = 0.0f;
    directional->m_WindPulseMagnitude = 0.0f;
    const AABB box = Box(Vector3f(0, 0, 5), Vector3f(1, 1, 1));

    const Vector3f zeroMode = SumWindZoneDirections(box, 0);
    EXPECT_NEAR(2.0f, zeroMode.z, 1e-6f) << "the unit direction x main 2";
    const Vector3f oneMode = SumWindZoneDirections(box, 1);
    EXPECT_EQ(0.0f, oneMode.x + oneMode.y + oneMode.z);
    const Vector3f twoMode = SumWindZoneDirections(box, 2);
    EXPECT_GT(twoMode.z, 0.0f);

    // The spherical zone reaches with m = 1 - 16 / 400 and aims at (0, 0.5, 5).
    const Vector4f forces = SumWindZoneForces(GetWindZoneList(), box);
    EXPECT_NEAR(2.0f + 0.96f * 5.0f / std::sqrt(25.25f), forces.z, 1e-5f);
    EXPECT_NEAR(1.0f + 0.96f, forces.w, 1e-5f);
}

// Without pulses each directional zone pushes its main strength along its forward axis with its
// turbulence: zones along x, y and z add up component by component, and no zones add up to nothing.
TEST_F(WindZoneTest, EveryComponentOfTheForcesAddsUpOverTheZones)
{
    const AABB box = Box(Vector3f(1, 2, 3), Vector3f(1, 1, 1));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), SumWindZoneForces(GetWindZoneList(), box));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), SumWindZoneForces(nullptr, box));
    const float half = std::sqrt(0.5f);
    struct Zone
    {
        Quaternionf rotation;
        float main;
        float turbulence;
    };
    // Forward turned onto +x (about y), onto +y (about x) and left on +z.
    const Zone zones[] = {{Quaternionf(0, half, 0, half), 2.0f, 0.25f},
                          {Quaternionf(-half, 0, 0, half), 3.0f, 0.5f},
                          {Quaternionf(0, 0, 0, 1), 5.0f, 1.0f}};
    for (const Zone& z : zones)
    {
        WindZone* zone = NewZone(Vector3f(0, 0, 0), z.rotation);
        zone->m_WindMain = z.main;
        zone->m_WindTurbulence = z.turbulence;
        zone->m_WindPulseMagnitude = 0.0f;
    }
    const Vector4f sum = SumWindZoneForces(GetWindZoneList(), box);
    EXPECT_NEAR(2.0f, sum.x, 1e-5f);
    EXPECT_NEAR(3.0f, sum.y, 1e-5f);
    EXPECT_NEAR(5.0f, sum.z, 1e-5f);
    EXPECT_FLOAT_EQ(1.75f, sum.w);
}

TEST_F(WindZoneTest, TheStoredFormCarriesTheSixSettings)
{
    WindZone* zone = NewZone(Vector3f(0, 0, 0));
    zone->m_Mode = 7;
    zone->m_Radius = -5.0f;
    zone->m_WindMain = 0.125f;
    zone->m_WindTurbulence = 3.0f;
    zone->m_WindPulseMagnitude = 0.75f;
    zone->m_WindPulseFrequency = 2.5f;
    dynamic_array<uint8_t> bytes;
    WriteObjectToVector(*zone, bytes);
    WindZone* copy = static_cast<WindZone*>(
        Object::CreateByFactory(&g_WindZoneClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, copy);
    ReadObjectFromVector(*copy, bytes);
    EXPECT_EQ(7, copy->m_Mode);
    EXPECT_EQ(-5.0f, copy->m_Radius);
    EXPECT_EQ(0.125f, copy->m_WindMain);
    EXPECT_EQ(3.0f, copy->m_WindTurbulence);
    EXPECT_EQ(0.75f, copy->m_WindPulseMagnitude);
    EXPECT_EQ(2.5f, copy->m_WindPulseFrequency);
    DestroyObjectNow(copy);
}
} // namespace
