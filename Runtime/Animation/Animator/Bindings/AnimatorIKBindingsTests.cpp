// The Animator's body, IK goal, hint, look-at and bone-rotation members as scripts call them on the
// real managed runtime, over the T-pose humanoid rig (its jaw left out of the avatar) bound with a
// one-state controller: the neutral answers of an unbound and of a generic Animator, goal indexes
// outside 0-3, weights kept as given, goal rotations through their offsets, the look-at lanes, the
// bone rotations the avatar refuses, an IK pass given NaN and huge weights from "OnAnimatorIK",
// and the refusal of a destroyed or null Animator by every member.
#include "Runtime/Animation/Animator/Bindings/AnimatorIKBindings.h"

#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/Avatar/AvatarBuilder.h"
#include "Runtime/Animation/Animator/Avatar/AvatarQueries.h"
#include "Runtime/Animation/Animator/Avatar/HumanTrait.h"
#include "Runtime/Animation/Animator/Playables/AnimatorPlayableHooks.h"
#include "Runtime/Animation/Animator/Testing/AnimatorRigSupport.h"
#include "Runtime/Animation/Animator/Testing/AnimatorScriptTestSupport.h"
#include "Runtime/Animation/Animator/Avatar/Testing/AnimatorTestSupport.h"
#include "Runtime/Animation/Animator/Testing/AnimatorUpdateEnvironment.h"
#include "Runtime/Animation/Runtime/Constants/AvatarEvalMemory.h"
#include "Runtime/Animation/Runtime/Human/HumanBones.h"
#include "Runtime/Animation/Runtime/Human/HumanPose.h"
#include "Runtime/Animation/Runtime/Math/SkeletonPose.h"
#include "Runtime/Animation/Testing/AnimationClipTestSupport.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace AnimatorIKBindingsTestsDetail
{
const float kNaN = std::numeric_limits<float>::quiet_NaN();
// The unit-length step rests on the processor's reciprocal root estimate, which differs between
// makers: rotations are compared within this, never bit for bit.
const float kRotationTolerance = 2e-6f;
const char* const kNeutralGoal = "(0 0 0) (0 0 0 1) 0 0 (0 0 0) 0";
const char* const kNeutralBody = "(0 0 0) (0 0 0 1)";

// The numbers of a script's answer, in order ("NaN" and exponents included).
std::vector<float> Numbers(const std::string& text)
{
    std::vector<float> numbers;
    std::string token;
    for (size_t i = 0; i <= text.size(); ++i)
    {
        const char c = i < text.size() ? text[i] : ' ';
        if (c == ' ' || c == '(' || c == ')' || c == '|')
        {
            if (!token.empty())
                numbers.push_back(std::strtof(token.c_str(), nullptr));
            token.clear();
        }
        else
            token += c;
    }
    return numbers;
}

void ExpectNear4(const float4& expected, const std::vector<float>& actual, const char* what)
{
    ASSERT_EQ(4u, actual.size()) << what;
    EXPECT_NEAR(expected.x, actual[0], kRotationTolerance) << what;
    EXPECT_NEAR(expected.y, actual[1], kRotationTolerance) << what;
    EXPECT_NEAR(expected.z, actual[2], kRotationTolerance) << what;
    EXPECT_NEAR(expected.w, actual[3], kRotationTolerance) << what;
}

void ExpectNear4(const float4& expected, const float4& actual, const char* what)
{
    ExpectNear4(expected, std::vector<float>{actual.x, actual.y, actual.z, actual.w}, what);
}

// The Hamilton product and the unit length in double precision, written out from the rule rather
// than taken from the pose's own math.
float4 Product(const float4& a, const float4& b)
{
    const double ax = a.x, ay = a.y, az = a.z, aw = a.w, bx = b.x, by = b.y, bz = b.z, bw = b.w;
    return float4{float(aw * bx + ax * bw + ay * bz - az * by), float(aw * by - ax * bz + ay * bw + az * bx),
                  float(aw * bz + ax * by - ay * bx + az * bw), float(aw * bw - ax * bx - ay * by - az * bz)};
}

float4 Unit(const float4& q)
{
    const double length = std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w);
    return float4{float(q.x / length), float(q.y / length), float(q.z / length), float(q.w / length)};
}

float4 Conjugate(const float4& q)
{
    return float4{-q.x, -q.y, -q.z, q.w};
}

