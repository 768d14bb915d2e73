// The object lifetime and lookup operations scripts reach through the Object, Resources and
// ScriptableObject bindings, called directly with the managed arguments a binding would hand over.

#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/Testing/GameObjectTestFixtures.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/ObjectBindings/ObjectLifetime.h"
#include "Runtime/Mono/ScriptClasses/MonoScriptCache.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingTestSupport.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/Testing/SerializeFileFixtures.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ObjectBindingTestSupport;
using GameObjectTestFixtures::EntryLog;
using GameObjectTestFixtures::LoggedEntry;

namespace
{
class ObjectLifetimeTest : public ObjectBindingTest
{
protected:
    static ScriptingClassPtr ScriptClass(const char* name)
    {
        ScriptingClassPtr klass = TestClass(name);
        EXPECT_NE(nullptr, klass) << name;
        if (klass != nullptr && FindMonoScriptForClass(klass) == nullptr)
            CreateMonoScriptForClass(klass);
        return klass;
    }

    // The native object of a managed instance made by these operations, destroyed after the test.
    MonoBehaviour* Own(ScriptingObjectPtr instance)
    {
        Object* native = GetScriptingObjectNativePointer(instance);
        if (native != nullptr)
            m_Made.push_back(native->GetInstanceID());
        return static_cast<MonoBehaviour*>(native);
    }

    void TearDown() override
    {
        for (int32_t id : m_Made)
        {
            if (Object* object = Object::FindByInstanceID(id))
                DestroyObjectWithRules(object, false);
        }
        ObjectBindingTest::TearDown();
    }

    static std::vector<std::string> Messages(const std::vector<LoggedEntry>& entries)
    {
        std::vector<std::string> messages;
        for (const LoggedEntry& entry : entries)
            messages.push_back(entry.message);
        return messages;
    }

