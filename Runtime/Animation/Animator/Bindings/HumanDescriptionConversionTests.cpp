// The human description between the script's value and the native form, on the real managed
// runtime: a description a script made read natively (bone lists replaced, the use-default-values
// rule, a missing array), a native description written out and read by a script, and the round trip.
#include "Runtime/Animation/Animator/Bindings/HumanDescriptionConversion.h"

#include "Runtime/Animation/Animator/Avatar/HumanDescription.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptClasses/Testing/ScriptClassTestSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Tools/Testing/TestEnvironments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace HumanDescriptionConversionTestsDetail
{
// After the script class environment: the tests' scripts.
class HumanDescriptionScriptEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        if (ScriptingTestData::IsChildProcess())
            return;
        MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
        const std::string path = ScriptingTestData::DataFolder() + "/Animator/AnimatorScripts.dll";
        ASSERT_NE(nullptr, runtime.mono_domain_assembly_open(runtime.mono_domain_get(), path.c_str()));
    }
};

ZANTH_TEST_ENVIRONMENT(HumanDescriptionScriptEnvironment);

ScriptingObjectPtr CallScript(const char* method, int count, void (*add)(ManagedArgumentList&, void*), void* context)
{
    ScriptingClassPtr klass = ScriptingFindClass("AnimatorScripts.dll", "ZanthTests", "HumanDescriptions");
    EXPECT_NE(nullptr, klass);
    if (klass == nullptr)
        return nullptr;
    ManagedMethodCall call;
    call.Init(ScriptingFindMethod(klass, method, count));
    add(call.arguments, context);
    EXPECT_TRUE(call.Check()) << method;
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr result = call.Invoke(exception);
    EXPECT_EQ(nullptr, exception) << method;
    return result;
}

// A description as a script makes it, boxed; the tests convert its data.
ScriptingObjectPtr MakeInScript(const std::vector<int32_t>& useDefaultValues, int32_t skeletonCount)
{
    struct Arguments
    {
        ScriptingArrayPtr values;
        int32_t skeletonCount;
    } arguments = {CreateScriptingArray(GetMonoRuntimeFunctions().mono_get_int32_class(), sizeof(int32_t), useDefaultValues.size()),
                   skeletonCount};
    for (size_t i = 0; i < useDefaultValues.size(); ++i)
        SetScriptingArrayElementInt(arguments.values, i, useDefaultValues[i]);
    return CallScript("Make", 2, [](ManagedArgumentList& list, void* context) {
        Arguments& a = *static_cast<Arguments*>(context);
        list.AddObject(a.values);
        list.AddInt(a.skeletonCount);
    }, &arguments);
}

std::string DescribeInScript(void* data)
{
    ScriptingObjectPtr text = CallScript("Describe", 1, [](ManagedArgumentList& list, void* context) {
        list.AddPointer(context);
    }, data);
    return text != nullptr ? ScriptingStringToUtf8(text) : std::string("<no text>");
}

// An empty managed description, boxed, and its data.
ScriptingObjectPtr NewManagedDescription()
{
    ScriptingClassPtr klass = ScriptingFindClass("ZanthEngine.dll", "ZanthEngine", "HumanDescription");
    EXPECT_NE(nullptr, klass);
    return klass != nullptr ? ScriptingObjectNew(klass) : nullptr;
}

void ExpectVector(const Vector3f& expected, const Vector3f& actual, const char* what)
{
    EXPECT_EQ(expected.x, actual.x) << what;
    EXPECT_EQ(expected.y, actual.y) << what;
    EXPECT_EQ(expected.z, actual.z) << what;
}

// A description with something in every field, the root motion bone name included.
HumanDescription FilledNativeDescription()
{
    HumanDescription native;
    SkeletonBone root;
    root.m_Name = "Root";
    root.m_Position = Vector3f(1.5f, -2.0f, 0.25f);
    root.m_Rotation = Quaternionf(0.0f, 0.0f, 0.6f, 0.8f);
    root.m_Scale = Vector3f(2.0f, 1.0f, 0.5f);
    SkeletonBone hips;
    hips.m_Name = "Hüfte";
    hips.m_ParentName = "Root";
    native.m_Skeleton = {root, hips};
    HumanBoneDescription own;
    own.m_BoneName = "Hüfte";
    own.m_HumanName = "Hips";
    own.m_Limit.m_Min = Vector3f(-40.0f, -30.0f, -20.0f);
    own.m_Limit.m_Max = Vector3f(40.0f, 30.0f, 20.0f);
    own.m_Limit.m_Center = Vector3f(1.0f, 2.0f, 3.0f);
    own.m_Limit.m_AxisLength = 0.375f;
    own.m_Limit.m_Modified = true;
    HumanBoneDescription defaults;
    defaults.m_BoneName = "";
    defaults.m_HumanName = "Spine";
    native.m_Human = {own, defaults};
    native.m_ArmTwist = 0.25f;
    native.m_ForeArmTwist = 0.75f;
    native.m_UpperLegTwist = 0.125f;
    native.m_LegTwist = 0.625f;
    native.m_ArmStretch = 0.5f;
    native.m_LegStretch = 0.0625f;
    native.m_FeetSpacing = -1.0f;
    native.m_HasTranslationDoF = true;
    native.m_RootMotionBoneName = "Root";
    return native;
}

