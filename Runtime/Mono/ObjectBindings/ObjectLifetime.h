#pragma once
// What scripts do to the lives of engine objects and how they find them: destroying now or after a
// delay, unloading single assets, creating scriptable objects, searching every loaded object of a
// managed type and finding a component of a game object by a class name. The bindings of Object,
// Resources, ScriptableObject, GameObject and Component convert their managed arguments and call
// these; every refusal is logged and answers null or nothing, none raises.
//
// Main thread only: these create, destroy and unload engine objects and call into managed code.

#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>
#include <string>

class GameObject;
class Object;

// Modes of FindAllObjectsOfType.
enum FindObjectsMode : int32_t
{
    // Every loaded object of the type, assets included.
    kFindObjectsIncludingAssets = 0,
    // Scene objects only: no persistent objects, game objects and components only while active in
    // the hierarchy.
    kFindObjectsInScene = 1,
    // Everything, also objects hidden with hide flag 4.
    kFindObjectsIncludingHidden = 2,
};

// Id 0 and ids that resolve to nothing do nothing. A delay of 0 or less (not NaN) disables the
// behaviours at once: the object itself when it is a behaviour, or a game object's own behaviours
// and those of its direct children's game objects (grandchildren wait for the destruction). Then
// the destruction is scheduled after the delay.
void DestroyDelayed(int32_t instanceID, float delay);
// The destruction rules now; the script's wish to destroy assets is not passed on. Null does nothing.
void DestroyImmediateFromScript(Object* object);
// Unloads one asset at once; run-time objects, game objects, components and asset bundles are
// refused with an error against the object.
void UnloadAssetFromScript(Object* object);

// A new scriptable object of the reflection type's class: its managed instance, or null when the
// type has no class. With runAwake the behaviour is reset and woken as objects made by code are.
ScriptingObjectPtr CreateScriptableObjectFromType(ScriptingObjectPtr type, bool runAwake);
// By the class name of a MonoScript; null, with an error, when there is no such script, when it is
// no scriptable object or when its class is missing.
ScriptingObjectPtr CreateScriptableObjectFromName(const char* className);
// The managed constructor of a scriptable object ran without CreateInstance: warns and gives the
// managed object a native object. Nothing when it already has one.
void CreateScriptableObjectForManagedObject(ScriptingObjectPtr managedObject);

// The managed array (of the type's class) of every loaded object of the type that the mode keeps,
// in collection order; empty when none is kept, null (with an error) for a type that has no class
// or does not derive from the engine's Object.
ScriptingObjectPtr FindAllObjectsOfType(ScriptingObjectPtr type, int32_t mode);

// The first component of a native class of that name, else the first script behaviour whose
// managed instance is of the named script class or derived; its managed object, or null.
ScriptingObjectPtr GetComponentByName(GameObject& gameObject, const char* name);

// True when the id names an object in memory, or one that a loaded serialized file can still
// produce; false for 0.
bool DoesObjectWithInstanceIDExist(int32_t instanceID);
// "null" for null; else "<name> (<type>)", the type being the script's full class name for a
// script behaviour and "ZanthEngine.<class>" for every other object.
std::string ObjectToString(Object* object);

// The texts of these operations, kept together.
namespace ObjectLifetimeMessages
{
constexpr const char* kUnloadAssetNotAnAsset = "UnloadAsset can only be used on assets;";
constexpr const char* kUnloadAssetNotIndividual =
    "UnloadAsset may only be used on individual assets and can not be used on GameObject's / Components or "
    "AssetBundles";
constexpr const char* kNoScriptWithNameFormat =
    "Instance of %s couldn't be created because there is no script with that name.";
// The doubled word is kept: tools match this text.
constexpr const char* kNotScriptableObjectFormat =
    "Instance of %s couldn't be created. The the script class needs to derive from ScriptableObject.";
constexpr const char* kNotCompiledFormat =
    "Instance of %s couldn't be created. All script needs to successfully compile first!";
constexpr const char* kUseCreateInstanceFormat =
    "%s%s%s must be instantiated using the ScriptableObject.CreateInstance method instead of new %s.";
constexpr const char* kInvalidType = "FindAllObjectsOfType: Invalid Type";
constexpr const char* kTypeNotObjectPrefix =
    "FindAllObjectsOfType: The type has to be derived from ZanthEngine.Object. Type is ";
}
