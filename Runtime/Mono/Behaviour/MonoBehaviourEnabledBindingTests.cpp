#include "Runtime/Mono/Behaviour/MonoBehaviourEnabledBinding.h"

#include "Runtime/Mono/Behaviour/Testing/BehaviourTestSupport.h"
#include "Runtime/Transform/RectTransformAnimationBinding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace BehaviourTestSupport;

namespace
{
class RecordingBindingInterface : public AnimationBindingInterface
{
public:
    void RegisterCustomBinding(int32_t classID, int32_t customBindingType, AnimationBindingKind* binding) override
    {
        ++registrations;
        registeredClassID = classID;
        registeredType = customBindingType;
        registered = binding;
    }
    int registrations = 0;
    int32_t registeredClassID = 0;
    int32_t registeredType = 0;
    AnimationBindingKind* registered = nullptr;
};

class EnabledBindingTest : public BehaviourTest
{
protected:
    void SetUp() override
    {
        BehaviourTest::SetUp();
        UnregisterMonoBehaviourEnabledBinding();
        SetAnimationBindingInterface(&m_Interface);
        RegisterMonoBehaviourEnabledBinding();
    }
    void TearDown() override
    {
        UnregisterMonoBehaviourEnabledBinding();
        SetAnimationBindingInterface(nullptr);
        BehaviourTest::TearDown();
    }
    RecordingBindingInterface m_Interface;
};

TEST(EnabledBindingWithoutAnimation, NothingIsRegisteredOrFreedWithoutTheAnimationModule)
{
    UnregisterMonoBehaviourEnabledBinding();
    ASSERT_EQ(nullptr, GetAnimationBindingInterface());
    RegisterMonoBehaviourEnabledBinding();
    EXPECT_EQ(nullptr, GetMonoBehaviourEnabledBinding());
    UnregisterMonoBehaviourEnabledBinding();
    EXPECT_EQ(nullptr, GetMonoBehaviourEnabledBinding());
}

TEST_F(EnabledBindingTest, TheBindingIsRegisteredForScriptBehavioursUnderItsType)
{
    EXPECT_EQ(1, m_Interface.registrations);
    EXPECT_EQ(114, m_Interface.registeredClassID);
    EXPECT_EQ(24, m_Interface.registeredType);
    EXPECT_EQ(GetMonoBehaviourEnabledBinding(), m_Interface.registered);
    ASSERT_NE(nullptr, m_Interface.registered);
}

TEST_F(EnabledBindingTest, ACurveValueFurtherThanAThousandthFromZeroEnables)
{
    MonoBehaviour* behaviour = AddBehaviour(*MakeGameObject("Animated"), "PlainUpdater");
    AnimationBindingKind& binding = *GetMonoBehaviourEnabledBinding();
    BoundProperty bound;
    bound.targetObject = behaviour;
    struct Case
    {
        float value;
        bool enabled;
    };
    const Case kCases[] = {
        {0.001f, false},  {-0.001f, false}, {0.0f, false}, {std::numeric_limits<float>::quiet_NaN(), false},
        {0.0011f, true},  {-0.0011f, true}, {1.0f, true},  {-std::numeric_limits<float>::infinity(), true},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.value);
        behaviour->SetEnabled(!c.enabled);
        binding.WriteFloat(bound, c.value);
        EXPECT_EQ(c.enabled, behaviour->GetEnabled());
        EXPECT_EQ(c.enabled ? 1.0f : 0.0f, binding.ReadFloat(bound));
    }
}

TEST_F(EnabledBindingTest, OnlyTheExactFloatCurveNameBinds)
{
    AnimationBindingKind& binding = *GetMonoBehaviourEnabledBinding();
    struct Case
    {
        const char* attribute;
        bool pptrCurve;
        bool binds;
    };
    const Case kCases[] = {
        {"m_Enabled", false, true}, {"m_Enabled", true, false}, {"m_enabled", false, false},
        {"m_EnabledX", false, false}, {"m_Enable", false, false}, {"", false, false},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.attribute);
        GenericBinding generic{.attribute = 77u, .customType = 5, .isPPtrCurve = 0};
        EXPECT_EQ(c.binds, binding.MakeBinding(c.attribute, c.pptrCurve, generic));
        EXPECT_EQ(77u, generic.attribute);
        EXPECT_EQ(5, generic.customType);
    }
    MonoBehaviour* behaviour = AddBehaviour(*MakeGameObject("Animated"), "PlainUpdater");
    GenericBinding generic{.attribute = 0u, .customType = kMonoBehaviourEnabledBindingType, .isPPtrCurve = 0};
    BoundProperty bound;
    bound.targetObject = behaviour;
    EXPECT_EQ(100001, binding.BindTarget(*behaviour, generic, bound));
    EXPECT_EQ(nullptr, bound.valuePointer);
    EXPECT_EQ(0, binding.ReadReference(bound));
    char text[8] = "unset";
    EXPECT_FALSE(binding.AttributeName(behaviour, generic.attribute, text, sizeof(text)));
    EXPECT_STREQ("", text);
}
}
