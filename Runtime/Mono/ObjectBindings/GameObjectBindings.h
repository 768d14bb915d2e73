#pragma once
// The native side of the engine assembly's GameObject class: creation, components, activity, layer
// and tag, lookup by name and tag, messages and scene. The GameObject area's manifest declares
// these bodies and the generated entries call them once the required objects (written `GameObject&`)
// have been checked: a null or destroyed one raises NullReferenceException with an empty message.
// Bodies that take self as a managed reference check it themselves, after what must be validated
// first (a tag name), or write their result slot before raising.
//
// Main thread, like every script call that reaches them; no locks.

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

class GameObject;

void GameObject_CUSTOM_Internal_CreateGameObject(ScriptingObject* self, ScriptingObject* name);
ScriptingObject* GameObject_CUSTOM_CreatePrimitive(int32_t type);
ScriptingObject* GameObject_CUSTOM_Find(ScriptingObject* name);
ScriptingObject* GameObject_CUSTOM_FindGameObjectWithTag(ScriptingObject* tag);
ScriptingObject* GameObject_CUSTOM_FindGameObjectsWithTag(ScriptingObject* tag);
ScriptingObject* GameObject_Get_Custom_PropTransform(GameObject& self);
// resultEnd is the address just past a reference-sized slot; the wrapper (or null) goes there.
void GameObject_CUSTOM_GetComponentFastPath(ScriptingObject* self, ScriptingObject* type, void* resultEnd);
ScriptingObject* GameObject_CUSTOM_GetComponent(GameObject& self, ScriptingObject* type);
ScriptingObject* GameObject_CUSTOM_GetComponentInChildren(GameObject& self, ScriptingObject* type, uint8_t includeInactive);
ScriptingObject* GameObject_CUSTOM_GetComponentInParent(GameObject& self, ScriptingObject* type);
ScriptingObject* GameObject_CUSTOM_GetComponentsInternal(GameObject& self, ScriptingObject* type, uint8_t useSearchTypeAsArrayReturnType,
                                                         uint8_t recursive, uint8_t includeInactive, uint8_t reverse,
                                                         ScriptingObject* resultList);
ScriptingObject* GameObject_CUSTOM_GetComponentByName(GameObject& self, ScriptingObject* type);
ScriptingObject* GameObject_CUSTOM_AddComponentInternal(GameObject& self, ScriptingObject* className);
ScriptingObject* GameObject_CUSTOM_Internal_AddComponentWithType(GameObject& self, ScriptingObject* componentType);
int32_t GameObject_Get_Custom_PropLayer(GameObject& self);
void GameObject_Set_Custom_PropLayer(GameObject& self, int32_t value);
bool GameObject_Get_Custom_PropActiveSelf(GameObject& self);
bool GameObject_Get_Custom_PropActiveInHierarchy(GameObject& self);
bool GameObject_Get_Custom_PropActive(GameObject& self);
void GameObject_CUSTOM_SetActive(GameObject& self, uint8_t value);
void GameObject_Set_Custom_PropActive(GameObject& self, uint8_t value);
void GameObject_CUSTOM_SetActiveRecursively(GameObject& self, uint8_t state);
bool GameObject_Get_Custom_PropIsStatic(GameObject& self);
void GameObject_Set_Custom_PropIsStatic(GameObject& self, uint8_t value);
bool GameObject_Get_Custom_PropIsStaticBatchable(GameObject& self);
ScriptingObject* GameObject_Get_Custom_PropTag(GameObject& self);
void GameObject_Set_Custom_PropTag(ScriptingObject* self, ScriptingObject* value);
bool GameObject_CUSTOM_CompareTag(ScriptingObject* self, ScriptingObject* tag);
void GameObject_CUSTOM_SendMessageUpwards(GameObject& self, ScriptingObject* methodName, ScriptingObject* value, int32_t options);
void GameObject_CUSTOM_SendMessage(GameObject& self, ScriptingObject* methodName, ScriptingObject* value, int32_t options);
void GameObject_CUSTOM_BroadcastMessage(GameObject& self, ScriptingObject* methodName, ScriptingObject* parameter, int32_t options);
// Writes the scene handle of the game object's root, 0 for none.
void GameObject_CUSTOM_INTERNAL_get_scene(GameObject& self, int32_t* value);
