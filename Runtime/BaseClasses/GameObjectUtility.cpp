#include "Runtime/BaseClasses/GameObjectUtility.h"

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/ComponentRequirements.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/TransformHierarchyAccess.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

namespace
{
// Every text that adding components can produce.
const char* const kBeingDestroyedMessage = "Can't add component to object that is being destroyed.";
const char* const kNotDerivedFromComponentFormat = "Can't add component because '%s' is not derived from Component.";
const char* const kConflictsWithExistingFormat =
    "Can't add component '%s' to %s because it conflicts with the existing '%s' derived component!";
const char* const kConflictsWithPendingFormat =
    "Can't add component '%s' to %s because it conflicts with the '%s' derived component!";
const char* const kAlreadyAddedFormat =
    "Can't add component '%s' to %s because such a component is already added to the game object!";
const char* const kGeneratedPrefabFormat =
    "Can't add component '%s' to %s because the game object is a generated prefab and can only be modified through "
    "an AssetPostprocessor.";
const char* const kAbstractFormat =
    "Cannot add component of type '%s' because it is abstract. Add component of type that is derived from '%s' "
    "instead.";
const char* const kRequiredAbstractFormat =
    "Adding component failed. Add required component of type %s to the game object '%s' first.";
const char* const kScriptClassNameMismatchFormat =
    "Can't add script behaviour %s. The scripts file name does not match the name of the class defined in the script!";
const char* const kEditorScriptFormat =
    "Can't add script behaviour %s because it is an editor script. To attach a script it needs to be outside the "
    "'Editor' folder.";
const char* const kNotCompiledFormat =
    "Script %s has not finished compilation yet. Please wait until compilation of the script has finished and try "
    "again.";
const char* const kAbstractScriptFormat = "Can't add script behaviour %s. The script class can't be abstract!";
const char* const kInterfaceScriptFormat = "Can't add script behaviour %s. The script can't be an interface!";
const char* const kGenericScriptFormat = "Can't add script behaviour %s. Generic MonoBehaviours are not supported!";
const char* const kNotMonoBehaviourFormat =
    "Can't add script behaviour %s. The script needs to derive from MonoBehaviour!";
const char* const kSingleInstanceFormat = "Can't add '%s' to %s because a '%s' is already added to the game object!";
const char* const kSingleInstanceDerivedFormat =
    "Can't add '%s' to %s because a '%s' is already added to the game object!\nA GameObject can only contain one "
    "'%s' component.";
const char* const kTransformAlreadyAddedFormat = "Can't add a %s component because one is already added.";
const char* const kFactoryFailedFormat = "Failure to create component of type '%s' (0x%08X)";
const char* const kClassDoesNotExistFormat = "Can't add component because class '%s' doesn't exist!";
const char* const kInvalidTypeMessage = "AddComponent asking for invalid type";
const char* const kMonoBehaviourItselfMessage =
    "AddComponent with MonoBehaviour is not allowed. Create a class that derives from MonoBehaviour and add it "
    "instead.";
const char* const kNotEngineTypeFormat = "AddComponent asking for \"%s\" which is not a Zanth engine type.";
const char* const kDefaultGameObjectName = "New Game Object";
const char* const kTagNameNullMessage = "Tag: tag name is null.";
const char* const kTagNotDefinedFormat = "Tag: %s is not defined.";
const char* const kEngineNamespacePrefix = "ZanthEngine.";
const char* const kEngineNamespace = "ZanthEngine";

enum
{
    kAddMonoBehaviourClassID = 114,
    kAddTransformClassID = 4,
    kAddRectTransformClassID = 224,
    kMainCameraTag = 5,
    kHideFlagNotEditable = 8,
    kAddMaxRequiredScriptTypes = 64,
};

ScriptingObjectModelFunctions& AddComponentScripting()
{
    return GetScriptingObjectModelFunctions();
}

void RefuseAddComponent(std::string* error, const std::string& text)
{
    if (error != nullptr)
        *error = text;
}

const char* AddedClassNameOf(int32_t classID)
{
    return ClassIDToName(classID);
}

void LogAddComponentEntry(const char* message, uint32_t mode, int32_t instanceID)
{
    EmitLogMessage(message, 0, __FILE__, __LINE__, mode, instanceID, 0, 0);
}

bool IsAbstractComponentClass(int32_t classID)
{
    const ClassRecord* record = FindClassByID(classID);
    return record != nullptr && record->isAbstract;
}

ScriptingClassPtr ManagedClassOfNativeClassID(int32_t classID)
{
    ScriptingObjectModelFunctions& scripting = AddComponentScripting();
    if (scripting.ManagedClassForNativeClass == nullptr)
        return nullptr;
    return scripting.ManagedClassForNativeClass(FindClassByID(classID));
}

ScriptingClassPtr ScriptClassOfBehaviour(const Component& component)
{
    ScriptingObjectModelFunctions& scripting = AddComponentScripting();
    if (scripting.MonoBehaviourGetScriptClass == nullptr || !component.IsDerivedFrom(g_MonoBehaviourClassRecord))
        return nullptr;
    return scripting.MonoBehaviourGetScriptClass(&component);
}

bool IsSameOrManagedSubclass(ScriptingClassPtr klass, ScriptingClassPtr base)
{
    if (klass == nullptr || base == nullptr)
        return false;
    if (klass == base)
        return true;
    ScriptingObjectModelFunctions& scripting = AddComponentScripting();
    return scripting.ScriptingClassIsSubclassOf != nullptr && scripting.ScriptingClassIsSubclassOf(klass, base, false);
}

Object* FindMonoScriptForAdd(ScriptingClassPtr klass)
{
    ScriptingObjectModelFunctions& scripting = AddComponentScripting();
    if (klass == nullptr || scripting.FindMonoScriptForClass == nullptr)
        return nullptr;
    return scripting.FindMonoScriptForClass(klass);
}

// By records: the registry's id ranges cover only the engine's id span, and stand-in or module
// classes may lie outside it.
bool ClassIDDerivesFrom(int32_t classID, int32_t baseClassID)
{
    const ClassRecord* record = FindClassByID(classID);
    const ClassRecord* base = FindClassByID(baseClassID);
    return record != nullptr && base != nullptr && record->IsDerivedFrom(*base);
}

bool PendingDerivesFrom(const PendingComponentList& pending, int32_t baseClassID)
{
    for (const PendingComponent& entry : pending)
    {
        if (ClassIDDerivesFrom(entry.classID, baseClassID))
            return true;
    }
    return false;
}

// 'AudioSource' or 'AudioListener' ...: the concrete classes that could satisfy an abstract one.
std::string ListConcreteDescendants(int32_t classID)
{
    dynamic_array<const ClassRecord*> derived(kMemTempAlloc);
    CollectDerivedClassesOfID(classID, derived, true);
    std::string list;
    for (const ClassRecord* record : derived)
    {
        if (!list.empty())
            list += " or ";
        list += "'";
        list += record->className;
        list += "'";
    }
    return list;
}

bool RefuseAbstractRequirement(GameObject& gameObject, int32_t classID, std::string* error)
{
    if (error != nullptr)
        *error = FormatString(kRequiredAbstractFormat, ListConcreteDescendants(classID).c_str(), gameObject.GetName());
    return false;
}

bool CheckScriptState(Object& script, std::string* error)
{
    ScriptingObjectModelFunctions& scripting = AddComponentScripting();
    const int32_t state = scripting.MonoScriptGetScriptState != nullptr ? scripting.MonoScriptGetScriptState(&script)
                                                                        : kScriptStateUsable;
    if (state == kScriptStateUsable)
        return true;
    if (error == nullptr)
        return false;
    const char* format = kNotMonoBehaviourFormat;
    if (state == kScriptStateClassNameMismatch)
        format = kScriptClassNameMismatchFormat;
    else if (scripting.MonoScriptIsEditorScript != nullptr && scripting.MonoScriptIsEditorScript(&script))
        format = kEditorScriptFormat;
    else if (state == kScriptStateNotCompiled)
        format = kNotCompiledFormat;
    else if (state == kScriptStateAbstractClass)
        format = kAbstractScriptFormat;
    else if (state == kScriptStateInterface)
        format = kInterfaceScriptFormat;
    else if (state == kScriptStateGenericClass)
        format = kGenericScriptFormat;
    *error = FormatString(format, script.GetName());
    return false;
}

const char* AddedScriptClassName(Object* script, ScriptingClassPtr klass)
{
    ScriptingObjectModelFunctions& scripting = AddComponentScripting();
    if (script != nullptr && scripting.MonoScriptGetClassName != nullptr)
        return scripting.MonoScriptGetClassName(script);
    if (klass != nullptr && scripting.ScriptingClassGetName != nullptr)
        return scripting.ScriptingClassGetName(klass);
    return "";
}

bool CheckSingleInstanceScript(GameObject& gameObject, ScriptingClassPtr scriptClass, Object* script,
                               std::string* error)
{
    ScriptingObjectModelFunctions& scripting = AddComponentScripting();
    if (scripting.GetSingleInstanceScriptClass == nullptr)
        return true;
    ScriptingClassPtr single = scripting.GetSingleInstanceScriptClass(scriptClass);
    if (single == nullptr)
        return true;
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentAtIndex(i);
        ScriptingClassPtr existing = component != nullptr ? ScriptClassOfBehaviour(*component) : nullptr;
        if (!IsSameOrManagedSubclass(existing, single))
            continue;
        if (error != nullptr)
        {
            const char* singleName = AddedScriptClassName(nullptr, single);
            if (existing == single)
                *error = FormatString(kSingleInstanceFormat, AddedScriptClassName(script, scriptClass), gameObject.GetName(),
                                      singleName);
            else
                *error = FormatString(kSingleInstanceDerivedFormat, AddedScriptClassName(script, scriptClass),
                                      gameObject.GetName(), AddedScriptClassName(nullptr, existing), singleName);
        }
        return false;
    }
    return true;
}

