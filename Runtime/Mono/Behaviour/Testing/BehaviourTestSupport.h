#pragma once
// Test support for the script behaviour programs: the object module and the scripting runtime come
// up through their own environments; this one then makes a MonoManager over the tests' game folder
// (MonoTestData/Behaviours: the engine assembly and Behaviours.dll, compiled from Testing/*.cs), the
// update managers, the active lists and the message table with the behaviours' handler, and
// registers the behaviour bindings and the journal through which the tests' scripts report what
// they were called for. Everything stays until the program ends. A program asks for the environment
// ("Behaviour" in Tools/Testing/TestEnvironments.cmake), after the object module's and the script
// classes'.
//
// Scripts write journal entries with ZanthTests.Journal.Record(text); the tests read them with
// BehaviourTestSupport::Journal(). Behaviours are made on game objects through the object model's
// AddComponent, so the whole creation path runs, and frames run through a FrameStepper.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/BehaviourUpdateManager.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/Testing/GameObjectTestFixtures.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/Behaviour/Testing/BehaviourClassesForTests.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/MonoScript.h"
#include "Runtime/Mono/ScriptClasses/Testing/ScriptClassTestSupport.h"
#include "Runtime/Mono/ScriptClasses/TextAsset.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/FrameStepper/FrameStepper.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace BehaviourTestSupport
{
inline std::vector<std::string>& Journal()
{
    static std::vector<std::string> entries;
    return entries;
}

inline void RecordJournalEntry(ScriptingStringPtr text)
{
    Journal().push_back(ScriptingStringToUtf8(text));
}

// What a test does when a script signals (Journal.Signal); empty does nothing.
inline std::function<void(const std::string&)>& SignalHandler()
{
    static std::function<void(const std::string&)> handler;
    return handler;
}

inline void RunSignal(ScriptingStringPtr text)
{
    if (SignalHandler())
        SignalHandler()(ScriptingStringToUtf8(text));
}

// The stepper's positions as journal entries ("@27"), for tests that check in which pass a call came.
inline void RecordPosition(int position, void*)
{
    Journal().push_back("@" + std::to_string(position));
}

typedef std::function<void(ManagedArgumentList&)> AddArguments;

// A method of the class with `count` parameters on the target (static when null); its result object,
// null when it threw. The exception lands in `exception` when given (not logged), else it is logged.
inline ScriptingObjectPtr CallManagedMethod(ScriptingClassPtr klass, ScriptingObjectPtr target, const char* name, int count,
                                            const AddArguments& add, ScriptingObjectPtr* exception)
{
    ScriptingMethod method = ScriptingFindMethod(klass, name, count);
    EXPECT_FALSE(method.IsNull()) << name;
    if (method.IsNull())
        return nullptr;
    ManagedMethodCall call;
    if (target != nullptr)
        call.InitWithTarget(target, method);
    else
        call.Init(method);
    call.logException = exception == nullptr;
    add(call.arguments);
    ScriptingObjectPtr thrown = nullptr;
    ScriptingObjectPtr result = call.Invoke(thrown);
    if (exception != nullptr)
        *exception = thrown;
    return result;
}

// Programs above the behaviours run scripts of their own too: they name, before the environments
// start, a game folder of their own (holding the engine assembly and Behaviours.dll) and the
// further assemblies in it, loaded after Behaviours.dll.
struct BehaviourGame
{
    std::string folder = "Behaviours";
    std::vector<std::string> extraAssemblies;
};

inline BehaviourGame& Game()
{
    static BehaviourGame game;
    return game;
}

inline std::string GameFolder()
{
    return ScriptingTestData::DataFolder() + "/" + Game().folder;
}

inline MonoManager*& Manager()
{
    static MonoManager* manager = nullptr;
    return manager;
}

inline ScriptingClassPtr BehaviourClass(const char* name)
{
    return ScriptingFindClass("Behaviours.dll", "ZanthTests", name);
}

class BehaviourEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        if (ScriptingTestData::IsChildProcess())
            return;
        RegisterInternalCall("ZanthTests.Journal::Record", reinterpret_cast<const void*>(&RecordJournalEntry));
        RegisterInternalCall("ZanthTests.Journal::Signal", reinterpret_cast<const void*>(&RunSignal));

        m_PreviousDirectory = GetFileSystem()->GetCurrentDirectory();
        GetFileSystem()->SetCurrentDirectory(GameFolder().c_str());
        Manager() = static_cast<MonoManager*>(Object::CreateByFactory(&g_MonoManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, Manager());
        dynamic_array<InlineString> names(kMemTest);
        for (const char* name : {"ZanthEngine.dll", "", "Behaviours.dll"})
            names.push_back(InlineString(name, kMemTest));
        for (const std::string& name : Game().extraAssemblies)
            names.push_back(InlineString(name.c_str(), kMemTest));
        Manager()->SetAssemblyNames(names);
        {
            QuietConsole quiet;
            ASSERT_EQ(kReloadSucceeded, Manager()->ReloadAssembly());
        }
        ASSERT_NE(nullptr, BehaviourClass("Lifecycle"));
        m_Classes.Start();
    }

    void TearDown() override
    {
        if (ScriptingTestData::IsChildProcess())
            return;
        m_Classes.End();
        // The scripts the tests' behaviours were made for stay for the whole program, as a game's
        // do until the player ends.
        dynamic_array<Object*> scripts(kMemTempAlloc);
        CollectObjectsOfType(&g_MonoScriptClassRecord, scripts, false);
        for (Object* script : scripts)
            DestroyObjectNow(script);
        if (Manager() != nullptr)
            DestroyObjectNow(Manager());
        Manager() = nullptr;
        // A program's file layer may start after this environment, and be gone with its current
        // directory.
        if (FileSystem* fileSystem = GetFileSystem())
            fileSystem->SetCurrentDirectory(m_PreviousDirectory.c_str());
    }

private:
    std::string m_PreviousDirectory;
    BehaviourClassesForTests m_Classes;
};

