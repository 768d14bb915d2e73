// The AvatarBuilder and HumanPoseHandler script classes on the real managed runtime: builds made
// from a script answer and report as the native builder does, and a script's pose handler reads what
// the native handler reads, writes below the root only, and refuses without writing once it has no
// usable handler.
#include "Runtime/Animation/Animator/Avatar/AvatarBuilder.h"
#include "Runtime/Animation/Animator/Bindings/AvatarBuilderBindings.h"
#include "Runtime/Animation/Animator/Avatar/AvatarQueries.h"
#include "Runtime/Animation/Animator/Bindings/HumanDescriptionConversion.h"
#include "Runtime/Animation/Animator/Avatar/HumanPoseHandler.h"
#include "Runtime/Animation/Animator/Testing/AnimatorScriptTestSupport.h"
#include "Runtime/Animation/Animator/Avatar/Testing/AnimatorTestSupport.h"
#include "Runtime/Animation/Runtime/Constants/Human.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace AvatarBuilderBindingsTestsDetail
{
using AnimatorTestSupport::Crc;

std::string F(float value)
{
    int32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return std::to_string(bits);
}

class AvatarBuilderBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        BuildCrcTable();
        HumanTrait::InitializeNameLists();
        Transform::InstallClassHooks();
        AnimatorScriptTestSupport::StartAnimationScripting();
    }
    void TearDown() override
    {
        for (Avatar* avatar : m_Avatars)
            DestroyObjectNow(avatar);
        for (Transform* root : m_Roots)
            DestroyObjectWithRules(root->GetGameObject(), false);
    }
    Transform* Root(Transform* root)
    {
        m_Roots.push_back(root);
        return root;
    }
    template<class AddArguments>
    ScriptingObjectPtr CallObject(const char* method, int count, AddArguments add)
    {
        return AnimatorScriptTestSupport::CallScriptObject("AvatarBuilderScripts", method, count, add);
    }
    template<class AddArguments>
    std::string Call(const char* method, int count, AddArguments add)
    {
        return AnimatorScriptTestSupport::CallScript("AvatarBuilderScripts", method, count, add);
    }
    // The avatar a script's build returned, destroyed with the fixture.
    Avatar* Built(ScriptingObjectPtr wrapper)
    {
        Avatar* avatar = dynamic_cast<Avatar*>(GetScriptingObjectNativePointer(wrapper));
        EXPECT_NE(nullptr, avatar) << "a build returns its avatar";
        if (avatar != nullptr)
            m_Avatars.push_back(avatar);
        return avatar;
    }
    Avatar* BuildGeneric(Transform* root, const char* rootMotionName)
    {
        return Built(CallObject("Generic", 2, [&](ManagedArgumentList& list) {
            list.AddObject(GetManagedWrapper(root->GetGameObject()));
            if (rootMotionName != nullptr)
                list.AddString(rootMotionName);
            else
                list.AddNull();
        }));
    }
    // The description handed over as the script's own value.
    Avatar* BuildHuman(Transform* root, const HumanDescription& description)
    {
        ScriptingObjectPtr managed = CallObject("NewDescription", 0, [](ManagedArgumentList&) {});
        EXPECT_NE(nullptr, managed);
        if (managed == nullptr)
            return nullptr;
        EXPECT_TRUE(HumanDescriptionToManaged(description, ScriptingObjectUnbox(managed)));
        return Built(CallObject("Human", 2, [&](ManagedArgumentList& list) {
            list.AddObject(GetManagedWrapper(root->GetGameObject()));
            list.AddPointer(ScriptingObjectUnbox(managed));
        }));
    }
    ScriptingObjectPtr NewHandler(Avatar* avatar, Transform* root)
    {
        return CallObject("NewHandler", 2, [&](ManagedArgumentList& list) {
            if (avatar != nullptr)
                list.AddObject(GetManagedWrapper(avatar));
            else
                list.AddNull();
            list.AddObject(GetManagedWrapper(root));
        });
    }
    std::string Read(ScriptingObjectPtr handler, int count)
    {
        return Call("Read", 2, [&](ManagedArgumentList& list) {
            list.AddManagedObject(handler);
            list.AddInt(count);
        });
    }
    bool Write(ScriptingObjectPtr handler, int count)
    {
        ScriptingObjectPtr answer = CallObject("Write", 2, [&](ManagedArgumentList& list) {
            list.AddManagedObject(handler);
            list.AddInt(count);
        });
        return answer != nullptr && *static_cast<const bool*>(ScriptingObjectUnbox(answer));
    }
    bool HoldsNative(ScriptingObjectPtr handler)
    {
        ScriptingObjectPtr answer =
            CallObject("HoldsNative", 1, [&](ManagedArgumentList& list) { list.AddManagedObject(handler); });
        return answer != nullptr && *static_cast<const bool*>(ScriptingObjectUnbox(answer));
    }
    void Dispose(ScriptingObjectPtr handler)
    {
        CallObject("Dispose", 1, [&](ManagedArgumentList& list) { list.AddManagedObject(handler); });
    }

    std::vector<Avatar*> m_Avatars;
    std::vector<Transform*> m_Roots;
};