void ExpectEqualDescriptions(const HumanDescription& expected, const HumanDescription& actual)
{
    ASSERT_EQ(expected.m_Skeleton.size(), actual.m_Skeleton.size());
    for (size_t i = 0; i < expected.m_Skeleton.size(); ++i)
    {
        const SkeletonBone& e = expected.m_Skeleton[i];
        const SkeletonBone& a = actual.m_Skeleton[i];
        EXPECT_EQ(e.m_Name, a.m_Name);
        EXPECT_EQ(e.m_ParentName, a.m_ParentName);
        ExpectVector(e.m_Position, a.m_Position, "position");
        EXPECT_TRUE(e.m_Rotation.x == a.m_Rotation.x && e.m_Rotation.y == a.m_Rotation.y &&
                    e.m_Rotation.z == a.m_Rotation.z && e.m_Rotation.w == a.m_Rotation.w) << e.m_Name;
        ExpectVector(e.m_Scale, a.m_Scale, "scale");
    }
    ASSERT_EQ(expected.m_Human.size(), actual.m_Human.size());
    for (size_t i = 0; i < expected.m_Human.size(); ++i)
    {
        const HumanBoneDescription& e = expected.m_Human[i];
        const HumanBoneDescription& a = actual.m_Human[i];
        EXPECT_EQ(e.m_BoneName, a.m_BoneName);
        EXPECT_EQ(e.m_HumanName, a.m_HumanName);
        ExpectVector(e.m_Limit.m_Min, a.m_Limit.m_Min, "min");
        ExpectVector(e.m_Limit.m_Max, a.m_Limit.m_Max, "max");
        ExpectVector(e.m_Limit.m_Center, a.m_Limit.m_Center, "center");
        EXPECT_EQ(e.m_Limit.m_AxisLength, a.m_Limit.m_AxisLength);
        EXPECT_EQ(e.m_Limit.m_Modified, a.m_Limit.m_Modified) << e.m_HumanName;
    }
    const float expectedSettings[] = {expected.m_ArmTwist,   expected.m_ForeArmTwist, expected.m_UpperLegTwist,
                                      expected.m_LegTwist,   expected.m_ArmStretch,   expected.m_LegStretch,
                                      expected.m_FeetSpacing};
    const float actualSettings[] = {actual.m_ArmTwist,   actual.m_ForeArmTwist, actual.m_UpperLegTwist, actual.m_LegTwist,
                                    actual.m_ArmStretch, actual.m_LegStretch,   actual.m_FeetSpacing};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(expectedSettings[i], actualSettings[i]) << "setting " << i;
    EXPECT_EQ(expected.m_HasTranslationDoF, actual.m_HasTranslationDoF);
}

