#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace ObjectBindingTestSupport;
using BehaviourTestSupport::AddBehaviour;

namespace
{
class BehaviourBindingsTest : public ObjectBindingTest
{
protected:
    static std::string State(Behaviour& behaviour)
    {
        return CallTestString("BehaviourBindingChecks", "State", 1,
                              [&](ManagedArgumentList& arguments) { arguments.AddObject(GetManagedWrapper(&behaviour)); });
    }
    static void SetEnabled(Behaviour& behaviour, bool value)
    {
        CallTestStatic("BehaviourBindingChecks", "SetEnabled", 2, [&](ManagedArgumentList& arguments) {
            arguments.AddObject(GetManagedWrapper(&behaviour));
            arguments.AddBoolean(value);
        });
    }
};

TEST_F(BehaviourBindingsTest, EnablingFollowsTheFlagAndTakingPartNeedsAnActiveGameObject)
{
    GameObject* active = MakeGameObject("Active", true);
    GameObject* inactive = MakeGameObject("Inactive", false);
    MonoBehaviour* running = AddBehaviour(*active, "PlainUpdater");
    MonoBehaviour* waiting = AddBehaviour(*inactive, "PlainUpdater");
    ASSERT_NE(nullptr, running);
    ASSERT_NE(nullptr, waiting);
    Behaviour& onActive = *running;
    Behaviour& onInactive = *waiting;

    struct Step
    {
        Behaviour* behaviour;
        int set;  // -1: read only
        const char* state;
    };
    const Step steps[] = {
        {&onActive, -1, "1,1"},   {&onInactive, -1, "1,0"}, {&onActive, 0, "0,0"},   {&onActive, 0, "0,0"},
        {&onActive, 1, "1,1"},    {&onInactive, 0, "0,0"},  {&onInactive, 1, "1,0"},
    };
    for (const Step& step : steps)
    {
        if (step.set >= 0)
            SetEnabled(*step.behaviour, step.set != 0);
        EXPECT_EQ(step.state, State(*step.behaviour)) << step.behaviour->GetName() << " set " << step.set;
        EXPECT_EQ(step.state[0] == '1', step.behaviour->GetEnabled());
        EXPECT_EQ(step.state[2] == '1', step.behaviour->IsAddedToManager());
    }
}

TEST_F(BehaviourBindingsTest, ADestroyedBehaviourRaisesNullReferenceWithAnEmptyMessage)
{
    GameObject* gameObject = MakeGameObject("Holder", true);
    MonoBehaviour* behaviour = AddBehaviour(*gameObject, "PlainUpdater");
    ASSERT_NE(nullptr, behaviour);
    ScriptingObjectPtr wrapper = GetManagedWrapper(behaviour);
    ASSERT_NE(nullptr, wrapper);
    DestroyObjectWithRules(behaviour, false);
    EXPECT_EQ("NullReferenceException:", CallTestString("BehaviourBindingChecks", "ThrowsOnNull", 1,
                                                        [&](ManagedArgumentList& arguments) { arguments.AddObject(wrapper); }));
}
} // namespace