// What a read that refused leaves behind: the script's starting values.
std::string Untouched(int count)
{
    const std::string seven = F(7.0f);
    std::string text = "false (" + seven + " " + seven + " " + seven + ") (" + seven + " " + seven + " " + seven + " " + seven + ")";
    for (int i = 0; i < count; ++i)
        text += " " + seven;
    return text;
}

TEST_F(AvatarBuilderBindingsTest, GenericBuildsFromScriptsAnswerAndReportAsTheBuilder)
{
    Transform* a = Root(AnimatorTestSupport::NewNode("A"));
    Transform* b = AnimatorTestSupport::NewNode("B", a);
    struct Case
    {
        Transform* gameObject;
        const char* rootMotionName;
        const char* error;
    };
    const Case cases[] = {
        {a, nullptr, nullptr},
        {a, "", nullptr},
        {a, "B", nullptr},
        {a, "Nope", "AvatarBuilder 'A': Cannot find root motion transform 'Nope'."},
        {b, nullptr, "AvatarBuilder 'B': Transform 'B' must be the top most parent, found 'A'."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.error != nullptr ? c.error : (c.rootMotionName != nullptr ? c.rootMotionName : "null"));
        LogCapture log;
        Avatar* avatar = BuildGeneric(c.gameObject, c.rootMotionName);
        ASSERT_NE(nullptr, avatar);
        const std::vector<CapturedLogEntry> entries = log.Entries();
        if (c.error == nullptr)
        {
            EXPECT_TRUE(entries.empty()) << entries.front().message;
            ASSERT_TRUE(AvatarIsValid(*avatar));
            const AvatarConstant& constant = *avatar->GetAvatarConstant();
            ASSERT_EQ(2u, constant.m_AvatarSkeleton->m_Count);
            EXPECT_EQ(0u, constant.m_AvatarSkeleton->m_ID[0]);
            EXPECT_EQ(Crc("B"), constant.m_AvatarSkeleton->m_ID[1]);
            EXPECT_EQ(c.rootMotionName != nullptr && std::strcmp(c.rootMotionName, "B") == 0 ? 1 : -1,
                      constant.m_RootMotionBoneIndex);
            continue;
        }
        ASSERT_EQ(1u, entries.size());
        EXPECT_EQ(c.error, entries[0].message);
        EXPECT_EQ(uint32_t(kLogModeError), entries[0].mode & uint32_t(kLogModeError));
        EXPECT_FALSE(AvatarIsValid(*avatar));
    }

    // A null game object raises before any avatar is made.
    for (const char* method : {"GenericRaises", "HumanRaises"})
        EXPECT_EQ("go is null", Call(method, 1, [](ManagedArgumentList& list) { list.AddNull(); })) << method;
}

