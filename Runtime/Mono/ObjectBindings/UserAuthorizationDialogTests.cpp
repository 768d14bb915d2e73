// The authorization dialog with the scripting runtime up: the dialog is the engine assembly's
// script class, added to the dialog object as a script behaviour through its MonoScript.
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/MonoScript.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingTestSupport.h"
#include "Runtime/Authorization/UserAuthorization.h"

#include <gtest/gtest.h>

using namespace ObjectBindingTestSupport;

namespace
{
ScriptingClassPtr EngineDialogClass()
{
    return ScriptingFindClass("ZanthEngine.dll", "ZanthEngine", "UserAuthorizationDialog");
}

class UserAuthorizationScriptDialogTest : public ObjectBindingTest
{
protected:
    void SetUp() override
    {
        ObjectBindingTest::SetUp();
        ResetUserAuthorization();
        m_DialogClass = EngineDialogClass();
        ASSERT_NE(nullptr, m_DialogClass);
        // What the player's script list holds for the engine's dialog class.
        if (FindMonoScriptForClass(m_DialogClass) == nullptr)
            CreateMonoScriptForClass(m_DialogClass);
        ASSERT_NE(nullptr, FindMonoScriptForClass(m_DialogClass));
        // Asked for: the microphone is not granted yet.
        GetUserAuthorizationManager().grantedModes = kUserAuthorizationWebCam;
    }
    void TearDown() override
    {
        ResetUserAuthorization();
        UpdateUserAuthorizationDialog();
        ObjectBindingTest::TearDown();
    }

    ScriptingClassPtr m_DialogClass = nullptr;
};

TEST_F(UserAuthorizationScriptDialogTest, PendingRequestMakesTheScriptDialogUntilTheReply)
{
    // No native class of the dialog's name exists in this program: the script is the dialog.
    EXPECT_EQ(nullptr, FindClassByName("UserAuthorizationDialog", false));
    for (bool grant : {true, false})
    {
        SCOPED_TRACE(grant ? "grant" : "refusal");
        GetUserAuthorizationManager().grantedModes = kUserAuthorizationWebCam;
        AsyncOperation* operation = RequestUserAuthorization(kUserAuthorizationMicrophone);
        ASSERT_NE(nullptr, operation);
        EXPECT_FALSE(operation->IsDone());

        Component* dialog = UpdateUserAuthorizationDialog();
        ASSERT_NE(nullptr, dialog);
        ASSERT_TRUE(dialog->IsDerivedFrom(g_MonoBehaviourClassRecord));
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(dialog);
        EXPECT_EQ(m_DialogClass, behaviour->GetScriptClass());
        EXPECT_EQ(FindMonoScriptForClass(m_DialogClass)->GetInstanceID(), behaviour->GetScriptInstanceID());
        EXPECT_NE(nullptr, behaviour->GetInstance());
        GameObject* dialogObject = dialog->GetGameObject();
        ASSERT_NE(nullptr, dialogObject);
        EXPECT_EQ(1u, dialogObject->GetHideFlags());
        EXPECT_NE(nullptr, dialogObject->GetTransformComponent());
        EXPECT_EQ(2u, dialogObject->GetComponentCount());
        EXPECT_EQ(dialogObject->GetInstanceID(), GetUserAuthorizationManager().dialogInstanceID);
        // The same component every frame while the question is open.
        EXPECT_EQ(dialog, UpdateUserAuthorizationDialog());

        const int32_t objectID = dialogObject->GetInstanceID();
        const int32_t behaviourID = dialog->GetInstanceID();
        ReplyToUserAuthorizationRequest(grant, false);
        EXPECT_TRUE(operation->IsDone());
        EXPECT_EQ(grant, HasUserAuthorization(kUserAuthorizationMicrophone));
        // The object stays until the next frame's update takes it away with its behaviour.
        EXPECT_NE(nullptr, Object::FindByInstanceID(objectID));
        EXPECT_EQ(nullptr, UpdateUserAuthorizationDialog());
        EXPECT_EQ(nullptr, Object::FindByInstanceID(objectID));
        EXPECT_EQ(nullptr, Object::FindByInstanceID(behaviourID));
        EXPECT_EQ(0, GetUserAuthorizationManager().dialogInstanceID);
        operation->Release();
    }
}

TEST_F(UserAuthorizationScriptDialogTest, OnlyTheDialogScriptIsAnswered)
{
    AsyncOperation* operation = RequestUserAuthorization(kUserAuthorizationMicrophone);
    Component* dialog = UpdateUserAuthorizationDialog();
    ASSERT_NE(nullptr, dialog);
    GameObject* dialogObject = dialog->GetGameObject();
    ASSERT_NE(nullptr, dialogObject);

    // Another script on the object is not the dialog, before or after the dialog's behaviour goes.
    MonoBehaviour* other = BehaviourTestSupport::AddBehaviour(*dialogObject, "PlainUpdater");
    ASSERT_NE(nullptr, other);
    EXPECT_EQ(dialog, UpdateUserAuthorizationDialog());
    DestroyObjectWithRules(dialog, false);
    EXPECT_EQ(dialogObject, Object::FindByInstanceID(GetUserAuthorizationManager().dialogInstanceID));
    EXPECT_EQ(nullptr, UpdateUserAuthorizationDialog());
    operation->Release();
}
} // namespace