// The offsets between a goal's stored rotation and the one scripts see, as the pose keeps them.
const float4 kGoalOffsets[4] = {
    {0.5f, -0.5f, 0.5f, 0.5f},
    {0.5f, -0.5f, 0.5f, 0.5f},
    {0.70710677f, 0.0f, 0.70710677f, 0.0f},
    {0.0f, 0.70710677f, 0.0f, 0.70710677f},
};

// The handler of "OnAnimatorIK" on the rig: it hands the pass to the script with the weight and
// lift the test chose and keeps what the script read back. A message table that another test set
// up keeps the handler after these tests: outside them it does nothing.
Animator* g_IKAnimator = nullptr;
float g_IKWeight = 0.0f;
float g_IKLift = 0.0f;
int g_IKCalls = 0;
std::string g_IKAnswer;
void SetWeightsInIKPass(Object*, int, MessageData*)
{
    if (g_IKAnimator == nullptr)
        return;
    ++g_IKCalls;
    ScriptingObjectPtr wrapper = GetManagedWrapper(g_IKAnimator);
    g_IKAnswer = AnimatorScriptTestSupport::CallScript("AnimatorIKCalls", "SetAllWeights", 3, [&](ManagedArgumentList& list) {
        list.AddObject(wrapper);
        list.AddFloat(g_IKWeight);
        list.AddFloat(g_IKLift);
    });
}