// The managed class a pending entry stands for: its script class, or the class of its native class.
ScriptingClassPtr ManagedClassOfPending(const PendingComponent& entry)
{
    return entry.scriptClass != nullptr ? entry.scriptClass : ManagedClassOfNativeClassID(entry.classID);
}

bool IsEngineNamespace(const char* classNamespace)
{
    if (classNamespace == nullptr)
        return false;
    return StrICmp(classNamespace, kEngineNamespace) == 0 || strncmp(classNamespace, kEngineNamespacePrefix, 12) == 0;
}

bool CollectScriptRequirements(GameObject& gameObject, ScriptingClassPtr scriptClass, PendingComponentList& toAdd,
                               PendingComponentList& visiting, std::string* error)
{
    ScriptingObjectModelFunctions& scripting = AddComponentScripting();
    if (scripting.GetRequireComponentTypes == nullptr)
        return true;
    ScriptingClassPtr required[kAddMaxRequiredScriptTypes];
    size_t count = scripting.GetRequireComponentTypes(scriptClass, required, kAddMaxRequiredScriptTypes);
    if (count > kAddMaxRequiredScriptTypes)
        count = kAddMaxRequiredScriptTypes;
    for (size_t i = 0; i < count; ++i)
    {
        ScriptingClassPtr type = required[i];
        if (type == nullptr)
            continue;
        bool satisfied = false;
        for (const PendingComponent& entry : visiting)
            satisfied = satisfied || IsSameOrManagedSubclass(ManagedClassOfPending(entry), type);
        for (size_t c = 0; c < gameObject.GetComponentCount() && !satisfied; ++c)
            satisfied = ComponentMatchesScriptingClass(gameObject.GetComponentAtIndex(c), type);
        if (satisfied)
            continue;

        int32_t chosenClassID = -1;
        ScriptingClassPtr chosenScriptClass = nullptr;
        const char* typeNamespace =
            scripting.ScriptingClassGetNamespace != nullptr ? scripting.ScriptingClassGetNamespace(type) : nullptr;
        const char* typeName = scripting.ScriptingClassGetName != nullptr ? scripting.ScriptingClassGetName(type) : nullptr;
        const int32_t nativeID = IsEngineNamespace(typeNamespace) && typeName != nullptr ? FindClassIDByName(typeName) : -1;
        if (nativeID != -1 && ClassIDDerivesFrom(nativeID, g_ComponentClassRecord.classID))
            chosenClassID = nativeID;
        else if (Object* script = FindMonoScriptForAdd(type))
        {
            chosenClassID = kAddMonoBehaviourClassID;
            chosenScriptClass = scripting.MonoScriptGetClass != nullptr ? scripting.MonoScriptGetClass(script) : type;
        }
        else
            continue;

        if (IsAbstractComponentClass(chosenClassID))
            return RefuseAbstractRequirement(gameObject, chosenClassID, error);
        if (!CollectComponentsToAddChecked(gameObject, chosenClassID, chosenScriptClass, toAdd, visiting, error))
            return false;
    }
    return true;
}

