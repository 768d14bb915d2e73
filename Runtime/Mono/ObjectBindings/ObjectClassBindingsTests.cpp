// The Object and Component bindings, called from scripts on the real runtime. The engine objects are
// made here and handed to the scripts (Testing/ObjectClassBindings.cs) as their wrappers; the scripts
// answer texts that name what came back or which exception was raised.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/Testing/GameObjectTestFixtures.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingTestSupport.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <gtest/gtest.h>

#include <cstddef>

#include <string>
#include <vector>

using namespace ObjectBindingTestSupport;

void Object_CUSTOM_DontDestroyOnLoad(ScriptingObject* target);

namespace
{
constexpr const char* kScripts = "ObjectBindingScripts";

// How every native object begins: the table of virtual operations, then the 32-bit instance id.
struct NativeObjectHead
{
    void* operations;
    int32_t instanceID;
};

class ObjectClassBindingsTest : public ObjectBindingTest
{
protected:
    // The tags scripts name: the built-in ones of a fresh tag manager.
    void SetUp() override
    {
        ObjectBindingTest::SetUp();
        m_PreviousTags = GetGlobalManagerOrNull(kTagManagerSlot);
        m_Tags = static_cast<TagManager*>(
            Object::CreateByFactory(&g_TagManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Tags);
        m_Tags->ResetToDefaults();
        SetGlobalManager(kTagManagerSlot, m_Tags);
        ASSERT_EQ(6, GetTagManager()->StringToTag(InlineString("Player")));
    }

    void TearDown() override
    {
        ObjectBindingTest::TearDown();
        SetGlobalManager(kTagManagerSlot, m_PreviousTags);
        if (m_Tags != nullptr)
            DestroyObjectNow(m_Tags);
    }

    // A game object with its Transform.
    GameObject* MakePlaced(const char* name, bool active = true)
    {
        GameObject* gameObject = MakeGameObject(name, active);
        std::string error;
        EXPECT_NE(nullptr, AddComponent(*gameObject, g_TransformClassRecord.classID, nullptr, &error)) << error;
        return gameObject;
    }

    static Transform& TransformOf(GameObject& gameObject)
    {
        return *static_cast<Transform*>(gameObject.GetTransformComponent());
    }

    GameObject* MakeChild(const char* name, GameObject& parent, bool active = true)
    {
        GameObject* child = MakePlaced(name, active);
        EXPECT_TRUE(TransformOf(*child).SetParent(&TransformOf(parent), KeepWorldPose));
        return child;
    }

    // A script of the tests' assembly added through the object model.
    static MonoBehaviour* AddScript(GameObject& gameObject, const char* className)
    {
        ScriptingClassPtr klass = TestClass(className);
        EXPECT_NE(nullptr, klass) << className;
        if (klass == nullptr)
            return nullptr;
        if (FindMonoScriptForClass(klass) == nullptr)
            CreateMonoScriptForClass(klass);
        std::string error;
        Component* added = AddComponent(gameObject, g_MonoBehaviourClassRecord.classID, klass, &error);
        EXPECT_TRUE(error.empty()) << error;
        return static_cast<MonoBehaviour*>(added);
    }

    // The wrapper of a game object (with its transform) destroyed afterwards: its native pointer is
    // null, as every wrapper of a destroyed object is.
    static ScriptingObjectPtr DestroyedWrapper(Object& object)
    {
        ScriptingObjectPtr wrapper = GetManagedWrapper(&object);
        EXPECT_NE(nullptr, wrapper);
        DestroyObjectWithRules(&object, false);
        EXPECT_EQ(nullptr, GetScriptingObjectNativePointer(wrapper));
        return wrapper;
    }

    static std::string Call(const char* method, std::initializer_list<ScriptingObjectPtr> objects)
    {
        return CallTestString(kScripts, method, static_cast<int>(objects.size()), [&](ManagedArgumentList& arguments) {
            for (ScriptingObjectPtr object : objects)
                arguments.AddObject(object);
        });
    }

    static ScriptingObjectPtr CallObject(const char* method, std::initializer_list<ScriptingObjectPtr> objects)
    {
        return CallTestStatic(kScripts, method, static_cast<int>(objects.size()), [&](ManagedArgumentList& arguments) {
            for (ScriptingObjectPtr object : objects)
                arguments.AddObject(object);
        });
    }

    static size_t CountGameObjects()
    {
        dynamic_array<Object*> found(kMemTest);
        CollectObjectsOfType(&g_GameObjectClassRecord, found, false);
        return found.size();
    }

    // Clones made by scripts are destroyed with the test's own game objects.
    void MakeGameObjectOwned(GameObject* gameObject)
    {
        m_GameObjects.push_back(gameObject);
        m_GameObjectIDs.push_back(gameObject->GetInstanceID());
    }

    Object* m_PreviousTags = nullptr;
    TagManager* m_Tags = nullptr;

    static std::string Lines(std::initializer_list<const char*> lines)
    {
        std::string text;
        for (const char* line : lines)
            text += (text.empty() ? "" : "\n") + std::string(line);
        return text;
    }
};

TEST_F(ObjectClassBindingsTest, ObjectBindingsRaiseTheEmptyNullReferenceOnADestroyedObjectAndChangeNothing)
{
    GameObject* live = MakePlaced("Live");
    GameObject* parent = MakePlaced("Parent");
    GameObject* doomed = MakePlaced("Doomed");
    ScriptingObjectPtr deadParent = GetManagedWrapper(&TransformOf(*doomed));
    ScriptingObjectPtr dead = DestroyedWrapper(*doomed);
    ASSERT_EQ(nullptr, GetScriptingObjectNativePointer(deadParent));
    const size_t before = CountGameObjects();

    // The parented clones check the parent before the source: a live source under a destroyed parent
    // raises all the same and copies nothing.
    EXPECT_EQ(Lines({"get_hideFlags=NRE", "set_hideFlags=NRE", "get_name=NRE", "set_name=NRE", "ToString=none",
                     "Instantiate=NRE", "InstantiateUnderParent=NRE", "InstantiateUnderDeadParent=NRE",
                     "InstantiateAt=NRE", "InstantiateAtUnderParent=NRE", "InstantiateAtUnderDeadParent=NRE",
                     "Destroy=none", "DestroyDelayed=none", "DestroyObject=none", "DestroyImmediate=none",
                     "DestroyNull=none", "DestroyImmediateNull=none", "DontDestroyOnLoad=none",
                     "DontDestroyOnLoadNull=none"}),
              Call("ObjectBindingsOnDestroyed",
                   {dead, GetManagedWrapper(&TransformOf(*parent)), deadParent, GetManagedWrapper(live)}));
    EXPECT_EQ(before, CountGameObjects());
    EXPECT_EQ(0u, TransformOf(*parent).GetChildrenCount());
    EXPECT_STREQ("Live", live->GetName());
}

TEST_F(ObjectClassBindingsTest, ComponentBindingsRefuseDestroyedComponentsAndComponentsWithoutGameObject)
{
    GameObject* doomed = MakePlaced("Doomed");
    MonoBehaviour* doomedScript = AddScript(*doomed, "MessageReceiver");
    ASSERT_NE(nullptr, doomedScript);
    ScriptingObjectPtr deadScript = doomedScript->GetInstance();
    DestroyedWrapper(*doomed);
    ASSERT_EQ(nullptr, GetScriptingObjectNativePointer(deadScript));

    // A script component made by code that was never added to a game object.
    MonoBehaviour* detached = static_cast<MonoBehaviour*>(
        Object::CreateByFactory(&g_MonoBehaviourClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, detached);
    detached->SetScriptFromClass(TestClass("MessageReceiver"), nullptr);
    ASSERT_NE(nullptr, detached->GetInstance());
    ASSERT_EQ(nullptr, detached->GetGameObject());

    // The tag is validated before self, so its refusals win over the missing object.
    EXPECT_EQ(Lines({"dead.get_transform=NRE", "dead.get_gameObject=NRE", "dead.GetComponentByType=NRE",
                     "dead.GetComponent=NRE", "dead.GetComponents=NRE",
                     "dead.CompareTag=NRE", "dead.CompareTagNull=NRE:Tag: tag name is null.",
                     "dead.CompareTagUndefined=ZanthException:Tag: NoSuchTag is not defined.",
                     "dead.SendMessage=NRE", "dead.SendMessageUpwards=NRE", "dead.BroadcastMessage=NRE",
                     "detached.get_transform=ZanthException:The component is not attached to any game object!",
                     "detached.get_gameObject=none", "detached.GetComponentByType=NRE",
                     "detached.GetComponent=NRE", "detached.GetComponents=NRE", "detached.CompareTag=NRE",
                     "detached.CompareTagNull=NRE:Tag: tag name is null.",
                     "detached.CompareTagUndefined=ZanthException:Tag: NoSuchTag is not defined.",
                     "detached.SendMessage=NRE", "detached.SendMessageUpwards=NRE",
                     "detached.BroadcastMessage=NRE"}),
              Call("ComponentBindingsOnDestroyed", {deadScript, detached->GetInstance()}));
    EXPECT_EQ("", CallTestString(kScripts, "TakeReceived", 0, [](ManagedArgumentList&) {}));
    DestroyObjectWithRules(detached, false);
}
// The object's own keep-on-load call needs both the object and a scene manager to keep it in.
TEST_F(ObjectClassBindingsTest, KeepingOnLoadNeedsALiveObjectAndASceneManager)
{
    RuntimeSceneManager* previous = GetRuntimeSceneManager();
    RuntimeSceneManager scenes;
    SetRuntimeSceneManager(&scenes);
    GameObject* root = MakePlaced("Kept");
    ScriptingObjectPtr wrapper = GetManagedWrapper(root);
    Object_CUSTOM_DontDestroyOnLoad(wrapper);
    ASSERT_EQ(1u, scenes.GetDontDestroyOnLoadObjects().size());
    EXPECT_EQ(root->GetInstanceID(), scenes.GetDontDestroyOnLoadObjects()[0]);
    scenes.GetDontDestroyOnLoadObjects().clear();

    SetRuntimeSceneManager(nullptr);
    Object_CUSTOM_DontDestroyOnLoad(wrapper);
    SetRuntimeSceneManager(&scenes);
    EXPECT_TRUE(scenes.GetDontDestroyOnLoadObjects().empty());
    // Gone before its scene manager, whose lists it may be on.
    DestroyObjectWithRules(root, false);
    SetRuntimeSceneManager(previous);
}

TEST_F(ObjectClassBindingsTest, ToStringNamesTheObjectAndItsTypeAndGivesNullOnceDestroyed)
{
    GameObject* box = MakePlaced("Box");
    MonoBehaviour* script = AddScript(*box, "Searched");
    ASSERT_NE(nullptr, script);
    GameObject* doomed = MakePlaced("Doomed");
    ScriptingObjectPtr dead = DestroyedWrapper(*doomed);

    const struct
    {
        ScriptingObjectPtr target;
        const char* text;
    } cases[] = {
        {GetManagedWrapper(box), "Box (ZanthEngine.GameObject)"},
        {GetManagedWrapper(&TransformOf(*box)), "Box (ZanthEngine.Transform)"},
        {script->GetInstance(), "Box (ZanthTests.Searched)"},
        {dead, "null"},
    };
    for (const auto& item : cases)
        EXPECT_EQ(item.text, Call("Describe", {item.target}));
}

TEST_F(ObjectClassBindingsTest, NamesAndHideFlagsGoThroughTheObjectsOwnOperations)
{
    GameObject* crate = MakePlaced("Crate");
    ScriptingObjectPtr transform = GetManagedWrapper(&TransformOf(*crate));

    // A component names, and renames, its game object.
    EXPECT_EQ("Crate", Call("NameOf", {transform}));
    CallTestStatic(kScripts, "Rename", 2, [&](ManagedArgumentList& arguments) {
        arguments.AddObject(transform);
        arguments.AddString("Barrel");
    });
    EXPECT_STREQ("Barrel", crate->GetName());

    // Seven bits are kept, and a game object hands its flags to its components.
    CallTestStatic(kScripts, "SetHideFlags", 2, [&](ManagedArgumentList& arguments) {
        arguments.AddObject(GetManagedWrapper(crate));
        arguments.AddInt(0x1FF);
    });
    EXPECT_EQ(0x7Fu, crate->GetHideFlags());
    EXPECT_EQ(0x7Fu, TransformOf(*crate).GetHideFlags());
    ScriptingObjectPtr flags = CallObject("HideFlagsOf", {transform});
    ASSERT_NE(nullptr, flags);
    EXPECT_EQ(0x7F, *static_cast<int32_t*>(ScriptingObjectUnbox(flags)));
    // Flag 64 protects from destruction; the test's own clean-up must destroy the game object.
    crate->SetHideFlags(0);
}

TEST_F(ObjectClassBindingsTest, ManagedCodeReadsTheInstanceIDWhereTheEngineSaysItIs)
{
    GameObject* gameObject = MakePlaced("Identified");
    const std::string offset = std::to_string(offsetof(NativeObjectHead, instanceID));
    for (Object* object : {static_cast<Object*>(gameObject), static_cast<Object*>(&TransformOf(*gameObject))})
        EXPECT_EQ(std::to_string(object->GetInstanceID()) + " at " + offset,
                  Call("InstanceIDOf", {GetManagedWrapper(object)}));
    GameObject* doomed = MakePlaced("Doomed");
    EXPECT_EQ("0 at " + offset, Call("InstanceIDOf", {DestroyedWrapper(*doomed)}));
}

TEST_F(ObjectClassBindingsTest, ADestroyedObjectsWrapperComparesEqualToNull)
{
    GameObject* live = MakePlaced("Live");
    GameObject* doomed = MakePlaced("Doomed");
    // == null, null ==, != null, the truth value, Equals(null).
    EXPECT_EQ("False False True True False", Call("NullComparisons", {GetManagedWrapper(live)}));
    EXPECT_EQ("True True False False True", Call("NullComparisons", {DestroyedWrapper(*doomed)}));
}

TEST_F(ObjectClassBindingsTest, ClonesAreNamedWithCloneAppendedAndPlacedAsAsked)
{
    GameObject* enemy = MakePlaced("Enemy");
    TransformOf(*enemy).SetPosition(Vector3f(1, 2, 3));
    GameObject* parent = MakePlaced("Parent");
    TransformOf(*parent).SetPosition(Vector3f(10, 0, 0));

    Object* clone = GetScriptingObjectNativePointer(CallObject("Clone", {GetManagedWrapper(enemy)}));
    ASSERT_NE(nullptr, clone);
    ASSERT_TRUE(clone->IsDerivedFrom(g_GameObjectClassRecord));
    MakeGameObjectOwned(static_cast<GameObject*>(clone));
    EXPECT_STREQ("Enemy(Clone)", clone->GetName());
    Object* second = GetScriptingObjectNativePointer(CallObject("Clone", {GetManagedWrapper(clone)}));
    ASSERT_NE(nullptr, second);
    MakeGameObjectOwned(static_cast<GameObject*>(second));
    EXPECT_STREQ("Enemy(Clone)(Clone)", second->GetName());

    // Cloning a component copies its game object and answers the copy's component.
    Object* transformClone = GetScriptingObjectNativePointer(CallObject("Clone", {GetManagedWrapper(&TransformOf(*enemy))}));
    ASSERT_NE(nullptr, transformClone);
    ASSERT_TRUE(transformClone->IsDerivedFrom(g_TransformClassRecord));
    GameObject* transformOwner = static_cast<Transform*>(transformClone)->GetGameObject();
    MakeGameObjectOwned(transformOwner);
    EXPECT_STREQ("Enemy(Clone)", transformOwner->GetName());

    const struct
    {
        bool worldPositionStays;
        Vector3f world;
    } parented[] = {{true, Vector3f(1, 2, 3)}, {false, Vector3f(11, 2, 3)}};
    for (const auto& item : parented)
    {
        ScriptingObjectPtr result = CallTestStatic(kScripts, "CloneUnder", 3, [&](ManagedArgumentList& arguments) {
            arguments.AddObject(GetManagedWrapper(enemy));
            arguments.AddObject(GetManagedWrapper(&TransformOf(*parent)));
            arguments.AddBoolean(item.worldPositionStays);
        });
        GameObject* placed = static_cast<GameObject*>(GetScriptingObjectNativePointer(result));
        ASSERT_NE(nullptr, placed);
        MakeGameObjectOwned(placed);
        EXPECT_EQ(&TransformOf(*parent), TransformOf(*placed).GetParent());
        EXPECT_EQ(item.world, TransformOf(*placed).GetPosition()) << item.worldPositionStays;
    }

    ScriptingObjectPtr at = CallTestStatic(kScripts, "CloneAt", 4, [&](ManagedArgumentList& arguments) {
        arguments.AddObject(GetManagedWrapper(enemy));
        arguments.AddFloat(4);
        arguments.AddFloat(5);
        arguments.AddFloat(6);
    });
    GameObject* placedAt = static_cast<GameObject*>(GetScriptingObjectNativePointer(at));
    ASSERT_NE(nullptr, placedAt);
    MakeGameObjectOwned(placedAt);
    EXPECT_EQ(nullptr, TransformOf(*placedAt).GetParent());
    EXPECT_EQ(Vector3f(4, 5, 6), TransformOf(*placedAt).GetPosition());

    ScriptingObjectPtr atUnder = CallTestStatic(kScripts, "CloneAtUnder", 5, [&](ManagedArgumentList& arguments) {
        arguments.AddObject(GetManagedWrapper(enemy));
        arguments.AddObject(GetManagedWrapper(&TransformOf(*parent)));
        arguments.AddFloat(4);
        arguments.AddFloat(5);
        arguments.AddFloat(6);
    });
    GameObject* placedUnder = static_cast<GameObject*>(GetScriptingObjectNativePointer(atUnder));
    ASSERT_NE(nullptr, placedUnder);
    MakeGameObjectOwned(placedUnder);
    EXPECT_EQ(&TransformOf(*parent), TransformOf(*placedUnder).GetParent());
    EXPECT_EQ(Vector3f(4, 5, 6), TransformOf(*placedUnder).GetPosition());
}

// Enemy at (1, 2, 3), Parent at (10, 0, 0): a clone placed at (4, 5, 6) lies there below the parent or
// not; one put under the parent keeps its local pose, at (11, 2, 3), unless asked to keep its world
// position (1, 2, 3).
TEST_F(ObjectClassBindingsTest, TypedClonesAnswerTheOriginalsOwnType)
{
    GameObject* enemy = MakePlaced("Enemy");
    TransformOf(*enemy).SetPosition(Vector3f(1, 2, 3));
    GameObject* parent = MakePlaced("Parent");
    TransformOf(*parent).SetPosition(Vector3f(10, 0, 0));
    const std::string described = CallTestString(kScripts, "TypedClones", 2, [&](ManagedArgumentList& arguments) {
        arguments.AddObject(GetManagedWrapper(enemy));
        arguments.AddObject(GetManagedWrapper(&TransformOf(*parent)));
    });
    EXPECT_EQ("GameObject (4.0, 5.0, 6.0) root|GameObject (4.0, 5.0, 6.0) under|Transform (11.0, 2.0, 3.0) under|"
              "GameObject (1.0, 2.0, 3.0) under|",
              described);
}

TEST_F(ObjectClassBindingsTest, TheMainThreadGuardRefusesOtherThreads)
{
    EXPECT_EQ("none|ZanthException:EnsureRunningOnMainThread can only be called from the main thread",
              CallTestString(kScripts, "MainThreadGuard", 0, [](ManagedArgumentList&) {}));
}
TEST_F(ObjectClassBindingsTest, DestroyWithoutDelayDisablesTheBehavioursOfTheObjectAndItsDirectChildrenAtOnce)
{
    GameObject* root = MakePlaced("Root");
    GameObject* child = MakeChild("Child", *root);
    GameObject* grandchild = MakeChild("Grandchild", *child);
    MonoBehaviour* rootScript = AddScript(*root, "Searched");
    MonoBehaviour* childScript = AddScript(*child, "Searched");
    MonoBehaviour* grandchildScript = AddScript(*grandchild, "Searched");
    ASSERT_TRUE(rootScript && childScript && grandchildScript);

    const struct
    {
        float delay;
        bool rootEnabled, childEnabled, grandchildEnabled;
    } cases[] = {
        {1.0f, true, true, true},
        {0.0f, false, false, true},
    };
    for (const auto& item : cases)
    {
        CallTestStatic(kScripts, "Destroy", 2, [&](ManagedArgumentList& arguments) {
            arguments.AddObject(GetManagedWrapper(root));
            arguments.AddFloat(item.delay);
        });
        // The destruction itself waits for the delayed calls.
        ASSERT_EQ(root, Object::FindByInstanceID(m_GameObjectIDs[0])) << item.delay;
        EXPECT_EQ(item.rootEnabled, rootScript->GetEnabled()) << item.delay;
        EXPECT_EQ(item.childEnabled, childScript->GetEnabled()) << item.delay;
        EXPECT_EQ(item.grandchildEnabled, grandchildScript->GetEnabled()) << item.delay;
    }

    // A behaviour destroyed on its own is disabled at once, its neighbours are not.
    GameObject* other = MakePlaced("Other");
    MonoBehaviour* first = AddScript(*other, "Searched");
    MonoBehaviour* second = AddScript(*other, "Searched");
    ASSERT_TRUE(first && second);
    CallTestStatic(kScripts, "Destroy", 2, [&](ManagedArgumentList& arguments) {
        arguments.AddObject(first->GetInstance());
        arguments.AddFloat(0.0f);
    });
    EXPECT_FALSE(first->GetEnabled());
    EXPECT_TRUE(second->GetEnabled());
}

TEST_F(ObjectClassBindingsTest, DestroyImmediateDestroysNowAndDoesNothingForNull)
{
    GameObject* doomed = MakePlaced("Doomed");
    const int32_t id = doomed->GetInstanceID();
    CallObject("DestroyImmediate", {GetManagedWrapper(doomed)});
    EXPECT_EQ(nullptr, Object::FindByInstanceID(id));
    const size_t before = CountGameObjects();
    CallObject("DestroyImmediate", {nullptr});
    EXPECT_EQ(before, CountGameObjects());
}

TEST_F(ObjectClassBindingsTest, FindObjectsOfTypeKeepsActiveSceneObjectsOfTheType)
{
    GameObject* active = MakePlaced("Active");
    GameObject* inactive = MakePlaced("Inactive", false);
    GameObject* underInactive = MakeChild("UnderInactive", *inactive);
    GameObject* hidden = MakePlaced("Hidden");
    GameObject* stored = MakePlaced("Stored");
    for (GameObject* gameObject : {active, inactive, underInactive, hidden, stored})
        ASSERT_NE(nullptr, AddScript(*gameObject, "Searched"));
    ASSERT_NE(nullptr, AddScript(*active, "DerivedSearched"));
    hidden->SetHideFlags(4);
    stored->SetIsPersistent(true);
    for (size_t i = 0; i < stored->GetComponentCount(); ++i)
        stored->GetComponentAtIndex(i)->SetIsPersistent(true);

    ScriptingObjectPtr searched = ScriptingClassGetTypeObject(TestClass("Searched"));
    ScriptingObjectPtr unused = ScriptingClassGetTypeObject(TestClass("Unused"));
    ScriptingObjectPtr gameObjects = ScriptingClassGetTypeObject(ScriptingFindClass("ZanthEngine.dll", "ZanthEngine", "GameObject"));
    ASSERT_TRUE(searched && unused && gameObjects);

    // Derived classes count; what is inactive, hidden or stored does not; none is an empty array.
    for (const char* method : {"FindInScene", "FindSceneObjects"})
    {
        EXPECT_EQ("Searched[Active,Active]", Call(method, {searched})) << method;
        EXPECT_EQ("Unused[]", Call(method, {unused})) << method;
    }
    const std::string foundGameObjects = Call("FindInScene", {gameObjects});
    EXPECT_NE(std::string::npos, foundGameObjects.find("Active")) << foundGameObjects;
    for (const char* left : {"Inactive", "Hidden", "Stored"})
        EXPECT_EQ(std::string::npos, foundGameObjects.find(left)) << foundGameObjects;
    // Including assets keeps the stored and inactive ones, never the hidden one.
    EXPECT_EQ("Searched[Active,Active,Inactive,Stored,UnderInactive]", Call("FindIncludingAssets", {searched}));

    stored->SetIsPersistent(false);
    for (size_t i = 0; i < stored->GetComponentCount(); ++i)
        stored->GetComponentAtIndex(i)->SetIsPersistent(false);
    hidden->SetHideFlags(0);
}

TEST_F(ObjectClassBindingsTest, ComponentGettersAnswerTheCachedWrappersOfTransformAndGameObject)
{
    GameObject* owner = MakePlaced("Owner");
    MonoBehaviour* script = AddScript(*owner, "Searched");
    ASSERT_NE(nullptr, script);
    for (ScriptingObjectPtr component : {GetManagedWrapper(&TransformOf(*owner)), script->GetInstance()})
    {
        EXPECT_EQ(GetManagedWrapper(&TransformOf(*owner)), CallObject("TransformOf", {component}));
        EXPECT_EQ(GetManagedWrapper(owner), CallObject("GameObjectOf", {component}));
    }
}

TEST_F(ObjectClassBindingsTest, GetComponentByNameFindsEngineClassesFirstThenScripts)
{
    GameObject* owner = MakePlaced("Owner");
    MonoBehaviour* derived = AddScript(*owner, "DerivedSearched");
    MonoBehaviour* light = AddScript(*owner, "Light");
    ASSERT_TRUE(derived && light);
    ScriptingObjectPtr self = GetManagedWrapper(&TransformOf(*owner));

    const struct
    {
        const char* name;
        ScriptingObjectPtr expected;
    } cases[] = {
        {"Transform", GetManagedWrapper(&TransformOf(*owner))},
        // A script class finds the behaviours of classes derived from it.
        {"Searched", derived->GetInstance()},
        {"DerivedSearched", derived->GetInstance()},
        // The engine's Light class wins over the script of that name, and the game object has none.
        {"Light", nullptr},
        // No script is called so: the behaviours' full class names are asked.
        {"ZanthTests.Light", light->GetInstance()},
        {"Unused", nullptr},
        {"NoSuchClass", nullptr},
        {"", nullptr},
    };
    for (const auto& item : cases)
    {
        ScriptingObjectPtr found = CallTestStatic(kScripts, "ComponentByName", 2, [&](ManagedArgumentList& arguments) {
            arguments.AddObject(self);
            arguments.AddString(item.name);
        });
        EXPECT_EQ(item.expected, found) << item.name;
    }
}

TEST_F(ObjectClassBindingsTest, CompareTagComparesWithTheGameObjectsTag)
{
    GameObject* player = MakePlaced("Player");
    player->SetTag(6);
    ScriptingObjectPtr self = GetManagedWrapper(&TransformOf(*player));
    const struct
    {
        const char* tag;
        const char* outcome;
    } cases[] = {
        {"Player", "True"},
        {"Untagged", "False"},
        {nullptr, "NRE:Tag: tag name is null."},
        {"player", "ZanthException:Tag: player is not defined."},
    };
    for (const auto& item : cases)
    {
        EXPECT_EQ(item.outcome, CallTestString(kScripts, "CompareTag", 2, [&](ManagedArgumentList& arguments) {
                      arguments.AddObject(self);
                      if (item.tag != nullptr)
                          arguments.AddString(item.tag);
                      else
                          arguments.AddNull();
                  }))
            << (item.tag != nullptr ? item.tag : "null");
    }
}

TEST_F(ObjectClassBindingsTest, MessagesReachTheGameObjectItsParentsOrItsChildren)
{
    GameObject* root = MakePlaced("Root");
    GameObject* middle = MakeChild("Middle", *root);
    GameObject* leaf = MakeChild("Leaf", *middle);
    GameObject* sleeping = MakeChild("Sleeping", *middle, false);
    for (GameObject* gameObject : {root, middle, leaf, sleeping})
        ASSERT_NE(nullptr, AddScript(*gameObject, "MessageReceiver"));
    ScriptingObjectPtr self = GetManagedWrapper(&TransformOf(*middle));
    ScriptingStringPtr value = ScriptingStringNew("v");

    const struct
    {
        const char* kind;
        const char* method;
        int options;
        const char* received;
    } cases[] = {
        {"self", "Receive", 0, "Middle:v"},
        {"up", "Receive", 1, "Middle:v;Root:v"},
        {"down", "Receive", 0, "Middle:v;Leaf:v"},
        // Nobody implements it: nothing is delivered, raised or logged, whatever the options.
        {"self", "NoSuchMethod", 0, ""},
        {"up", "NoSuchMethod", 1, ""},
        {"down", "NoSuchMethod", 0, ""},
    };
    for (const auto& item : cases)
    {
        GameObjectTestFixtures::EntryLog log;
        EXPECT_EQ("none", CallTestString(kScripts, "Send", 5, [&](ManagedArgumentList& arguments) {
                      arguments.AddObject(self);
                      arguments.AddString(item.kind);
                      arguments.AddString(item.method);
                      arguments.AddObject(value);
                      arguments.AddInt(item.options);
                  }));
        EXPECT_EQ(item.received, CallTestString(kScripts, "TakeReceived", 0, [](ManagedArgumentList&) {}))
            << item.kind << " " << item.method;
        EXPECT_TRUE(log.Entries().empty()) << item.kind << " " << item.method;
    }
}
TEST_F(ObjectClassBindingsTest, TheFastPathAnswersThroughItsSlotAndClearsItBeforeARefusal)
{
    GameObject* owner = MakePlaced("Owner");
    MonoBehaviour* derived = AddScript(*owner, "DerivedSearched");
    ASSERT_NE(nullptr, derived);
    ScriptingObjectPtr self = GetManagedWrapper(&TransformOf(*owner));
    GameObject* doomed = MakePlaced("Doomed");
    ScriptingObjectPtr dead = GetManagedWrapper(&TransformOf(*doomed));
    DestroyedWrapper(*doomed);
    ASSERT_EQ(nullptr, GetScriptingObjectNativePointer(dead));
    MonoBehaviour* detached = static_cast<MonoBehaviour*>(
        Object::CreateByFactory(&g_MonoBehaviourClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, detached);
    detached->SetScriptFromClass(TestClass("MessageReceiver"), nullptr);

    ScriptingObjectPtr transformType = ScriptingClassGetTypeObject(ScriptingFindClass("ZanthEngine.dll", "ZanthEngine", "Transform"));
    ScriptingObjectPtr searchedType = ScriptingClassGetTypeObject(TestClass("Searched"));
    ScriptingObjectPtr unusedType = ScriptingClassGetTypeObject(TestClass("Unused"));
    const struct
    {
        ScriptingObjectPtr type;
        ScriptingObjectPtr found;
    } answers[] = {
        {transformType, GetManagedWrapper(&TransformOf(*owner))},
        {searchedType, derived->GetInstance()},
        {unusedType, nullptr},
    };
    for (const auto& item : answers)
        EXPECT_EQ(item.found, CallObject("GetByType", {self, item.type}));
    EXPECT_EQ(derived->GetInstance(), CallObject("GetSearched", {self}));

    const struct
    {
        ScriptingObjectPtr self;
        ScriptingObjectPtr type;
        const char* outcome;
    } refusals[] = {
        {dead, transformType, "cleared NRE"},
        {detached->GetInstance(), transformType, "cleared NRE"},
        {self, nullptr, "cleared ArgumentException:Type cannot be null."},
    };
    for (const auto& item : refusals)
        EXPECT_EQ(item.outcome, Call("RefusedFastPath", {item.self, item.type}));
    DestroyObjectWithRules(detached, false);
}

TEST_F(ObjectClassBindingsTest, TheListFormSearchesTheGameObjectAloneInactiveOrNot)
{
    GameObject* owner = MakePlaced("Owner", false);
    GameObject* child = MakeChild("Child", *owner);
    for (GameObject* gameObject : {owner, child})
        ASSERT_NE(nullptr, AddScript(*gameObject, "Searched"));
    ScriptingObjectPtr self = GetManagedWrapper(&TransformOf(*owner));
    ScriptingObjectPtr searchedType = ScriptingClassGetTypeObject(TestClass("Searched"));
    ScriptingObjectPtr unusedType = ScriptingClassGetTypeObject(TestClass("Unused"));
    EXPECT_EQ("none [Searched]", Call("ListOf", {self, searchedType}));
    EXPECT_EQ("none []", Call("ListOf", {self, unusedType}));
    EXPECT_EQ("ArgumentException:Type cannot be null. [Transform]", Call("ListOf", {self, nullptr}));
}
} // namespace
