#include "Runtime/Mono/ObjectBindings/GameObjectBindings.h"

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Mono/Behaviour/ScriptMessages.h"
#include "Runtime/Mono/ObjectBindings/BuiltinPrimitives.h"
#include "Runtime/Mono/ObjectBindings/ComponentSearch.h"
#include "Runtime/Mono/ObjectBindings/ObjectLifetime.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/Wrappers/ScriptingWrappers.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/StringUtilities.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <string>

namespace
{
constexpr const char* kUndefinedTagMessage = "GameObject has undefined tag!";
constexpr const char* kTagNameNullMessage = "Tag: tag name is null.";
constexpr const char* kTagNotDefinedFormat = "Tag: %s is not defined.";

// The native game object of a wrapper that scripts pass as self; null or destroyed raises the
// empty NullReferenceException.
GameObject& GameObjectOrRaise(ScriptingObjectPtr self)
{
    Object* native = GetScriptingObjectNativePointer(self);
    if (native == nullptr)
        RaiseNullReferenceExceptionEmpty();
    return static_cast<GameObject&>(*native);
}

ScriptingObjectPtr WrapperOfFirstComponent(const GameObject& gameObject)
{
    Component* transform = gameObject.GetComponentAtIndex(0);
    if (transform == nullptr)
        return nullptr;
    if (ScriptingObjectPtr cached = transform->GetCachedScriptingObject())
        return cached;
    return GetManagedWrapper(transform);
}

ScriptingObjectPtr Search(GameObject& self, ScriptingObjectPtr type, ScriptingObjectPtr list, bool recursive, bool single,
                          bool includeInactive, int32_t direction, bool typedArray)
{
    ComponentSearchQuery query;
    query.gameObject = &self;
    query.type = type;
    query.resultList = list;
    query.recursive = recursive;
    query.single = single;
    query.includeInactive = includeInactive;
    query.direction = direction;
    query.typedArray = typedArray;
    return FindComponentsByManagedType(query);
}

void LogTagError(const char* text, ScriptingObjectPtr self)
{
    Object* context = GetScriptingObjectNativePointer(self);
    EmitLogMessage(text, 0, "", 0, kLogModeError, context != nullptr ? context->GetInstanceID() : 0, 0, 0);
}
} // namespace

void GameObject_CUSTOM_Internal_CreateGameObject(ScriptingObject* self, ScriptingObject* name)
{
    GameObject* gameObject = nullptr;
    if (name == nullptr)
    {
        gameObject = ScriptingCreateGameObject(nullptr);
    }
    else
    {
        const std::string text = ScriptingStringToUtf8(name);
        gameObject = ScriptingCreateGameObject(text.c_str());
    }
    if (gameObject != nullptr)
        BindManagedWrapper(self, gameObject);
}

ScriptingObject* GameObject_CUSTOM_CreatePrimitive(int32_t type)
{
    GameObject* gameObject = CreatePrimitive(type);
    return gameObject != nullptr ? GetManagedWrapper(gameObject) : nullptr;
}

ScriptingObject* GameObject_CUSTOM_Find(ScriptingObject* name)
{
    const std::string path = ScriptingStringToUtf8(name);
    Transform* found = FindTransformFromRoots(path.c_str());
    return found != nullptr ? GetManagedWrapper(found->GetGameObject()) : nullptr;
}

ScriptingObject* GameObject_CUSTOM_FindGameObjectWithTag(ScriptingObject* tag)
{
    const int tagID = ScriptingTagNameToTag(tag);
    return tagID >= 0 ? GetManagedWrapper(FindGameObjectWithTag(static_cast<uint16_t>(tagID))) : nullptr;
}

ScriptingObject* GameObject_CUSTOM_FindGameObjectsWithTag(ScriptingObject* tag)
{
    // Validated (and raised) before the temporary list exists.
    const int tagID = ScriptingTagNameToTag(tag);
    ScriptingArrayPtr array = nullptr;
    {
        dynamic_array<GameObject*> found(kMemTempAlloc);
        if (tagID >= 0)
        {
            if (const ActiveGameObjectLists* lists = GetActiveGameObjectLists())
            {
                for (const ActiveGameObjectNode* node = lists->tagged.next; node != nullptr && node != &lists->tagged;
                     node = node->next)
                {
                    if (node->owner != nullptr && node->owner->GetTag() == tagID)
                        found.push_back(node->owner);
                }
            }
        }
        array = CreateScriptingArray(ManagedClassForNativeType(&g_GameObjectClassRecord), sizeof(ScriptingObjectPtr),
                                     found.size());
        for (size_t i = 0; array != nullptr && i < found.size(); ++i)
            SetScriptingArrayElementRef(array, i, GetManagedWrapper(found[i]));
    }
    return array;
}

ScriptingObject* GameObject_Get_Custom_PropTransform(GameObject& self)
{
    return WrapperOfFirstComponent(self);
}

void GameObject_CUSTOM_GetComponentFastPath(ScriptingObject* self, ScriptingObject* type, void* resultEnd)
{
    GetComponentFastPathOfWrapper(self, type, resultEnd);
}

ScriptingObject* GameObject_CUSTOM_GetComponent(GameObject& self, ScriptingObject* type)
{
    return Search(self, type, nullptr, false, true, true, kComponentSearchChildren, true);
}

ScriptingObject* GameObject_CUSTOM_GetComponentInChildren(GameObject& self, ScriptingObject* type, uint8_t includeInactive)
{
    return Search(self, type, nullptr, true, true, includeInactive != 0, kComponentSearchChildren, true);
}

