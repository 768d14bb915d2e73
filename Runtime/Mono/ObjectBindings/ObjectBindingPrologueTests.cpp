#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/Testing/TestEnvironments.h"

#include <gtest/gtest.h>

using namespace ObjectBindingTestSupport;

namespace
{
struct PrologueCalls
{
    int count = 0;
    Object* first = nullptr;
    Object* second = nullptr;
    int32_t value = 0;
    float amount = 0.0f;
};

PrologueCalls g_Calls;
} // namespace

// The tests' own area (Testing/ObjectBindingTests.bindings), whose natives this file defines.
void InstallObjectBindingTestNatives();

namespace
{
class PrologueNativesEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        if (!ScriptingTestData::IsChildProcess())
            InstallObjectBindingTestNatives();
    }
};

ZANTH_TEST_ENVIRONMENT(PrologueNativesEnvironment);
} // namespace

// The natives of the tests' area, called through the generated entries.
int32_t ObjectBindingTests_Pair(GameObject& first, Transform& second)
{
    ++g_Calls.count;
    g_Calls.first = &first;
    g_Calls.second = &second;
    return 7;
}

int32_t ObjectBindingTests_Optional(ScriptingObject* first, int32_t value)
{
    ++g_Calls.count;
    g_Calls.first = GetScriptingObjectNativePointer(first);
    g_Calls.value = value;
    return value * 2;
}

void ObjectBindingTests_Touch(Transform& self, float amount)
{
    ++g_Calls.count;
    g_Calls.first = &self;
    g_Calls.amount = amount;
}

namespace
{
class ObjectBindingPrologueTest : public ObjectBindingTest
{
protected:
    void SetUp() override
    {
        ObjectBindingTest::SetUp();
        g_Calls = PrologueCalls();
        m_Owner = MakeGameObject("Owner");
        std::string error;
        m_Transform = static_cast<Transform*>(AddComponent(*m_Owner, g_TransformClassRecord.classID, nullptr, &error));
        ASSERT_NE(nullptr, m_Transform) << error;
    }

    std::string Pair(ScriptingObjectPtr first, ScriptingObjectPtr second)
    {
        return CallTestString("PrologueCalls", "Pair", 2, [&](ManagedArgumentList& arguments) {
            arguments.AddObject(first);
            arguments.AddObject(second);
        });
    }

    GameObject* m_Owner = nullptr;
    Transform* m_Transform = nullptr;
};

TEST_F(ObjectBindingPrologueTest, RequiredObjectsReachTheNativeAsTheirEngineObjects)
{
    EXPECT_EQ("7", Pair(GetManagedWrapper(m_Owner), GetManagedWrapper(m_Transform)));
    EXPECT_EQ(1, g_Calls.count);
    EXPECT_EQ(m_Owner, g_Calls.first);
    EXPECT_EQ(m_Transform, g_Calls.second);

    EXPECT_EQ("done", CallTestString("PrologueCalls", "Touch", 2, [&](ManagedArgumentList& arguments) {
                  arguments.AddObject(GetManagedWrapper(m_Transform));
                  arguments.AddFloat(2.5f);
              }));
    EXPECT_EQ(m_Transform, g_Calls.first);
    EXPECT_EQ(2.5f, g_Calls.amount);
}

TEST_F(ObjectBindingPrologueTest, AMissingRequiredObjectRaisesTheEmptyNullReferenceBeforeTheNativeRuns)
{
    GameObject* doomed = MakeGameObject("Doomed");
    ScriptingObjectPtr doomedWrapper = GetManagedWrapper(doomed);
    ASSERT_NE(nullptr, doomedWrapper);
    DestroyObjectWithRules(doomed, false);

    ScriptingObjectPtr owner = GetManagedWrapper(m_Owner);
    ScriptingObjectPtr transform = GetManagedWrapper(m_Transform);
    struct Case
    {
        const char* label;
        ScriptingObjectPtr first;
        ScriptingObjectPtr second;
    };
    for (const Case& c : {Case{"null first", nullptr, transform}, Case{"null second", owner, nullptr},
                          Case{"both null", nullptr, nullptr}, Case{"destroyed first", doomedWrapper, transform}})
    {
        EXPECT_EQ("NullReferenceException:", Pair(c.first, c.second)) << c.label;
    }
    EXPECT_EQ(0, g_Calls.count);
}

TEST_F(ObjectBindingPrologueTest, OtherArgumentsPassThroughUnchecked)
{
    EXPECT_EQ("10", CallTestString("PrologueCalls", "Optional", 2, [](ManagedArgumentList& arguments) {
                  arguments.AddObject(nullptr);
                  arguments.AddInt(5);
              }));
    EXPECT_EQ(1, g_Calls.count);
    EXPECT_EQ(nullptr, g_Calls.first);
    EXPECT_EQ(5, g_Calls.value);
}

TEST(ObjectBindingInstall, TheEngineAreasOfTheLibraryAreInstalledUnderTheirNumbers)
{
    // Object, Component, GameObject, Transform, Time, Debug, Gradient and RectTransform.
    for (int32_t number : {23, 25, 27, 29, 32, 34, 9, 51})
    {
        const ScriptingBindingArea* area = FindInstalledScriptingBindingArea(number);
        ASSERT_NE(nullptr, area) << number;
        EXPECT_EQ(number, area->number);
        EXPECT_NE(nullptr, area->functions) << number;
        // The bridge's own entry for the area keeps the names only.
        const ScriptingBindingArea& bridge = GetEngineScriptingBindingArea(number - 1);
        EXPECT_STREQ(bridge.name, area->name);
        EXPECT_EQ(nullptr, bridge.functions);
    }
}
} // namespace
