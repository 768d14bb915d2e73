#include "Runtime/Authorization/UserAuthorization.h"

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
// The dialog belongs to the immediate-mode GUI; the tests bring a component of its name.
inline ClassRecord g_TestDialogClassRecord = {};

class TestUserAuthorizationDialog : public Component
{
public:
    TestUserAuthorizationDialog(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return &g_TestDialogClassRecord; }
};

void RegisterTestDialogClass(TypeRegistry& registry)
{
    RegisterClass(registry, ClassRegistration{&g_ComponentClassRecord, &ObjectFactory<TestUserAuthorizationDialog>,
                                              "UserAuthorizationDialog", "", 90401,
                                              static_cast<int32_t>(sizeof(TestUserAuthorizationDialog)),
                                              kClassRecordUnnumbered, 0, false, false, false, false, false,
                                              &g_TestDialogClassRecord, nullptr, nullptr, nullptr});
}
const bool g_TestDialogClassAdded = ObjectTestFixtures::AddTestClassRegistration(&RegisterTestDialogClass);

struct CompletionLog
{
    int callbacks = 0;
    int cleanups = 0;
};

void CountCallback(Object*, void* userData)
{
    ++static_cast<CompletionLog*>(userData)->callbacks;
}

void CountCleanup(void* userData)
{
    ++static_cast<CompletionLog*>(userData)->cleanups;
}

class UserAuthorizationTest : public testing::Test
{
protected:
    void SetUp() override { ResetUserAuthorization(); }
    void TearDown() override
    {
        ResetUserAuthorization();
        UpdateUserAuthorizationDialog();
    }

    // A request that must be asked: take the microphone away first.
    void DenyMicrophone()
    {
        GetUserAuthorizationManager().grantedModes = kUserAuthorizationWebCam;
    }
};

TEST_F(UserAuthorizationTest, GrantedModesCompleteAtOnce)
{
    for (uint32_t mode : {1u, 2u, 3u})
    {
        EXPECT_TRUE(HasUserAuthorization(mode));
        AsyncOperation* operation = RequestUserAuthorization(mode);
        ASSERT_NE(nullptr, operation);
        EXPECT_TRUE(operation->IsDone());
        EXPECT_EQ(0.0f, operation->GetProgress());
        EXPECT_EQ(1, operation->GetReferenceCount());
        EXPECT_EQ(0u, GetUserAuthorizationRequestMode_Internal());
        EXPECT_EQ(nullptr, GetUserAuthorizationManager().pendingOperation);
        operation->Release();
    }
    EXPECT_EQ(nullptr, UpdateUserAuthorizationDialog());
    EXPECT_EQ(0, GetUserAuthorizationManager().dialogInstanceID);
}

TEST_F(UserAuthorizationTest, PendingRequestShowsTheDialogUntilTheUserGrants)
{
    DenyMicrophone();
    EXPECT_FALSE(HasUserAuthorization(kUserAuthorizationMicrophone));
    AsyncOperation* operation = RequestUserAuthorization(kUserAuthorizationMicrophone);
    ASSERT_NE(nullptr, operation);
    EXPECT_FALSE(operation->IsDone());
    EXPECT_EQ(2, operation->GetReferenceCount());
    EXPECT_EQ(2u, GetUserAuthorizationRequestMode_Internal());

    Component* dialog = UpdateUserAuthorizationDialog();
    ASSERT_NE(nullptr, dialog);
    EXPECT_TRUE(dialog->IsDerivedFrom(g_TestDialogClassRecord));
    GameObject* dialogObject = dialog->GetGameObject();
    ASSERT_NE(nullptr, dialogObject);
    EXPECT_EQ(1u, dialogObject->GetHideFlags());
    EXPECT_NE(nullptr, dialogObject->GetTransformComponent());
    EXPECT_EQ(dialogObject->GetInstanceID(), GetUserAuthorizationManager().dialogInstanceID);
    // The same object every frame while the question is open.
    EXPECT_EQ(dialog, UpdateUserAuthorizationDialog());

    CompletionLog log;
    operation->SetCompletionCallback(AsyncCompletionCallback{&CountCallback, &CountCleanup, &log,
                                                             dialogObject->GetInstanceID()});
    ReplyToUserAuthorizationRequest(true, false);
    EXPECT_TRUE(HasUserAuthorization(kUserAuthorizationMicrophone | kUserAuthorizationWebCam));
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(1, log.callbacks);
    EXPECT_EQ(1, log.cleanups);
    EXPECT_EQ(1, operation->GetReferenceCount());
    EXPECT_EQ(nullptr, GetUserAuthorizationManager().pendingOperation);

    const int32_t dialogID = dialogObject->GetInstanceID();
    EXPECT_EQ(nullptr, UpdateUserAuthorizationDialog());
    EXPECT_EQ(nullptr, Object::FindByInstanceID(dialogID));
    EXPECT_EQ(0, GetUserAuthorizationManager().dialogInstanceID);
    operation->Release();
}

