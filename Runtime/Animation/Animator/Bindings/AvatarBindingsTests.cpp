// The Avatar and HumanTrait script classes on the real managed runtime: every HumanTrait lookup and
// both name lists as a script reads them, an avatar's queries (empty, generic, human) against the
// native answers, the in-place edits made from a script, and the refusal of a destroyed avatar.
#include "Runtime/Animation/Animator/Bindings/AvatarBindings.h"
#include "Runtime/Animation/Animator/Avatar/AvatarQueries.h"
#include "Runtime/Animation/Animator/Avatar/HumanTrait.h"
#include "Runtime/Animation/Animator/Testing/AnimatorScriptTestSupport.h"
#include "Runtime/Animation/ClipBlockAllocator.h"
#include "Runtime/Animation/Runtime/Constants/Testing/AvatarConstantFixtures.h"
#include "Runtime/Animation/Runtime/Human/MuscleAxes.h"
#include "Runtime/BaseClasses/Testing/GameObjectTestFixtures.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Utilities/Crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

namespace AvatarBindingsTestsDetail
{
using namespace AvatarFixtures;

// A float as the scripts print it: its bits.
std::string F(float value)
{
    int32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return std::to_string(bits);
}

std::string Q(const float4& q)
{
    return "(" + F(q.x) + " " + F(q.y) + " " + F(q.z) + " " + F(q.w) + ")";
}

class AvatarBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        BuildCrcTable();
        HumanTrait::InitializeNameLists();
        AnimatorScriptTestSupport::StartAnimationScripting();
        m_Avatar = static_cast<Avatar*>(Object::CreateByFactory(&g_AvatarClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Avatar);
        m_Wrapper = GetManagedWrapper(m_Avatar);
        ASSERT_NE(nullptr, m_Wrapper);
    }
    void TearDown() override
    {
        if (m_Avatar != nullptr)
            DestroyObjectNow(m_Avatar);
    }

    template<class AddArguments>
    std::string Call(const char* method, int count, AddArguments add)
    {
        return AnimatorScriptTestSupport::CallScript("AvatarNatives", method, count, add);
    }
    std::string Describe()
    {
        return Call("Describe", 1, [&](ManagedArgumentList& list) { list.AddObject(m_Wrapper); });
    }
    // What Describe must print, from the native queries.
    std::string DescribeNatively() const
    {
        std::ostringstream text;
        text << (AvatarIsValid(*m_Avatar) ? "True" : "False") << ' ' << (AvatarIsHuman(*m_Avatar) ? "True" : "False") << '\n';
        const float4 parent = MakeFloat4(0.1f, 0.2f, 0.3f, 0.9f);
        const float4 rotation = MakeFloat4(-0.2f, 0.4f, 0.1f, 0.8f);
        const float4 muscles = MakeFloat4(0.5f, -0.25f, 1.0f, 0.0f);
        for (int32_t bone = 0; bone < HumanTrait::kBoneCount; ++bone)
        {
            const float4 sign = AvatarGetLimitSign(*m_Avatar, bone);
            text << bone << ' ' << (AvatarHasCollider(*m_Avatar, bone) ? "c" : "-") << ' '
                 << F(AvatarGetAxisLength(*m_Avatar, bone)) << ' ' << Q(AvatarGetPreRotation(*m_Avatar, bone)) << ' '
                 << Q(AvatarGetPostRotation(*m_Avatar, bone)) << " (" << F(sign.x) << ' ' << F(sign.y) << ' '
                 << F(sign.z) << ") " << Q(AvatarGetZYRoll(*m_Avatar, bone, muscles)) << ' '
                 << Q(AvatarGetZYPostQ(*m_Avatar, bone, parent, rotation)) << '\n';
        }
        return text.str();
    }
    void Give(void (*build)(SampleAvatar&))
    {
        SampleAvatar sample(m_Source);
        build(sample);
        ASSERT_NE(nullptr, sample.constant);
        ASSERT_TRUE(AvatarSetAvatarConstant(*m_Avatar, *sample.constant, AvatarTableOfStrings()));
    }

    ClipBlockAllocator m_Source;
    Avatar* m_Avatar = nullptr;
    ScriptingObjectPtr m_Wrapper = nullptr;
};

