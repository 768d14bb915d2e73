#pragma once
// Adding components to game objects, creating game objects with components, and the small services
// over game objects, their components and their transform hierarchy that many subsystems share.
//
// Adding a component is a checked, all-or-nothing decision followed by an ordered creation: the
// decision pass refuses conflicts, duplicates, abstract classes and unusable scripts and collects,
// depth first, every missing required component, so that requirements are created before the
// components that need them. A refusal creates nothing and yields one message.
//
// Error texts: every operation that can refuse takes an optional string; a refusal replaces its
// content, the creation pass appends the messages of single creations, and nothing is formatted
// when none is passed.
//
// Main thread only.

#include "Runtime/Mono/ScriptingObjectModel.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <string>

class Component;
class GameObject;
class Object;
struct ClassRecord;
struct MessageData;
struct MessageDescriptor;

// One component the decision pass accepted: a script behaviour is class MonoBehaviour (114) plus
// its script class; every other component has no script class.
struct PendingComponent
{
    int32_t classID;
    ScriptingClassPtr scriptClass;
};
typedef dynamic_array<PendingComponent> PendingComponentList;

// The component made for the requested class, or null (refused, or its own creation failed).
Component* AddComponent(GameObject& gameObject, int32_t classID, ScriptingClassPtr scriptClass, std::string* error);
// A leading "ZanthEngine." is ignored; a name that is no component class may name a script.
Component* AddComponentByName(GameObject& gameObject, const char* className, std::string* error);
// The decision pass. toAdd receives the accepted classes in creation order; visiting every class
// accepted so far. False on refusal, with the message in error.
bool CollectComponentsToAdd(GameObject& gameObject, int32_t classID, ScriptingClassPtr scriptClass,
                            PendingComponentList& toAdd, PendingComponentList& visiting, std::string* error);
// As CollectComponentsToAdd, refusing first when the game object is being destroyed.
bool CollectComponentsToAddChecked(GameObject& gameObject, int32_t classID, ScriptingClassPtr scriptClass,
                                   PendingComponentList& toAdd, PendingComponentList& visiting, std::string* error);
// One creation of the second pass; monoScript may be null.
Component* CreateAndAttachComponent(GameObject& gameObject, int32_t classID, ScriptingClassPtr scriptClass,
                                    Object* monoScript, std::string* error);
// Factory, reset, attach, reset and after-load mode 4: no checks, no message. Null when the class
// has no factory.
Component* AddComponentWithoutChecks(GameObject& gameObject, int32_t classID);
// AddComponentByName for each name up to the terminating null; each failure is logged as an
// error and the next name tried.
void AddComponentsByName(GameObject& gameObject, const char* firstClassName, ...);
// A new active game object with the name and the listed components (null-terminated list).
GameObject* CreateGameObjectWithComponents(const char* name, const char* firstClassName, ...);
// As CreateGameObjectWithComponents with hide flags, activated only when asked; the components are
// added after the activation step.
GameObject* CreateFlaggedGameObjectWithComponents(const char* name, bool activate, uint32_t hideFlags,
                                                  const char* firstClassName, ...);
// False when either is null; else whether the component's managed class (its script class for a
// script behaviour) is the class or derives from it.
bool ComponentMatchesScriptingClass(const Component* component, ScriptingClassPtr klass);

// The native sides of the script entry points.
// "New Game Object" when the name is null; the game object has a Transform.
GameObject* ScriptingCreateGameObject(const char* name);
// The wrapper of the new component, or null; a refusal is logged as a Log entry naming the game
// object.
ScriptingObjectPtr ScriptingAddComponentByName(GameObject& gameObject, const char* className);
// By managed type: refuses invalid types, MonoBehaviour itself and types that are no engine class.
ScriptingObjectPtr ScriptingAddComponentWithType(GameObject& gameObject, ScriptingObjectPtr reflectionType);

// Game-object services.
// The tag id of a tag name from a script: a null string raises NullReferenceException "Tag: tag
// name is null.", an undefined name ZanthException "Tag: %s is not defined."; both answer -1.
int ScriptingTagNameToTag(ScriptingObjectPtr tagName);
// The shader property index of a managed string's name; -1 for null or a string that cannot be
// converted. The same name gives the same index whatever its length.
int ScriptingStringToPropertyID(ScriptingObjectPtr name);
// Delivers the message to every loaded game object that is active in the hierarchy; the ids are
// collected first and looked up again, so game objects destroyed by an earlier delivery are skipped.
void BroadcastMessageToAllGameObjects(const MessageDescriptor& message, MessageData& data);
// The first active tagged game object with the tag; tag 0 never matches.
GameObject* FindGameObjectWithTag(uint16_t tag);
// The enabled Camera of the first active game object tagged "MainCamera" that has one, or null.
Component* FindMainCamera();
// ResetToDefaults, PostReset, then AfterLoad with mode 0: rebuilds a component from changed settings.
void ResetAndAfterLoad(Object& object);
// A component: its game object's transform; a game object: its transform; otherwise null.
Component* GetTransformOfObject(Object* object);
// "null", or "name (type)" with the script's class name or "ZanthEngine." and the class name.
std::string GetObjectDescription(Object* object);
// The transform names from the root down, joined by "/"; empty for null, for objects that are
// neither game objects nor components, and for a game object without a transform.
std::string GetHierarchyPath(Object* object);
// Scene hierarchy path "path", or empty when the path is.
std::string GetHierarchyPathDescription(Object* object);