// The classes the behaviours make get their hooks before the object module registers them.
inline void AddBehaviourEnvironment()
{
    AddCoreClassHookInstallerForTests(&TextAsset::InstallClassHooks);
    AddCoreClassHookInstallerForTests(&MonoScript::InstallClassHooks);
    AddCoreClassHookInstallerForTests(&MonoManager::InstallClassHooks);
    AddCoreClassHookInstallerForTests(&MonoBehaviour::InstallClassHooks);
    testing::AddGlobalTestEnvironment(new BehaviourEnvironment());
}

// A game object made the way the object model makes one by code, active or not.
inline GameObject* NewGameObject(const char* name, bool active)
{
    GameObject* gameObject = GameObjectTestFixtures::NewGameObject(name, active);
    return gameObject;
}

// A script component of the class added through the object model (its MonoScript made for the
// class on first use); null when it cannot be added or its script destroyed it meanwhile.
inline MonoBehaviour* AddBehaviourOfClass(GameObject& gameObject, ScriptingClassPtr klass)
{
    if (FindMonoScriptForClass(klass) == nullptr)
        CreateMonoScriptForClass(klass);
    std::string error;
    Component* added = AddComponent(gameObject, g_MonoBehaviourClassRecord.classID, klass, &error);
    EXPECT_TRUE(error.empty()) << error;
    return static_cast<MonoBehaviour*>(added);
}

// The same for a class of the tests' own assembly, named.
inline MonoBehaviour* AddBehaviour(GameObject& gameObject, const char* className)
{
    ScriptingClassPtr klass = BehaviourClass(className);
    EXPECT_NE(nullptr, klass) << className;
    return klass != nullptr ? AddBehaviourOfClass(gameObject, klass) : nullptr;
}

// Each test starts with an empty journal and its own frame clock; what it leaves is destroyed.
class BehaviourTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Journal().clear();
        SignalHandler() = nullptr;
    }
    void TearDown() override
    {
        SignalHandler() = nullptr;
        for (size_t i = 0; i < m_GameObjects.size(); ++i)
        {
            if (Object::FindByInstanceID(m_GameObjectIDs[i]) == m_GameObjects[i])
                DestroyObjectWithRules(m_GameObjects[i], false);
        }
        Journal().clear();
    }

    GameObject* MakeGameObject(const char* name, bool active = true)
    {
        GameObject* gameObject = NewGameObject(name, active);
        m_GameObjects.push_back(gameObject);
        m_GameObjectIDs.push_back(gameObject->GetInstanceID());
        return gameObject;
    }

    // The journal since the last call, then emptied.
    std::vector<std::string> TakeJournal()
    {
        std::vector<std::string> entries = Journal();
        Journal().clear();
        return entries;
    }

    FrameStepper m_Frames;
    std::vector<GameObject*> m_GameObjects;
    std::vector<int32_t> m_GameObjectIDs;
};
} // namespace BehaviourTestSupport
