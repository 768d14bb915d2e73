#pragma once
// Test support of the GameObject, Debug and component search tests: the native helpers their
// scripts call (parenting, immediate destruction, names and raw tag ids, an engine component whose
// managed class implements the scripts' interface), registered once as internal calls of the test
// assembly's fixture classes, and the tag manager with the built-in tags. Main thread.

#include "Runtime/BaseClasses/ClassRecord.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingTestSupport.h"

#include <string>

namespace GameObjectTestNatives
{
inline ClassRecord g_InterfaceComponentClassRecord = {};

// A native component class that no engine class maps; the tests map it to the scripts'
// InterfaceComponent, whose managed class implements IProbe.
class InterfaceComponent : public Component
{
public:
    InterfaceComponent(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return &g_InterfaceComponentClassRecord; }
};

inline void RegisterInterfaceComponentClass(TypeRegistry& registry)
{
    RegisterClass(registry, ClassRegistration{&g_ComponentClassRecord, &ObjectFactory<InterfaceComponent>, "InterfaceComponent", "",
                                              90521, static_cast<int32_t>(sizeof(InterfaceComponent)), kClassRecordUnnumbered, 0,
                                              false, false, false, false, false, &g_InterfaceComponentClassRecord, nullptr, nullptr,
                                              nullptr});
}
inline void AddInterfaceComponentClassForTests()
{
    ObjectTestFixtures::AddTestClassRegistration(&RegisterInterfaceComponentClass);
}

inline Object* NativeOf(ScriptingObjectPtr wrapper)
{
    return GetScriptingObjectNativePointer(wrapper);
}

inline void SetParent(ScriptingObjectPtr child, ScriptingObjectPtr parent)
{
    GameObject* childObject = static_cast<GameObject*>(NativeOf(child));
    GameObject* parentObject = static_cast<GameObject*>(NativeOf(parent));
    if (childObject == nullptr || parentObject == nullptr)
        return;
    Transform* childTransform = static_cast<Transform*>(childObject->FindComponentOfType(g_TransformClassRecord));
    Transform* parentTransform = static_cast<Transform*>(parentObject->FindComponentOfType(g_TransformClassRecord));
    if (childTransform != nullptr && parentTransform != nullptr)
        childTransform->SetParent(parentTransform, KeepWorldPose);
}

inline void DestroyNow(ScriptingObjectPtr target)
{
    if (Object* object = NativeOf(target))
        DestroyObjectWithRules(object, false);
}

inline ScriptingStringPtr NameOf(ScriptingObjectPtr target)
{
    Object* object = NativeOf(target);
    return ScriptingStringNew(object != nullptr ? object->GetName() : "(destroyed)");
}

inline int32_t TagIDOf(ScriptingObjectPtr target)
{
    GameObject* gameObject = static_cast<GameObject*>(NativeOf(target));
    return gameObject != nullptr ? gameObject->GetTag() : -1;
}

inline void SetTagID(ScriptingObjectPtr target, int32_t tag)
{
    if (GameObject* gameObject = static_cast<GameObject*>(NativeOf(target)))
        gameObject->SetTag(static_cast<uint16_t>(tag));
}

// Maps the native class to the managed InterfaceComponent (once per domain load), then adds one.
inline ScriptingObjectPtr AddInterfaceComponent(ScriptingObjectPtr target)
{
    GameObject* gameObject = static_cast<GameObject*>(NativeOf(target));
    ScriptClassRegistry* registry = GetScriptClassRegistry();
    ScriptingClassPtr klass = ScriptingFindClass("ObjectBindingTests.dll", "ZanthTests", "InterfaceComponent");
    const uint32_t index = g_InterfaceComponentClassRecord.runtimeTypeIndex;
    if (gameObject == nullptr || registry == nullptr || klass == nullptr || index >= registry->m_NativeTypeClasses.size())
        return nullptr;
    registry->m_NativeTypeClasses[index] = klass;
    Component* component = AddComponentWithoutChecks(*gameObject, g_InterfaceComponentClassRecord.classID);
    return GetManagedWrapper(component);
}

inline void RegisterTestNatives()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    // The built-in tags, as a player's project settings bring them; kept for the program.
    if (GetGlobalManagerOrNull(kTagManagerSlot) == nullptr)
        SetGlobalManager(kTagManagerSlot, Object::CreateByFactory(&g_TagManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    RegisterInternalCall("ZanthTests.SearchFixture::SetParent", reinterpret_cast<const void*>(&SetParent));
    RegisterInternalCall("ZanthTests.SearchFixture::DestroyNow", reinterpret_cast<const void*>(&DestroyNow));
    RegisterInternalCall("ZanthTests.SearchFixture::AddInterfaceComponent", reinterpret_cast<const void*>(&AddInterfaceComponent));
    RegisterInternalCall("ZanthTests.GameObjectFixture::NameOf", reinterpret_cast<const void*>(&NameOf));
    RegisterInternalCall("ZanthTests.GameObjectFixture::TagIDOf", reinterpret_cast<const void*>(&TagIDOf));
    RegisterInternalCall("ZanthTests.GameObjectFixture::SetTagID", reinterpret_cast<const void*>(&SetTagID));
}
// A case of the test scripts without parameters: the text it answers ("" for null).
inline std::string RunCase(const char* className, const char* methodName)
{
    RegisterTestNatives();
    return ObjectBindingTestSupport::CallTestString(className, methodName, 0, [](ManagedArgumentList&) {});
}

// The same for a case that answers an object.
inline ScriptingObjectPtr RunObjectCase(const char* className, const char* methodName)
{
    RegisterTestNatives();
    return ObjectBindingTestSupport::CallTestStatic(className, methodName, 0, [](ManagedArgumentList&) {});
}

// A case that takes one engine object and answers nothing; false when it threw.
inline bool RunCaseWithObject(const char* className, const char* methodName, ScriptingObjectPtr argument)
{
    RegisterTestNatives();
    ScriptingObjectPtr exception = nullptr;
    ObjectBindingTestSupport::CallTestStatic(className, methodName, 1,
                                             [argument](ManagedArgumentList& arguments) { arguments.AddObject(argument); }, &exception);
    return exception == nullptr;
}
} // namespace GameObjectTestNatives