ScriptingObject* GameObject_CUSTOM_GetComponentInParent(GameObject& self, ScriptingObject* type)
{
    return Search(self, type, nullptr, true, true, false, kComponentSearchParents, true);
}

ScriptingObject* GameObject_CUSTOM_GetComponentsInternal(GameObject& self, ScriptingObject* type, uint8_t useSearchTypeAsArrayReturnType,
                                                         uint8_t recursive, uint8_t includeInactive, uint8_t reverse,
                                                         ScriptingObject* resultList)
{
    return Search(self, type, resultList, recursive != 0, false, includeInactive != 0,
                  reverse != 0 ? kComponentSearchParents : kComponentSearchChildren, useSearchTypeAsArrayReturnType != 0);
}

ScriptingObject* GameObject_CUSTOM_GetComponentByName(GameObject& self, ScriptingObject* type)
{
    const std::string name = ScriptingStringToUtf8(type);
    return GetComponentByName(self, name.c_str());
}

ScriptingObject* GameObject_CUSTOM_AddComponentInternal(GameObject& self, ScriptingObject* className)
{
    const std::string name = ScriptingStringToUtf8(className);
    return ScriptingAddComponentByName(self, name.c_str());
}

ScriptingObject* GameObject_CUSTOM_Internal_AddComponentWithType(GameObject& self, ScriptingObject* componentType)
{
    return ScriptingAddComponentWithType(self, componentType);
}

int32_t GameObject_Get_Custom_PropLayer(GameObject& self)
{
    return static_cast<int32_t>(self.GetLayer());
}

void GameObject_Set_Custom_PropLayer(GameObject& self, int32_t value)
{
    // A negative layer becomes a large unsigned one, which the game object refuses as out of range.
    self.SetLayer(static_cast<uint32_t>(value));
}

bool GameObject_Get_Custom_PropActiveSelf(GameObject& self)
{
    return self.IsSelfActive();
}

bool GameObject_Get_Custom_PropActiveInHierarchy(GameObject& self)
{
    return self.IsActive();
}

bool GameObject_Get_Custom_PropActive(GameObject& self)
{
    return self.IsActive();
}

void GameObject_CUSTOM_SetActive(GameObject& self, uint8_t value)
{
    self.SetActive(value != 0);
}

void GameObject_Set_Custom_PropActive(GameObject& self, uint8_t value)
{
    self.SetActive(value != 0);
}

void GameObject_CUSTOM_SetActiveRecursively(GameObject& self, uint8_t state)
{
    self.SetActiveRecursively(state != 0);
}

bool GameObject_Get_Custom_PropIsStatic(GameObject& self)
{
    return self.GetIsStatic();
}

void GameObject_Set_Custom_PropIsStatic(GameObject& self, uint8_t value)
{
    self.SetIsStatic(value != 0);
}

bool GameObject_Get_Custom_PropIsStaticBatchable(GameObject& self)
{
    return self.IsStaticBatchable();
}

ScriptingObject* GameObject_Get_Custom_PropTag(GameObject& self)
{
    const TagManager* tags = GetTagManager();
    if (tags == nullptr)
        RaiseZanthException("%s", kUndefinedTagMessage);
    const InlineString& name = tags->TagToString(self.GetTag());
    if (name.empty())
        RaiseZanthException("%s", kUndefinedTagMessage);
    return ScriptingStringNewLength(name.c_str(), name.size());
}

void GameObject_Set_Custom_PropTag(ScriptingObject* self, ScriptingObject* value)
{
    if (value == nullptr)
    {
        LogTagError(kTagNameNullMessage, self);
        return;
    }
    int tagID = -1;
    {
        const std::string name = ScriptingStringToUtf8(value);
        const TagManager* tags = GetTagManager();
        tagID = tags != nullptr ? tags->StringToTag(InlineString(name.c_str())) : -1;
        if (tagID == -1)
        {
            LogTagError(FormatString(kTagNotDefinedFormat, name.c_str()).c_str(), self);
            return;
        }
    }
    // Checked only now, after every text is released: the raise skips destructors.
    GameObjectOrRaise(self).SetTag(static_cast<uint16_t>(tagID));
}

bool GameObject_CUSTOM_CompareTag(ScriptingObject* self, ScriptingObject* tag)
{
    // The tag is validated before self, so an undefined tag raises its own exception even on a
    // destroyed game object.
    const int tagID = ScriptingTagNameToTag(tag);
    return GameObjectOrRaise(self).GetTag() == tagID;
}

void GameObject_CUSTOM_SendMessageUpwards(GameObject& self, ScriptingObject* methodName, ScriptingObject* value, int32_t options)
{
    const std::string name = ScriptingStringToUtf8(methodName);
    GameObjectSendMessageUpwards(self, name.c_str(), value, options);
}

void GameObject_CUSTOM_SendMessage(GameObject& self, ScriptingObject* methodName, ScriptingObject* value, int32_t options)
{
    const std::string name = ScriptingStringToUtf8(methodName);
    GameObjectSendMessage(self, name.c_str(), value, options);
}

void GameObject_CUSTOM_BroadcastMessage(GameObject& self, ScriptingObject* methodName, ScriptingObject* parameter, int32_t options)
{
    const std::string name = ScriptingStringToUtf8(methodName);
    GameObjectBroadcastMessage(self, name.c_str(), parameter, options);
}

void GameObject_CUSTOM_INTERNAL_get_scene(GameObject& self, int32_t* value)
{
    const Transform* transform = static_cast<const Transform*>(self.FindComponentOfType(g_TransformClassRecord));
    const RuntimeScene* scene = transform != nullptr ? transform->GetRootScene() : nullptr;
    const int32_t handle = scene != nullptr ? scene->handle : 0;
    *value = handle;
}