TEST_F(AvatarBindingsTest, EveryHumanTraitLookupReachesScriptsAsTheNativeOneAnswers)
{
    std::ostringstream expected;
    expected << HumanTrait::kMuscleCount << ' ' << HumanTrait::kBoneCount << ' ' << HumanTrait::RequiredBoneCount() << '\n';
    for (int32_t bone = -1; bone <= HumanTrait::kBoneCount; ++bone)
    {
        expected << HumanTrait::GetParentBone(bone) << (HumanTrait::RequiredBone(bone) ? "r" : "-");
        for (int32_t dof = -1; dof <= 3; ++dof)
            expected << ',' << HumanTrait::MuscleFromBone(bone, dof);
        expected << ' ';
    }
    expected << '\n';
    for (int32_t muscle = -1; muscle <= HumanTrait::kMuscleCount; ++muscle)
        expected << HumanTrait::BoneFromMuscle(muscle) << ':' << F(HumanTrait::GetMuscleDefaultMin(muscle)) << ':'
                 << F(HumanTrait::GetMuscleDefaultMax(muscle)) << ' ';
    const std::string traits = Call("Traits", 0, [](ManagedArgumentList&) {});
    EXPECT_EQ(expected.str(), traits);
    EXPECT_EQ("92 54 15\n", traits.substr(0, 9));

    std::string bones;
    for (int32_t bone = 0; bone < HumanTrait::kBoneCount; ++bone)
        bones += std::string(bone > 0 ? "|" : "") + std::string(HumanTrait::GetBoneNameListEntry(bone));
    std::string muscles;
    for (int32_t muscle = 0; muscle < HumanTrait::kMuscleCount; ++muscle)
        muscles += std::string(muscle > 0 ? "|" : "") + std::string(HumanTrait::GetMuscleNameListEntry(muscle));
    EXPECT_EQ(bones + "\n" + muscles + "\nfresh", Call("Names", 0, [](ManagedArgumentList&) {}));
    EXPECT_NE(std::string::npos, bones.find("|Left Thumb Proximal|")) << bones;
}

TEST_F(AvatarBindingsTest, AScriptReadsAnEmptyAGenericAndAHumanAvatarAsTheQueriesAnswer)
{
    const std::string empty = Describe();
    EXPECT_EQ(DescribeNatively(), empty);
    const std::string one = F(1.0f);
    const std::string identity = "(0 0 0 " + one + ")";
    EXPECT_EQ("False False\n0 - 0 " + identity + " " + identity + " (" + one + " " + one + " " + one + ") " + identity + " " +
                  identity + "\n",
              empty.substr(0, empty.find('\n', 12) + 1));

    Give(&BuildRootMotionSample);
    EXPECT_EQ("True False\n", Describe().substr(0, 11));

    Give(&BuildHumanSample);
    const std::string human = Describe();
    EXPECT_EQ(DescribeNatively(), human);
    EXPECT_EQ("True True\n", human.substr(0, 10));
    EXPECT_NE(empty.substr(11), human.substr(10)) << "the human's bones answer from its axes";
}

TEST_F(AvatarBindingsTest, EditsFromAScriptChangeTheSharedConstantInPlace)
{
    Give(&BuildHumanSample);
    // Muscle 1 ("Spine Left-Right") is the spine's y axis.
    const int32_t muscle = 1;
    const int32_t bone = HumanTrait::BoneFromMuscle(muscle);
    ASSERT_EQ(muscle, HumanTrait::MuscleFromBone(bone, 1));
    const Axes* axes = AvatarGetBoneAxes(*m_Avatar, bone);
    ASSERT_NE(nullptr, axes);
    const float4 minBefore = axes->m_Limit.m_Min;
    const float4 maxBefore = axes->m_Limit.m_Max;
    const float armStretchBefore = m_Avatar->GetAvatarConstant()->m_Human->m_ArmStretch;

    Call("Edit", 6, [&](ManagedArgumentList& list) {
        list.AddObject(m_Wrapper);
        list.AddInt(muscle);
        list.AddFloat(-30.0f);
        list.AddFloat(45.0f);
        list.AddInt(4);
        list.AddFloat(0.125f);
    });
    axes = AvatarGetBoneAxes(*m_Avatar, bone);
    ASSERT_NE(nullptr, axes);
    EXPECT_EQ(-30.0f * 0.017453292f, axes->m_Limit.m_Min.y);
    EXPECT_EQ(45.0f * 0.017453292f, axes->m_Limit.m_Max.y);
    EXPECT_EQ(minBefore.x, axes->m_Limit.m_Min.x);
    EXPECT_EQ(minBefore.z, axes->m_Limit.m_Min.z);
    EXPECT_EQ(maxBefore.x, axes->m_Limit.m_Max.x);
    EXPECT_EQ(maxBefore.z, axes->m_Limit.m_Max.z);
    EXPECT_NE(armStretchBefore, 0.125f);
    EXPECT_EQ(0.125f, m_Avatar->GetAvatarConstant()->m_Human->m_ArmStretch) << "parameter 4 is the arm stretch";
}

TEST_F(AvatarBindingsTest, ADestroyedAvatarRaisesTheEmptyNullReferenceException)
{
    DestroyObjectNow(m_Avatar);
    m_Avatar = nullptr;
    for (const char* which : {"isValid", "HasCollider", "rotation"})
    {
        EXPECT_EQ("NullReferenceException: ", Call("Refused", 2, [&](ManagedArgumentList& list) {
            list.AddObject(m_Wrapper);
            list.AddString(which);
        })) << which;
    }
}
} // namespace AvatarBindingsTestsDetail