// Walks of a game object's hierarchy (children in child order, pre-order).
// Appends components derived from the class; inactive game objects add nothing unless asked, but the
// walk always descends.
void CollectComponentsInHierarchy(GameObject& gameObject, bool includeInactive, const ClassRecord& type,
                                  dynamic_array<Component*>& out);
// The same walk without the activity test, by class id.
void CollectComponentsOfClassInHierarchy(GameObject& gameObject, int32_t classID, dynamic_array<Component*>& out);
// From the game object up through its parents: the first component of the class (derived classes
// match, or only the exact class when exactType is set).
Component* GetComponentInParents(GameObject& gameObject, int32_t classID, bool exactType = false);
// A class other than MonoBehaviour: the first component of it; MonoBehaviour: the first script
// behaviour whose script class is the script's class or derives from it (null without a script).
Component* GetComponentByClassOrScript(GameObject& gameObject, int32_t classID, Object* monoScript);

// A two-way link list through which animation code tracks components: each link knows its
// target's back link, and each target knows where it is linked, so that either side can remove a
// link in constant time (a swap with the last element and a fix-up of the moved partner).
class TrackedComponentList;

// Where a target is linked: the list and the index of the link in it.
struct TrackedBackLink
{
    TrackedComponentList* list;
    int32_t index;
};

// The target side, kept by the tracked component's owner. A single-link target is in at most one
// list at a time and uses its slot; any other target keeps one back link per list link.
struct TrackedComponentTarget
{
    TrackedComponentTarget(Component* trackedComponent, bool isSingleLink)
        : component(trackedComponent), receiver(nullptr), singleLink(isSingleLink), slot{nullptr, -1},
          backLinks(kMemAnimation)
    {
    }
    // A multi-link target kept by an asset rather than a component (a controller linked to its
    // clips): messages reach the object through its class's handlers.
    explicit TrackedComponentTarget(Object* receivingObject)
        : component(nullptr), receiver(receivingObject), singleLink(false), slot{nullptr, -1}, backLinks(kMemAnimation)
    {
    }

    Component* component;
    // The receiver when component is null.
    Object* receiver;
    bool singleLink;
    TrackedBackLink slot;
    dynamic_array<TrackedBackLink> backLinks;
};

class TrackedComponentList
{
public:
    struct Link
    {
        TrackedComponentTarget* target;
        // The index of the partner in the target's back links; -1 for single-link targets.
        int32_t backIndex;
    };

    TrackedComponentList() : m_Links(kMemAnimation) {}
    ~TrackedComponentList() { Clear(); }
    TrackedComponentList(const TrackedComponentList&) = delete;
    TrackedComponentList& operator=(const TrackedComponentList&) = delete;

    // Appends a link to a multi-link target; returns the target's new back link.
    TrackedBackLink AddLink(TrackedComponentTarget& target);
    // Moves a single-link target into this list (out of the one it is in, if any).
    void LinkSingle(TrackedComponentTarget& target);
    // Takes a single-link target out of its list and clears its slot.
    static void UnlinkSingle(TrackedComponentTarget& target);
    // Removes one link; both partners are taken out (the target's slot or back link).
    void RemoveAt(size_t index);
    // Unlinks every target and frees the storage.
    void Clear();
    // Delivers to each link's component from the last link to the first; links removed by a
    // receiver are not visited and none is visited twice.
    void SendMessage(const MessageDescriptor& message, MessageData& data);

    size_t size() const { return m_Links.size(); }
    const Link& operator[](size_t index) const { return m_Links[index]; }
    // For the target side's own swap removals: the link's partner moved to backIndex.
    void SetLinkBackIndex(size_t index, int32_t backIndex) { m_Links[index].backIndex = backIndex; }

private:
    // The link's list-side removal: swap with the last and fix the moved link's partner.
    void SwapRemoveLink(size_t index);

    dynamic_array<Link> m_Links;
};