// The script's description reaches the builder whole: the rig builds the same human as a native
// build of the same description, and an empty one fails on the first required bone.
TEST_F(AvatarBuilderBindingsTest, HumanBuildsFromScriptsTakeTheScriptsDescription)
{
    HumanDescription description;
    Transform* root = Root(AnimatorTestSupport::NewHumanRig(description, true));
    {
        LogCapture log;
        Avatar* empty = BuildHuman(root, HumanDescription());
        ASSERT_NE(nullptr, empty);
        EXPECT_FALSE(AvatarIsValid(*empty));
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ("AvatarBuilder '" + std::string(root->GetGameObject()->GetName()) +
                      "': Required human bone 'Hips' not found",
                  log.Entries()[0].message);
    }

    LogCapture log;
    Avatar* scripted = BuildHuman(root, description);
    ASSERT_NE(nullptr, scripted);
    EXPECT_TRUE(log.Entries().empty());
    ASSERT_TRUE(AvatarIsHuman(*scripted));
    Avatar* native = static_cast<Avatar*>(Object::CreateByFactory(&g_AvatarClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    m_Avatars.push_back(native);
    ASSERT_EQ("", AvatarBuilder::BuildAvatar(*native, *root->GetGameObject(), description, AvatarBuilder::kHuman,
                                             AvatarBuilder::kRestrictToSkeleton));
    const Human& expected = *native->GetAvatarConstant()->m_Human;
    const Human& actual = *scripted->GetAvatarConstant()->m_Human;
    ASSERT_EQ(expected.m_Skeleton->m_Count, actual.m_Skeleton->m_Count);
    for (int32_t bone = 0; bone < HumanTrait::kBodyBoneCount; ++bone)
        EXPECT_EQ(expected.m_HumanBoneIndex[bone], actual.m_HumanBoneIndex[bone]) << bone;
    EXPECT_TRUE(actual.m_HasLeftHand);
    EXPECT_TRUE(actual.m_HasRightHand);
}

// A description whose bone arrays hold other elements (written past the type system, as the engine
// itself could) is refused with an error instead of being read at the wrong offsets.
TEST_F(AvatarBuilderBindingsTest, ADescriptionWithArraysOfAnotherTypeIsRefused)
{
    HumanDescription description;
    Transform* root = Root(AnimatorTestSupport::NewHumanRig(description, true));
    SkeletonBone bone;
    bone.m_Name = "Hips";
    description.m_Skeleton.push_back(bone);
    ScriptingObjectPtr managed = CallObject("NewDescription", 0, [](ManagedArgumentList&) {});
    ASSERT_NE(nullptr, managed);
    void* data = ScriptingObjectUnbox(managed);
    ASSERT_TRUE(HumanDescriptionToManaged(description, data));
    ManagedHumanDescriptionLayout layout;
    ASSERT_TRUE(ReadManagedHumanDescriptionLayout(layout));
    uint8_t* bytes = static_cast<uint8_t*>(data);
    ScriptingObjectPtr skeleton;
    std::memcpy(&skeleton, bytes + layout.description.skeleton, sizeof(skeleton));
    ScriptingStoreReference(bytes + layout.description.human, skeleton);

    LogCapture log;
    Avatar* avatar = Built(CallObject("Human", 2, [&](ManagedArgumentList& list) {
        list.AddObject(GetManagedWrapper(root->GetGameObject()));
        list.AddPointer(data);
    }));
    ASSERT_NE(nullptr, avatar);
    EXPECT_FALSE(AvatarIsValid(*avatar));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("AvatarBuilder: the human description's bone arrays hold values of another type; no avatar is built",
              log.Entries()[0].message);
}

// A script's handler over the built rig: its first read is the scene pose the native handler reads,
// a write moves the left thumb for muscle 53 and leaves the root, and every refusal writes nothing.
TEST_F(AvatarBuilderBindingsTest, AScriptsPoseHandlerReadsAndWritesTheRigAndRefusesWithoutWriting)
{
    HumanDescription description;
    Transform* root = Root(AnimatorTestSupport::NewHumanRig(description, true));
    root->SetLocalPosition(Vector3f(0.5f, 0.0f, -2.0f));
    Avatar* avatar = BuildHuman(root, description);
    ASSERT_NE(nullptr, avatar);
    ASSERT_TRUE(AvatarIsHuman(*avatar));
    Transform* thumb = root->FindDescendantByName("LeftThumbProximal");
    ASSERT_NE(nullptr, thumb);

    ScriptingObjectPtr handler = NewHandler(avatar, root);
    ASSERT_NE(nullptr, handler);
    ASSERT_TRUE(HoldsNative(handler));
    {
        HumanPoseHandler native(*avatar, *root);
        float4 position, rotation;
        float muscles[HumanPoseHandler::kMuscleCount];
        ASSERT_TRUE(native.GetHumanPose(position, rotation, muscles, HumanPoseHandler::kMuscleCount));
        std::string expected = "true (" + F(position.x) + " " + F(position.y) + " " + F(position.z) + ") (" +
                               F(rotation.x) + " " + F(rotation.y) + " " + F(rotation.z) + " " + F(rotation.w) + ")";
        for (float m : muscles)
            expected += " " + F(m);
        EXPECT_EQ(expected, Read(handler, HumanPoseHandler::kMuscleCount));
    }

    const Vector3f rootBefore = root->GetLocalPosition();
    const Quaternionf thumbBefore = thumb->GetLocalRotation();
    Call("ReadAndWrite", 3, [&](ManagedArgumentList& list) {
        list.AddManagedObject(handler);
        list.AddInt(53);
        list.AddFloat(0.8f);
    });
    const Vector3f rootAfter = root->GetLocalPosition();
    EXPECT_EQ(rootBefore.x, rootAfter.x);
    EXPECT_EQ(rootBefore.y, rootAfter.y);
    EXPECT_EQ(rootBefore.z, rootAfter.z);
    EXPECT_LT(std::fabs(Dot(thumbBefore, thumb->GetLocalRotation())), 0.9999f) << "the left thumb turned";

    // Too few values or none: refused, nothing written either way.
    EXPECT_EQ(Untouched(HumanPoseHandler::kMuscleCount - 1), Read(handler, HumanPoseHandler::kMuscleCount - 1));
    EXPECT_EQ(Untouched(0), Read(handler, -1));
    const Quaternionf thumbNow = thumb->GetLocalRotation();
    EXPECT_FALSE(Write(handler, HumanPoseHandler::kMuscleCount - 1));
    EXPECT_FALSE(Write(handler, -1));
    EXPECT_EQ(thumbNow.x, thumb->GetLocalRotation().x);
    EXPECT_TRUE(Write(handler, HumanPoseHandler::kMuscleCount));

    // The avatar takes another constant: the handler no longer answers.
    ASSERT_TRUE(AvatarSetAvatarConstant(*avatar, *avatar->GetAvatarConstant(), avatar->GetTableOfStrings()));
    EXPECT_EQ(Untouched(HumanPoseHandler::kMuscleCount), Read(handler, HumanPoseHandler::kMuscleCount));
    EXPECT_FALSE(Write(handler, HumanPoseHandler::kMuscleCount));

    // Disposed (twice) or made without an avatar: no native handler, and reads are refused.
    Dispose(handler);
    EXPECT_FALSE(HoldsNative(handler));
    Dispose(handler);
    EXPECT_EQ(Untouched(HumanPoseHandler::kMuscleCount), Read(handler, HumanPoseHandler::kMuscleCount));
    LogCapture log;
    ScriptingObjectPtr withoutAvatar = NewHandler(nullptr, root);
    ASSERT_NE(nullptr, withoutAvatar);
    EXPECT_FALSE(HoldsNative(withoutAvatar));
    EXPECT_EQ(Untouched(HumanPoseHandler::kMuscleCount), Read(withoutAvatar, HumanPoseHandler::kMuscleCount));
    EXPECT_EQ(1, log.Count("HumanPoseHandler: avatar is not a valid human avatar"));
}

// A generic avatar has no human to pose: no native handler, and the error says why.
TEST_F(AvatarBuilderBindingsTest, APoseHandlerForAGenericAvatarIsNotMade)
{
    Transform* a = Root(AnimatorTestSupport::NewNode("A"));
    AnimatorTestSupport::NewNode("B", a);
    Avatar* generic = BuildGeneric(a, nullptr);
    ASSERT_NE(nullptr, generic);
    ASSERT_TRUE(AvatarIsValid(*generic));
    LogCapture log;
    ScriptingObjectPtr handler = NewHandler(generic, a);
    ASSERT_NE(nullptr, handler);
    EXPECT_FALSE(HoldsNative(handler));
    EXPECT_EQ(1, log.Count("HumanPoseHandler: avatar is not a valid human avatar"));
}

// A bone destroyed after the handler was made is skipped: reads and writes still answer, and no
// freed transform is touched (the sanitizer build would report it).
TEST_F(AvatarBuilderBindingsTest, APoseHandlerSkipsABoneDestroyedSince)
{
    HumanDescription description;
    Transform* root = Root(AnimatorTestSupport::NewHumanRig(description, true));
    Avatar* avatar = BuildHuman(root, description);
    ASSERT_NE(nullptr, avatar);
    ScriptingObjectPtr handler = NewHandler(avatar, root);
    ASSERT_TRUE(HoldsNative(handler));
    Transform* toes = root->FindDescendantByName("LeftToes");
    ASSERT_NE(nullptr, toes);
    DestroyObjectWithRules(toes->GetGameObject(), false);
    EXPECT_EQ(nullptr, root->FindDescendantByName("LeftToes"));
    EXPECT_EQ("true", Read(handler, HumanPoseHandler::kMuscleCount).substr(0, 4));
    EXPECT_TRUE(Write(handler, HumanPoseHandler::kMuscleCount));

    // The root destroyed: refused.
    Transform* hips = root->FindDescendantByName("Hips");
    ASSERT_NE(nullptr, hips);
    m_Roots.clear();
    DestroyObjectWithRules(root->GetGameObject(), false);
    EXPECT_EQ(Untouched(HumanPoseHandler::kMuscleCount), Read(handler, HumanPoseHandler::kMuscleCount));
    EXPECT_FALSE(Write(handler, HumanPoseHandler::kMuscleCount));
}
} // namespace AvatarBuilderBindingsTestsDetail
