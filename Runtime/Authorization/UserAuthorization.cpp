#include "Runtime/Authorization/UserAuthorization.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Mono/ScriptingObjectModel.h"

#include <cstring>

namespace
{
const char kAlreadyPendingMessage[] = "A RequestUserAuthorization is already pending.";
const char kDialogClassName[] = "UserAuthorizationDialog";
const uint32_t kAllModes = kUserAuthorizationWebCam | kUserAuthorizationMicrophone;
const uint32_t kDialogHideFlags = 1;

constinit UserAuthorizationManager g_UserAuthorization = {kAllModes, 0, nullptr, 0};

AsyncOperation* NewImmediateOperation()
{
    return ZANTH_NEW(UserAuthorizationImmediateOperation, kMemDefault)(kMemDefault);
}

GameObject* FindDialogObject()
{
    const int32_t id = g_UserAuthorization.dialogInstanceID;
    if (id == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(id);
    if (object == nullptr || !object->IsDerivedFrom(g_GameObjectClassRecord))
        return nullptr;
    return static_cast<GameObject*>(object);
}

// The dialog is a script of the engine assembly where the scripting runtime runs (a native class of
// that name is taken first): a script behaviour whose class has the dialog's name.
Component* FindDialogBehaviour(GameObject& dialog)
{
    const ScriptingObjectModelFunctions& scripting = GetScriptingObjectModelFunctions();
    if (scripting.MonoBehaviourGetScriptClass == nullptr || scripting.ScriptingClassGetName == nullptr)
        return nullptr;
    for (size_t i = 0; i < dialog.GetComponentCount(); ++i)
    {
        Component* component = dialog.GetComponentAtIndex(i);
        if (component == nullptr || !component->IsDerivedFrom(g_MonoBehaviourClassRecord))
            continue;
        ScriptingClassPtr scriptClass = scripting.MonoBehaviourGetScriptClass(component);
        const char* name = scriptClass != nullptr ? scripting.ScriptingClassGetName(scriptClass) : nullptr;
        if (name != nullptr && strcmp(name, kDialogClassName) == 0)
            return component;
    }
    return nullptr;
}
} // namespace

UserAuthorizationManager& GetUserAuthorizationManager()
{
    return g_UserAuthorization;
}

bool UserAuthorizationRequestOperation::IsDone() const
{
    return g_UserAuthorization.pendingMode == 0;
}

AsyncOperation* RequestUserAuthorization(uint32_t mode)
{
    if (g_UserAuthorization.pendingOperation != nullptr)
    {
        EmitLogMessage(kAlreadyPendingMessage, 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
        return NewImmediateOperation();
    }
    if ((mode & g_UserAuthorization.grantedModes) == mode)
        return NewImmediateOperation();
    g_UserAuthorization.pendingMode = mode;
    AsyncOperation* operation = ZANTH_NEW(UserAuthorizationRequestOperation, kMemDefault)(kMemDefault);
    operation->Retain();
    g_UserAuthorization.pendingOperation = operation;
    return operation;
}

bool HasUserAuthorization(uint32_t mode)
{
    return (g_UserAuthorization.grantedModes & mode) == mode;
}

uint32_t GetUserAuthorizationRequestMode_Internal()
{
    return g_UserAuthorization.pendingMode;
}

void ReplyToUserAuthorizationRequest(bool grant, bool)
{
    if (grant)
        g_UserAuthorization.grantedModes |= g_UserAuthorization.pendingMode;
    g_UserAuthorization.pendingMode = 0;
    AsyncOperation* operation = g_UserAuthorization.pendingOperation;
    if (operation != nullptr)
    {
        g_UserAuthorization.pendingOperation = nullptr;
        operation->InvokeCompletionCallback();
        operation->Release();
    }
}

void ResetUserAuthorization()
{
    g_UserAuthorization.grantedModes = kAllModes;
    AsyncOperation* operation = g_UserAuthorization.pendingOperation;
    g_UserAuthorization.pendingOperation = nullptr;
    if (operation != nullptr)
        operation->Release();
    g_UserAuthorization.pendingMode = 0;
}

Component* UpdateUserAuthorizationDialog()
{
    GameObject* dialog = FindDialogObject();
    if (g_UserAuthorization.pendingMode == 0)
    {
        if (dialog != nullptr)
            DestroyObjectWithRules(dialog, false);
        g_UserAuthorization.dialogInstanceID = 0;
        return nullptr;
    }
    if (dialog == nullptr)
    {
        dialog = CreateGameObjectWithComponents("", "Transform", kDialogClassName, nullptr);
        g_UserAuthorization.dialogInstanceID = dialog != nullptr ? dialog->GetInstanceID() : 0;
        if (dialog != nullptr)
            dialog->SetHideFlags(kDialogHideFlags);
    }
    if (dialog == nullptr)
        return nullptr;
    const ClassRecord* dialogClass = FindClassByName(kDialogClassName, false);
    Component* native = dialogClass != nullptr ? dialog->FindComponentOfType(*dialogClass) : nullptr;
    return native != nullptr ? native : FindDialogBehaviour(*dialog);
}