void AppendCreationError(std::string* error, const std::string& creationError)
{
    if (error != nullptr && !creationError.empty())
        *error += creationError;
}

GameObject* NewGameObjectForCreation(const char* name, bool setHideFlags, uint32_t hideFlags)
{
    void* storage = NewWithLabel(sizeof(GameObject), kMemBaseObject, 16, __FILE__, __LINE__);
    if (storage == nullptr)
        return nullptr;
    GameObject* gameObject = new (storage) GameObject(kMemBaseObject, kCreateAndRegister);
    Object::AssignInstanceID(gameObject);
    if (setHideFlags)
        gameObject->SetHideFlags(hideFlags);
    gameObject->ResetToDefaults();
    gameObject->SetName(name);
    gameObject->AfterLoad(kAfterLoadCreatedByCode);
    return gameObject;
}

void AddComponentsByNameList(GameObject& gameObject, const char* firstClassName, va_list names)
{
    for (const char* name = firstClassName; name != nullptr; name = va_arg(names, const char*))
    {
        std::string error;
        if (AddComponentByName(gameObject, name, &error) == nullptr && !error.empty())
            LogAddComponentEntry(error.c_str(), kLogModeError, 0);
    }
}

Component* UtilityTransformOfGameObject(const GameObject* gameObject)
{
    if (gameObject == nullptr)
        return nullptr;
    return gameObject->GetTransformComponent();
}

void CollectComponentsWalk(GameObject& gameObject, bool testActivity, const ClassRecord& type,
                        dynamic_array<Component*>& out)
{
    if (!testActivity || gameObject.IsActive())
    {
        for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            Component* component = gameObject.GetComponentAtIndex(i);
            if (component != nullptr && component->IsDerivedFrom(type))
                out.push_back(component);
        }
    }
    Component* transform = UtilityTransformOfGameObject(&gameObject);
    if (transform == nullptr)
        return;
    for (size_t i = 0; i < GetChildTransformCount(*transform); ++i)
    {
        Component* child = GetChildTransform(*transform, i);
        if (child != nullptr && child->GetGameObject() != nullptr)
            CollectComponentsWalk(*child->GetGameObject(), testActivity, type, out);
    }
}
}

