// The binding registry: names to bindings (CRC-32s, muscles, kinds), binding game objects, the
// Animator, component fields from the type tree and script fields of a real behaviour, the kinds'
// refusals, bound value reads and writes with their change rules, and the script tables dropped
// when the assemblies load again.
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/Runtime/Clips/MuscleCurveNames.h"
#include "Runtime/Animation/Testing/AnimatedFieldsProbe.h"
#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightAnimationBinding.h"
#include "Runtime/Mono/Behaviour/Testing/BehaviourTestSupport.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Transform/RectTransformAnimationBinding.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Crc32.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace
{
// The light is made by its own factory.
const bool g_KindClassesForTests = AddCoreClassHookInstallerForTests(&Light::InstallClassHooks);

uint32_t Crc(const char* text)
{
    return Crc32Finish(Crc32Update(Crc32Init(), text, strlen(text)));
}

// A kind standing in for a module's: it takes "m_Glow" (of its own name) under its key, binds as
// a float, records its writes and what the registry prepared for it.
class GlowKind : public AnimationBindingKind
{
public:
    explicit GlowKind(const char* name = "m_Glow", const char* label = nullptr)
        : name(name), label(label != nullptr ? label : name)
    {
    }
    float ReadFloat(const BoundProperty& bound) const override { return GetBoundKindKey(bound) == kKey ? value : -1.0f; }
    void WriteFloat(const BoundProperty& bound, float v) const override
    {
        value = v;
        lastKey = GetBoundKindKey(bound);
    }
    void WriteReference(const BoundProperty&, int32_t) const override {}
    int32_t ReadReference(const BoundProperty&) const override { return 0; }
    bool MakeBinding(const char* attribute, bool, GenericBinding& binding) const override
    {
        if (strcmp(attribute, name) != 0)
            return false;
        binding.attribute = Crc(name);
        return true;
    }
    int32_t BindTarget(Component& target, const GenericBinding& binding, BoundProperty& bound) const override
    {
        prepared = bound.kind == this && bound.targetObject == &target && bound.valueType == binding.customType &&
                   bound.valuePointer == nullptr;
        SetBoundKindKey(bound, kKey);
        return binding.attribute == Crc(name) ? kBoundTypeFloat : -1;
    }
    bool AttributeName(Object*, uint32_t attribute, char* out, uint32_t capacity) const override
    {
        return CopyBindingText(attribute == Crc(name) ? label : "", out, capacity);
    }
    bool PropertyPath(const BoundProperty& bound, char* out, uint32_t capacity) const override
    {
        return CopyBindingText(GetBoundKindKey(bound) == kKey ? "m_GlowSettings.m_Strength" : "", out, capacity);
    }

    static constexpr uint32_t kKey = 3;
    const char* name;
    const char* label;
    mutable float value = 0.5f;
    mutable uint32_t lastKey = 0;
    mutable bool prepared = false;
};


class BindingRegistryTest : public BehaviourTestSupport::BehaviourTest
{
protected:
    // The registry is the process's: each test starts from an empty one, with no kinds registered
    // by an earlier test (or an earlier run of the same one), and leaves an empty one behind, since
    // the kinds the test registered die with it.
    void SetUp() override
    {
        BehaviourTest::SetUp();
        BuildCrcTable();
        BuildMuscleCurveNameTable();
        StartFreshRegistry();
        m_Registry = GetAnimationBindingRegistry();
        ASSERT_NE(nullptr, m_Registry);
        m_Root = MakeGameObject("Root");
        m_Child = MakeGameObject("Child");
        m_RootTransform = AddTransform(*m_Root);
        m_ChildTransform = AddTransform(*m_Child);
    }
    void TearDown() override
    {
        StartFreshRegistry();
        BehaviourTest::TearDown();
    }
    static void StartFreshRegistry()
    {
        DestroyAnimationBindingRegistry(nullptr);
        CreateAnimationBindingRegistry(nullptr);
    }
    Transform* AddTransform(GameObject& gameObject)
    {
        std::string error;
        Component* component = AddComponent(gameObject, 4, nullptr, &error);
        EXPECT_TRUE(error.empty()) << error;
        return static_cast<Transform*>(component);
    }
    GenericBinding Make(const char* path, int32_t classID, const char* attribute, bool pptr = false, int32_t script = 0)
    {
        GenericBinding binding;
        MakeGenericBinding(*m_Registry, path, classID, script, attribute, pptr, binding);
        return binding;
    }

    AnimationBindingRegistry* m_Registry = nullptr;
    GameObject* m_Root = nullptr;
    GameObject* m_Child = nullptr;
    Transform* m_RootTransform = nullptr;
    Transform* m_ChildTransform = nullptr;
};

TEST_F(BindingRegistryTest, GameObjectActiveStateBindsBelowTheRootOnly)
{
    EXPECT_EQ(0x7C5A22F6u, m_Registry->GetIsActiveHash());
    GenericBinding binding = Make("Child", 1, "m_IsActive");
    EXPECT_EQ(Crc("Child"), binding.path);
    EXPECT_EQ(0x7C5A22F6u, binding.attribute);
    BoundProperty bound;
    EXPECT_EQ(kBoundTypeBool, m_Registry->Bind(binding, *m_ChildTransform, bound));
    EXPECT_EQ(kBoundGameObjectActive, bound.valueType);
    EXPECT_EQ(m_Child, bound.targetObject);
    EXPECT_EQ(1.0f, GetBoundFloat(bound));
    EXPECT_FALSE(SetBoundFloat(bound, 0.0005f));
    EXPECT_FALSE(m_Child->IsSelfActive());
    SetBoundFloat(bound, -0.002f);
    EXPECT_TRUE(m_Child->IsSelfActive());

    BoundProperty refused;
    EXPECT_EQ(-1, m_Registry->Bind(Make("", 1, "m_IsActive"), *m_RootTransform, refused));
    EXPECT_EQ(-1, m_Registry->Bind(Make("Child", 1, "m_Name"), *m_ChildTransform, refused));
}

TEST_F(BindingRegistryTest, AnimatorBindingsAreFloatsLeftToTheAnimatorAndMusclesAreFoundByName)
{
    GenericBinding muscle = Make("", 95, GetMuscleCurveName(50));
    EXPECT_EQ(8, muscle.customType);
    EXPECT_EQ(50u, muscle.attribute);
    GenericBinding plain = Make("", 95, "SomeParameter");
    EXPECT_EQ(0, plain.customType);
    BoundProperty bound;
    bound.valueType = 42;
    EXPECT_EQ(kBoundTypeFloat, m_Registry->Bind(plain, *m_RootTransform, bound));
    EXPECT_EQ(42, bound.valueType);
    // Muscle and Euler types have no kind: their callers bind them.
    for (uint8_t customType : {8, 10, 12, 15, 29})
    {
        GenericBinding binding = plain;
        binding.customType = customType;
        EXPECT_EQ(-1, m_Registry->Bind(binding, *m_RootTransform, bound)) << int(customType);
        EXPECT_EQ(42, bound.valueType);
    }
}

TEST_F(BindingRegistryTest, ComponentFieldsBindByTheirDottedPathWithTheirChangeRules)
{
    std::string error;
    AnimatedFieldsProbe* probe =
        static_cast<AnimatedFieldsProbe*>(AddComponent(*m_Root, kAnimatedFieldsProbeClassID, nullptr, &error));
    ASSERT_NE(nullptr, probe) << error;
    BoundProperty speed;
    ASSERT_EQ(kBoundTypeFloat, m_Registry->Bind(Make("", kAnimatedFieldsProbeClassID, "m_Speed"), *m_RootTransform, speed));
    EXPECT_EQ(kBoundFloat, speed.valueType);
    EXPECT_EQ(probe, speed.targetObject);
    EXPECT_TRUE(SetBoundFloat(speed, 2.5f));
    EXPECT_FALSE(SetBoundFloat(speed, 2.5f));
    EXPECT_EQ(2.5f, probe->m_Speed);
    EXPECT_TRUE(SetBoundFloat(speed, std::nanf("")));
    EXPECT_TRUE(SetBoundFloat(speed, std::nanf("")));

    BoundProperty red;
    ASSERT_EQ(kBoundTypeFloat, m_Registry->Bind(Make("", kAnimatedFieldsProbeClassID, "m_Color.r"), *m_RootTransform, red));
    EXPECT_EQ(0.25f, GetBoundFloat(red));
    BoundProperty visible;
    ASSERT_EQ(kBoundTypeBool, m_Registry->Bind(Make("", kAnimatedFieldsProbeClassID, "m_Visible"), *m_RootTransform, visible));
    EXPECT_TRUE(SetBoundFloat(visible, 0.0005f));
    EXPECT_EQ(0, probe->m_Visible);
    EXPECT_TRUE(SetBoundFloat(visible, -0.002f));
    EXPECT_EQ(1, probe->m_Visible);
    EXPECT_FALSE(SetBoundFloat(visible, 1.0f));

    // The root's own name never enters a path; ints are no animatable kind; a flagged field is not
    // animatable, nor are its children, which inherit the flag from the type tree; a reference curve
    // on a float is refused.
    struct Refusal
    {
        const char* attribute;
        bool pptr;
    };
    for (const Refusal& refusal : {Refusal{"Base.m_Speed", false}, Refusal{"m_Count", false}, Refusal{"m_Hidden", false},
                                   Refusal{"m_Hidden.x", false}, Refusal{"m_Speed", true}})
    {
        BoundProperty missing;
        missing.valueType = 42;
        EXPECT_EQ(-1, m_Registry->Bind(Make("", kAnimatedFieldsProbeClassID, refusal.attribute, refusal.pptr),
                                       *m_RootTransform, missing)) << refusal.attribute;
        EXPECT_EQ(kBoundValueNone, missing.valueType);
        EXPECT_EQ(nullptr, missing.valuePointer);
    }
    // A class id no class has binds nothing; the slots reach the highest registered id.
    BoundProperty none;
    EXPECT_EQ(-1, m_Registry->Bind(Make("", 2999, "m_Speed"), *m_RootTransform, none));
    EXPECT_EQ(static_cast<size_t>(GetTypeRegistry()->GetLargestClassID()) + 1, m_Registry->GetClassTableSlotCount());
    // Another game object without the component binds nothing.
    EXPECT_EQ(-1, m_Registry->Bind(Make("Child", kAnimatedFieldsProbeClassID, "m_Speed"), *m_ChildTransform, none));
}

TEST_F(BindingRegistryTest, KindsTakeTheirAttributesAndServeTheirValues)
{
    GlowKind kind;
    m_Registry->RegisterCustomBinding(4, 29, &kind);
    GenericBinding binding = Make("", 4, "m_Glow");
    EXPECT_EQ(29, binding.customType);
    BoundProperty bound;
    ASSERT_EQ(kBoundTypeFloat, m_Registry->Bind(binding, *m_RootTransform, bound));
    EXPECT_EQ(29, bound.valueType);
    EXPECT_EQ(&kind, bound.kind);
    EXPECT_TRUE(kind.prepared) << "the kind sees itself, the component and its number before it binds";
    EXPECT_EQ(m_RootTransform, bound.targetObject);
    EXPECT_EQ(GlowKind::kKey, GetBoundKindKey(bound));
    EXPECT_EQ(0.5f, GetBoundFloat(bound));
    EXPECT_FALSE(SetBoundFloat(bound, 0.75f));
    EXPECT_EQ(0.75f, kind.value);
    EXPECT_EQ(GlowKind::kKey, kind.lastKey);
    // A refusal leaves the caller's record as it was.
    BoundProperty untouched;
    untouched.valueType = 42;
    GenericBinding other = binding;
    other.attribute += 1;
    EXPECT_EQ(-1, m_Registry->Bind(other, *m_RootTransform, untouched));
    EXPECT_EQ(42, untouched.valueType);
    EXPECT_EQ(nullptr, untouched.kind);
    // A kind registered for another class is not asked.
    EXPECT_EQ(0, Make("", 1, "m_Glow").customType);

    // The stored path of a kind's binding comes from the kind; other bindings have none.
    char stored[64];
    EXPECT_TRUE(GetBoundPropertyPath(*m_Registry, *m_Root, "", "m_Glow", 4, 0, false, stored, sizeof(stored)));
    EXPECT_STREQ("m_GlowSettings.m_Strength", stored);
    EXPECT_FALSE(GetBoundPropertyPath(*m_Registry, *m_Root, "", "m_LocalPosition.x", 4, 0, false, stored, sizeof(stored)));
    EXPECT_STREQ("", stored);
    EXPECT_FALSE(GetBoundPropertyPath(*m_Registry, *m_Root, "Nowhere", "m_Glow", 4, 0, false, stored, sizeof(stored)));
}

// Names come from the kinds of the object's class and its bases, in registration order; the first
// that knows the key answers.
TEST_F(BindingRegistryTest, AttributeNamesComeFromTheFirstKindOfTheClassThatKnowsThem)
{
    GlowKind other("m_Other");
    GlowKind first("m_Shine", "first");
    GlowKind second("m_Shine", "second");
    GlowKind rectOnly("m_Shine", "rect");
    m_Registry->RegisterCustomBinding(224, 20, &rectOnly);
    m_Registry->RegisterCustomBinding(4, 26, &other);
    m_Registry->RegisterCustomBinding(2, 27, &first);
    m_Registry->RegisterCustomBinding(4, 30, &second);
    char name[32] = "unset";
    EXPECT_TRUE(GetAttributeNameFromKinds(*m_Registry, *m_RootTransform, Crc("m_Shine"), name, sizeof(name)));
    EXPECT_STREQ("first", name);
    EXPECT_TRUE(GetAttributeNameFromKinds(*m_Registry, *m_RootTransform, Crc("m_Other"), name, sizeof(name)));
    EXPECT_STREQ("m_Other", name);
    EXPECT_FALSE(GetAttributeNameFromKinds(*m_Registry, *m_RootTransform, Crc("m_Nothing"), name, sizeof(name)));
    EXPECT_STREQ("", name);
    // A game object is no component: none of these kinds is asked.
    EXPECT_FALSE(GetAttributeNameFromKinds(*m_Registry, *m_Root, Crc("m_Shine"), name, sizeof(name)));
    EXPECT_STREQ("", name);
}

TEST_F(BindingRegistryTest, ALandedKindRegistersThroughTheInterfaceAndBindsItsTarget)
{
    AnimationBindingInterface* previous = GetAnimationBindingInterface();
    SetAnimationBindingInterface(&GetRegistryAnimationBindingInterface());
    RegisterRectTransformAnimationBinding();
    SetAnimationBindingInterface(previous);
    const dynamic_array<AnimationBindingRegistry::KindEntry>& kinds = m_Registry->GetKindList();
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(224, kinds.back().classID);
    EXPECT_EQ(28, kinds.back().kindNumber);

    GameObject* panel = MakeGameObject("Panel");
    std::string error;
    Transform* rect = static_cast<Transform*>(AddComponent(*panel, 224, nullptr, &error));
    ASSERT_NE(nullptr, rect) << error;
    GenericBinding binding = Make("", 224, "m_LocalPosition.z");
    EXPECT_EQ(28, binding.customType);
    BoundProperty bound;
    ASSERT_EQ(kBoundTypeFloat, m_Registry->Bind(binding, *rect, bound));
    EXPECT_FALSE(SetBoundFloat(bound, 4.0f));
    EXPECT_EQ(4.0f, rect->GetLocalPosition().z);
    EXPECT_EQ(4.0f, GetBoundFloat(bound));
    // x and y belong to the layout: no kind takes them.
    EXPECT_EQ(0, Make("", 224, "m_LocalPosition.x").customType);
    // The kind names its attribute on a RectTransform only, and gives the bound value's path.
    char name[32] = "unset";
    EXPECT_TRUE(GetAttributeNameFromKinds(*m_Registry, *rect, binding.attribute, name, sizeof(name)));
    EXPECT_STREQ("m_LocalPosition.z", name);
    EXPECT_FALSE(GetAttributeNameFromKinds(*m_Registry, *m_RootTransform, binding.attribute, name, sizeof(name)));
    char stored[32] = "unset";
    EXPECT_TRUE(GetBoundPropertyPath(*m_Registry, *panel, "", "m_LocalPosition.z", 224, 0, false, stored, sizeof(stored)));
    EXPECT_STREQ("m_LocalPosition.z", stored);
    // The fixture's next registry no longer names the kind: it goes, so that the next run of this
    // test registers it again.
    UnregisterRectTransformAnimationBinding();
}

// The light's own kind, registered the way its class registers it.
TEST_F(BindingRegistryTest, TheLightKindBindsThroughTheRegistry)
{
    AnimationBindingInterface* previous = GetAnimationBindingInterface();
    SetAnimationBindingInterface(&GetRegistryAnimationBindingInterface());
    RegisterLightAnimationBinding();
    SetAnimationBindingInterface(previous);
    ASSERT_NE(nullptr, GetLightAnimationBinding());

    std::string error;
    Light* light = static_cast<Light*>(AddComponent(*m_Root, 108, nullptr, &error));
    ASSERT_NE(nullptr, light) << error;
    GenericBinding intensity = Make("", 108, "m_Intensity");
    EXPECT_EQ(25, intensity.customType);
    EXPECT_EQ(Crc("m_Intensity"), intensity.attribute);
    BoundProperty bound;
    ASSERT_EQ(100002, m_Registry->Bind(intensity, *m_RootTransform, bound));
    EXPECT_EQ(25, bound.valueType);
    EXPECT_EQ(light, bound.targetObject);
    EXPECT_FALSE(SetBoundFloat(bound, 3.5f)) << "kind values report no change";
    EXPECT_EQ(3.5f, light->GetIntensity());
    EXPECT_EQ(3.5f, GetBoundFloat(bound));
    EXPECT_EQ(100001, m_Registry->Bind(Make("", 108, "m_DrawHalo"), *m_RootTransform, bound));
    // A name the light does not animate is left to its serialized fields, where it is no float.
    EXPECT_EQ(0, Make("", 108, "m_Flare").customType);
    UnregisterLightAnimationBinding();
}

TEST_F(BindingRegistryTest, ResolvingATargetFollowsThePathThenTheClass)
{
    ASSERT_TRUE(m_ChildTransform->SetParent(m_RootTransform, KeepLocalPose));
    EXPECT_EQ(m_Child, ResolveBindingTarget(*m_Root, "Child", 1, 0));
    EXPECT_EQ(m_ChildTransform, ResolveBindingTarget(*m_Root, "Child", 4, 0));
    EXPECT_EQ(m_RootTransform, ResolveBindingTarget(*m_Root, "", 4, 0));
    EXPECT_EQ(nullptr, ResolveBindingTarget(*m_Root, "Missing", 1, 0));
    EXPECT_EQ(nullptr, ResolveBindingTarget(*m_Root, "Child", 2999, 0));
    // A script binding needs a behaviour running the script.
    EXPECT_EQ(nullptr, ResolveBindingTarget(*m_Root, "Child", 114, 0));
    ScriptingClassPtr klass = ScriptingFindClass("AnimationEventScripts.dll", "ZanthTests", "BoundFields");
    ASSERT_NE(nullptr, klass);
    MonoBehaviour* behaviour = BehaviourTestSupport::AddBehaviourOfClass(*m_Child, klass);
    ASSERT_NE(nullptr, behaviour);
    EXPECT_EQ(behaviour, ResolveBindingTarget(*m_Root, "Child", 114, FindMonoScriptForClass(klass)->GetInstanceID()));
    m_ChildTransform->SetParent(nullptr, KeepLocalPose);
}

ScriptingClassPtr FieldsClass()
{
    return ScriptingFindClass("AnimationEventScripts.dll", "ZanthTests", "BoundFields");
}

TEST_F(BindingRegistryTest, ScriptFieldsBindInTheManagedInstanceAndTheirTablesGoWithTheAssemblies)
{
    ScriptingClassPtr klass = FieldsClass();
    ASSERT_NE(nullptr, klass);
    if (FindMonoScriptForClass(klass) == nullptr)
        CreateMonoScriptForClass(klass);
    Object* script = FindMonoScriptForClass(klass);
    ASSERT_NE(nullptr, script);
    std::string error;
    MonoBehaviour* behaviour =
        static_cast<MonoBehaviour*>(AddComponent(*m_Child, g_MonoBehaviourClassRecord.classID, klass, &error));
    ASSERT_NE(nullptr, behaviour) << error;
    const int32_t scriptID = script->GetInstanceID();

    m_Registry->FlushScriptBindingTables();
    BoundProperty speed;
    ASSERT_EQ(kBoundTypeFloat, m_Registry->Bind(Make("Child", 114, "speed", false, scriptID), *m_ChildTransform, speed));
    EXPECT_EQ(1.5f, GetBoundFloat(speed));
    BoundProperty flag;
    ASSERT_EQ(kBoundTypeBool, m_Registry->Bind(Make("Child", 114, "flag", false, scriptID), *m_ChildTransform, flag));
    EXPECT_FALSE(SetBoundFloat(flag, 0.0005f));
    EXPECT_TRUE(SetBoundFloat(flag, -0.002f));
    EXPECT_EQ(1.0f, GetBoundFloat(flag));
    BoundProperty red;
    EXPECT_EQ(kBoundTypeFloat, m_Registry->Bind(Make("Child", 114, "tint.r", false, scriptID), *m_ChildTransform, red));
    // The reference field takes game objects (class 1) and refuses float curves.
    BoundProperty target;
    EXPECT_EQ(-1, m_Registry->Bind(Make("Child", 114, "target", false, scriptID), *m_ChildTransform, target));
    EXPECT_EQ(kBoundValueNone, target.valueType);
    ASSERT_EQ(1, m_Registry->Bind(Make("Child", 114, "target", true, scriptID), *m_ChildTransform, target));
    EXPECT_EQ(0, GetBoundObjectReference(target));
    EXPECT_TRUE(SetBoundObjectReference(target, m_Root->GetInstanceID()));
    EXPECT_FALSE(SetBoundObjectReference(target, m_Root->GetInstanceID()));
    EXPECT_EQ(m_Root->GetInstanceID(), GetBoundObjectReference(target));
    EXPECT_EQ(1u, m_Registry->GetScriptTableCount());

    // No script, or a script no behaviour runs: refused.
    BoundProperty none;
    EXPECT_EQ(-1, m_Registry->Bind(Make("Child", 114, "speed", false, 0), *m_ChildTransform, none));
    EXPECT_EQ(-1, m_Registry->Bind(Make("", 114, "speed", false, scriptID), *m_RootTransform, none));

    // The assembly-loaded list flushes the tables; the next binding builds one again.
    GetEngineCallbackLists().scriptAssembliesLoaded.Invoke();
    EXPECT_EQ(0u, m_Registry->GetScriptTableCount());
    EXPECT_EQ(kBoundTypeFloat, m_Registry->Bind(Make("Child", 114, "speed", false, scriptID), *m_ChildTransform, speed));
    EXPECT_EQ(1u, m_Registry->GetScriptTableCount());
}
} // namespace