class AnimatorIKScriptTest : public AnimationClipTestSupport::ClipTest
{
protected:
    void SetUp() override
    {
        ClipTest::SetUp();
        AnimatorScriptTestSupport::StartAnimationScripting();
        m_Update.Start();
        m_OwnsMessageTable = AnimatorTestSupport::RegisterTransformHandlers({{kOnAnimatorIK, &SetWeightsInIKPass}});
        g_IKCalls = 0;
        g_IKAnswer.clear();

        // The jaw stays a transform of the rig but no bone of the avatar.
        HumanDescription description;
        m_Rig = AnimatorTestSupport::NewHumanRig(description, false);
        const std::string jaw = HumanTrait::BoneName(kJaw);
        for (size_t i = 0; i < description.m_Human.size(); ++i)
        {
            if (description.m_Human[i].m_HumanName == jaw)
            {
                description.m_Human.erase(description.m_Human.begin() + i);
                break;
            }
        }
        m_Avatar = static_cast<Avatar*>(Object::CreateByFactory(&g_AvatarClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_EQ("", AvatarBuilder::BuildAvatar(*m_Avatar, *m_Rig->GetGameObject(), description, AvatarBuilder::kHuman, 0));
        std::string error;
        m_Animator = static_cast<Animator*>(AddComponent(*m_Rig->GetGameObject(), 95, nullptr, &error));
        ASSERT_NE(nullptr, m_Animator) << error;
        g_IKAnimator = m_Animator;
        m_Clip = AnimatorRigSupport::NewRiseClip("Hips", 0.0f, 1.0f, 1.1f, 2.0f);
        m_Controller = AnimatorRigSupport::NewSingleStateController(*m_Clip);
        m_Rig->GetGameObject()->SetActive(true);
        m_Animator->SetAvatar(m_Avatar);
        m_Animator->SetRuntimeAnimatorController(m_Controller);
        ASSERT_TRUE(m_Animator->EnsureInitialized());
        ASSERT_TRUE(m_Animator->GetEvaluationConstant().isHuman);
        m_Wrapper = GetManagedWrapper(m_Animator);
        ASSERT_NE(nullptr, m_Wrapper);
    }
    void TearDown() override
    {
        g_IKAnimator = nullptr;
        if (m_Rig != nullptr)
            DestroyObjectWithRules(m_Rig->GetGameObject(), false);
        if (m_Controller != nullptr)
            DestroyObjectNow(m_Controller);
        if (m_Avatar != nullptr)
            DestroyObjectNow(m_Avatar);
        m_Update.Stop();
        if (m_OwnsMessageTable)
            GetMessageTable().Cleanup();
        ClipTest::TearDown();
    }

    HumanPose& Pose() const { return *m_Animator->GetAvatarDataSet().m_Workspace->m_IKHumanPose; }
    SkeletonPose& LocalPose() const { return *m_Animator->GetAvatarDataSet().m_Output->m_LocalPose; }

    template<class... Floats>
    std::string Call(const char* method, ScriptingObjectPtr animator, int first, Floats... rest)
    {
        return AnimatorScriptTestSupport::CallScript("AnimatorIKCalls", method, 2 + int(sizeof...(rest)),
                                                     [&](ManagedArgumentList& list) {
                                                         list.AddObject(animator);
                                                         list.AddInt(first);
                                                         (list.AddFloat(rest), ...);
                                                     });
    }
    std::string ReadGoal(ScriptingObjectPtr animator, int goal) { return Call("ReadGoal", animator, goal); }
    std::string ReadBody(ScriptingObjectPtr animator)
    {
        return AnimatorScriptTestSupport::CallScript("AnimatorIKCalls", "ReadBody", 1,
                                                     [&](ManagedArgumentList& list) { list.AddObject(animator); });
    }
    void WriteBody(ScriptingObjectPtr animator, float x, float y, float z, float w)
    {
        AnimatorScriptTestSupport::CallScript("AnimatorIKCalls", "WriteBody", 5, [&](ManagedArgumentList& list) {
            list.AddObject(animator);
            for (float value : {x, y, z, w})
                list.AddFloat(value);
        });
    }
    std::string LookAt(float x, float y, float z, float weight, float body, float head, float eyes, float clamp)
    {
        return AnimatorScriptTestSupport::CallScript("AnimatorIKCalls", "LookAt", 9, [&](ManagedArgumentList& list) {
            list.AddObject(m_Wrapper);
            for (float value : {x, y, z, weight, body, head, eyes, clamp})
                list.AddFloat(value);
        });
    }
    // A script's every write to goal (and its hint) and the body, then what it reads back.
    std::string WriteAndReadEverything(ScriptingObjectPtr animator, int goal)
    {
        Call("WriteGoal", animator, goal, 1.0f, 2.0f, 3.0f, 4.0f, 0.5f);
        WriteBody(animator, 0.5f, 0.5f, 0.5f, 0.5f);
        LookAtOn(animator);
        Call("BoneRotation", animator, kHips, 0.0f, 1.0f, 0.0f, 0.0f);
        return ReadGoal(animator, goal) + " | " + ReadBody(animator);
    }
    void LookAtOn(ScriptingObjectPtr animator)
    {
        AnimatorScriptTestSupport::CallScript("AnimatorIKCalls", "LookAt", 9, [&](ManagedArgumentList& list) {
            list.AddObject(animator);
            for (float value : {1.0f, 2.0f, 3.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f})
                list.AddFloat(value);
        });
    }

    AnimatorTestSupport::AnimatorUpdateEnvironment m_Update;
    bool m_OwnsMessageTable = false;
    Transform* m_Rig = nullptr;
    Avatar* m_Avatar = nullptr;
    Animator* m_Animator = nullptr;
    AnimationClip* m_Clip = nullptr;
    AnimatorController* m_Controller = nullptr;
    ScriptingObjectPtr m_Wrapper = nullptr;
};

TEST_F(AnimatorIKScriptTest, AnUnboundOrGenericAnimatorAnswersNeutralValuesAndKeepsNoWrite)
{
    // Unbound: an Animator on a game object of its own with nothing to bind.
    Transform* lone = AnimatorTestSupport::NewNode("Lone");
    std::string error;
    Animator* unbound = static_cast<Animator*>(AddComponent(*lone->GetGameObject(), 95, nullptr, &error));
    ASSERT_NE(nullptr, unbound) << error;
    // Generic: bound over a rig without an avatar, so the constant it makes has no human.
    Transform* generic = AnimatorTestSupport::NewNode("Generic");
    AnimatorTestSupport::NewNode("Cube", generic);
    Animator* nonHuman = static_cast<Animator*>(AddComponent(*generic->GetGameObject(), 95, nullptr, &error));
    ASSERT_NE(nullptr, nonHuman) << error;
    AnimationClip* clip = AnimatorRigSupport::NewRiseClip("Cube", 0.0f, 0.0f, 1.0f, 1.0f);
    AnimatorController* controller = AnimatorRigSupport::NewSingleStateController(*clip);
    generic->GetGameObject()->SetActive(true);
    nonHuman->SetRuntimeAnimatorController(controller);
    ASSERT_TRUE(nonHuman->EnsureInitialized());
    ASSERT_FALSE(nonHuman->GetEvaluationConstant().isHuman);

    const struct
    {
        const char* name;
        Animator* animator;
    } cases[] = {{"unbound", unbound}, {"generic", nonHuman}};
    for (const auto& c : cases)
    {
        ScriptingObjectPtr wrapper = GetManagedWrapper(c.animator);
        for (int goal = 0; goal < 4; ++goal)
        {
            EXPECT_EQ(std::string(kNeutralGoal) + " | " + kNeutralBody, WriteAndReadEverything(wrapper, goal))
                << c.name << " goal " << goal;
        }
    }
    EXPECT_EQ(kNeutralBody, ReadBody(GetManagedWrapper(nonHuman)));

    DestroyObjectWithRules(lone->GetGameObject(), false);
    DestroyObjectWithRules(generic->GetGameObject(), false);
    DestroyObjectNow(controller);
}

TEST_F(AnimatorIKScriptTest, GoalIndexesOutsideTheFourReadNeutralAndWriteNothing)
{
    // The four goals hold values of their own first, so that a stray write would show.
    for (int goal = 0; goal < 4; ++goal)
        Call("WriteGoal", m_Wrapper, goal, float(goal), 2.0f, 3.0f, 4.0f, 0.25f * float(goal + 1));
    HumanGoal before[4];
    std::memcpy(before, Pose().m_GoalArray, sizeof(before));
    for (int goal : {4, -1, 5, std::numeric_limits<int>::min()})
    {
        SCOPED_TRACE(goal);
        Call("WriteGoal", m_Wrapper, goal, 9.0f, 9.0f, 9.0f, 9.0f, 0.75f);
        Call("Weights", m_Wrapper, goal, 0.75f, 0.75f, 0.75f);
        EXPECT_EQ(kNeutralGoal, ReadGoal(m_Wrapper, goal));
        EXPECT_EQ(0, std::memcmp(before, Pose().m_GoalArray, sizeof(before)));
    }
    // And the four themselves answer what they were given; the hint lies at (z, y, x).
    for (int goal = 0; goal < 4; ++goal)
    {
        SCOPED_TRACE(goal);
        const float x = float(goal), weight = 0.25f * float(goal + 1);
        const std::vector<float> read = Numbers(ReadGoal(m_Wrapper, goal));
        ASSERT_EQ(13u, read.size());
        EXPECT_EQ((std::vector<float>{x, 2.0f, 3.0f}), std::vector<float>(read.begin(), read.begin() + 3));
        ExpectNear4(Unit(float4{x, 2.0f, 3.0f, 4.0f}), std::vector<float>(read.begin() + 3, read.begin() + 7), "rotation");
        EXPECT_EQ((std::vector<float>{weight, weight, 3.0f, 2.0f, x, weight}), std::vector<float>(read.begin() + 7, read.end()));
    }
}

TEST_F(AnimatorIKScriptTest, WeightsAreStoredAsGivenAndEachGoalKeepsItsOwn)
{
    const struct
    {
        int goal;
        float position, rotation, hint;
    } cases[] = {
        {0, 1.5f, -0.5f, 1e30f},
        {1, kNaN, 1.5f, -0.5f},
        {2, 0.75f, 0.0f, 0.125f},
        {3, -1e30f, kNaN, 1.0f},
    };
    for (const auto& c : cases)
        Call("Weights", m_Wrapper, c.goal, c.position, c.rotation, c.hint);
    const std::string answer = Call("Weights", m_Wrapper, 2, 0.75f, 0.0f, 0.125f);
    EXPECT_EQ("1.5 -0.5 1E+30 | NaN 1.5 -0.5 | 0.75 0 0.125 | -1E+30 NaN 1", answer);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.goal);
        const HumanGoal& goal = Pose().m_GoalArray[c.goal];
        for (const auto& [stored, given] : {std::pair{goal.m_WeightT, c.position}, std::pair{goal.m_WeightR, c.rotation},
                                            std::pair{goal.m_HintWeightT, c.hint}})
        {
            if (std::isnan(given))
            {
                EXPECT_TRUE(std::isnan(stored));
            }
            else
            {
                EXPECT_EQ(given, stored);
            }
        }
    }
}