// ---------------------------------------------------------------------------------------------
// The decision pass

bool CollectComponentsToAddChecked(GameObject& gameObject, int32_t classID, ScriptingClassPtr scriptClass,
                                   PendingComponentList& toAdd, PendingComponentList& visiting, std::string* error)
{
    if (gameObject.IsBeingDestroyed())
    {
        RefuseAddComponent(error, kBeingDestroyedMessage);
        return false;
    }
    return CollectComponentsToAdd(gameObject, classID, scriptClass, toAdd, visiting, error);
}

bool CollectComponentsToAdd(GameObject& gameObject, int32_t classID, ScriptingClassPtr scriptClass,
                            PendingComponentList& toAdd, PendingComponentList& visiting, std::string* error)
{
    const ClassRecord* record = FindClassByID(classID);
    const char* className = AddedClassNameOf(classID);
    if (record == nullptr || !record->IsDerivedFrom(g_ComponentClassRecord))
    {
        if (error != nullptr)
            *error = FormatString(kNotDerivedFromComponentFormat, className);
        return false;
    }

    const ComponentClassIDSet& conflicts = GetConflictingComponents(classID);
    if (Component* existing = gameObject.FindComponentOfAnyClass(conflicts.data(), conflicts.size()))
    {
        if (error != nullptr)
            *error = FormatString(kConflictsWithExistingFormat, className, gameObject.GetName(), existing->GetClassName());
        return false;
    }
    for (const PendingComponent& entry : visiting)
    {
        for (int32_t conflicting : conflicts)
        {
            if (ClassIDDerivesFrom(entry.classID, conflicting))
            {
                if (error != nullptr)
                    *error = FormatString(kConflictsWithPendingFormat, className, gameObject.GetName(),
                                          AddedClassNameOf(conflicting));
                return false;
            }
        }
    }
    if (gameObject.CountComponentsOfClassID(classID) != 0 && !AllowsMultipleComponents(classID))
    {
        if (error != nullptr)
            *error = FormatString(kAlreadyAddedFormat, className, gameObject.GetName());
        return false;
    }
    if ((gameObject.GetHideFlags() & kHideFlagNotEditable) != 0 && gameObject.IsPersistent())
    {
        if (error != nullptr)
            *error = FormatString(kGeneratedPrefabFormat, className, gameObject.GetName());
        return false;
    }
    if (record->isAbstract)
    {
        if (error != nullptr)
            *error = FormatString(kAbstractFormat, className, className);
        return false;
    }

    visiting.push_back(PendingComponent{classID, scriptClass});

    // A copy: the recursion below looks other classes up, which may add entries to the tables.
    const ComponentClassIDSet required(GetRequiredComponents(classID), kMemTempAlloc);
    for (int32_t requiredClassID : required)
    {
        if (gameObject.CountComponentsOfClassID(requiredClassID) != 0 || PendingDerivesFrom(visiting, requiredClassID))
            continue;
        if (IsAbstractComponentClass(requiredClassID))
            return RefuseAbstractRequirement(gameObject, requiredClassID, error);
        if (!CollectComponentsToAddChecked(gameObject, requiredClassID, nullptr, toAdd, visiting, error))
            return false;
    }

    if (classID == kAddMonoBehaviourClassID)
    {
        Object* script = FindMonoScriptForAdd(scriptClass);
        if (script != nullptr && !CheckScriptState(*script, error))
            return false;
        if (scriptClass != nullptr)
        {
            if (!CheckSingleInstanceScript(gameObject, scriptClass, script, error))
                return false;
            if (!CollectScriptRequirements(gameObject, scriptClass, toAdd, visiting, error))
                return false;
        }
    }

    toAdd.push_back(PendingComponent{classID, scriptClass});
    return true;
}

// ---------------------------------------------------------------------------------------------
// Creation

Component* AddComponent(GameObject& gameObject, int32_t classID, ScriptingClassPtr scriptClass, std::string* error)
{
    if (gameObject.IsBeingDestroyed())
    {
        RefuseAddComponent(error, kBeingDestroyedMessage);
        return nullptr;
    }
    PendingComponentList toAdd(kMemTempAlloc);
    PendingComponentList visiting(kMemTempAlloc);
    if (!CollectComponentsToAdd(gameObject, classID, scriptClass, toAdd, visiting, error))
        return nullptr;

    Component* last = nullptr;
    for (const PendingComponent& entry : toAdd)
    {
        Object* script = FindMonoScriptForAdd(entry.scriptClass);
        std::string creationError;
        last = CreateAndAttachComponent(gameObject, entry.classID, entry.scriptClass, script,
                                        error != nullptr ? &creationError : nullptr);
        AppendCreationError(error, creationError);
    }
    return last;
}