// A script's description of three human bones and no skeleton array replaces both native lists,
// whatever they held, and leaves the root motion bone name alone; only a stored 1 selects the
// default limits.
TEST(HumanDescriptionConversion, AScriptsDescriptionReplacesTheNativeListsAndOnlyOneMeansDefaultLimits)
{
    ScriptingObjectPtr managed = MakeInScript({1, 0, 2}, 0);
    ASSERT_NE(nullptr, managed);
    HumanDescription native = FilledNativeDescription();
    ASSERT_TRUE(HumanDescriptionFromManaged(ScriptingObjectUnbox(managed), native));

    EXPECT_TRUE(native.m_Skeleton.empty());
    ASSERT_EQ(3u, native.m_Human.size());
    const bool modified[] = {false, true, true};
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const HumanBoneDescription& bone = native.m_Human[i];
        const float n = float(i + 1);
        EXPECT_EQ("Bone" + std::to_string(i), bone.m_BoneName);
        EXPECT_EQ("Human" + std::to_string(i), bone.m_HumanName);
        ExpectVector(Vector3f(-10.0f * n, -20.0f, -30.0f), bone.m_Limit.m_Min, "min");
        ExpectVector(Vector3f(10.0f * n, 20.0f, 30.0f), bone.m_Limit.m_Max, "max");
        ExpectVector(Vector3f(float(i), 0.5f, -0.25f), bone.m_Limit.m_Center, "center");
        EXPECT_EQ(0.125f * n, bone.m_Limit.m_AxisLength);
        EXPECT_EQ(modified[i], bone.m_Limit.m_Modified);
    }
    EXPECT_EQ(0.1f, native.m_ArmTwist);
    EXPECT_EQ(0.2f, native.m_ForeArmTwist);
    EXPECT_EQ(0.3f, native.m_UpperLegTwist);
    EXPECT_EQ(0.4f, native.m_LegTwist);
    EXPECT_EQ(0.01f, native.m_ArmStretch);
    EXPECT_EQ(0.02f, native.m_LegStretch);
    EXPECT_EQ(0.7f, native.m_FeetSpacing);
    EXPECT_TRUE(native.m_HasTranslationDoF);
    EXPECT_EQ("Root", native.m_RootMotionBoneName);

    // Skeleton bones come element by element too; a script's default value has neither array.
    ScriptingObjectPtr withSkeleton = MakeInScript({}, 2);
    ASSERT_NE(nullptr, withSkeleton);
    ASSERT_TRUE(HumanDescriptionFromManaged(ScriptingObjectUnbox(withSkeleton), native));
    EXPECT_TRUE(native.m_Human.empty());
    ASSERT_EQ(2u, native.m_Skeleton.size());
    EXPECT_EQ("Node1", native.m_Skeleton[1].m_Name);
    EXPECT_EQ("Node0", native.m_Skeleton[1].m_ParentName);
    EXPECT_EQ("", native.m_Skeleton[0].m_ParentName);
    ExpectVector(Vector3f(1.0f, 2.0f, 3.0f), native.m_Skeleton[1].m_Position, "position");
    EXPECT_EQ(0.6f, native.m_Skeleton[1].m_Rotation.y);
    EXPECT_EQ(0.8f, native.m_Skeleton[1].m_Rotation.w);
    ExpectVector(Vector3f(1.0f, 2.0f, 1.0f), native.m_Skeleton[1].m_Scale, "scale");

    ScriptingObjectPtr empty = NewManagedDescription();
    ASSERT_NE(nullptr, empty);
    ASSERT_TRUE(HumanDescriptionFromManaged(ScriptingObjectUnbox(empty), native));
    EXPECT_TRUE(native.m_Human.empty());
    EXPECT_TRUE(native.m_Skeleton.empty());
    EXPECT_EQ(0.0f, native.m_ArmTwist);
    EXPECT_FALSE(native.m_HasTranslationDoF);
}

// What the native side writes is what a script reads (use-default-values 0 for own limits, 1 for
// the defaults; an empty name an empty string, not null), and reading it back gives the original.
TEST(HumanDescriptionConversion, ANativeDescriptionWrittenOutReadsInScriptsAndComesBackUnchanged)
{
    const HumanDescription original = FilledNativeDescription();
    ScriptingObjectPtr managed = NewManagedDescription();
    ASSERT_NE(nullptr, managed);
    ASSERT_TRUE(HumanDescriptionToManaged(original, ScriptingObjectUnbox(managed)));
    EXPECT_EQ("settings=0.25 0.75 0.125 0.625 0.5 0.0625 -1 tdof=True human=2 "
              "['Hüfte' 'Hips' (-40 -30 -20) (40 30 20) (1 2 3) 0.375 0] "
              "['' 'Spine' (0 0 0) (0 0 0) (0 0 0) 0 1] "
              "skeleton=2 ['Root' '' (1.5 -2 0.25) (0 0 0.6 0.8) (2 1 0.5)] "
              "['Hüfte' 'Root' (0 0 0) (0 0 0 1) (1 1 1)]",
              DescribeInScript(ScriptingObjectUnbox(managed)));

    HumanDescription back;
    back.m_RootMotionBoneName = "Kept";
    ASSERT_TRUE(HumanDescriptionFromManaged(ScriptingObjectUnbox(managed), back));
    ExpectEqualDescriptions(original, back);
    EXPECT_EQ("Kept", back.m_RootMotionBoneName);

    // Empty lists go out as empty arrays, which scripts can walk.
    ASSERT_TRUE(HumanDescriptionToManaged(HumanDescription(), ScriptingObjectUnbox(managed)));
    EXPECT_EQ("settings=0.5 0.5 0.5 0.5 0.05 0.05 0 tdof=False human=0 skeleton=0",
              DescribeInScript(ScriptingObjectUnbox(managed)));
}
} // namespace HumanDescriptionConversionTestsDetail