    std::vector<int32_t> m_Made;
};

TEST_F(ObjectLifetimeTest, AScriptableObjectByNameNeedsAScriptableObjectScript)
{
    ASSERT_NE(nullptr, ScriptClass("Settings"));
    ASSERT_NE(nullptr, ScriptClass("Searched"));

    const struct
    {
        const char* name;
        const char* error;
    } refused[] = {
        {"Searched", "Instance of Searched couldn't be created. The the script class needs to derive from ScriptableObject."},
        {"NoSuchScript", "Instance of NoSuchScript couldn't be created because there is no script with that name."},
    };
    for (const auto& item : refused)
    {
        EntryLog log;
        EXPECT_EQ(nullptr, Own(CreateScriptableObjectFromName(item.name))) << item.name;
        EXPECT_EQ(std::vector<std::string>{item.error}, Messages(log.Entries())) << item.name;
        EXPECT_EQ(kLogModeError, log.Entries().empty() ? 0u : log.Entries()[0].mode & kLogModeError);
    }

    EntryLog log;
    MonoBehaviour* settings = Own(CreateScriptableObjectFromName("Settings"));
    ASSERT_NE(nullptr, settings);
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(nullptr, settings->GetGameObject());
    EXPECT_EQ(TestClass("Settings"), ScriptingObjectGetClass(settings->GetInstance()));
    EXPECT_EQ(kScriptTypeScriptableObject, settings->GetScriptType());
}

TEST_F(ObjectLifetimeTest, AScriptableObjectByTypeBindsItsClass)
{
    ScriptingClassPtr klass = ScriptClass("Settings");
    ASSERT_NE(nullptr, klass);
    MonoBehaviour* made = Own(CreateScriptableObjectFromType(ScriptingClassGetTypeObject(klass), true));
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(klass, ScriptingObjectGetClass(made->GetInstance()));
    EXPECT_EQ(made, GetScriptingObjectNativePointer(made->GetInstance()));
    EXPECT_EQ(nullptr, CreateScriptableObjectFromType(nullptr, true));
}

TEST_F(ObjectLifetimeTest, AScriptableObjectMadeWithNewWarnsAndGetsItsNativeObject)
{
    const struct
    {
        const char* className;
        const char* classNamespace;
        const char* warning;
    } cases[] = {
        {"Settings", "ZanthTests",
         "ZanthTests.Settings must be instantiated using the ScriptableObject.CreateInstance method instead of new Settings."},
        {"GlobalSettings", "",
         "GlobalSettings must be instantiated using the ScriptableObject.CreateInstance method instead of new GlobalSettings."},
    };
    for (const auto& item : cases)
    {
        ScriptingClassPtr klass = ScriptingFindClass("ObjectBindingTests.dll", item.classNamespace, item.className);
        ASSERT_NE(nullptr, klass) << item.className;
        ScriptingObjectPtr managed = ScriptingObjectNew(klass);
        EntryLog log;
        CreateScriptableObjectForManagedObject(managed);
        MonoBehaviour* made = Own(managed);
        ASSERT_NE(nullptr, made) << item.className;
        EXPECT_EQ(managed, made->GetInstance());
        EXPECT_EQ(std::vector<std::string>{item.warning}, Messages(log.Entries()));

        // A managed object that has its native object already is left alone.
        EntryLog again;
        CreateScriptableObjectForManagedObject(managed);
        EXPECT_EQ(made, GetScriptingObjectNativePointer(managed));
        EXPECT_TRUE(again.Entries().empty());
    }
}

TEST_F(ObjectLifetimeTest, UnloadAssetUnloadsOnlySingleStoredAssets)
{
    GameObject* gameObject = MakeGameObject("Stored");
    NamedObject* runTime = GameObjectTestFixtures::NewRegisteredObject<NamedObject>();
    ASSERT_NE(nullptr, runTime);
    MonoBehaviour* storedSettings = Own(CreateScriptableObjectFromName((ScriptClass("Settings"), "Settings")));
    ASSERT_NE(nullptr, storedSettings);
    gameObject->SetIsPersistent(true);
    storedSettings->SetIsPersistent(true);

    const int32_t runTimeID = runTime->GetInstanceID();
    const int32_t gameObjectID = gameObject->GetInstanceID();
    const int32_t settingsID = storedSettings->GetInstanceID();
    const struct
    {
        Object* object;
        int32_t id;
        const char* error;
        bool unloaded;
    } cases[] = {
        {runTime, runTimeID, "UnloadAsset can only be used on assets;", false},
        {gameObject, gameObjectID,
         "UnloadAsset may only be used on individual assets and can not be used on GameObject's / Components or AssetBundles",
         false},
        {storedSettings, settingsID, nullptr, true},
    };
    for (const auto& item : cases)
    {
        EntryLog log;
        UnloadAssetFromScript(item.object);
        if (item.error != nullptr)
            EXPECT_EQ((std::vector<LoggedEntry>{{item.error, kLogModeError, item.id}}), log.Entries());
        else
            EXPECT_TRUE(log.Entries().empty());
        EXPECT_EQ(item.unloaded, Object::FindByInstanceID(item.id) == nullptr) << item.id;
    }
    UnloadAssetFromScript(nullptr);
    gameObject->SetIsPersistent(false);
    DestroyObjectNow(runTime);
}

TEST_F(ObjectLifetimeTest, FindAllObjectsOfTypeRefusesTypesThatAreNoEngineObjects)
{
    ScriptingClassPtr text = ScriptingFindClass("mscorlib.dll", "System", "String");
    ASSERT_NE(nullptr, text);
    EntryLog log;
    EXPECT_EQ(nullptr, FindAllObjectsOfType(ScriptingClassGetTypeObject(text), kFindObjectsInScene));
    EXPECT_EQ(nullptr, FindAllObjectsOfType(nullptr, kFindObjectsInScene));
    EXPECT_EQ((std::vector<std::string>{"FindAllObjectsOfType: The type has to be derived from ZanthEngine.Object. Type is String.",
                                        "FindAllObjectsOfType: Invalid Type"}),
              Messages(log.Entries()));
}

TEST_F(ObjectLifetimeTest, FindAllObjectsOfTypeWithHiddenObjectsKeepsEverything)
{
    GameObject* hidden = MakeGameObject("Hidden", false);
    MonoBehaviour* script = nullptr;
    {
        std::string error;
        ScriptingClassPtr klass = ScriptClass("Searched");
        script = static_cast<MonoBehaviour*>(AddComponent(*hidden, g_MonoBehaviourClassRecord.classID, klass, &error));
        ASSERT_NE(nullptr, script) << error;
    }
    hidden->SetHideFlags(4);
    ScriptingObjectPtr type = ScriptingClassGetTypeObject(TestClass("Searched"));
    const struct
    {
        int32_t mode;
        uintptr_t count;
    } cases[] = {{kFindObjectsInScene, 0}, {kFindObjectsIncludingAssets, 0}, {kFindObjectsIncludingHidden, 1}};
    for (const auto& item : cases)
    {
        ScriptingObjectPtr found = FindAllObjectsOfType(type, item.mode);
        ASSERT_NE(nullptr, found) << item.mode;
        ASSERT_EQ(item.count, GetScriptingArraySize(found)) << item.mode;
        if (item.count == 1)
        {
            EXPECT_EQ(script->GetInstance(), GetScriptingArrayElementRef(found, 0));
        }
    }
    hidden->SetHideFlags(0);
}

TEST_F(ObjectLifetimeTest, AnInstanceIDExistsWhileItsObjectLives)
{
    GameObject* gameObject = MakeGameObject("Alive");
    const int32_t id = gameObject->GetInstanceID();
    EXPECT_FALSE(DoesObjectWithInstanceIDExist(0));
    EXPECT_TRUE(DoesObjectWithInstanceIDExist(id));
    DestroyObjectWithRules(gameObject, false);
    EXPECT_FALSE(DoesObjectWithInstanceIDExist(id));
}

TEST_F(ObjectLifetimeTest, AStoredObjectThatIsNotLoadedExists)
{
    PersistentObjectManager* manager = GetPersistentObjectManager();
    ASSERT_NE(nullptr, manager);
    SerializeFileFixtures::ScratchFolder folder;
    const std::string path = folder.File("stored.assets");
    {
        // A game object's record; its bytes are never read here.
        SerializedFileWriter writer;
        writer.SetTypeTreesEnabled(false);
        const int type = writer.AddType(g_GameObjectClassRecord.classID, nullptr);
        const uint8_t bytes[4] = {};
        writer.AddRawObject(7, type, bytes, sizeof(bytes));
        ASSERT_TRUE(writer.WriteToPath(path.c_str()));
    }
    manager->Lock();
    const int32_t stored = manager->InstanceIDFromPathAndFileID(path, 7);
    const int32_t missing = manager->InstanceIDFromPathAndFileID(path, 8);
    manager->Unlock();
    ASSERT_EQ(nullptr, GetInstanceIDMap()->Find(stored));

    EXPECT_TRUE(DoesObjectWithInstanceIDExist(stored));
    EXPECT_FALSE(DoesObjectWithInstanceIDExist(missing));
    // Asking does not load it.
    EXPECT_EQ(nullptr, GetInstanceIDMap()->Find(stored));
    manager->CloseAllFiles();
    manager->RemoveInstanceIDsOfPath(path);
}

TEST_F(ObjectLifetimeTest, ObjectToStringUsesTheScriptsFullClassName)
{
    GameObject* gameObject = MakeGameObject("Player");
    std::string error;
    Component* script = AddComponent(*gameObject, g_MonoBehaviourClassRecord.classID, ScriptClass("Searched"), &error);
    ASSERT_NE(nullptr, script) << error;
    EXPECT_EQ("Player (ZanthEngine.GameObject)", ObjectToString(gameObject));
    EXPECT_EQ("Player (ZanthTests.Searched)", ObjectToString(script));
    EXPECT_EQ("null", ObjectToString(nullptr));
}
} // namespace