Component* CreateAndAttachComponent(GameObject& gameObject, int32_t classID, ScriptingClassPtr scriptClass,
                                    Object* monoScript, std::string* error)
{
    if (classID == kAddTransformClassID && gameObject.FindComponentOfExactType(g_TransformClassRecord) != nullptr)
    {
        if (error != nullptr)
            *error = FormatString(kTransformAlreadyAddedFormat, "Transform");
        return nullptr;
    }
    const bool isTransform = classID == kAddTransformClassID || classID == kAddRectTransformClassID;

    Object* created = Object::CreateByFactory(FindClassByID(classID), 0, kMemBaseObject, kCreateAndRegister);
    if (created == nullptr)
    {
        if (error != nullptr)
            *error = FormatString(kFactoryFailedFormat, AddedClassNameOf(classID), static_cast<unsigned>(classID));
        return nullptr;
    }
    Component* component = static_cast<Component*>(created);
    component->ResetToDefaults();
    gameObject.AddComponentInternal(*component);

    if (isTransform)
    {
        component->ResetToDefaults();
        component->PostReset();
        // A second transform of the family is merged with the one already there; when the new one
        // is the one merged away, the kept transform stands for it.
        const int32_t instanceID = component->GetInstanceID();
        gameObject.EnsureSingleTransform(classID == kAddTransformClassID, true);
        const InstanceIDMap* map = GetInstanceIDMap();
        if (map == nullptr || map->Find(instanceID) != component)
            return gameObject.GetTransformComponent();
    }
    else
    {
        ScriptingObjectModelFunctions& scripting = AddComponentScripting();
        if (component->IsDerivedFrom(g_MonoBehaviourClassRecord) && scripting.MonoBehaviourSetScript != nullptr)
        {
            // Setting the script runs managed code, which may destroy the new behaviour.
            const int32_t instanceID = component->GetInstanceID();
            scripting.MonoBehaviourSetScript(component, monoScript != nullptr ? monoScript->GetInstanceID() : 0,
                                             scriptClass);
            const InstanceIDMap* map = GetInstanceIDMap();
            if (map == nullptr || map->Find(instanceID) != component)
                return nullptr;
        }
        component->ResetToDefaults();
        component->PostReset();
    }

    MessageData data = MessageData::FromPointer(&g_ComponentClassRecord, component);
    gameObject.DeliverMessage(kOnDidAddComponent, data);
    component->AfterLoad(kAfterLoadCreatedByCode);
    return component;
}

Component* AddComponentWithoutChecks(GameObject& gameObject, int32_t classID)
{
    Object* created = Object::CreateByFactory(FindClassByID(classID), 0, kMemBaseObject, kCreateAndRegister);
    if (created == nullptr)
        return nullptr;
    Component* component = static_cast<Component*>(created);
    component->ResetToDefaults();
    gameObject.AddComponentInternal(*component);
    component->ResetToDefaults();
    component->PostReset();
    component->AfterLoad(kAfterLoadCreatedByCode);
    return component;
}

Component* AddComponentByName(GameObject& gameObject, const char* className, std::string* error)
{
    if (className == nullptr)
        className = "";
    if (strncmp(className, kEngineNamespacePrefix, 12) == 0)
        className += 12;

    const int32_t classID = FindClassIDByName(className);
    if (classID != -1 && ClassIDDerivesFrom(classID, g_ComponentClassRecord.classID))
        return AddComponent(gameObject, classID, nullptr, error);

    ScriptingObjectModelFunctions& scripting = AddComponentScripting();
    Object* script = scripting.FindMonoScriptByClassName != nullptr ? scripting.FindMonoScriptByClassName(className)
                                                                     : nullptr;
    if (script != nullptr)
    {
        ScriptingClassPtr scriptClass = scripting.MonoScriptGetClass != nullptr ? scripting.MonoScriptGetClass(script)
                                                                                : nullptr;
        return AddComponent(gameObject, kAddMonoBehaviourClassID, scriptClass, error);
    }
    if (error != nullptr)
        *error = FormatString(classID == -1 ? kClassDoesNotExistFormat : kNotDerivedFromComponentFormat, className);
    return nullptr;
}

void AddComponentsByName(GameObject& gameObject, const char* firstClassName, ...)
{
    va_list names;
    va_start(names, firstClassName);
    AddComponentsByNameList(gameObject, firstClassName, names);
    va_end(names);
}

GameObject* CreateGameObjectWithComponents(const char* name, const char* firstClassName, ...)
{
    GameObject* gameObject = NewGameObjectForCreation(name, false, 0);
    if (gameObject == nullptr)
        return nullptr;
    gameObject->Activate();
    va_list names;
    va_start(names, firstClassName);
    AddComponentsByNameList(*gameObject, firstClassName, names);
    va_end(names);
    return gameObject;
}

