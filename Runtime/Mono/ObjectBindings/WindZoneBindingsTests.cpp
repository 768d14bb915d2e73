// The WindZone bindings under the real runtime: the area's 12 names in order, a new zone's values,
// settings stored unchecked, writes only on a float difference, and a destroyed zone.
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/Mono/ObjectBindings/Testing/TransformBindingTestSupport.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Terrain/Wind/WindZone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace ObjectBindingTestSupport;
using namespace TransformBindingTestSupport;

namespace
{
const bool g_WindZoneClassForBindingTests = AddCoreClassHookInstallerForTests(&WindZone::InstallClassHooks);

class WindZoneBindingsTest : public TransformBindingTest
{
protected:
    WindZone* MakeZone()
    {
        Transform* transform = MakeTransform("Wind");
        if (transform == nullptr)
            return nullptr;
        std::string error;
        WindZone* zone = static_cast<WindZone*>(
            AddComponent(*transform->GetGameObject(), g_WindZoneClassRecord.classID, nullptr, &error));
        EXPECT_NE(nullptr, zone) << error;
        return zone;
    }
    template<class... Arguments>
    static std::string Call(const char* method, Arguments... values)
    {
        return StringOf(CallScript("WindZoneCalls", method, values...));
    }
    static uint32_t BitsOf(float value)
    {
        uint32_t bits;
        memcpy(&bits, &value, sizeof(bits));
        return bits;
    }
};

TEST_F(WindZoneBindingsTest, TheAreaRegistersItsTwelveNamesInOrder)
{
    const char* const members[] = {"get_mode", "set_mode", "get_radius", "set_radius", "get_windMain", "set_windMain",
                                   "get_windTurbulence", "set_windTurbulence", "get_windPulseMagnitude",
                                   "set_windPulseMagnitude", "get_windPulseFrequency", "set_windPulseFrequency"};
    const ScriptingBindingArea* area = FindInstalledScriptingBindingArea(61);
    ASSERT_NE(nullptr, area);
    std::vector<std::string> names;
    for (int i = 0; area->names[i] != nullptr; ++i)
    {
        names.push_back(area->names[i]);
        EXPECT_NE(nullptr, area->functions[i]) << area->names[i];
    }
    std::vector<std::string> expected;
    for (const char* member : members)
        expected.push_back(std::string("ZanthEngine.WindZone::") + member);
    EXPECT_EQ(expected, names);
}

TEST_F(WindZoneBindingsTest, ANewZoneReadsTheDefaultsAndValuesAreStoredUnchecked)
{
    WindZone* zone = MakeZone();
    ASSERT_NE(nullptr, zone);
    EXPECT_EQ("0|20|1|1|0.5|0.01", Call("ReadAll", static_cast<Object*>(zone)));
    EXPECT_EQ("7|-5|NaN|0|0.5|0.01", Call("StoreAsGiven", static_cast<Object*>(zone)));
    EXPECT_EQ(7, zone->m_Mode);
    EXPECT_TRUE(std::isnan(zone->m_WindMain));
}

TEST_F(WindZoneBindingsTest, AnEqualFloatIsNotWrittenSoNegativeZeroKeepsPositiveZero)
{
    WindZone* zone = MakeZone();
    ASSERT_NE(nullptr, zone);
    zone->m_WindTurbulence = 0.0f;
    Call("SetTurbulence", static_cast<Object*>(zone), -0.0f);
    EXPECT_EQ(BitsOf(0.0f), BitsOf(zone->m_WindTurbulence));
    Call("SetTurbulence", static_cast<Object*>(zone), 0.25f);
    EXPECT_EQ(0.25f, zone->m_WindTurbulence);
    Call("SetTurbulence", static_cast<Object*>(zone), std::nanf(""));
    EXPECT_TRUE(std::isnan(zone->m_WindTurbulence));
}

TEST_F(WindZoneBindingsTest, EveryMemberRaisesOnADestroyedZone)
{
    WindZone* zone = MakeZone();
    ASSERT_NE(nullptr, zone);
    EXPECT_EQ("0 ", Call("EveryInternalCall", static_cast<Object*>(zone)));
    ScriptingObjectPtr wrapper = GetManagedWrapper(zone);
    DestroyObjectWithRules(zone, false);
    std::string expected = "12";
    for (int i = 0; i < 12; ++i)
        expected += " NullReferenceException:";
    EXPECT_EQ(expected, Call("EveryInternalCall", wrapper));
}
} // namespace