TEST_F(AnimatorIKScriptTest, GoalRotationsAreStoredAgainstTheGoalsOffsetAndReadBackAsWritten)
{
    // The identity on the left foot: stored as the offset's conjugate, read back as the identity.
    ExpectNear4(float4{0.0f, 0.0f, 0.0f, 1.0f}, Numbers(Call("SetGoalRotation", m_Wrapper, 0, 0.0f, 0.0f, 0.0f, 1.0f)),
                "goal 0 read");
    ExpectNear4(float4{-0.5f, 0.5f, -0.5f, 0.5f}, Pose().m_GoalArray[0].m_X.q, "goal 0 stored");

    // A rotation of no unit length on each goal: stored = unit(q × conj(offset)), read = unit(q).
    const float4 q{1.0f, -2.0f, 3.0f, 4.0f};
    for (int goal = 0; goal < 4; ++goal)
    {
        SCOPED_TRACE(goal);
        const std::vector<float> read = Numbers(Call("SetGoalRotation", m_Wrapper, goal, q.x, q.y, q.z, q.w));
        ExpectNear4(Unit(Product(q, Conjugate(kGoalOffsets[goal]))), Pose().m_GoalArray[goal].m_X.q, "stored");
        ExpectNear4(Unit(q), read, "read");
    }

    // A zero rotation stays zero in the pose (no NaN for the IK step) and reads as the identity.
    ExpectNear4(float4{0.0f, 0.0f, 0.0f, 1.0f}, Numbers(Call("SetGoalRotation", m_Wrapper, 1, 0.0f, 0.0f, 0.0f, 0.0f)),
                "zero read");
    ExpectNear4(float4{0.0f, 0.0f, 0.0f, 0.0f}, Pose().m_GoalArray[1].m_X.q, "zero stored");
    // A pose rotation written by the pass itself, not unit length, still reads at unit length.
    Pose().m_GoalArray[2].m_X.q = float4{0.0f, 0.0f, 0.0f, 3.0f};
    const std::vector<float> scaled = Numbers(ReadGoal(m_Wrapper, 2));
    ASSERT_EQ(13u, scaled.size());
    ExpectNear4(Unit(kGoalOffsets[2]), std::vector<float>(scaled.begin() + 3, scaled.begin() + 7), "scaled stored");
}