GameObject* CreateFlaggedGameObjectWithComponents(const char* name, bool activate, uint32_t hideFlags,
                                                  const char* firstClassName, ...)
{
    GameObject* gameObject = NewGameObjectForCreation(name, true, hideFlags);
    if (gameObject == nullptr)
        return nullptr;
    if (activate)
        gameObject->Activate();
    va_list names;
    va_start(names, firstClassName);
    AddComponentsByNameList(*gameObject, firstClassName, names);
    va_end(names);
    return gameObject;
}

bool ComponentMatchesScriptingClass(const Component* component, ScriptingClassPtr klass)
{
    if (component == nullptr || klass == nullptr)
        return false;
    ScriptingClassPtr componentClass = component->IsDerivedFrom(g_MonoBehaviourClassRecord)
                                           ? ScriptClassOfBehaviour(*component)
                                           : ManagedClassOfNativeClassID(component->GetClassRecord()->classID);
    return IsSameOrManagedSubclass(componentClass, klass);
}

// ---------------------------------------------------------------------------------------------
// Script entry points

GameObject* ScriptingCreateGameObject(const char* name)
{
    return CreateGameObjectWithComponents(name != nullptr ? name : kDefaultGameObjectName, "Transform", nullptr);
}

ScriptingObjectPtr ScriptingAddComponentByName(GameObject& gameObject, const char* className)
{
    std::string error;
    Component* component = AddComponentByName(gameObject, className, &error);
    if (component == nullptr)
    {
        LogAddComponentEntry(error.c_str(), kLogModeLog, gameObject.GetInstanceID());
        return nullptr;
    }
    ScriptingObjectModelFunctions& scripting = AddComponentScripting();
    return scripting.GetManagedWrapper != nullptr ? scripting.GetManagedWrapper(component) : nullptr;
}

