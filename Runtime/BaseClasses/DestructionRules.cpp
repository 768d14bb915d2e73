#include "Runtime/BaseClasses/DestructionRules.h"

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/Log.h"

#include <cstdio>

namespace
{
// Every text the destruction rules can log.
const char* const kNotAllowedFormat = "Destroying object \"%s\" is not allowed at this time.";
const char* const kComponentDuringCallbacksMessage =
    "Destroying components immediately is not permitted during physics trigger/contact, animation event callbacks "
    "or OnValidate. You must use Destroy instead.";
const char* const kGameObjectDuringCallbacksMessage =
    "Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event callbacks "
    "or OnValidate. You must use Destroy instead.";
const char* const kDestroyedTwiceMessage =
    "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
const char* const kComponentDuringActivationMessage =
    "Cannot destroy Component while GameObject is being activated or deactivated.";
const char* const kGameObjectDuringActivationMessage =
    "Cannot destroy GameObject while it is being activated or deactivated.";
const char* const kTransformFormat =
    "Can't destroy %s component of '%s'. If you want to destroy the game object, please call 'Destroy' on the game "
    "object instead. Destroying the %s component is not allowed.";
const char* const kRemovingFailureMessage = "Component Removing internal failure";
const char* const kAssetBundleMessage =
    "Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an AssetBundle.";
const char* const kNoDelayedCallManagerMessage =
    "The destruction of an object cannot be scheduled: there is no DelayedCallManager.";

// The seventh hide flag: the object may not be destroyed at run time.
enum { kHideFlagDontAllowDestruction = 64 };

void LogDestructionError(const char* message, int32_t instanceID)
{
    EmitLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, instanceID, 0, 0);
}

void LogNotAllowed(Object& object)
{
    char text[1024];
    snprintf(text, sizeof(text), kNotAllowedFormat, object.GetName());
    LogDestructionError(text, object.GetInstanceID());
}

bool IsOfExactClass(const Object& object, const ClassRecord& record)
{
    return object.GetRuntimeTypeIndex() == record.runtimeTypeIndex;
}

// Destruction may run any hook, and a hook may destroy the object itself: it is looked up again.
bool ObjectStillExists(const Object* object, int32_t instanceID)
{
    const InstanceIDMap* map = GetInstanceIDMap();
    return instanceID != 0 && map != nullptr && map->Find(instanceID) == object;
}

void DestroyComponentWithRules(Component& component)
{
    GameObject* gameObject = component.GetGameObject();
    if (gameObject == nullptr)
    {
        component.WillDestroyComponent();
        DestroyObjectNow(&component);
        return;
    }
    if ((GetGlobalFlag() & kRestrictedDuringCallbacks) != 0)
    {
        LogDestructionError(kComponentDuringCallbacksMessage, component.GetInstanceID());
        return;
    }
    if (gameObject->IsBeingDestroyed())
    {
        LogDestructionError(kDestroyedTwiceMessage, 0);
        return;
    }
    if ((gameObject->GetActivationState() & kActivationPassMask) != 0)
    {
        LogDestructionError(kComponentDuringActivationMessage, gameObject->GetInstanceID());
        return;
    }
    if (IsOfExactClass(component, g_TransformClassRecord) || IsOfExactClass(component, g_RectTransformClassRecord))
    {
        const char* className = component.GetClassName();
        char text[1024];
        snprintf(text, sizeof(text), kTransformFormat, className, gameObject->GetName(), className);
        LogDestructionError(text, component.GetInstanceID());
        return;
    }

    const int32_t instanceID = component.GetInstanceID();
    if (gameObject->IsActive())
    {
        component.Deactivate(1);
        if (!ObjectStillExists(&component, instanceID))
            return;
    }
    component.WillDestroyComponent();
    if (!ObjectStillExists(&component, instanceID))
        return;
    const int index = gameObject->GetComponentIndex(&component);
    if (index < 0)
        LogDestructionError(kRemovingFailureMessage, 0);
    else
        gameObject->RemoveComponentAtIndex(static_cast<size_t>(index));
    DestroyObjectNow(&component);
}

void DestroyGameObjectWithRules(GameObject& gameObject)
{
    if ((GetGlobalFlag() & kRestrictedDuringCallbacks) != 0)
    {
        LogDestructionError(kGameObjectDuringCallbacksMessage, gameObject.GetInstanceID());
        return;
    }
    if (gameObject.IsBeingDestroyed())
    {
        LogDestructionError(kDestroyedTwiceMessage, 0);
        return;
    }
    if ((gameObject.GetActivationState() & kActivationPassMask) != 0)
    {
        LogDestructionError(kGameObjectDuringActivationMessage, gameObject.GetInstanceID());
        return;
    }

    // Behaviours leave their update managers before anything is freed.
    gameObject.Deactivate(2);
    if ((gameObject.GetActivationState() & kActivationPassMask) != 0)
    {
        LogDestructionError(kGameObjectDuringActivationMessage, gameObject.GetInstanceID());
        return;
    }
    InvokeGameObjectDestroyCallback(gameObject);
    gameObject.FlagBeingDestroyed();

    // Components first, in list order, then the game object. Components freed with their game object
    // stay in its list: nothing reads it again.
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentAtIndex(i);
        if (component == nullptr)
            continue;
        if ((component->GetHideFlags() & kHideFlagDontAllowDestruction) != 0)
            LogNotAllowed(*component);
        DestroyObjectNow(component);
    }
    if ((gameObject.GetHideFlags() & kHideFlagDontAllowDestruction) != 0)
        LogNotAllowed(gameObject);
    DestroyObjectNow(&gameObject);
}
}

void DestroyObjectWithRules(Object* object, bool skipDependencyChecks)
{
    (void)skipDependencyChecks;
    if (object == nullptr)
        return;
    if ((object->GetHideFlags() & kHideFlagDontAllowDestruction) != 0)
    {
        LogNotAllowed(*object);
        return;
    }
    if (object->IsDerivedFrom(g_ComponentClassRecord))
    {
        DestroyComponentWithRules(*static_cast<Component*>(object));
        return;
    }
    if (object->IsDerivedFrom(g_GameObjectClassRecord))
    {
        DestroyGameObjectWithRules(*static_cast<GameObject*>(object));
        return;
    }
    if (object->IsDerivedFrom(g_AssetBundleClassRecord))
    {
        LogDestructionError(kAssetBundleMessage, object->GetInstanceID());
        return;
    }
    DestroyObjectNow(object);
}

void ScheduleObjectDestruction(Object* object, float delay)
{
    DelayedCallManager* manager = GetDelayedCallManager();
    if (manager == nullptr)
    {
        LogDestructionError(kNoDelayedCallManagerMessage, object != nullptr ? object->GetInstanceID() : 0);
        return;
    }
    manager->ScheduleCall(&DelayedDestroyCallback, object != nullptr ? object->GetInstanceID() : 0, delay, nullptr,
                          0.0f, nullptr, kDelayedDestructionModeFlags);
}

int DelayedDestroyCallback(Object* object, void* userData)
{
    (void)userData;
    DestroyObjectWithRules(object, false);
    return 0;
}