TEST_F(AnimatorIKScriptTest, TheBodyIsStoredAsGivenAndItsRotationReadsAtUnitLength)
{
    WriteBody(m_Wrapper, 0.0f, 0.0f, 0.0f, 2.0f);
    EXPECT_EQ("(0 0 0) (0 0 0 1)", ReadBody(m_Wrapper));
    EXPECT_EQ(2.0f, Pose().m_RootX.q.w) << "stored without normalising";
    WriteBody(m_Wrapper, 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ("(0 0 0) (0 0 0 1)", ReadBody(m_Wrapper)) << "a zero rotation reads as the identity";
    Pose().m_RootX.t.w = 7.0f;
    WriteBody(m_Wrapper, 1.0f, -2.0f, 0.5f, 1.0f);
    const std::vector<float> body = Numbers(ReadBody(m_Wrapper));
    ASSERT_EQ(7u, body.size());
    EXPECT_EQ((std::vector<float>{1.0f, -2.0f, 0.5f}), std::vector<float>(body.begin(), body.begin() + 3));
    ExpectNear4(Unit(float4{1.0f, -2.0f, 0.5f, 1.0f}), std::vector<float>(body.begin() + 3, body.end()), "body rotation");
    EXPECT_EQ(0.0f, Pose().m_RootX.t.w) << "the fourth lane of a written position";
}

TEST_F(AnimatorIKScriptTest, TheLookAtTakesItsPositionAndFourLanesOfWeights)
{
    Pose().m_LookAtPosition.w = 7.0f;
    LookAt(1.0f, 2.0f, 3.0f, 0.5f, 1.0f, 0.5f, 0.0f, 0.5f);
    const float4& position = Pose().m_LookAtPosition;
    EXPECT_EQ(1.0f, position.x);
    EXPECT_EQ(2.0f, position.y);
    EXPECT_EQ(3.0f, position.z);
    EXPECT_EQ(0.0f, position.w);
    const float4& weights = Pose().m_LookAtWeight;
    // (clamp, body, head, eyes): body, head and eyes scaled by the weight, the clamp as given.
    EXPECT_EQ(0.5f, weights.x);
    EXPECT_EQ(0.5f, weights.y);
    EXPECT_EQ(0.25f, weights.z);
    EXPECT_EQ(0.0f, weights.w);

    // The weight alone turns the head only (body 0, head 1, eyes 0) with the clamp half way.
    AnimatorScriptTestSupport::CallScript("AnimatorIKCalls", "LookAtWeightOnly", 2, [&](ManagedArgumentList& list) {
        list.AddObject(m_Wrapper);
        list.AddFloat(0.8f);
    });
    EXPECT_EQ(0.5f, Pose().m_LookAtWeight.x);
    EXPECT_EQ(0.0f, Pose().m_LookAtWeight.y);
    EXPECT_EQ(0.8f, Pose().m_LookAtWeight.z);
    EXPECT_EQ(0.0f, Pose().m_LookAtWeight.w);

    // Nothing limited: a NaN weight reaches body, head and eyes, an out-of-range product stays.
    LookAt(0.0f, 0.0f, 0.0f, kNaN, 1.0f, 1.0f, 1.0f, 0.25f);
    EXPECT_EQ(0.25f, Pose().m_LookAtWeight.x);
    EXPECT_TRUE(std::isnan(Pose().m_LookAtWeight.y) && std::isnan(Pose().m_LookAtWeight.z) && std::isnan(Pose().m_LookAtWeight.w));
    LookAt(0.0f, 0.0f, 0.0f, 2.0f, 1.5f, -1.0f, 0.5f, 3.0f);
    EXPECT_EQ(3.0f, Pose().m_LookAtWeight.x);
    EXPECT_EQ(3.0f, Pose().m_LookAtWeight.y);
    EXPECT_EQ(-2.0f, Pose().m_LookAtWeight.z);
    EXPECT_EQ(1.0f, Pose().m_LookAtWeight.w);

    // Each lane's own write leaves the other three.
    const struct
    {
        void (Animator::*set)(float);
        float4 expected;
    } lanes[] = {
        {&Animator::SetLookAtClampWeight, {0.3f, 9.0f, 9.0f, 9.0f}},
        {&Animator::SetLookAtBodyWeight, {9.0f, 0.3f, 9.0f, 9.0f}},
        {&Animator::SetLookAtHeadWeight, {9.0f, 9.0f, 0.3f, 9.0f}},
        {&Animator::SetLookAtEyesWeight, {9.0f, 9.0f, 9.0f, 0.3f}},
    };
    for (const auto& lane : lanes)
    {
        Pose().m_LookAtWeight = float4{9.0f, 9.0f, 9.0f, 9.0f};
        (m_Animator->*lane.set)(0.3f);
        const float4& w = Pose().m_LookAtWeight;
        EXPECT_TRUE(w.x == lane.expected.x && w.y == lane.expected.y && w.z == lane.expected.z && w.w == lane.expected.w)
            << w.x << " " << w.y << " " << w.z << " " << w.w;
    }
}

TEST_F(AnimatorIKScriptTest, BoneRotationsReachOnlyBonesTheAvatarMaps)
{
    SkeletonPose& local = LocalPose();
    const std::vector<xform> before(local.m_X.Get(), local.m_X.Get() + local.m_Count);
    ASSERT_EQ(-1, AvatarGetHumanBoneSkeletonIndex(*m_Avatar, kJaw)) << "the jaw is left out of the avatar";
    const struct
    {
        const char* what;
        int bone;
    } refused[] = {
        {"past the bones", HumanTrait::kBoneCount},
        {"negative", -1},
        {"a body bone the avatar does not map", kJaw},
        {"a finger of a hand the avatar lacks", kCombinedLeftHandBoneStart},
        {"the last right-hand bone", HumanTrait::kBoneCount - 1},
    };
    for (const auto& c : refused)
    {
        Call("BoneRotation", m_Wrapper, c.bone, 0.0f, 2.0f, 0.0f, 0.0f);
        EXPECT_EQ(0, std::memcmp(before.data(), local.m_X.Get(), before.size() * sizeof(xform))) << c.what;
    }

    // A mapped bone takes the rotation exactly as passed, not normalised; nothing else moves.
    const int32_t node = AvatarGetHumanBoneSkeletonIndex(*m_Avatar, kLeftLowerLeg);
    ASSERT_GE(node, 0);
    Call("BoneRotation", m_Wrapper, kLeftLowerLeg, 0.0f, 2.0f, 0.0f, 0.0f);
    const float4& written = local.m_X.Get()[node].q;
    EXPECT_TRUE(written.x == 0.0f && written.y == 2.0f && written.z == 0.0f && written.w == 0.0f);
    for (uint32_t i = 0; i < local.m_Count; ++i)
    {
        if (int32_t(i) != node)
        {
            EXPECT_EQ(0, std::memcmp(&before[i], &local.m_X.Get()[i], sizeof(xform))) << i;
        }
    }
}

TEST_F(AnimatorIKScriptTest, AnIKPassGivenNaNOrHugeWeightsCompletesWithFinitePoses)
{
    Transform* upperArm = m_Animator->GetBoneTransform(kLeftUpperArm);
    Transform* lowerArm = m_Animator->GetBoneTransform(kLeftLowerArm);
    ASSERT_TRUE(upperArm != nullptr && lowerArm != nullptr);
    std::vector<Transform*> rig;
    std::vector<Transform*> open{m_Rig};
    while (!open.empty())
    {
        Transform* t = open.back();
        open.pop_back();
        rig.push_back(t);
        for (size_t i = 0; i < t->GetChildrenCount(); ++i)
            open.push_back(t->GetChild(i));
    }
    auto expectFinite = [&](const char* what) {
        for (Transform* t : rig)
        {
            const Vector3f p = t->GetLocalPosition();
            const Quaternionf q = t->GetLocalRotation();
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(q.x) &&
                        std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w))
                << what << ": " << t->GetGameObject()->GetName();
        }
    };
    auto armTurn = [&]() {
        const Quaternionf u = upperArm->GetLocalRotation(), l = lowerArm->GetLocalRotation();
        return std::vector<float>{u.x, u.y, u.z, u.w, l.x, l.y, l.z, l.w};
    };

    // No IK: the arm as the muscles put it, the same every frame (the clip moves only the hips).
    g_IKWeight = 0.0f;
    m_Animator->UpdateNow(0.1f);
    ASSERT_EQ(1, g_IKCalls) << "the one layer's IK pass";
    const std::vector<float> rest = armTurn();

    // NaN everywhere: stored as NaN, and the step treats every NaN weight as no weight.
    g_IKWeight = kNaN;
    g_IKLift = 0.2f;
    m_Animator->UpdateNow(0.1f);
    EXPECT_EQ(2, g_IKCalls);
    EXPECT_EQ("NaN NaN NaN", g_IKAnswer);
    expectFinite("NaN weights");
    const std::vector<float> underNaN = armTurn();
    for (size_t i = 0; i < rest.size(); ++i)
        EXPECT_NEAR(rest[i], underNaN[i], 1e-5f) << i;

    // 1e30 everywhere: limited to full weight, so the lifted hand goal bends the arm, and finitely.
    g_IKWeight = 1e30f;
    m_Animator->UpdateNow(0.1f);
    EXPECT_EQ(3, g_IKCalls);
    EXPECT_EQ("1E+30 1E+30 1E+30", g_IKAnswer);
    expectFinite("huge weights");
    const std::vector<float> lifted = armTurn();
    float moved = 0.0f;
    for (size_t i = 0; i < rest.size(); ++i)
        moved = std::max(moved, std::fabs(lifted[i] - rest[i]));
    EXPECT_GT(moved, 0.01f) << "the hand goal took effect";
}

TEST_F(AnimatorIKScriptTest, EveryMemberRefusesADestroyedOrNullAnimator)
{
    std::string expected;
    for (int i = 0; i < 19; ++i)
        expected += std::to_string(i) + " System.NullReferenceException: \n";
    ScriptingObjectPtr wrapper = m_Wrapper;
    DestroyObjectWithRules(m_Animator, false);
    m_Animator = nullptr;
    EXPECT_EQ(expected, AnimatorScriptTestSupport::CallScript("AnimatorIKCalls", "EveryCall", 1,
                                                              [&](ManagedArgumentList& list) { list.AddObject(wrapper); }));
    // The calls that take the Animator as an argument, given none.
    std::string nulls;
    for (int i = 0; i < 12; ++i)
        nulls += std::to_string(i) + " System.NullReferenceException: \n";
    EXPECT_EQ(nulls, AnimatorScriptTestSupport::CallScript("AnimatorIKCalls", "NullAnimator", 0, [](ManagedArgumentList&) {}));
}
} // namespace AnimatorIKBindingsTestsDetail