TEST_F(UserAuthorizationTest, SecondRequestWhilePendingCompletesAtOnceAndLeavesTheFirst)
{
    DenyMicrophone();
    AsyncOperation* first = RequestUserAuthorization(kUserAuthorizationMicrophone);
    LogCapture log;
    AsyncOperation* second = RequestUserAuthorization(kUserAuthorizationWebCam | kUserAuthorizationMicrophone);
    EXPECT_EQ(1, log.Count("A RequestUserAuthorization is already pending."));
    EXPECT_TRUE(second->IsDone());
    EXPECT_FALSE(first->IsDone());
    EXPECT_EQ(first, GetUserAuthorizationManager().pendingOperation);
    EXPECT_EQ(2u, GetUserAuthorizationRequestMode_Internal());
    second->Release();
    first->Release();
}

TEST_F(UserAuthorizationTest, RefusalCompletesWithoutGrantingAndTheDialogGoesNextFrame)
{
    DenyMicrophone();
    AsyncOperation* operation = RequestUserAuthorization(kUserAuthorizationMicrophone);
    Component* dialog = UpdateUserAuthorizationDialog();
    ASSERT_NE(nullptr, dialog);
    const int32_t dialogID = dialog->GetGameObject()->GetInstanceID();

    ReplyToUserAuthorizationRequest(false, true);
    EXPECT_FALSE(HasUserAuthorization(kUserAuthorizationMicrophone));
    EXPECT_TRUE(HasUserAuthorization(kUserAuthorizationWebCam));
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(0u, GetUserAuthorizationRequestMode_Internal());
    // Still there until the next frame's update.
    EXPECT_NE(nullptr, Object::FindByInstanceID(dialogID));
    EXPECT_EQ(nullptr, UpdateUserAuthorizationDialog());
    EXPECT_EQ(nullptr, Object::FindByInstanceID(dialogID));
    operation->Release();
}

TEST_F(UserAuthorizationTest, ResetGrantsEverythingAndDropsThePendingRequest)
{
    DenyMicrophone();
    AsyncOperation* operation = RequestUserAuthorization(kUserAuthorizationMicrophone);
    ResetUserAuthorization();
    EXPECT_TRUE(HasUserAuthorization(3));
    EXPECT_EQ(0u, GetUserAuthorizationRequestMode_Internal());
    EXPECT_EQ(nullptr, GetUserAuthorizationManager().pendingOperation);
    EXPECT_EQ(1, operation->GetReferenceCount());
    EXPECT_TRUE(operation->IsDone());
    // A reply with nothing pending changes nothing.
    ReplyToUserAuthorizationRequest(true, false);
    EXPECT_EQ(3u, GetUserAuthorizationManager().grantedModes);
    operation->Release();

    // A dialog destroyed by someone else is made again.
    DenyMicrophone();
    AsyncOperation* again = RequestUserAuthorization(kUserAuthorizationMicrophone);
    Component* dialog = UpdateUserAuthorizationDialog();
    ASSERT_NE(nullptr, dialog);
    const int32_t firstID = dialog->GetGameObject()->GetInstanceID();
    DestroyObjectWithRules(dialog->GetGameObject(), false);
    Component* remade = UpdateUserAuthorizationDialog();
    ASSERT_NE(nullptr, remade);
    EXPECT_NE(firstID, remade->GetGameObject()->GetInstanceID());
    again->Release();
}
} // namespace
