// The natives of ZanthEngine.Component (area 25). They act on the component's game object; a
// component that has none is refused with the empty NullReferenceException, except by the transform
// getter (an engine exception with its text) and the fast path (which clears its slot first). Main
// thread, as scripts run.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Mono/Behaviour/ScriptMessages.h"
#include "Runtime/Mono/ObjectBindings/ComponentSearch.h"
#include "Runtime/Mono/ObjectBindings/ObjectLifetime.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingExceptions.h"

#include <cstdint>
#include <string>

namespace
{
constexpr const char* kNotAttached = "The component is not attached to any game object!";

// The game object every binding but the transform getter needs; raises without one.
GameObject& GameObjectOrRaise(Component& component)
{
    GameObject* gameObject = component.GetGameObject();
    if (gameObject == nullptr)
        RaiseNullReferenceExceptionEmpty();
    return *gameObject;
}

std::string TextOf(ScriptingObject* string)
{
    ScriptingObjectRef holder;
    StoreScriptingObjectRef(holder, string);
    return ScriptingStringToCpp(holder);
}
} // namespace

ScriptingObject* Component_Get_Custom_PropTransform(Component& self)
{
    GameObject* gameObject = self.GetGameObject();
    if (gameObject == nullptr)
        RaiseZanthException("%s", kNotAttached);
    // A game object always keeps its transform first.
    Component* transform = gameObject->GetComponentAtIndex(0);
    if (transform != nullptr)
    {
        if (ScriptingObjectPtr cached = transform->GetCachedScriptingObject())
            return cached;
    }
    return GetManagedWrapper(transform);
}

ScriptingObject* Component_Get_Custom_PropGameObject(Component& self)
{
    return GetManagedWrapper(self.GetGameObject());
}

void Component_CUSTOM_GetComponentFastPath(ScriptingObject* self, ScriptingObject* type, void* oneFurtherThanResultValue)
{
    Object* native = GetScriptingObjectNativePointer(self);
    GetComponentFastPath(native != nullptr ? static_cast<Component*>(native)->GetGameObject() : nullptr, type,
                         oneFurtherThanResultValue);
}

ScriptingObject* Component_CUSTOM_GetComponent(Component& self, ScriptingObject* type)
{
    GameObject& gameObject = GameObjectOrRaise(self);
    return GetComponentByName(gameObject, TextOf(type).c_str());
}

void Component_CUSTOM_GetComponentsForListInternal(Component& self, ScriptingObject* searchType, ScriptingObject* resultList)
{
    ComponentSearchQuery query;
    query.gameObject = &GameObjectOrRaise(self);
    query.type = searchType;
    query.resultList = resultList;
    query.recursive = false;
    query.single = false;
    query.includeInactive = true;
    query.direction = kComponentSearchChildren;
    query.typedArray = false;
    FindComponentsByManagedType(query);
}

bool Component_CUSTOM_CompareTag(ScriptingObject* self, ScriptingObject* tag)
{
    // The tag is checked before self: its refusal is the one a script sees.
    const int tagID = ScriptingTagNameToTag(tag);
    if (tagID < 0)
        return false;
    GameObject& gameObject = GameObjectOrRaise(NativeObjectOrRaise<Component>(self));
    return gameObject.GetTag() == tagID;
}

void Component_CUSTOM_SendMessage(Component& self, ScriptingObject* methodName, ScriptingObject* value, int32_t options)
{
    GameObject& gameObject = GameObjectOrRaise(self);
    GameObjectSendMessage(gameObject, TextOf(methodName).c_str(), value, options);
}

void Component_CUSTOM_SendMessageUpwards(Component& self, ScriptingObject* methodName, ScriptingObject* value,
                                         int32_t options)
{
    GameObject& gameObject = GameObjectOrRaise(self);
    GameObjectSendMessageUpwards(gameObject, TextOf(methodName).c_str(), value, options);
}

void Component_CUSTOM_BroadcastMessage(Component& self, ScriptingObject* methodName, ScriptingObject* value,
                                       int32_t options)
{
    GameObject& gameObject = GameObjectOrRaise(self);
    GameObjectBroadcastMessage(gameObject, TextOf(methodName).c_str(), value, options);
}