ScriptingObjectPtr ScriptingAddComponentWithType(GameObject& gameObject, ScriptingObjectPtr reflectionType)
{
    ScriptingObjectModelFunctions& scripting = AddComponentScripting();
    const int32_t gameObjectID = gameObject.GetInstanceID();
    ScriptingClassPtr klass = reflectionType != nullptr && scripting.ScriptingClassFromReflectionType != nullptr
                                  ? scripting.ScriptingClassFromReflectionType(reflectionType)
                                  : nullptr;
    if (klass == nullptr)
    {
        LogAddComponentEntry(kInvalidTypeMessage, kLogModeWarning, gameObjectID);
        return nullptr;
    }
    ScriptingClassPtr monoBehaviourClass = ManagedClassOfNativeClassID(kAddMonoBehaviourClassID);
    std::string error;
    Component* component = nullptr;
    if (monoBehaviourClass != nullptr && klass == monoBehaviourClass)
    {
        LogAddComponentEntry(kMonoBehaviourItselfMessage, kLogModeError, gameObjectID);
        return nullptr;
    }
    if (IsSameOrManagedSubclass(klass, monoBehaviourClass))
    {
        if (FindMonoScriptForAdd(klass) == nullptr && scripting.CreateMonoScriptForClass != nullptr)
            scripting.CreateMonoScriptForClass(klass);
        component = AddComponent(gameObject, kAddMonoBehaviourClassID, klass, &error);
    }
    else
    {
        const char* name = scripting.ScriptingClassGetName != nullptr ? scripting.ScriptingClassGetName(klass) : "";
        const int32_t classID = FindClassIDByName(name != nullptr ? name : "");
        if (classID == -1)
        {
            const std::string text = FormatString(kNotEngineTypeFormat, name != nullptr ? name : "");
            LogAddComponentEntry(text.c_str(), kLogModeWarning, gameObjectID);
            return nullptr;
        }
        component = AddComponent(gameObject, classID, nullptr, &error);
    }
    if (component == nullptr)
    {
        if (!error.empty())
        {
            const InstanceIDMap* map = GetInstanceIDMap();
            const bool stillExists = map != nullptr && map->Find(gameObjectID) == &gameObject;
            LogAddComponentEntry(error.c_str(), kLogModeLog, stillExists ? gameObjectID : 0);
        }
        return nullptr;
    }
    return scripting.GetManagedWrapper != nullptr ? scripting.GetManagedWrapper(component) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Game-object services

int ScriptingTagNameToTag(ScriptingObjectPtr tagName)
{
    ScriptingObjectModelFunctions& scripting = AddComponentScripting();
    std::string name;
    if (tagName == nullptr || scripting.ScriptingStringToUTF8 == nullptr || !scripting.ScriptingStringToUTF8(tagName, name))
    {
        if (scripting.RaiseNullReferenceException != nullptr)
            scripting.RaiseNullReferenceException(kTagNameNullMessage);
        return -1;
    }
    const TagManager* tags = GetTagManager();
    const int tag = tags != nullptr ? tags->StringToTag(InlineString(name.c_str())) : -1;
    if (tag == -1 && scripting.RaiseZanthException != nullptr)
        scripting.RaiseZanthException(FormatString(kTagNotDefinedFormat, name.c_str()).c_str());
    return tag;
}

int ScriptingStringToPropertyID(ScriptingObjectPtr name)
{
    ScriptingObjectModelFunctions& scripting = AddComponentScripting();
    std::string text;
    if (name == nullptr || scripting.ScriptingStringToUTF8 == nullptr || !IsFastPropertyNameRegistryLive() ||
        !scripting.ScriptingStringToUTF8(name, text))
        return -1;
    FastPropertyName property;
    property.Init(text.c_str());
    return property.index;
}

void BroadcastMessageToAllGameObjects(const MessageDescriptor& message, MessageData& data)
{
    dynamic_array<int32_t> instanceIDs(kMemTempAlloc);
    CollectInstanceIDsOfType(&g_GameObjectClassRecord, instanceIDs, false);
    for (int32_t instanceID : instanceIDs)
    {
        // Only what is in memory: a broadcast loads nothing.
        const InstanceIDMap* map = GetInstanceIDMap();
        Object* object = map != nullptr ? map->Find(instanceID) : nullptr;
        if (object == nullptr || !object->IsDerivedFrom(g_GameObjectClassRecord))
            continue;
        GameObject* gameObject = static_cast<GameObject*>(object);
        if (gameObject->IsActive())
            gameObject->DeliverMessage(message, data);
    }
}

GameObject* FindGameObjectWithTag(uint16_t tag)
{
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    if (lists == nullptr || tag == 0)
        return nullptr;
    for (ActiveGameObjectNode* node = lists->tagged.next; node != nullptr && node != &lists->tagged; node = node->next)
    {
        if (node->owner != nullptr && node->owner->GetTag() == tag)
            return node->owner;
    }
    return nullptr;
}

Component* FindMainCamera()
{
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    if (lists == nullptr)
        return nullptr;
    // Collected first: the enabled test is a virtual call into the camera.
    dynamic_array<GameObject*> candidates(kMemTempAlloc);
    for (ActiveGameObjectNode* node = lists->tagged.next; node != nullptr && node != &lists->tagged; node = node->next)
    {
        if (node->owner != nullptr && node->owner->GetTag() == kMainCameraTag)
            candidates.push_back(node->owner);
    }
    for (GameObject* gameObject : candidates)
    {
        Component* camera = gameObject->FindComponentOfType(g_CameraClassRecord);
        if (camera != nullptr && camera->GetEnabled())
            return camera;
    }
    return nullptr;
}

void ResetAndAfterLoad(Object& object)
{
    object.ResetToDefaults();
    object.PostReset();
    object.AfterLoad(kAfterLoadChangedInPlace);
}

Component* GetTransformOfObject(Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (object->IsDerivedFrom(g_ComponentClassRecord))
        return UtilityTransformOfGameObject(static_cast<Component*>(object)->GetGameObject());
    if (object->IsDerivedFrom(g_GameObjectClassRecord))
        return UtilityTransformOfGameObject(static_cast<GameObject*>(object));
    return nullptr;
}

std::string GetObjectDescription(Object* object)
{
    if (object == nullptr)
        return "null";
    std::string type;
    ScriptingClassPtr scriptClass =
        object->IsDerivedFrom(g_ComponentClassRecord) ? ScriptClassOfBehaviour(*static_cast<Component*>(object)) : nullptr;
    if (scriptClass != nullptr)
    {
        ScriptingObjectModelFunctions& scripting = AddComponentScripting();
        const char* classNamespace =
            scripting.ScriptingClassGetNamespace != nullptr ? scripting.ScriptingClassGetNamespace(scriptClass) : nullptr;
        if (classNamespace != nullptr && classNamespace[0] != '\0')
        {
            type = classNamespace;
            type += ".";
        }
        type += AddedScriptClassName(nullptr, scriptClass);
    }
    else
        type = FormatString("ZanthEngine.%s", object->GetClassName());
    return FormatString("%s (%s)", object->GetName(), type.c_str());
}

std::string GetHierarchyPath(Object* object)
{
    const Component* transform = GetTransformOfObject(object);
    if (transform == nullptr)
        return std::string();
    // Collected from the object up, joined from the root down.
    dynamic_array<const Component*> chain(kMemTempAlloc);
    for (const Component* node = transform; node != nullptr; node = GetParentTransform(*node))
        chain.push_back(node);
    std::string path;
    for (size_t i = chain.size(); i-- > 0;)
    {
        const GameObject* gameObject = chain[i]->GetGameObject();
        path += gameObject != nullptr ? gameObject->GetName() : "";
        if (i != 0)
            path += "/";
    }
    return path;
}

std::string GetHierarchyPathDescription(Object* object)
{
    const std::string path = GetHierarchyPath(object);
    if (path.empty())
        return path;
    return "Scene hierarchy path \"" + path + "\"";
}

void CollectComponentsInHierarchy(GameObject& gameObject, bool includeInactive, const ClassRecord& type,
                                  dynamic_array<Component*>& out)
{
    CollectComponentsWalk(gameObject, !includeInactive, type, out);
}

void CollectComponentsOfClassInHierarchy(GameObject& gameObject, int32_t classID, dynamic_array<Component*>& out)
{
    const ClassRecord* type = FindClassByID(classID);
    if (type != nullptr)
        CollectComponentsWalk(gameObject, false, *type, out);
}

Component* GetComponentInParents(GameObject& gameObject, int32_t classID, bool exactType)
{
    const ClassRecord* type = FindClassByID(classID);
    if (type == nullptr)
        return nullptr;
    for (Component* node = UtilityTransformOfGameObject(&gameObject); node != nullptr; node = GetParentTransform(*node))
    {
        GameObject* owner = node->GetGameObject();
        if (owner == nullptr)
            continue;
        Component* found = exactType ? owner->FindComponentOfExactType(*type) : owner->FindComponentOfType(*type);
        if (found != nullptr)
            return found;
    }
    return nullptr;
}

Component* GetComponentByClassOrScript(GameObject& gameObject, int32_t classID, Object* monoScript)
{
    if (classID != kAddMonoBehaviourClassID)
    {
        const ClassRecord* type = FindClassByID(classID);
        return type != nullptr ? gameObject.FindComponentOfType(*type) : nullptr;
    }
    ScriptingObjectModelFunctions& scripting = AddComponentScripting();
    ScriptingClassPtr scriptClass =
        monoScript != nullptr && scripting.MonoScriptGetClass != nullptr ? scripting.MonoScriptGetClass(monoScript) : nullptr;
    if (scriptClass == nullptr)
        return nullptr;
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentAtIndex(i);
        if (component != nullptr && IsSameOrManagedSubclass(ScriptClassOfBehaviour(*component), scriptClass))
            return component;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// TrackedComponentList

namespace
{
// Takes back link `index` out of the target's array and fixes the list-side index of the one that
// moves into its place.
void SwapRemoveBackLink(TrackedComponentTarget& target, size_t index)
{
    const size_t last = target.backLinks.size() - 1;
    if (index != last)
    {
        target.backLinks[index] = target.backLinks[last];
        const TrackedBackLink& moved = target.backLinks[index];
        moved.list->SetLinkBackIndex(static_cast<size_t>(moved.index), static_cast<int32_t>(index));
    }
    target.backLinks.pop_back();
}
}

TrackedBackLink TrackedComponentList::AddLink(TrackedComponentTarget& target)
{
    const int32_t backIndex = static_cast<int32_t>(target.backLinks.size());
    m_Links.push_back(Link{&target, backIndex});
    const TrackedBackLink backLink{this, static_cast<int32_t>(m_Links.size() - 1)};
    target.backLinks.push_back(backLink);
    return backLink;
}

void TrackedComponentList::LinkSingle(TrackedComponentTarget& target)
{
    UnlinkSingle(target);
    m_Links.push_back(Link{&target, -1});
    target.slot = TrackedBackLink{this, static_cast<int32_t>(m_Links.size() - 1)};
}

void TrackedComponentList::UnlinkSingle(TrackedComponentTarget& target)
{
    if (target.slot.list != nullptr)
        target.slot.list->RemoveAt(static_cast<size_t>(target.slot.index));
    target.slot = TrackedBackLink{nullptr, -1};
}

void TrackedComponentList::RemoveAt(size_t index)
{
    if (index >= m_Links.size())
        return;
    // The target forgets the link too: a back link left behind would name whatever link moves
    // into this place.
    const Link removed = m_Links[index];
    if (removed.backIndex == -1)
        removed.target->slot = TrackedBackLink{nullptr, -1};
    else if (static_cast<size_t>(removed.backIndex) < removed.target->backLinks.size())
        SwapRemoveBackLink(*removed.target, static_cast<size_t>(removed.backIndex));
    SwapRemoveLink(index);
}

void TrackedComponentList::SwapRemoveLink(size_t index)
{
    const size_t last = m_Links.size() - 1;
    if (index != last)
    {
        m_Links[index] = m_Links[last];
        const Link& moved = m_Links[index];
        if (moved.backIndex == -1)
            moved.target->slot.index = static_cast<int32_t>(index);
        else
            moved.target->backLinks[static_cast<size_t>(moved.backIndex)].index = static_cast<int32_t>(index);
    }
    m_Links.pop_back();
}

void TrackedComponentList::Clear()
{
    for (const Link& link : m_Links)
    {
        if (link.backIndex == -1)
            link.target->slot = TrackedBackLink{nullptr, -1};
        else if (static_cast<size_t>(link.backIndex) < link.target->backLinks.size())
            SwapRemoveBackLink(*link.target, static_cast<size_t>(link.backIndex));
    }
    m_Links.free_memory();
}

void TrackedComponentList::SendMessage(const MessageDescriptor& message, MessageData& data)
{
    size_t position = m_Links.size();
    while (position > 0)
    {
        --position;
        const TrackedComponentTarget& target = *m_Links[position].target;
        if (target.component != nullptr)
            DeliverMessageToComponent(*target.component, message, data);
        else if (target.receiver != nullptr)
            DeliverMessageToObject(*target.receiver, message, data);
        // Receivers may have removed links: continue below whatever is left.
        position = std::min(position, m_Links.size());
    }
}
